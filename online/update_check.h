#pragma once
// The update check decides from the online inputs alone: the latest version they name against
// the running one. There is no updater program on this system: a newer version is offered as
// the download page (the official site), opened in the browser, after which the program makes
// way. The caller (the caption bar) shows the outcome:
//   NoSource    no https update address is configured: nothing can be checked; a manual
//               check says so
//   UpToDate    shown only to a manual check: "当前已是最新版！" under "提示", button "确认"
//   NewVersion  the prompt "检测到新版本，是否关闭软件并更新？" naming latestVersion; its OK
//               button ("更新") opens pageUrl. A forced update shows no "取消" button, and
//               closing the prompt counts as OK
// The bottom bar's update button shows exactly when the same decision finds a newer version.
#include <string>

#include "services/online_info.h"

namespace pressa::online {

enum class UpdateState { NoSource, UpToDate, NewVersion };

struct UpdateCheckInputs {
    std::wstring sourceUrl;  // the update address; only an https address counts
    std::wstring currentVersion;
    std::wstring latestVersion;
    std::wstring pageUrl;  // the download page: the official site; only an https address counts
    bool forced = false;   // the server value "ForceUpdate" read as a number is above 0

    static UpdateCheckInputs FromSource(IOnlineInfoSource& source);
};

struct UpdateOutcome {
    UpdateState state = UpdateState::NoSource;
    bool manual = false;
    bool forced = false;
    std::wstring currentVersion;
    std::wstring latestVersion;
    std::wstring pageUrl;  // https address of the download page; may be empty
};

}  // namespace pressa::online

// Decides from the inputs; reads nothing else and asks no server.
pressa::online::UpdateOutcome CheckUpdate(const pressa::online::UpdateCheckInputs& inputs, bool manual);
