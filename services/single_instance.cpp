/*
 * Keeps a second instance from running by holding a named mutex in the data folder. An instance
 * that finds the mutex taken may bring the first instance's window forward. It also wraps a named
 * shared memory mapping.
 */
#include "services/single_instance.h"

#include "services/global_setting.h"
#include "services/text.h"
#include "services/top_level_windows.h"

using pressa::services::GetSingleInstance;
using pressa::services::SingleInstanceLockFolder;

namespace pressa::services {

std::string SingleInstanceLockFolder() {
    // The lock belongs to the data folder: instances with different data folders are
    // different programs to each other.
    try {
        EnsureDataFolders();
        std::string data = PathToOs(GetDataFolder());
        while (data.size() > 1 && data.back() == '/') data.pop_back();
        return data;
    } catch (const DataFolderError&) {
        return {};
    }
}

}  // namespace pressa::services

bool CSingleExe::Check() {
    // Releasing first lets Check be called again without keeping a lock from an earlier call.
    Close();
    std::string folder = SingleInstanceLockFolder();
    auto result = folder.empty() ? pressa::os::NamedMutex::Result::Failed
                                 : mutexHandle.TryAcquire(folder, WStringToUtf8(mutexName));
    // lockFailed tells an error apart from another instance holding the lock, since both cases
    // return false.
    lockFailed = result == pressa::os::NamedMutex::Result::Failed;
    if (result == pressa::os::NamedMutex::Result::Acquired) return true;
    if (result == pressa::os::NamedMutex::Result::Failed) return false;
    // Any other result means another instance holds the lock. Its window is waited for up to
    // waitLimitMs and activated, and this instance still answers false.
    if (!activateExisting) return false;
    HWND window = WaitForWindow(windowClass, windowTitle, waitLimitMs);
    if (!window) return false;
    ActivateWindow(window);
    return false;
}

bool CSingleExe::Close() {
    mutexHandle.Release();
    return true;
}

namespace pressa::services {

CSingleExe& GetSingleInstance() {
    // A function-local static, built on its first call and shared by the whole process.
    static CSingleExe guard;
    return guard;
}

}  // namespace pressa::services

void SetSingleInstanceTitle(std::wstring title) { GetSingleInstance().windowTitle = std::move(title); }

bool CNamedSharedMemory::Create() {
    // Zero or negative sizes are refused before the cast to size_t.
    if (size < 1 || name.empty()) return false;
    // A mapping that is already open is kept as it is, whatever name or size is set now.
    if (mapping.IsOpen()) return true;
    return mapping.Create(WStringToUtf8(name), static_cast<size_t>(size));
}

bool CNamedSharedMemory::Open() {
    if (size < 1 || name.empty()) return false;
    if (mapping.IsOpen()) return true;
    return mapping.Open(WStringToUtf8(name), static_cast<size_t>(size));
}

void CNamedSharedMemory::Close() { mapping.Close(); }
