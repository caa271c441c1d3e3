/*
 * Wraps a stdio FILE. Mode bits are turned into an fopen mode text with close-on-exec added,
 * anything that is not a regular file is rejected, and the size is recorded at open. The stream is
 * closed by Close, by the destructor, or before reopening.
 */
#include "modules/audio/readers/sa_file.h"

#include <sys/stat.h>

CSAFile::~CSAFile() { Close(); }

int CSAFile::Open(const char* path, int mode) {
    // Reopening closes any stream already open.
    Close();
    if (path == nullptr) return -1;
    // For example, kWrite (3) gives "wb", then "wbe".
    std::string text = (mode & kModeWrite) ? "w" : "r";
    if (mode & kModeBinary) text += 'b';
    if (mode & kModeUpdate) text += '+';
    text += 'e';  // close-on-exec: helper processes must not inherit reader files
    FILE* f = std::fopen(path, text.c_str());
    if (f == nullptr) return -1;
    struct stat st {};
    // Rejects directories and device nodes even when fopen succeeds on them.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return -1;
    }
    stream_ = f;
    // The size is measured once at open; later writes do not update it.
    size_ = static_cast<uint64_t>(st.st_size);
    path_ = path;
    mode_ = mode;
    return 0;
}

bool CSAFile::Close() {
    // The mode is reset even when nothing is open; path_ and size_ keep their last values.
    mode_ = 0;
    if (stream_ == nullptr) return true;
    const bool ok = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return ok;
}

size_t CSAFile::Read(void* buffer, size_t elementSize, size_t count) {
    if (buffer == nullptr || stream_ == nullptr) return 0;
    return std::fread(buffer, elementSize, count, stream_);
}

size_t CSAFile::Write(const void* buffer, size_t length) {
    if (buffer == nullptr || stream_ == nullptr) return 0;
    return std::fwrite(buffer, 1, length, stream_);
}
