#pragma once
// What the user sees of an update check. There is no updater on this system: a newer version
// is offered as its page, opened in the browser, after which the program closes (the prompt
// says so); without a page the new version is named and the official site offered.
//
//   newer, with a page    "检测到新版本，是否关闭软件并更新？" with the version, "更新" and
//                         "取消" (no "取消" when the update is forced, and closing the prompt
//                         then counts as "更新")
//   newer, without page   the version, and "前往官网" / "取消"
//   up to date            "当前已是最新版！", to a manual check only
//   failed                "检查更新失败，请稍后再试！" with the reason, to a manual check only
#include "online/update_check.h"

namespace pressa::app {

enum class UpdateDecision { None, PageOpened };

// Shows the outcome over the top window of the modal stack. PageOpened: the update's page is
// open in the browser, and the caller closes the program.
UpdateDecision ShowUpdateOutcome(const pressa::online::UpdateOutcome& outcome);

// A check that had no service address to ask decides by the online inputs' latest version
// instead: newer than the current one, or up to date.
pressa::online::UpdateOutcome ResolveWithoutAddress(pressa::online::UpdateOutcome outcome, IOnlineInfoSource& source);

}  // namespace pressa::app
