/*
 * Implements the bit7z-named archive classes for zip alone, on libzip, zlib and POSIX file calls,
 * turning every error into a BitException that carries an errno value and a fault kind. Extraction
 * first reads every entry's stat and checks names, links, duplicates and size limits, and only
 * then writes, creating each folder and file relative to an open target descriptor without
 * following links. Packing lists a folder's matching files and empty folders in name order and
 * adds each one deflated or stored, writing through a short work name when the archive's own name
 * leaves no room for libzip's suffix. CFileManger lists an archive's entries and searches that
 * listing by name.
 */
#include "platform/archive/archive.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "platform/os/codepage.h"

namespace fs = std::filesystem;

namespace bit7z {

// A code of 0 becomes EIO, so every exception carries a non-zero errno value.
BitException::BitException(int posixCode, const std::string& text, BitFault fault)
    : std::runtime_error(text), posixCode_(posixCode != 0 ? posixCode : EIO), fault_(fault) {}

}  // namespace bit7z

namespace {

using bit7z::BitException;
using bit7z::BitFault;

// Paths keep every byte of their names.
std::string ToUtf8(const std::wstring& text) { return pressa::os::WideToNameBytes(text); }

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    pressa::os::Utf8ToUtf32(text, out, false);
    return out;
}

// libzip's error as an errno value: the system's own when there is one.
int PosixCodeOf(const zip_error_t* error) {
    // A system-level libzip error, such as a failed open or write, passes its own errno through;
    // only libzip's own codes are mapped below.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return zip_error_code_system(error);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOENT:
            return ENOENT;
        case ZIP_ER_MEMORY:
            return ENOMEM;
        case ZIP_ER_EXISTS:
            return EEXIST;
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_ENCRNOTSUPP:
            return EACCES;
        case ZIP_ER_COMPNOTSUPP:
            return ENOTSUP;
        case ZIP_ER_CANCELLED:
            return ECANCELED;
        case ZIP_ER_RDONLY:
            return EROFS;
        case ZIP_ER_INVAL:
            return EINVAL;
        default:
            return EBADMSG;  // not a zip, inconsistent, CRC or inflate errors
    }
}

[[noreturn]] void ThrowZip(zip_error_t* error, const std::string& context) {
    const int code = PosixCodeOf(error);
    std::string text = context + ": " + zip_error_strerror(error);
    // Only EBADMSG marks the archive as damaged; every other code counts as a read fault.
    throw BitException(code, text, code == EBADMSG ? BitFault::Damaged : BitFault::Read);
}

// The default fault is Write, as most callers are creating or writing something.
[[noreturn]] void ThrowErrno(int code, const std::string& context, BitFault fault = BitFault::Write) {
    throw BitException(code, context + ": " + std::strerror(code), fault);
}

// libzip writes an archive beside it under the archive's name and six more characters. When
// the name leaves no room for them, the archive is written under a short name of its own
// (created here, so that it is free) and takes its real name at the end; else "" and the
// archive is written where it belongs.
std::string ShortWorkName(const std::string& archive) {
    constexpr size_t kLibzipSuffix = 7;  // ".XXXXXX"
    const size_t slash = archive.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // With a NAME_MAX of 255, a 249-character name gives 249 + 7 = 256 and needs the short work
    // name, while a 248-character name fits exactly.
    if (archive.size() - nameStart + kLibzipSuffix <= NAME_MAX) return {};
    std::string work = archive.substr(0, nameStart) + ".zip-XXXXXX";
    // mkstemp fills in the six X and creates the file, so the name is taken; the descriptor is
    // closed at once because the file is opened again by name.
    const int fd = ::mkstemp(work.data());
    if (fd < 0) ThrowErrno(errno, "create " + archive);
    ::close(fd);
    return work;
}

