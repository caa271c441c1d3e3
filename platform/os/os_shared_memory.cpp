#include "platform/os/os_shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pressa::os {
namespace {

// A block is trusted only when this user owns it and no one else may open it.
bool IsOwnPrivateObject(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool SizeAtLeast(int fd, size_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<size_t>(st.st_size) >= size) return true;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

std::string SharedMemory::SystemNameFor(const std::string& name) {
    std::string out = "/";
    for (char c : name) out.push_back(c == '/' ? '_' : c);
    return out + "." + std::to_string(geteuid());
}

bool SharedMemory::Map(int fd, size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = size;
    return true;
}

bool SharedMemory::Create(const std::string& name, size_t size) {
    Close();
    if (name.empty() || size == 0) return false;
    std::string sys = SystemNameFor(name);
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // umask may have narrowed the mode; make sure it is exactly owner read/write.
            fchmod(fd, 0600);
            break;
        }
        if (errno != EEXIST) return false;
        fd = shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // removed in between: create it again
            return false;
        }
        if (IsOwnPrivateObject(fd)) break;
        // Ours but readable by others (somebody could hold it open): replace it. Someone
        // else's: refuse, we cannot trust what it holds.
        struct stat st {};
        bool mine = fstat(fd, &st) == 0 && st.st_uid == geteuid();
        close(fd);
        fd = -1;
        if (!mine || shm_unlink(sys.c_str()) != 0) return false;
    }
    if (fd < 0) return false;
    if (!SizeAtLeast(fd, size)) {
        close(fd);
        return false;
    }
    if (!Map(fd, size)) return false;
    systemName_ = sys;
    owner_ = true;
    return true;
}

bool SharedMemory::Open(const std::string& name, size_t size) {
    Close();
    if (name.empty() || size == 0) return false;
    std::string sys = SystemNameFor(name);
    int fd = shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (!IsOwnPrivateObject(fd) || fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) {
        close(fd);
        return false;
    }
    if (!Map(fd, size)) return false;
    systemName_ = sys;
    owner_ = false;
    return true;
}

void SharedMemory::Close() {
    if (data_) munmap(data_, size_);
    if (owner_ && !systemName_.empty()) shm_unlink(systemName_.c_str());
    data_ = nullptr;
    size_ = 0;
    owner_ = false;
    systemName_.clear();
}

}  // namespace pressa::os
