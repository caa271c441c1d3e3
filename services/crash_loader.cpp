/*
 * Loads the crash-catch library, resolves its export and asks it for the catcher interface,
 * showing any failure through the message sink or on stderr; it also works out the crash-report
 * folder handed to the catcher.
 */
#include "services/crash_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include "services/global_setting.h"
#include "services/paths.h"
#include "services/program_library.h"
#include "services/text.h"

using pressa::crashcatch::kCrashCatchExportName;
using pressa::services::CrashReportFolder;
using pressa::services::DataFolderError;

namespace {

std::wstring FileNameOf(const std::string& library) {
    // Keeps what follows the last slash for messages: "/a/b/libx.so" gives "libx.so".
    size_t slash = library.rfind('/');
    return Utf8ToWString(slash == std::string::npos ? library : library.substr(slash + 1));
}

}  // namespace

namespace pressa::services {

std::string CrashReportFolder() {
    try {
        return PathToOs(GetDataFolder()) + "crash";
    } catch (const DataFolderError&) {
        return {};
    }
}

}  // namespace pressa::services

CCrashwardenDll::CCrashwardenDll(std::string library, MessageSink sink)
    : library_(std::move(library)), sink_(std::move(sink)) {}

bool CCrashwardenDll::Release() {
    Reset();
    return true;
}

int CCrashwardenDll::Init() {
    module = nullptr;
    exportFunction = nullptr;
    catchInterface = nullptr;
    return 0;
}

int CCrashwardenDll::Reset() {
    Unload();
    return Init();
}

bool CCrashwardenDll::Unload() {
    // The handle is cleared even when dlclose fails, so a later Load never closes it twice.
    if (!module) return true;
    bool ok = dlclose(module) == 0;
    module = nullptr;
    return ok;
}

void CCrashwardenDll::Fail(const std::wstring& text) {
    const std::wstring title = L"提示";
    if (sink_) {
        sink_(text, title);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", WStringToUtf8(title).c_str(), WStringToUtf8(text).c_str());
}

bool CCrashwardenDll::Load() {
    // Starting with Release closes a library loaded by an earlier Load and clears all three
    // fields.
    Release();
    module = pressa::services::OpenProgramLibrary(library_);
    if (!module) {
        Fail(L"无法加载DLL," + FileNameOf(library_));
        return false;
    }
    exportFunction =
        reinterpret_cast<pressa::crashcatch::CrashCatchExportFunction>(dlsym(module, kCrashCatchExportName));
    if (!exportFunction) {
        Fail(L"无法获取导出函数," + Utf8ToWString(kCrashCatchExportName));
        return false;
    }
    catchInterface = exportFunction();
    if (!catchInterface) {
        Fail(L"函数返回空," + Utf8ToWString(kCrashCatchExportName));
        return false;
    }
    std::string folder = CrashReportFolder();
    if (!folder.empty()) {
        try {
            EnsureDataFolders();
            catchInterface->SetReportFolder(folder.c_str());
        } catch (const DataFolderError&) {}
    }
    return true;
}