class ZipArchive {
public:
    // Opening through a file source lets a failure in either step land in the same zip_error_t;
    // the source is freed here only when zip_open_from_source did not take it.
    ZipArchive(const std::string& path, int flags) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
        if (source) {
            za_ = zip_open_from_source(source, flags, &error);
            if (!za_) zip_source_free(source);
        }
        if (!za_) {
            // ThrowZip builds its message from the error before it is finalised; the catch
            // finalises the error and rethrows the same exception.
            try {
                ThrowZip(&error, path);
            } catch (...) {
                zip_error_fini(&error);
                throw;
            }
        }
        zip_error_fini(&error);
    }
    // An archive that is never closed through Close is discarded, so none of its changes are
    // written.
    ~ZipArchive() {
        if (za_) zip_discard(za_);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zip_t* get() const { return za_; }
    // zip_close; the archive is discarded whatever the outcome. Throws on failure.
    void Close(const std::string& context) {
        // The member is cleared first, so the destructor cannot discard the archive a second time
        // whichever way this returns.
        zip_t* za = za_;
        za_ = nullptr;
        if (zip_close(za) == 0) return;
        // A failed close leaves the archive open and the old file untouched.
        const int code = PosixCodeOf(zip_get_error(za));
        const std::string text = context + ": " + zip_strerror(za);
        zip_discard(za);
        throw BitException(code, text, BitFault::Write);
    }

private:
    zip_t* za_ = nullptr;
};

struct EntryStat {
    uint64_t index = 0;
    std::string name;
    uint64_t size = 0;
    uint64_t packed = 0;
    bool encrypted = false;
};

// A count of zero or below gives an empty list; a field that libzip marks as invalid becomes an
// empty name or 0.
std::vector<EntryStat> StatEntries(zip_t* za, const std::string& archive) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<EntryStat> entries;
    entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) ThrowZip(zip_get_error(za), archive);
        EntryStat e;
        e.index = static_cast<uint64_t>(i);
        e.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        entries.push_back(std::move(e));
    }
    return entries;
}

