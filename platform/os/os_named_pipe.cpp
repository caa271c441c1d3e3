#include "platform/os/os_named_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/os/os_named_mutex.h"

namespace pressa::os {
namespace {

bool IsOurFifo(const struct stat& st) { return S_ISFIFO(st.st_mode) && st.st_uid == geteuid(); }

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

NamedPipeWriter::~NamedPipeWriter() { Close(); }

bool NamedPipeWriter::Create(const std::string& path) {
    Close();
    // Another user must not be able to put something else in the pipe's place.
    if (path.empty() || path.back() == '/' || !IsPrivateFolder(FolderOf(path))) return false;
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !IsOurFifo(st)) return false;
    // A FIFO left by an earlier run may carry other permissions.
    if ((st.st_mode & 07777) != 0600 && ::chmod(path.c_str(), 0600) != 0) return false;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    created_ = true;
    return true;
}

bool NamedPipeWriter::OpenForReader() {
    // Without a reader the open fails at once (ENXIO) instead of waiting for one.
    int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_dev != dev_ || st.st_ino != ino_) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool NamedPipeWriter::Write(std::string_view bytes) {
    if (!created_ || (fd_ < 0 && !OpenForReader())) return false;
    // A reader that has gone away makes the write fail with EPIPE; the signal that comes
    // with it is held back for this thread and then taken off, so that it ends nothing.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    ssize_t n;
    do n = ::write(fd_, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    int err = n < 0 ? errno : 0;
    if (err == EPIPE) {
        const timespec zero{};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The reader left: a later one gets what is written after it opens the pipe.
    if (err == EPIPE) CloseWriteEnd();
    return n >= 0 && static_cast<size_t>(n) == bytes.size();
}

void NamedPipeWriter::CloseWriteEnd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void NamedPipeWriter::Close() {
    CloseWriteEnd();
    if (!created_) return;
    struct stat st {};
    // The number of a file removed meanwhile may have gone to whatever took its place.
    if (::lstat(path_.c_str(), &st) == 0 && IsOurFifo(st) && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
    created_ = false;
}

}  // namespace pressa::os
