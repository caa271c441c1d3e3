#pragma once
// Loads the crash-catch library by name at start-up and fetches its interface, through which
// the program registers its crash-report uploader. A failure is told to the user, and the
// program then goes on without crash reports.
#include <functional>
#include <string>

#include "platform/crashcatch/crash_catch.h"

class CCrashwardenDll {
public:
    // How a failure is shown: (text, title). The default writes it to stderr; the program
    // installs its message box.
    using MessageSink = std::function<void(const std::wstring& text, const std::wstring& title)>;

    // `library`: a file name (searched next to the program first, then by the loader's
    // rules) or a path.
    explicit CCrashwardenDll(std::string library = pressa::crashcatch::kCrashCatchLibraryName, MessageSink sink = {});
    // Does not unload: the library stays for the life of the process.
    virtual ~CCrashwardenDll() = default;
    CCrashwardenDll(const CCrashwardenDll&) = delete;
    CCrashwardenDll& operator=(const CCrashwardenDll&) = delete;

    // Reset. Always true.
    virtual bool Release();
    // Release, then load the library, fetch its export and call it; on success the catcher is
    // told its report folder (the data folder's "crash" folder). On failure the message is
    // shown and the answer is false; fields filled before the failure stay filled.
    virtual bool Load();
    // Unloads a loaded library and answers whether that worked; true when none is loaded.
    virtual bool Unload();
    // Clears the three fields. 0.
    virtual int Init();
    // Unload, then clear the three fields. 0.
    virtual int Reset();

    void* module = nullptr;
    pressa::crashcatch::CrashCatchExportFunction exportFunction = nullptr;
    pressa::crashcatch::IDumpCatchExport* catchInterface = nullptr;

private:
    void Fail(const std::wstring& text);

    std::string library_;
    MessageSink sink_;
};

namespace pressa::services {

// The folder the catcher writes its records into: the data folder + "crash".
std::string CrashReportFolder();

}  // namespace pressa::services