// The levels of an entry's name below the target folder. Both separators count, so that a
// name written with '\' cannot climb out either. Empty and "." levels are dropped.
std::vector<std::string> SafeNameParts(const std::string& name, bool& isFolder) {
    // Empty and absolute names are refused outright; for example "a/./b\\c/" gives the levels a, b
    // and c with isFolder true, while "a/../b" throws.
    if (name.empty()) throw BitException(EPERM, "unsafe entry name: empty", BitFault::UnsafePath);
    if (name.front() == '/' || name.front() == '\\')
        throw BitException(EPERM, "unsafe entry name: " + name, BitFault::UnsafePath);
    isFolder = name.back() == '/' || name.back() == '\\';
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs while start <= size so that the level after the last separator is taken; a
    // trailing separator only adds an empty level, which is dropped.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") throw BitException(EPERM, "unsafe entry name: " + name, BitFault::UnsafePath);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// Only entries made on Unix are judged; there the file mode sits in the upper 16 bits of the
// external attributes. A failed read counts as no link.
bool IsLinkEntry(zip_t* za, uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

class Fd {
public:
    // The class owns one descriptor and can only be moved; a moved-from Fd holds -1, so only one
    // owner ever closes it.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens (making them when missing) the levels parts[0..count) below root, never following a
// link. The root's own descriptor is duplicated when count is 0.
Fd OpenFolderChain(int root, const std::vector<std::string>& parts, size_t count) {
    // Working from a duplicate lets the chain replace its descriptor level by level without
    // closing the caller's root.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) ThrowErrno(errno, "open folder");
    for (size_t i = 0; i < count; ++i) {
        // An existing level is accepted whatever it is; the openat that follows, with O_DIRECTORY
        // and O_NOFOLLOW, then refuses it when it is a file or a link.
        if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST)
            ThrowErrno(errno, "create folder " + parts[i]);
        Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A file of the archive stands where this folder must be.
        if (next.get() < 0) {
            const int err = errno;
            ThrowErrno(err, "open folder " + parts[i], err == ENOTDIR ? BitFault::Conflict : BitFault::Write);
        }
        current = std::move(next);
    }
    return current;
}

void WriteAll(int fd, const char* data, size_t size, const std::string& name) {
    // write may take fewer bytes than asked; the loop carries on from where it stopped and retries
    // after EINTR.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, "write " + name);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void CheckLimits(const std::vector<EntryStat>& entries, uint64_t archiveBytes,
                 const pressa::archive::ExtractLimits& limits) {
    // The total sums the declared sizes, and extraction later holds each entry to its declared
    // size.
    uint64_t total = 0;
    for (const auto& e : entries) {
        total += e.size;
        // Only entries above ratioFloorBytes are tested. With a maxRatio of 100, an entry of
        // 10,000,000 bytes packed to 50,000 bytes fails, since 10,000,000 exceeds 100 × 50,000 =
        // 5,000,000; a packed size of 0 counts as 1.
        if (e.size > limits.ratioFloorBytes &&
            double(e.size) > limits.maxRatio * double(std::max<uint64_t>(e.packed, 1)))
            throw BitException(EFBIG, "entry unpacks too far beyond its packed size: " + e.name, BitFault::TooLarge);
    }
    if (total > limits.maxTotalBytes)
        throw BitException(EFBIG, "archive unpacks beyond the size limit", BitFault::TooLarge);
    // An archive size of 0, for example when stat failed, counts as 1 byte, so the ratio test
    // still applies to any total above the floor.
    if (total > limits.ratioFloorBytes && double(total) > limits.maxRatio * double(std::max<uint64_t>(archiveBytes, 1)))
        throw BitException(EFBIG, "archive unpacks too far beyond its own size", BitFault::TooLarge);
}

// Extensions whose data is normally compressed already: deflating them rarely gains.
bool IsPackedKind(const std::string& name) {
    // The extensions are compared in lower case, so "PNG" and "png" are both found.
    static const char* const kKinds[] = {"png", "jpg", "jpeg", "jpe", "gif", "webp", "jp2", "mp3", "mp4", "m4a",
                                         "m4v", "mov", "wma",  "wmv", "ogg", "zip",  "gz",  "7z",  "rar", "jar"};
    // The dot has to be in the last level: "a.png" qualifies, while "a.d/readme" has no extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == k; });
}

// True when a fast deflate of the file's first bytes saves under 2 %: storing the entry is
// then quicker for next to the same size.
bool DeflateGainsNothing(const std::string& path) {
    // The sample is at most the first 64 KiB, so even a large file costs only one small
    // compression.
    constexpr size_t kSample = 64 * 1024;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A file that cannot be opened, or is empty, counts as gaining, so it is deflated as usual.
    if (fd.get() < 0) return false;
    std::vector<Bytef> sample(kSample);
    ssize_t got = ::pread(fd.get(), sample.data(), kSample, 0);
    if (got <= 0) return false;
    uLongf packedSize = compressBound(static_cast<uLong>(got));
    std::vector<Bytef> packed(packedSize);
    if (compress2(packed.data(), &packedSize, sample.data(), static_cast<uLong>(got), Z_BEST_SPEED) != Z_OK)
        return false;
    // For example, a 65,536-byte sample that packs to 64,300 bytes gives 6,430,000 ≥ 6,422,528, so
    // the entry is stored.
    return packedSize * 100 >= static_cast<uLongf>(got) * 98;
}

// The cancel flag travels as the callback's state; a non-zero return tells libzip to stop, and a
// null flag never stops it.
int CancelRequested(zip_t*, void* flag) { return flag && static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

struct PackItem {
    std::string name;  // relative, '/' between levels; folders end in '/'
    fs::path path;
    bool isFolder = false;
};

std::vector<PackItem> CollectPackItems(const fs::path& root, bool recursive, const std::string& filter) {
    std::vector<PackItem> items;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const auto status = entry.symlink_status(ec);
        // symlink_status looks at the entry itself, so links are skipped, and so are entries whose
        // status cannot be read.
        if (ec || fs::is_symlink(status)) return;  // never packs what a link points to
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        if (fs::is_regular_file(status)) {
            const std::string leaf = entry.path().filename().string();
            // The filter is a shell pattern matched against the file's own name alone, so "*.txt"
            // takes "a/b.txt".
            if (fnmatch(filter.c_str(), leaf.c_str(), 0) == 0) items.push_back({relative, entry.path(), false});
        } else if (fs::is_directory(status) && fs::is_empty(entry.path(), ec) && !ec) {
            // Only empty folders become entries of their own; other folders appear through the
            // paths of their files.
            items.push_back({relative + "/", entry.path(), true});
        }
    };
    std::error_code ec;
    if (recursive) {
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
        if (ec) ThrowErrno(ec.value(), "list folder " + root.string());
        // increment(ec) reports errors instead of throwing them, and any listing error stops the
        // whole pack.
        for (; it != end; it.increment(ec)) {
            if (ec) ThrowErrno(ec.value(), "list folder " + root.string());
            consider(*it);
        }
    } else {
        fs::directory_iterator it(root, fs::directory_options::none, ec), end;
        if (ec) ThrowErrno(ec.value(), "list folder " + root.string());
        for (; it != end; it.increment(ec)) {
            if (ec) ThrowErrno(ec.value(), "list folder " + root.string());
            consider(*it);
        }
    }
    // Sorting by name makes the archive's entry order independent of the order in which the
    // directory happened to be listed.
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
    return items;
}

}  // namespace

// ---- Bit7zDelegate --------------------------------------------------------------------------

Bit7zDelegate::Bit7zDelegate(std::wstring, Bit7ZHandleType) {}

Bit7zDelegate::~Bit7zDelegate() = default;

// Any format other than zip is refused before the file is opened; the result is the sum of the
// declared unpacked sizes.
uint64_t Bit7zDelegate::GetArchiveSize(std::wstring archive, const bit7z::BitOutFormat& format) {
    if (!(format == bit7z::BitFormat::Zip))
        throw BitException(ENOTSUP, "unsupported archive format", BitFault::Unsupported);
    const std::string path = ToUtf8(archive);
    ZipArchive za(path, ZIP_RDONLY);
    uint64_t total = 0;
    for (const auto& e : StatEntries(za.get(), path)) total += e.size;
    return total;
}

void Bit7zDelegate::ExtractLift(std::wstring archive, std::wstring folder, const bit7z::BitOutFormat& format) {
    if (!(format == bit7z::BitFormat::Zip))
        throw BitException(ENOTSUP, "unsupported archive format", BitFault::Unsupported);
    const std::string path = ToUtf8(archive);
    ZipArchive za(path, ZIP_RDONLY);
    const std::vector<EntryStat> entries = StatEntries(za.get(), path);

    // Everything is judged before the first byte is written.
    struct Plan {
        const EntryStat* entry;
        std::vector<std::string> parts;
        bool isFolder;
    };
    std::vector<Plan> plans;
    plans.reserve(entries.size());
    std::set<std::string> files;
    // Any single refused entry stops the whole extraction before anything is created.
    for (const auto& e : entries) {
        bool isFolder = false;
        std::vector<std::string> parts = SafeNameParts(e.name, isFolder);
        // A link entry is refused even when its name is safe.
        if (IsLinkEntry(za.get(), e.index))
            throw BitException(EPERM, "entry is a symbolic link: " + e.name, BitFault::Link);
        // Names such as "./" reduce to no level at all and are skipped.
        if (parts.empty()) continue;
        // Two files of one name would make the second overwrite or fail on the first.
        if (!isFolder) {
            // Joining the levels with '/' gives "a\\b" and "a/b" the same key, since both
            // separators split a name.
            std::string joined;
            for (const auto& part : parts) joined += part + '/';
            if (!files.insert(joined).second) throw BitException(EEXIST, "entry twice: " + e.name, BitFault::Conflict);
        }
        plans.push_back({&e, std::move(parts), isFolder});
    }
    struct stat archiveStat {};
    // If the archive's own size cannot be read, 0 is passed on and CheckLimits counts it as 1
    // byte.
    const uint64_t archiveBytes = ::stat(path.c_str(), &archiveStat) == 0 ? uint64_t(archiveStat.st_size) : 0;
    CheckLimits(entries, archiveBytes, limits_);

    const std::string target = ToUtf8(folder);
    // Every path written below is resolved relative to this descriptor, never through a joined
    // path string.
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) ThrowErrno(errno, "open folder " + target);

    std::vector<char> buffer(256 * 1024);
    for (const auto& plan : plans) {
        // A cancel returns without an exception and leaves whatever has been written so far in
        // place.
        if (Cancelled()) return;
        const EntryStat& e = *plan.entry;
        if (plan.isFolder) {
            // A folder entry only has to exist, so the descriptor the chain returns is closed at
            // once.
            OpenFolderChain(root.get(), plan.parts, plan.parts.size());
            continue;
        }
        Fd parent = OpenFolderChain(root.get(), plan.parts, plan.parts.size() - 1);
        // O_CREAT with O_EXCL and O_NOFOLLOW fails on any existing name, link or not, so nothing
        // already in the target is overwritten or followed.
        Fd out(::openat(parent.get(), plan.parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644));
        if (out.get() < 0) {
            const int err = errno;
            ThrowErrno(err, "create " + e.name, err == EEXIST || err == EISDIR ? BitFault::Conflict : BitFault::Write);
        }

        zip_file_t* zf = zip_fopen_index(za.get(), e.index, 0);
        if (!zf) ThrowZip(zip_get_error(za.get()), e.name);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zf, zip_fclose);
        uint64_t written = 0;
        for (;;) {
            if (Cancelled()) return;
            const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
            if (n < 0) ThrowZip(zip_file_get_error(zf), e.name);
            if (n == 0) break;
            written += static_cast<uint64_t>(n);
            // The test runs before the chunk is written, so an entry that inflates beyond its
            // declared size never puts its extra bytes on disk.
            if (written > e.size)
                throw BitException(EFBIG, "entry unpacks to more than it declares: " + e.name, BitFault::TooLarge);
            WriteAll(out.get(), buffer.data(), static_cast<size_t>(n), e.name);
        }
        // The pointer is released before closing so that the unique_ptr cannot close the file
        // again; a non-zero result, such as a CRC mismatch found at the end, is a libzip error
        // code.
        const int closeError = zip_fclose(file.release());
        if (closeError != 0) {
            zip_error_t error;
            zip_error_init_with_code(&error, closeError);
            const int code = PosixCodeOf(&error);
            const std::string text = e.name + ": " + zip_error_strerror(&error);
            zip_error_fini(&error);
            throw BitException(code, text, code == EBADMSG ? BitFault::Damaged : BitFault::Read);
        }
    }
}

