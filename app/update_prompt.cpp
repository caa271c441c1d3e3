/*
 * Maps an update check's outcome to a notice and a decision. Only a newer version can answer
 * PageOpened. Every failure along that path ends in a tip and None, and the other states are shown
 * only to manual checks.
 */
#include "app/update_prompt.h"

#include "app/notice_box.h"
#include "platform/kit/app.h"
#include "ui/open_url.h"
#include "ui/tip_china.h"

using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;
using SOUI::SStringW;

namespace pressa::app {

namespace {

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace

UpdateDecision ShowUpdateOutcome(const UpdateOutcome& outcome) {
    switch (outcome.state) {
        case UpdateState::NewVersion: {
            const int answer = ShowNotice(
                {Tr(L"检测到新版本，是否关闭软件并更新？"), FormatNotice(L"最新版本：%ls", outcome.latestVersion)},
                L"更新", outcome.forced ? nullptr : L"取消");
            // A forced update has no cancel button, so any answer, including closing the prompt,
            // goes on to open the page.
            if (answer != SDlgTipChina::kResultOk && !outcome.forced) return UpdateDecision::None;
            if (outcome.pageUrl.empty()) {
                ShowNotice({Tr(L"无法打开下载页面：未配置官网地址。")}, L"确认");
                return UpdateDecision::None;
            }
            // PageOpened depends only on whether the browser call succeeds.
            if (pressa::ui::OpenUrlInBrowser(outcome.pageUrl)) return UpdateDecision::PageOpened;
            // The tip carries the page's address itself when no browser opened it.
            ShowNotice({Tr(L"无法打开下载页面：没有可用的浏览器。"), SStringW(outcome.pageUrl)}, L"确认");
            return UpdateDecision::None;
        }
        case UpdateState::UpToDate:
            // Automatic checks stay silent when the program is up to date.
            if (outcome.manual) ShowNotice({Tr(L"当前已是最新版！")}, L"确认");
            return UpdateDecision::None;
        case UpdateState::NoSource:
            if (outcome.manual) ShowNotice({Tr(L"无法检查更新：未配置更新服务地址。")}, L"确认");
            return UpdateDecision::None;
    }
    // Reached only for a state value outside the three handled cases, which answers None.
    return UpdateDecision::None;
}

}  // namespace pressa::app
