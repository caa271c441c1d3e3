#pragma once
// What the user is told about crash reporting: a crash catcher that did not load (found
// before the window kit is up, shown once it is), and the outcome of each crash-report
// upload (the server's reply under "提示", the error under "错误").
#include <string>
#include <utility>
#include <vector>

#include "online/dump_catch_upload.h"
#include "platform/kit/message.h"
#include "services/crash_loader.h"

namespace pressa::app {

// Keeps messages until the window kit can show them.
class DeferredNotices {
public:
    // A sink that keeps each (text, title).
    CCrashwardenDll::MessageSink Sink();
    // One message box per kept message, in order; then none is kept.
    void ShowAll();
    bool Empty() const { return pending_.empty(); }

private:
    std::vector<std::pair<std::wstring, std::wstring>> pending_;
};

// Shows one upload's outcome; the outcomes that say nothing (no address, stopped) show nothing.
void ShowCrashUploadOutcome(const pressa::online::CrashUploadOutcome& outcome);

// Carries each outcome from the upload's worker to the interface thread, which shows it.
// Made and destroyed on the interface thread; an outcome that arrives after it is dropped.
class CrashUploadNotice {
public:
    CrashUploadNotice();
    ~CrashUploadNotice();
    CrashUploadNotice(const CrashUploadNotice&) = delete;
    CrashUploadNotice& operator=(const CrashUploadNotice&) = delete;

    CBLLDumpCatchUpload::Deliver Deliver() const;

private:
    HWND window_ = nullptr;
};

}  // namespace pressa::app
