#pragma once
// A named block of POSIX shared memory that belongs to this user: created at mode 0600 under a
// name that carries the user id, and accepted only when it is owned by this user and closed
// to everyone else, so that another local user can neither plant nor read it.
#include <cstddef>
#include <string>

namespace pressa::os {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block, or takes over an acceptable one of that name, at least `size` bytes,
    // mapped for reading and writing. A block left by an earlier run of this user with wider
    // permissions is replaced. The block is removed again by Close.
    bool Create(const std::string& name, size_t size);
    // Opens an existing block (made by another process of this user) and maps `size` bytes.
    bool Open(const std::string& name, size_t size);
    // Unmaps; a block made by Create is also removed from the system.
    void Close();

    bool IsOpen() const { return data_ != nullptr; }
    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // The system name for a block name: "/" + the name with '/' replaced + "." + user id.
    static std::string SystemNameFor(const std::string& name);

private:
    bool Map(int fd, size_t size);

    void* data_ = nullptr;
    size_t size_ = 0;
    std::string systemName_;
    bool owner_ = false;
};

}  // namespace pressa::os
