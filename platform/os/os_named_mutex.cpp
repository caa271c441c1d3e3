#include "platform/os/os_named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace pressa::os {

bool IsPrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string UserRuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir || dir[0] != '/') return {};
    std::string folder(dir);
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string NamedMutex::FileNameFor(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 5);
    for (unsigned char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        out.push_back(ok ? static_cast<char>(c) : '_');
    }
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out + ".lock";
}

NamedMutex::Result NamedMutex::TryAcquire(const std::string& folder, const std::string& name) {
    Release();
    // Another user must not be able to plant or hold our lock: it lives only in a folder that
    // belongs to this user alone, and the file itself must be ours.
    if (name.empty() || !IsPrivateFolder(folder)) return Result::Failed;
    std::string path = folder;
    if (path.back() != '/') path.push_back('/');
    path += FileNameFor(name);

    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void NamedMutex::Release() {
    if (fd_ >= 0) {
        // The file stays: removing it while another process waits to open it would let two
        // processes lock two different files of the same name.
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace pressa::os
