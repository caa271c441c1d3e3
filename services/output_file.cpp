#include "services/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "services/global_setting.h"
#include "services/text.h"

namespace pressa::services {

namespace {

constexpr std::string_view kTempStart = ".pressa-";
constexpr char kRecordFile[] = "output-folders.list";
// Random characters of a temporary name: enough that names never meet.
constexpr int kRandomChars = 12;

std::string DataFolderBytes() {
    try {
        return PathToOs(GetDataFolder());
    } catch (const DataFolderError&) {
        return {};
    }
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Split of a file name into stem and extension (with its dot), by the rules of the path
// helpers: the last dot, unless the name has no other character before it.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.find_first_not_of('.') >= dot) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

int Errno(int result) { return result == 0 ? 0 : errno; }

// ---- the record of output folders ----------------------------------------------------------

std::mutex& RecordMutex() {
    static std::mutex m;
    return m;
}

// Folders recorded by this process since the last clean-up, keyed with the data folder.
std::set<std::string>& Recorded() {
    static std::set<std::string> folders;
    return folders;
}

void RecordFolder(const std::string& folder) {
    const std::string data = DataFolderBytes();
    if (data.empty()) return;
    std::lock_guard<std::mutex> lock(RecordMutex());
    if (!Recorded().insert(data + '\0' + folder).second) return;
    const std::string path = data + kRecordFile;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;  // the clean-up will not know this folder; the run goes on
    std::string entry = folder;
    entry += '\0';
    // One appending write: records of two processes never interleave.
    ssize_t n = ::write(fd, entry.data(), entry.size());
    (void)n;
    ::close(fd);
}

std::vector<std::string> ReadRecord(const std::string& path) {
    std::vector<std::string> folders;
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return folders;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    std::set<std::string> seen;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) break;  // a write cut short: not a whole entry
        std::string folder = bytes.substr(start, end - start);
        if (!folder.empty() && seen.insert(folder).second) folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

void WriteRecord(const std::string& path, const std::vector<std::string>& folders) {
    if (folders.empty()) {
        ::unlink(path.c_str());
        return;
    }
    const std::string next = path + ".new";
    int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string bytes;
    for (const auto& f : folders) bytes += f + '\0';
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(next.c_str(), path.c_str()) != 0) ::unlink(next.c_str());
}

enum class FolderState { Clean, Gone, Kept };

// Removes the temporary names of `prefix` in the folder. Kept when something of ours could not
// be removed (or the folder could not be listed for a reason that may pass).
FolderState RemoveTempNamesIn(std::string folder, const std::string& prefix, int& removed) {
    // A trailing '/' would make the open follow a link that now stands in the folder's place.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? FolderState::Gone : FolderState::Kept;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return FolderState::Kept;
    }
    FolderState state = FolderState::Clean;
    while (struct dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name.substr(0, prefix.size()) != prefix) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
        else state = FolderState::Kept;
    }
    ::closedir(dir);
    return state;
}

// Removes everything inside the folder (links removed, never followed); the folder stays.
// A selection list that a launcher has handed over (16 letters and digits, no extension): the
// command that names it may still be on its way to this instance, so only a day-old one is stale.
bool IsPendingSelectionList(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 16 || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); }))
        return false;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::time(nullptr) - st.st_mtime < 24 * 60 * 60;
}

void EmptyFolder(const std::string& folder, bool spareSelectionLists = false) {
    std::error_code ec;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (spareSelectionLists && IsPendingSelectionList(*it)) continue;
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
    }
}

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// ---- names ----------------------------------------------------------------------------------

std::string FitNameMax(std::string_view stem, std::string_view suffix, std::string_view ext) {
    const size_t fixed = suffix.size() + ext.size();
    size_t keep = fixed < kNameMaxBytes ? kNameMaxBytes - fixed : 0;
    if (stem.size() > keep) {
        // Back to the start of the character the cut falls into. A character has at most
        // three bytes after its first; more such bytes continue nothing (a name that is not
        // UTF-8), and any cut between them keeps the bytes as they were.
        auto continues = [&](size_t at) { return (static_cast<unsigned char>(stem[at]) & 0xC0) == 0x80; };
        size_t back = keep;
        while (back > 0 && keep - back < 3 && continues(back)) --back;
        if (!continues(back)) keep = back;
        if (keep == 0 && !stem.empty()) {
            keep = 1;
            while (keep < stem.size() && keep < 4 && continues(keep)) ++keep;
        }
        stem = stem.substr(0, keep);
    }
    std::string name(stem);
    name += suffix;
    name += ext;
    return name;
}

std::string OutputNameCandidate(std::string_view wantedName, OutputNaming naming, long long n) {
    auto [stem, ext] = SplitName(wantedName);
    if (n == 0) return FitNameMax(stem, {}, ext);
    switch (naming) {
        case OutputNaming::Exact:
            return {};
        case OutputNaming::Underscore0:
            if (n > INT_MAX) return {};
            return FitNameMax(stem, "_" + std::to_string(n - 1), ext);
        case OutputNaming::Underscore1:
            if (n > 65534) return {};
            return FitNameMax(stem, "_" + std::to_string(n), ext);
        case OutputNaming::Parenthesized:
            if (n > INT_MAX) return {};
            return FitNameMax(stem, "(" + std::to_string(n) + ")", ext);
    }
    return {};
}

// ---- COutputFile ----------------------------------------------------------------------------

