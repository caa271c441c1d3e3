/*
 * Helpers for '/'-separated wide paths, each turned into the system's bytes by PathToOs before any
 * system call. Every title and extension getter splits names through NameStart and ExtensionDot.
 * MakeTree creates folder levels and answers an errno. Reserve claims a name by exclusive
 * creation, and the free-name makers loop over FitNameMax candidates until Reserve stops answering
 * EEXIST. SelectInExplorer tries the file manager first and falls back to xdg-open on the folder.
 */
#include "services/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/os/child_process.h"
#include "platform/os/os_file_manager.h"
#include "services/output_file.h"
#include "services/text.h"

using pressa::services::FitNameMax;

namespace {

std::string ToOs(const std::wstring& path) { return PathToOs(path); }

size_t NameStart(const std::wstring& path) {
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// Index of the dot that starts the file name's extension, or npos. A name made of dots only,
// or one whose only dot is its first character, has no extension.
size_t ExtensionDot(const std::wstring& path) {
    // e.g. "/a/b.c" gives the dot before "c"; "/a.b/c" gives npos because its last dot lies in the
    // folder part.
    size_t start = NameStart(path);
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot <= start) return std::wstring::npos;
    // Covers names like "..x", whose first non-dot character comes after the last dot, and "...",
    // where find_first_not_of answers npos.
    if (path.find_first_not_of(L'.', start) >= dot) return std::wstring::npos;
    return dot;
}

std::wstring TitleOf(const std::wstring& path) {
    size_t start = NameStart(path);
    size_t dot = ExtensionDot(path);
    return path.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
}

std::wstring ExtensionOf(const std::wstring& path) {
    size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

void StripTrailingSlashes(std::string& p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
}

// Creates every missing level of the folder; 0 when it exists afterwards, -1 when a level
// above cannot be made, else the errno of the last creation.
int MakeTree(std::string p) {
    // An existing folder answers 0 at once, before any level is looked at.
    if (IsDir(p)) return 0;
    StripTrailingSlashes(p);
    for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) {
        std::string prefix = p.substr(0, i);
        // Empty prefixes and prefixes ending in '/' come from doubled slashes. An existing entry
        // is skipped even when it is a file; the final mkdir then fails with ENOTDIR.
        if (prefix.empty() || prefix.back() == '/' || Exists(prefix)) continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && !IsDir(prefix)) return -1;
    }
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    int err = errno;
    // A creation that fails, e.g. with EEXIST because another process made the folder meanwhile,
    // still answers 0 when a directory stands there.
    return IsDir(p) ? 0 : err;
}

