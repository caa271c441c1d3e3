#pragma once
// The archive layer of the document modules, on libzip: recognise a zip container, list its
// entries, tell the total unpacked size, extract everything into a folder and pack a folder
// into a zip file at a chosen level.
//
// Failures are thrown as bit7z::BitException carrying a positive errno-style code and a
// UTF-8 text; packing reports through the exception callback instead when one is installed.
//
// Extraction never writes outside its target folder: names that are absolute, hold a ".."
// part or describe a symbolic link are refused, and every level is opened without following
// links. It also refuses archives whose unpacked size or packing ratio passes the limits
// below (a zip bomb must not fill the disk), and an entry that unpacks to more than it
// declares. Packing writes a temporary file beside the output and renames it over the
// output, so a failed or cancelled packing never leaves a half-written archive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bit7z {

// What went wrong, for the text a user reads (what() is for the trace).
enum class BitFault {
    Read,         // reading the archive failed; posixCode() says why
    Damaged,      // not a zip, or inconsistent: cut short, bad checksums, bad data
    Unsupported,  // a format this layer does not read or write
    UnsafePath,   // an entry's name would land outside the target folder
    Link,         // an entry describes a symbolic link
    Conflict,     // two entries claim one name, or a file stands where a folder must be
    TooLarge,     // the archive unpacks beyond the limits
    Write,        // writing a file or folder failed; posixCode() says why
    Cancelled,
};

// A failure of the archive layer. posixCode() is never 0.
class BitException : public std::runtime_error {
public:
    BitException(int posixCode, const std::string& text, BitFault fault = BitFault::Read);
    int posixCode() const noexcept { return posixCode_; }
    BitFault fault() const noexcept { return fault_; }

private:
    int posixCode_;
    BitFault fault_;
};

// An archive format, named by its one-byte id.
class BitInFormat {
public:
    constexpr explicit BitInFormat(uint8_t id) : id_(id) {}
    constexpr uint8_t value() const { return id_; }
    constexpr bool operator==(const BitInFormat& other) const { return id_ == other.id_; }

private:
    uint8_t id_;
};

// A format that can also be written.
class BitOutFormat : public BitInFormat {
public:
    using BitInFormat::BitInFormat;
};

namespace BitFormat {
// The only container this layer reads and writes.
inline constexpr BitOutFormat Zip{1};
}  // namespace BitFormat

// Deflate level of the next packing; None stores every entry.
enum class BitCompressionLevel : uint8_t {
    None = 0,
    Fastest = 1,
    Fast = 3,
    Normal = 5,
    Max = 7,
    Ultra = 9,
};

// The archive back end a delegate works with (libzip needs no per-process state).
class Bit7zLibrary {};

}  // namespace bit7z

enum class Bit7ZHandleType : int { Default = 0 };
enum class FileTypeMode : int { ByContent = 0 };

// One listed entry. Names use '/' between levels; a folder entry ends in '/'.
struct FileInfo {
    std::wstring name;
    uint64_t size = 0;        // unpacked bytes, as declared
    uint64_t packedSize = 0;  // bytes in the archive
    bool isFolder = false;
    bool encrypted = false;
};

namespace pressa::archive {

// Caps of one extraction. An archive is refused when its declared unpacked total passes
// maxTotalBytes, or when that total (or one entry) is above ratioFloorBytes and unpacks to
// more than maxRatio times its packed size.
struct ExtractLimits {
    uint64_t maxTotalBytes = 16ull << 30;
    double maxRatio = 100.0;
    uint64_t ratioFloorBytes = 64ull << 20;
};

// (code, text, path of the archive being written)
using ArchiveExceptionCallback = std::function<void(int, const std::wstring&, std::wstring)>;

}  // namespace pressa::archive

// Size query, extraction and packing.
class Bit7zDelegate {
public:
    Bit7zDelegate(std::wstring productWord, Bit7ZHandleType type);
    virtual ~Bit7zDelegate();
    Bit7zDelegate(const Bit7zDelegate&) = delete;
    Bit7zDelegate& operator=(const Bit7zDelegate&) = delete;

    bit7z::Bit7zLibrary* get7zLib() { return &library_; }

    // Sum of the declared unpacked sizes of every entry. Throws when the archive cannot be read.
    uint64_t GetArchiveSize(std::wstring archive, const bit7z::BitOutFormat& format);

    // Unpacks every entry below `folder`, which must exist. Throws on an unsafe or oversized
    // archive and on any read or write failure; what was written so far stays for the caller
    // to remove. Returns early, without throwing, once the cancel flag is set.
    void ExtractLift(std::wstring archive, std::wstring folder, const bit7z::BitOutFormat& format);

    void setCompressionLevel(bit7z::BitCompressionLevel level) { level_ = level; }
    bit7z::BitCompressionLevel compressionLevel() const { return level_; }
    void SetExceptionCallback(pressa::archive::ArchiveExceptionCallback callback) {
        onException_ = std::move(callback);
    }

    // Packs every regular file below `folder` whose name matches `filter` (a shell pattern,
    // "*" for all; only the top level unless `recursive`), stored under its path relative to
    // the folder, in byte order of those paths; empty folders are kept as folder entries.
    // Pictures and other already-compressed entries are stored when deflating them would not
    // gain. The archive replaces whatever is at `archive` only once it is complete. True on
    // success; false after a failure, which goes to the exception callback when one is set
    // (else it is thrown), or after a cancel, which is not reported.
    bool compressFiles(const std::wstring& folder, const std::wstring& archive, const bit7z::BitOutFormat& format,
                       bool recursive, const std::wstring& filter);

    // Extraction and packing stop soon after this flag is set; null for none.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    void SetExtractLimits(const pressa::archive::ExtractLimits& limits) { limits_ = limits; }

private:
    bool Cancelled() const { return cancel_ && cancel_->load(); }

    bit7z::Bit7zLibrary library_;
    bit7z::BitCompressionLevel level_ = bit7z::BitCompressionLevel::Normal;
    pressa::archive::ArchiveExceptionCallback onException_;
    const std::atomic<bool>* cancel_ = nullptr;
    pressa::archive::ExtractLimits limits_;
};

// Format detection and the entry listing.
class CFileManger {
public:
    enum TypeFind : int {
        kFindExact = 0,  // an entry of exactly that name
        kFindUnder = 3,  // entries whose name begins with the text (a folder followed by '/')
    };

    explicit CFileManger(std::wstring productWord);
    virtual ~CFileManger();
    CFileManger(const CFileManger&) = delete;
    CFileManger& operator=(const CFileManger&) = delete;

    // The zip format when the file is a zip archive libzip can open; null otherwise.
    const bit7z::BitInFormat* getFileType(const std::wstring& path, FileTypeMode mode, bool strict);
    // A reader whose run state is false refuses to read (another thread may clear it to stop
    // a long listing).
    void setRunState(bool running) { running_.store(running); }
    // Loads the entry listing of the archive, replacing any earlier one. Throws on failure.
    void Cread(std::wstring path, const bit7z::BitInFormat* format, bit7z::Bit7zLibrary* library, int listMode,
               std::wstring password);
    // Number of hits; with `collect` the hits are appended to `hits` (they point into the
    // listing and live until the next Cread or clearAll).
    int find(std::wstring name, TypeFind mode, bool collect, std::vector<FileInfo*>& hits);
    void clearAll() { entries_.clear(); }

    const std::vector<FileInfo>& entries() const { return entries_; }

private:
    std::atomic<bool> running_{true};
    std::vector<FileInfo> entries_;
};
