#pragma once
// What the user sees of an update check. There is no updater on this system: a newer version
// is offered as its download page, opened in the browser, after which the program closes (the
// prompt says so).
//
//   newer             "检测到新版本，是否关闭软件并更新？" with the version, "更新" and "取消"
//                     (no "取消" when the update is forced, and closing the prompt then counts
//                     as "更新"); without a download page to open, the reason in a tip
//   up to date        "当前已是最新版！", to a manual check only
//   no update source  "无法检查更新：未配置更新服务地址。", to a manual check only
#include "online/update_check.h"

namespace pressa::app {

enum class UpdateDecision { None, PageOpened };

// Shows the outcome over the top window of the modal stack. PageOpened: the update's page is
// open in the browser, and the caller closes the program.
UpdateDecision ShowUpdateOutcome(const pressa::online::UpdateOutcome& outcome);

}  // namespace pressa::app
