#pragma once
// CSAFile: the small file wrapper every audio reader opens its files with.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CSAFile {
public:
    // Mode bits, composed into the fopen mode text in this order: write ("w", else "r"),
    // binary ("b"), update ("+"). The readers use kRead (2, "rb") and kWrite (3, "wb").
    enum : int { kModeWrite = 1, kModeBinary = 2, kModeUpdate = 4 };
    static constexpr int kRead = kModeBinary;
    static constexpr int kWrite = kModeWrite | kModeBinary;

    CSAFile() = default;
    ~CSAFile();
    CSAFile(const CSAFile&) = delete;
    CSAFile& operator=(const CSAFile&) = delete;

    // Opens the UTF-8 path; 0 on success (size measured, position at the start), -1 when it
    // cannot be opened or is not a regular file.
    int Open(const char* path, int mode);
    // Closes the stream; false when buffered data could not be written out.
    bool Close();
    // Elements read; 0 for a null buffer or a closed file.
    size_t Read(void* buffer, size_t elementSize, size_t count);
    // Bytes written; 0 when the file is not open.
    size_t Write(const void* buffer, size_t length);
    bool IsOpen() const { return stream_ != nullptr; }

    int Mode() const { return mode_; }
    uint64_t Size() const { return size_; }
    const std::string& Path() const { return path_; }

private:
    int mode_ = 0;
    uint64_t size_ = 0;
    std::string path_;
    FILE* stream_ = nullptr;
};
