#pragma once
// The single-instance guard and the named shared memory of the single-instance protocol.
//
// The guard's "mutex" is a lock file in the data folder (private to the user) that the system
// releases when the holding process ends. The shared block is POSIX shared memory of this user
// only. Neither can be planted or held by another local user.
#include <cstdint>
#include <string>

#include "platform/os/os_named_mutex.h"
#include "platform/os/os_shared_memory.h"

class CSingleExe {
public:
    CSingleExe() = default;
    virtual ~CSingleExe() { Close(); }
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // True when this process is the first instance (it then holds the lock until Close or
    // exit). False when another instance holds it, or when the lock cannot be made (then
    // lockFailed is set); with activateExisting the other instance's window is first waited
    // for and brought to front.
    virtual bool Check();
    // Releases the lock when held. Always true.
    virtual bool Close();

    bool IsHeld() const { return mutexHandle.IsHeld(); }

    std::wstring mutexName;
    std::wstring windowClass;
    std::wstring windowTitle;
    pressa::os::NamedMutex mutexHandle;
    bool activateExisting = true;
    uint32_t waitLimitMs = 120000;
    // Set by Check: the lock could not be made at all (no usable data folder, no lock file).
    bool lockFailed = false;
};

namespace pressa::services {

// The process-wide guard.
CSingleExe& GetSingleInstance();

}  // namespace pressa::services

void SetSingleInstanceTitle(std::wstring title);

namespace pressa::services {

// The folder that holds the guard's lock files: the data folder, made when missing. Empty when
// it cannot be named or made.
std::string SingleInstanceLockFolder();

}  // namespace pressa::services

class CNamedSharedMemory {
public:
    CNamedSharedMemory() = default;
    CNamedSharedMemory(std::wstring blockName, int32_t blockSize) : size(blockSize), name(std::move(blockName)) {}
    ~CNamedSharedMemory() { Close(); }
    CNamedSharedMemory(const CNamedSharedMemory&) = delete;
    CNamedSharedMemory& operator=(const CNamedSharedMemory&) = delete;

    // Creates the block (or takes over this user's block of that name) and maps it. False
    // for a size below 1 or an empty name; true at once when a block is already held.
    bool Create();
    // A reader's side: opens this user's existing block and maps it. False when none exists.
    bool Open();
    // Unmaps; the creator's block goes away with it.
    void Close();

    bool IsOpen() const { return mapping.IsOpen(); }
    // The mapped bytes (size of them), null when nothing is held.
    void* Data() const { return mapping.Data(); }

    pressa::os::SharedMemory mapping;
    int32_t size = 0;
    std::wstring name;
};