// The result is false on a cancel or on an error handed to onException_; an error escapes only
// when no onException_ is set.
bool Bit7zDelegate::compressFiles(const std::wstring& folder, const std::wstring& archive,
                                  const bit7z::BitOutFormat& format, bool recursive, const std::wstring& filter) {
    try {
        if (!(format == bit7z::BitFormat::Zip))
            throw BitException(ENOTSUP, "unsupported archive format", BitFault::Unsupported);
        const fs::path root(ToUtf8(folder));
        const std::string target = ToUtf8(archive);
        const std::vector<PackItem> items = CollectPackItems(root, recursive, ToUtf8(filter));
        if (Cancelled()) return false;

        // The short work name is created before the archive is opened, so its file already exists
        // and is then truncated.
        const std::string work = ShortWorkName(target);
        // The short file goes whatever happens, unless it has become the archive.
        std::unique_ptr<const std::string, void (*)(const std::string*)> workGuard(
            work.empty() ? nullptr : &work, [](const std::string* w) { ::unlink(w->c_str()); });
        // ZIP_TRUNCATE makes an existing file of that name start as an empty archive.
        ZipArchive za(work.empty() ? target : work, ZIP_CREATE | ZIP_TRUNCATE);
        // The callback only loads the flag, so passing the const flag through void* changes
        // nothing.
        zip_register_cancel_callback_with_state(za.get(), CancelRequested, nullptr,
                                                const_cast<std::atomic<bool>*>(cancel_));
        const int level = static_cast<int>(level_);
        for (const auto& item : items) {
            if (item.isFolder) {
                if (zip_dir_add(za.get(), item.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                    ThrowZip(zip_get_error(za.get()), item.name);
                continue;
            }
            zip_error_t error;
            zip_error_init(&error);
            // The source names the file, whose data libzip reads when the archive is closed, so
            // read errors in the files surface from Close.
            zip_source_t* source = zip_source_file_create(item.path.c_str(), 0, -1, &error);
            if (!source) {
                try {
                    ThrowZip(&error, item.name);
                } catch (...) {
                    zip_error_fini(&error);
                    throw;
                }
            }
            zip_error_fini(&error);
            const zip_int64_t index = zip_file_add(za.get(), item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // A source that zip_file_add refused still belongs to the caller and is freed
                // here; once added, the archive owns it.
                zip_source_free(source);
                ThrowZip(zip_get_error(za.get()), item.name);
            }
            // Level 0 stores everything; at other levels a file is stored only when its extension
            // and its sample both show little gain, for example a .png that packs to 99 % of its
            // sample.
            const bool store = level == 0 || (IsPackedKind(item.name) && DeflateGainsNothing(item.path.string()));
            if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index),
                                         store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         store ? 0 : static_cast<zip_uint32_t>(level)) != 0)
                ThrowZip(zip_get_error(za.get()), item.name);
        }
        // Close writes the archive; if it throws, the guard removes the work file.
        za.Close(target);
        if (!work.empty()) {
            if (::rename(work.c_str(), target.c_str()) != 0) ThrowErrno(errno, "rename to " + target);
            workGuard.release();
        }
        // A cancel requested during the close still makes the result false, even though the
        // archive was written.
        return !Cancelled();
    } catch (const BitException& e) {
        // After a cancel, any error becomes a plain false without calling onException_.
        if (Cancelled()) return false;
        if (!onException_) throw;
        onException_(e.posixCode(), FromUtf8(e.what()), archive);
        return false;
    }
}