COutputFile::COutputFile(COutputFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      wanted_(std::move(other.wanted_)),
      temp_(std::exchange(other.temp_, {})),
      final_(std::exchange(other.final_, {})) {}

COutputFile& COutputFile::operator=(COutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        folder_ = std::move(other.folder_);
        wanted_ = std::move(other.wanted_);
        temp_ = std::exchange(other.temp_, {});
        final_ = std::exchange(other.final_, {});
    }
    return *this;
}

int COutputFile::Begin(const std::wstring& folder, const std::wstring& wantedName) {
    return BeginBytes(PathToOs(folder), PathToOs(wantedName));
}

int COutputFile::BeginBytes(std::string folder, std::string wantedName) {
    Discard();
    final_.clear();
    if (folder.empty() || wantedName.empty() || wantedName.find('/') != std::string::npos) return EINVAL;
    folder_ = WithSlash(std::move(folder));
    wanted_ = std::move(wantedName);
    const std::string ext(SplitName(wanted_).second);
    const std::string prefix = OutputTempPrefix();
    if (prefix.size() + kRandomChars + ext.size() > kNameMaxBytes) return ENAMETOOLONG;
    RecordFolder(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder_ + prefix + WStringToUtf8(MakeRandomAlnum(kRandomChars)) + ext;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temp_ = std::move(path);
            return 0;
        }
        if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
}

int COutputFile::Commit(OutputNaming naming) {
    if (temp_.empty()) return EINVAL;
    struct stat st {};
    if (::lstat(temp_.c_str(), &st) != 0) {
        int err = errno;
        Discard();
        return err;
    }
    for (long long n = 0;; ++n) {
        const std::string name = OutputNameCandidate(wanted_, naming, n);
        if (name.empty()) break;
        const std::string target = folder_ + name;
        int err = Errno(::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE));
        if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
            // The file system knows no exclusive rename; a hard link never replaces either.
            err = Errno(::link(temp_.c_str(), target.c_str()));
            if (err == 0) {
                ::unlink(temp_.c_str());
            } else if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
                // Nor hard links: reserve the name, then rename over our own empty file.
                int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                err = fd >= 0 ? 0 : errno;
                if (fd >= 0) {
                    ::close(fd);
                    err = Errno(::rename(temp_.c_str(), target.c_str()));
                    if (err != 0) ::unlink(target.c_str());
                }
            }
        }
        if (err == EEXIST) continue;
        if (err != 0) {
            Discard();
            return err;
        }
        final_ = target;
        temp_.clear();
        return 0;
    }
    Discard();
    return EEXIST;
}

void COutputFile::Discard() {
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    temp_.clear();
}

std::wstring COutputFile::TempPath() const { return PathFromOs(temp_); }
std::wstring COutputFile::FinalPath() const { return PathFromOs(final_); }

// ---- leftovers ------------------------------------------------------------------------------

std::string OutputTempTag() {
    std::string data = DataFolderBytes();
    char resolved[PATH_MAX];
    if (!data.empty() && ::realpath(data.c_str(), resolved)) data = resolved;
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t h = Fnv1a(data);
    std::string tag;
    for (int i = 0; i < 12; ++i, h >>= 4) tag += kHex[h & 0xF];
    return tag;
}

std::string OutputTempPrefix() { return std::string(kTempStart) + OutputTempTag() + "-"; }

bool IsOutputTempName(std::string_view name) { return name.substr(0, kTempStart.size()) == kTempStart; }

LeftoverReport RemoveOutputLeftovers() {
    LeftoverReport report;
    const std::string data = DataFolderBytes();
    if (data.empty()) return report;
    const std::string prefix = OutputTempPrefix();
    const std::string record = data + kRecordFile;
    {
        std::lock_guard<std::mutex> lock(RecordMutex());
        std::vector<std::string> kept;
        for (const auto& folder : ReadRecord(record)) {
            ++report.folders;
            if (RemoveTempNamesIn(folder, prefix, report.files) == FolderState::Kept) kept.push_back(folder);
        }
        WriteRecord(record, kept);
        // Folders met again from now on are recorded again.
        std::erase_if(Recorded(),
                      [&](const std::string& key) { return key.compare(0, data.size() + 1, data + '\0') == 0; });
    }
    EmptyFolder(data + "temp", /*spareSelectionLists=*/true);
    EmptyFolder(data + "tempOffice");
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(data, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.rfind("module-", 0) == 0 && it->is_directory(typeError) && !it->is_symlink(typeError))
            EmptyFolder(it->path().string() + "/cache");
    }
    return report;
}

// ---- checks ---------------------------------------------------------------------------------

int ProbeFolderTakesFiles(const std::wstring& folder) {
    if (folder.empty()) return ENOENT;
    const std::string dir = WithSlash(PathToOs(folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = dir + OutputTempPrefix() + "probe-" + WStringToUtf8(MakeRandomAlnum(kRandomChars));
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return 0;
        }
        if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
}

int ProbeSourceReadable(const std::wstring& path) {
    const std::string p = PathToOs(path);
    if (p.empty()) return ENOENT;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return err;
}

bool VolumeIsFull(const std::wstring& path) {
    struct statvfs vfs {};
    if (::statvfs(PathToOs(path).c_str(), &vfs) != 0) return false;
    // Root writes into the blocks kept for it; others stop where the available ones end.
    return vfs.f_bfree == 0 || (::geteuid() != 0 && vfs.f_bavail == 0);
}

}  // namespace pressa::services
