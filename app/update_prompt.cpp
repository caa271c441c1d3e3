#include "app/update_prompt.h"

#include "online/official_site.h"
#include "online/version_compare.h"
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

// The new version without a page of its own: named, with the official site offered.
void OfferOfficialSite(const UpdateOutcome& outcome) {
    if (ShowTip({Format(L"检测到新版本：%ls", outcome.latestVersion), Tr(L"请前往官网下载安装新版本。")}, L"前往官网",
                L"取消") == SDlgTipChina::kResultOk)
        OpenOfficialSite(CDlgModalStack::GetInstance().GetTopWindow());
}

}  // namespace

UpdateOutcome ResolveWithoutAddress(UpdateOutcome outcome, IOnlineInfoSource& source) {
    if (outcome.state != UpdateState::NoAddress) return outcome;
    const std::wstring latest = source.GetLatestVersion();
    outcome.latestVersion = latest;
    outcome.state = pressa::online::IsNewerVersion(latest, outcome.currentVersion) ? UpdateState::NewVersion
                                                                                   : UpdateState::UpToDate;
    return outcome;
}

UpdateDecision ShowUpdateOutcome(const UpdateOutcome& outcome) {
    switch (outcome.state) {
        case UpdateState::NewVersion: {
            if (outcome.pageUrl.empty()) {
                OfferOfficialSite(outcome);
                return UpdateDecision::None;
            }
            const int answer =
                ShowTip({Tr(L"检测到新版本，是否关闭软件并更新？"), Format(L"最新版本：%ls", outcome.latestVersion)},
                        L"更新", outcome.forced ? nullptr : L"取消");
            if (answer != SDlgTipChina::kResultOk && !outcome.forced) return UpdateDecision::None;
            if (pressa::ui::OpenUrlInBrowser(outcome.pageUrl)) return UpdateDecision::PageOpened;
            OfferOfficialSite(outcome);
            return UpdateDecision::None;
        }
        case UpdateState::UpToDate:
        case UpdateState::NoAddress:
            if (outcome.manual) ShowTip({Tr(L"当前已是最新版！")}, L"确认");
            return UpdateDecision::None;
        case UpdateState::Failed:
            if (outcome.manual) ShowTip({Tr(L"检查更新失败，请稍后再试！"), SStringW(outcome.errorText)}, L"确认");
            return UpdateDecision::None;
        case UpdateState::Aborted:
            break;
    }
    return UpdateDecision::None;
}

}  // namespace pressa::app
