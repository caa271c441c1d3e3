#include "app/update_prompt.h"

#include "platform/kit/app.h"
#include "ui/modal_stack.h"
#include "ui/open_url.h"
#include "ui/tip_china.h"

using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;
using SOUI::SStringW;

namespace pressa::app {

namespace {

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

SStringW Format(const wchar_t* format, const std::wstring& value) {
    SStringW out = Tr(format);
    const size_t at = out.find(L"%ls");
    if (at != SStringW::npos) out.replace(at, 3, value);
    return out;
}

int ShowTip(const std::vector<SStringW>& lines, const wchar_t* ok, const wchar_t* no = nullptr) {
    SDlgTipChina tip(Tr(L"提示"), Tr(ok), no ? Tr(no) : SStringW());
    for (const SStringW& line : lines) tip.AddText(line);
    return static_cast<int>(tip.DoModalOnTop());
}

}  // namespace

UpdateDecision ShowUpdateOutcome(const UpdateOutcome& outcome) {
    switch (outcome.state) {
        case UpdateState::NewVersion: {
            const int answer =
                ShowTip({Tr(L"检测到新版本，是否关闭软件并更新？"), Format(L"最新版本：%ls", outcome.latestVersion)},
                        L"更新", outcome.forced ? nullptr : L"取消");
            if (answer != SDlgTipChina::kResultOk && !outcome.forced) return UpdateDecision::None;
            if (outcome.pageUrl.empty()) {
                ShowTip({Tr(L"无法打开下载页面：未配置官网地址。")}, L"确认");
                return UpdateDecision::None;
            }
            if (pressa::ui::OpenUrlInBrowser(outcome.pageUrl)) return UpdateDecision::PageOpened;
            ShowTip({Tr(L"无法打开下载页面：没有可用的浏览器。"), SStringW(outcome.pageUrl)}, L"确认");
            return UpdateDecision::None;
        }
        case UpdateState::UpToDate:
            if (outcome.manual) ShowTip({Tr(L"当前已是最新版！")}, L"确认");
            return UpdateDecision::None;
        case UpdateState::NoSource:
            if (outcome.manual) ShowTip({Tr(L"无法检查更新：未配置更新服务地址。")}, L"确认");
            return UpdateDecision::None;
    }
    return UpdateDecision::None;
}

}  // namespace pressa::app
