#pragma once
// The writing end of a named pipe (a FIFO) that another program of this user may read. The
// writer never waits for a reader: without one, or with one that has stopped reading, what
// is written is dropped.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace pressa::os {

class NamedPipeWriter {
public:
    NamedPipeWriter() = default;
    // Removes the FIFO when it is still the one this object made.
    ~NamedPipeWriter();
    NamedPipeWriter(const NamedPipeWriter&) = delete;
    NamedPipeWriter& operator=(const NamedPipeWriter&) = delete;

    // Makes the FIFO `path` (mode 0600) in a folder private to this user. A FIFO of this user
    // left there by an earlier run is taken over; anything else of that name is left alone
    // and the pipe is not created.
    bool Create(const std::string& path);
    bool IsCreated() const { return created_; }
    const std::string& Path() const { return path_; }

    // Writes the bytes in one write when a reader has the pipe open; false when none has or
    // the pipe has no room for them (they are lost then). Never blocks, never raises SIGPIPE.
    bool Write(std::string_view bytes);

    // Closes the writing end and removes the FIFO.
    void Close();

private:
    bool OpenForReader();
    void CloseWriteEnd();

    std::string path_;
    bool created_ = false;
    dev_t dev_ = 0;  // identity of the FIFO made, so that Close removes nothing else
    ino_t ino_ = 0;
    int fd_ = -1;  // open while a reader is there
};

}  // namespace pressa::os
