/*
 * Reads and writes keys of one section of an INI file through the platform's private-profile
 * calls, passing the file's OS path anew on every call, so nothing is cached between reads. Typed
 * reads parse the text from GetString and typed writes format text for WriteString; SetFile only
 * stores the path and, when nothing exists there, seeds a new UTF-16LE file.
 */
#include "services/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/profile.h"
#include "services/text.h"

using pressa::services::LeadingInt;

int CFileIni::SetFile(const std::wstring& file) {
    path = file;
    std::string p = PathToOs(file);
    struct stat st {};
    // Anything at the path, a folder included, counts as existing.
    if (::stat(p.c_str(), &st) == 0) return 1;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // EEXIST means the file appeared between the stat and the open, so it is reported as existing.
    if (fd < 0) return errno == EEXIST ? 1 : errno;
    // The byte-order mark alone: later writes keep the file in UTF-16LE.
    static constexpr unsigned char kBom[] = {0xFF, 0xFE};
    bool ok = ::write(fd, kBom, sizeof kBom) == static_cast<ssize_t>(sizeof kBom);
    // Saved before close, which may change errno; used only when the write fell short.
    int err = errno;
    ::close(fd);
    return ok ? 0 : err;
}

std::wstring CFileIni::GetString(const wchar_t* key, std::wstring def) const {
    if (!key || path.empty()) return def;
    std::wstring value;
    pressa::os::GetPrivateProfileString(section, key, L"", value, PathToOs(path));
    return value.empty() ? def : value;
}

SOUI::SStringW CFileIni::GetStringEx(const wchar_t* key, SOUI::SStringW def) const {
    return GetString(key, std::move(def));
}

int CFileIni::GetInt(const wchar_t* key, int def) const {
    std::wstring text = GetString(key, L"");
    return text.empty() ? def : LeadingInt(text);
}

int CFileIni::GetBool(const wchar_t* key, int def) const {
    std::wstring text = GetString(key, L"");
    // For example "2" gives 1, while "0", "-3" and "abc" give 0.
    return text.empty() ? def : (LeadingInt(text) > 0 ? 1 : 0);
}

bool CFileIni::WriteInt(const wchar_t* key, int value) { return WriteString(key, std::to_wstring(value).c_str()); }

bool CFileIni::WriteBool(const wchar_t* key, bool value) { return WriteString(key, value ? L"1" : L"0"); }

bool CFileIni::WriteString(const wchar_t* key, const wchar_t* value) {
    if (!key || path.empty()) return false;
    return pressa::os::WritePrivateProfileString(section, key, value, PathToOs(path));
}