// ---- CFileManger ----------------------------------------------------------------------------

CFileManger::CFileManger(std::wstring) {}

CFileManger::~CFileManger() = default;

// Any file that libzip can open read-only counts as zip; every other file gives null.
const bit7z::BitInFormat* CFileManger::getFileType(const std::wstring& path, FileTypeMode, bool) {
    try {
        ZipArchive za(ToUtf8(path), ZIP_RDONLY);
        return &bit7z::BitFormat::Zip;
    } catch (const BitException&) {
        return nullptr;
    }
}

void CFileManger::Cread(std::wstring path, const bit7z::BitInFormat* format, bit7z::Bit7zLibrary*, int, std::wstring) {
    // The old listing is cleared first, so an error leaves entries_ empty.
    entries_.clear();
    if (!format || !(*format == bit7z::BitFormat::Zip))
        throw BitException(ENOTSUP, "unsupported archive format", BitFault::Unsupported);
    if (!running_.load()) throw BitException(ECANCELED, "reading stopped", BitFault::Cancelled);
    const std::string file = ToUtf8(path);
    ZipArchive za(file, ZIP_RDONLY);
    // The listing is built aside and moved in only at the end, so a stop halfway never leaves a
    // partial listing.
    std::vector<FileInfo> listing;
    for (const auto& e : StatEntries(za.get(), file)) {
        if (!running_.load()) throw BitException(ECANCELED, "reading stopped", BitFault::Cancelled);
        FileInfo info;
        info.name = FromUtf8(e.name);
        info.size = e.size;
        info.packedSize = e.packed;
        // Only a trailing '/' marks a folder here, whereas extraction also treats a trailing '\\'
        // as one.
        info.isFolder = !e.name.empty() && e.name.back() == '/';
        info.encrypted = e.encrypted;
        listing.push_back(std::move(info));
    }
    entries_ = std::move(listing);
}

int CFileManger::find(std::wstring name, TypeFind mode, bool collect, std::vector<FileInfo*>& hits) {
    int count = 0;
    for (auto& entry : entries_) {
        // kFindUnder takes names strictly longer than the prefix: "docs/" finds "docs/a.txt" but
        // not "docs/" itself. Any other mode needs the exact name.
        const bool hit = mode == kFindUnder
                             ? entry.name.size() > name.size() && entry.name.compare(0, name.size(), name) == 0
                             : entry.name == name;
        if (!hit) continue;
        ++count;
        if (collect) hits.push_back(&entry);
    }
    return count;
}
