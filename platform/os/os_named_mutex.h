#pragma once
// A named, per-user lock that marks a running process: an advisory lock (flock) on a file in
// a private folder. The system drops it when the holding process ends, however it ends.
#include <string>

namespace pressa::os {

// The per-user runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user that no one
// else can write into; an empty text otherwise.
std::string UserRuntimeFolder();

// True when `folder` is a directory owned by this user without group or other write access.
bool IsPrivateFolder(const std::string& folder);

class NamedMutex {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    NamedMutex() = default;
    ~NamedMutex() { Release(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the lock `name` (a file "<name>.lock" in `folder`, which must be private to this
    // user). Acquired: this object holds it until Release. HeldElsewhere: another process
    // (or another object of this one) holds it. Failed: the lock file could not be used.
    Result TryAcquire(const std::string& folder, const std::string& name);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    // The file name used for a lock name: characters outside [A-Za-z0-9._-] become '_'.
    static std::string FileNameFor(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace pressa::os