// Creates the file empty if nothing of that name exists; answers 0 or the errno.
int Reserve(const std::wstring& path) {
    // Retries only on EINTR; O_EXCL makes any existing name, a dangling link included, answer
    // EEXIST.
    for (;;) {
        int fd = ::open(ToOs(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

}  // namespace

// ---- splitting ------------------------------------------------------------------------------

SOUI::SStringW GetFolderWithSlash(const std::wstring& path) {
    // Without a slash the whole text comes back, whereas GetFolderOfPath answers empty.
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(0, slash + 1);
}

SOUI::SStringW GetNameNoExt(const std::wstring& path) {
    // A bare name without a folder part yields an empty title.
    return path.find(L'/') == std::wstring::npos ? std::wstring() : TitleOf(path);
}

SOUI::SStringW GetExtNoDot(const std::wstring& path) { return ExtensionOf(path); }
std::wstring GetExtensionOf(const std::wstring& path) { return ExtensionOf(path); }
std::wstring GetFileTitleOf(const std::wstring& path) { return TitleOf(path); }

std::wstring GetFolderOfPath(const std::wstring& path) {
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetFileBaseName(const std::wstring& path, bool stripExtension) {
    return stripExtension ? TitleOf(path) : path.substr(NameStart(path));
}

std::wstring GetFileExtension(const std::wstring& path) {
    size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

std::wstring GetParentFolder(const std::wstring& path) {
    std::wstring p = path;
    NormalizePathSlashes(p);
    // A path that is a directory is its own parent here; any other path yields its text up to the
    // last slash.
    if (IsDir(ToOs(p))) return p;
    return GetFolderOfPath(p);
}

void NormalizePathSlashes(std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    // Runs of slashes collapse to one: "a//b///c" becomes "a/b/c".
    for (wchar_t c : path)
        if (!(c == L'/' && !out.empty() && out.back() == L'/')) out += c;
    path = std::move(out);
}

// ---- files ----------------------------------------------------------------------------------

uint64_t GetFileSizeOf(const std::wstring& path) {
    struct stat st {};
    // Missing files and anything that is not a regular file, such as a folder, answer 0, the same
    // as an empty file.
    if (::stat(ToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint64_t QueryFileSize(const std::wstring& path) { return GetFileSizeOf(path); }

bool GetModuleFilePath(std::wstring& out) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return false;
        // readlink neither terminates nor reports cutting; a result that fills the whole buffer
        // may be cut, so the buffer doubles and the call repeats.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            out = PathFromOs(buf);
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

// ---- folder creation ------------------------------------------------------------------------

int CreateDirectoryTree(const wchar_t* path) {
    if (!path) return EINVAL;
    return MakeTree(ToOs(path));
}

bool CreateFolderPath(const std::wstring& path) {
    static std::mutex folderMutex;  // one creator at a time, as callers expect
    std::lock_guard<std::mutex> lock(folderMutex);
    return !path.empty() && MakeTree(ToOs(path)) == 0;
}

void EnsureFolder(const std::wstring& path) {
    std::string p = ToOs(path);
    // Only the last level is made, so a missing parent leaves the folder missing.
    if (!IsDir(p)) ::mkdir(p.c_str(), 0777);
}

SOUI::SStringW MakeUniqueFolder(const std::wstring& base) {
    std::wstring b = base;
    while (b.size() > 1 && b.back() == L'/') b.pop_back();
    auto usable = [](const std::wstring& p) {
        std::string os = ToOs(p);
        return !Exists(os) || IsDir(os);
    };
    // A name that is missing or already a folder is used as it is; otherwise "base(0)", "base(1)",
    // ... are tried, e.g. "/out" held by a file gives "/out(0)".
    std::wstring chosen = b;
    for (int n = 0; !usable(chosen) && n < INT_MAX; ++n) chosen = b + L"(" + std::to_wstring(n) + L")";
    ::mkdir(ToOs(chosen).c_str(), 0777);
    return chosen == L"/" ? chosen : chosen + L"/";
}

// ---- free names -----------------------------------------------------------------------------

SOUI::SStringW MakeUniqueFileName(const std::wstring& folder, const std::wstring& title, const std::wstring& ext) {
    if (folder.empty()) return {};
    std::wstring dir = folder.back() == L'/' ? folder : folder + L"/";
    const std::string stem = ToOs(title);
    const std::string dotExt = ext.empty() ? std::string() : "." + ToOs(ext);
    // The candidates are title.ext, then title_1.ext up to title_65534.ext; n = 0 takes no suffix.
    for (int n = 0; n <= 65534; ++n) {
        // Every candidate fits NAME_MAX: a long stem is shortened, never the number.
        std::string name = FitNameMax(stem, n == 0 ? std::string() : "_" + std::to_string(n), dotExt);
        std::wstring candidate = dir + PathFromOs(name);
        int err = Reserve(candidate);
        if (err == EEXIST) continue;
        if (err != 0) return {};
        struct stat st {};
        // The reserved name must be a regular file as lstat sees it, else no name is returned.
        if (::lstat(ToOs(candidate).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return candidate;
    }
    return {};
}

SOUI::SStringW MakeUniqueOutputPath(const std::wstring& path, int, const std::wstring&) {
    const std::wstring folder = GetFolderOfPath(path);
    const std::string stem = ToOs(TitleOf(path));
    const std::wstring ext = ExtensionOf(path);
    const std::string dotExt = ext.empty() ? std::string() : "." + ToOs(ext);
    // The wanted name stays unchanged when its bytes fit NAME_MAX; otherwise FitNameMax shortens
    // its stem.
    const bool fits = ToOs(path.substr(NameStart(path))).size() <= pressa::services::kNameMaxBytes;
    std::wstring first = fits ? path : folder + PathFromOs(FitNameMax(stem, {}, dotExt));
    int err = Reserve(first);
    if (err != EEXIST) return first;  // reserved, or its folder is missing: nothing there to lose
    // Numbering starts at _0: a taken "photo.jpg" leads to "photo_0.jpg", then "photo_1.jpg".
    for (int n = 0; n < INT_MAX; ++n) {
        std::wstring candidate = folder + PathFromOs(FitNameMax(stem, "_" + std::to_string(n), dotExt));
        // Any answer but EEXIST ends the search, so a name whose creation failed for another
        // reason comes back unreserved.
        if (Reserve(candidate) != EEXIST) return candidate;
    }
    return {};
}

// ---- deletion -------------------------------------------------------------------------------

bool DeletePathSilently(const std::wstring& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // remove_all removes symbolic links themselves and never descends through them.
    auto removed = std::filesystem::remove_all(std::filesystem::path(ToOs(path)), ec);
    // remove_all answers the count of removed entries, so a path that did not exist gives false,
    // as does any error.
    return !ec && removed > 0;
}

bool DeleteFileSilently(const std::wstring& path) { return DeletePathSilently(path); }

void DeleteMagickTempFiles(const std::wstring& folder) {
    DIR* dir = ::opendir(ToOs(folder).c_str());
    if (!dir) return;
    // Entries are examined through the folder's descriptor without following links; only
    // non-directories whose names start with "magick-" are unlinked.
    int fd = ::dirfd(dir);
    while (struct dirent* e = ::readdir(dir)) {
        if (std::string_view(e->d_name).substr(0, 7) != "magick-") continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

// ---- the file manager -----------------------------------------------------------------------

bool SelectInExplorer(const std::wstring& path) {
    std::error_code ec;
    // A file manager on the session bus opens the folder with the item selected.
    std::filesystem::path item = std::filesystem::absolute(std::filesystem::path(ToOs(path)), ec);
    // The item must exist and have an absolute path; it is handed over normalized. Any failure
    // falls through to opening its folder.
    if (!ec && !path.empty() && std::filesystem::exists(item, ec) &&
        pressa::os::ShowItemsInFileManager({item.lexically_normal().string()}))
        return true;
    // Else the folder alone.
    ec.clear();
    std::wstring folder = GetFolderOfPath(path);
    // A path without a folder part opens the current folder ".".
    std::filesystem::path target(ToOs(folder.empty() ? std::wstring(L".") : folder));
    // An absolute path can never be read as an option of the opener.
    target = std::filesystem::absolute(target, ec);
    if (ec) return false;
    return pressa::os::SpawnDetached({"xdg-open", target.string()});
}
