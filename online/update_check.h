#pragma once
// The update check: asks the service address whether a newer version of the program exists.
// There is no updater program on this system, so nothing is downloaded or started: the check
// only reports what it found, and the caller (the caption bar) shows it:
//   NoAddress   no service address is configured; nothing was asked, nothing is shown
//   UpToDate    shown only to a manual check: "当前已是最新版！" under "提示", button "确认"
//   NewVersion  the prompt "检测到新版本..." naming latestVersion; its OK button ("更新")
//               opens pageUrl, or tells the new version when the server named no page.
//               A forced update shows no "取消" button, and closing the prompt counts as OK
//   Failed      errorText says why (unreachable, HTTP error, malformed answer); shown only
//               to a manual check
//   Aborted     the check was stopped (its owner is going away); nothing is shown
// The check reads its inputs once, on the interface thread (UpdateCheckInputs::FromSource),
// and then runs anywhere: CheckUpdate blocks, pressa::online::CUpdateCheck runs it on a
// worker.
//
// The request is GET <service address>/update?version=<current>&verinfo=<version information>
// (values escaped); the answer is a JSON object {"version":"256","page":"https://..."} where
// "page" may be missing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "online/abortable_worker.h"
#include "services/online_info.h"

namespace pressa::online {

enum class UpdateState { NoAddress, UpToDate, NewVersion, Failed, Aborted };

struct UpdateCheckInputs {
    std::wstring baseUrl;  // the service address; empty: no check
    std::wstring currentVersion;
    std::wstring versionInfo;
    bool forced = false;  // the server value "ForceUpdate" read as a number is above 0
    std::string caFile;   // certificates to trust besides the system's; empty: the system's only
    uint32_t connectTimeoutMs = 10000;
    uint32_t totalTimeoutMs = 20000;

    static UpdateCheckInputs FromSource(IOnlineInfoSource& source);
};

struct UpdateOutcome {
    UpdateState state = UpdateState::NoAddress;
    bool manual = false;
    bool forced = false;
    std::wstring currentVersion;
    std::wstring latestVersion;  // as the server gave it (NewVersion, UpToDate)
    std::wstring pageUrl;        // http or https address of the update's page; may be empty
    std::wstring errorText;      // Failed
};

// The address the check asks; empty when the base is not an http or https address.
std::string UpdateRequestUrl(const UpdateCheckInputs& inputs);

// Reads the server's answer into `outcome` (latestVersion, pageUrl); false when it is not
// an object with a "version" text that is a version.
bool ReadUpdateAnswer(const std::string& body, UpdateOutcome& outcome);

// Runs update checks on a worker thread, one at a time, and hands each outcome to a delivery
// function on that thread (PostResultTo makes one that posts it to a window).
class CUpdateCheck {
public:
    using Deliver = std::function<void(UpdateOutcome)>;

    // Stops a running check; its outcome is then not delivered.
    ~CUpdateCheck() = default;

    // Starts a check; false while one is running. With no address the outcome NoAddress is
    // delivered at once, on the calling thread, and no worker starts.
    bool Start(UpdateCheckInputs inputs, bool manual, Deliver deliver);
    bool IsRunning() const { return worker_.IsRunning(); }
    // Waits for a running check to end.
    void Wait() { worker_.Wait(); }

private:
    CAbortableWorker worker_;
};

}  // namespace pressa::online

// Runs the check on the calling thread. `abort` may be null.
pressa::online::UpdateOutcome CheckUpdate(const pressa::online::UpdateCheckInputs& inputs, bool manual,
                                          const std::atomic<bool>* abort = nullptr);
