/*
 * Reads and writes key=value entries of INI-style profile files organized in sections. Each call
 * reads the whole file; Parse takes the encoding from its byte-order mark and the line ending from
 * its text and splits it into lines, and FindSection and FindKey locate entries by names compared
 * without case. A write edits the line list, Encode puts it back in the same encoding and line
 * ending, and WriteAtomically replaces the file through a temporary copy. g_profileMutex
 * serializes file access among threads of this process.
 */
#include "platform/os/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/os/codepage.h"

namespace pressa::os {
namespace {

// Held around each read, and in a write across read, edit and replacement, so that two writing
// threads cannot lose each other's entry.
std::mutex g_profileMutex;  // one reader or writer of any profile file at a time

enum class Encoding { Utf16le, Utf16be, Utf8, Utf8Bom };

struct ProfileText {
    // These defaults stand when the file is missing or empty, so such a file is written as
    // UTF-16LE with CRLF.
    Encoding encoding = Encoding::Utf16le;
    const char* eol = "\r\n";
    std::vector<std::wstring> lines;
};

// True with exists false when the file or a folder on its path is missing; false only when an
// existing file cannot be opened or read.
bool ReadAll(const std::string& path, std::string& bytes, bool& exists) {
    bytes.clear();
    exists = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    exists = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::wstring DecodeUtf16(std::string_view bytes, bool littleEndian) {
    // An odd last byte is dropped; the bytes 41 00 decode as 0x0041 little-endian and as 0x4100
    // big-endian.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        auto lo = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 0 : 1)]);
        auto hi = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 1 : 0)]);
        units[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return Utf16ToUtf32(units);
}

ProfileText Parse(const std::string& bytes, bool exists) {
    ProfileText t;
    std::wstring text;
    std::string_view b(bytes);
    // A byte-order mark decides the encoding; an existing non-empty file without one is read as
    // UTF-8.
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
        text = DecodeUtf16(b.substr(2), true);
    } else if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF) {
        t.encoding = Encoding::Utf16be;
        text = DecodeUtf16(b.substr(2), false);
    } else if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
        t.encoding = Encoding::Utf8Bom;
        Utf8ToUtf32(b.substr(3), text, false);
    } else if (exists && !b.empty()) {
        t.encoding = Encoding::Utf8;
        Utf8ToUtf32(b, text, false);
    }
    // LF is kept only when the text has LF and no CRLF at all; mixed endings are written back as
    // CRLF.
    if (!text.empty() && text.find(L"\r\n") == std::wstring::npos && text.find(L'\n') != std::wstring::npos)
        t.eol = "\n";
    size_t start = 0;
    // A final line ending adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three.
    while (start < text.size()) {
        size_t nl = text.find(L'\n', start);
        size_t end = nl == std::wstring::npos ? text.size() : nl;
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        t.lines.push_back(std::move(line));
        if (nl == std::wstring::npos) break;
        start = nl + 1;
    }
    return t;
}

std::string Encode(const ProfileText& t) {
    std::wstring text;
    std::wstring eol(t.eol, t.eol + std::char_traits<char>::length(t.eol));
    for (const auto& line : t.lines) {
        text += line;
        text += eol;
    }
    std::string out;
    switch (t.encoding) {
        case Encoding::Utf8Bom:
            out = "\xEF\xBB\xBF";
            [[fallthrough]];
        case Encoding::Utf8: {
            std::string body;
            Utf32ToUtf8(text, body, false);
            out += body;
            break;
        }
        case Encoding::Utf16le:
        case Encoding::Utf16be: {
            bool le = t.encoding == Encoding::Utf16le;
            out = le ? "\xFF\xFE" : "\xFE\xFF";
            for (char16_t u : Utf32ToUtf16(text)) {
                char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
                out += le ? lo : hi;
                out += le ? hi : lo;
            }
            break;
        }
    }
    return out;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Compares character by character through towlower, so case folding follows the current C locale.
bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// The section name when the line opens a section.
bool SectionOf(const std::wstring& line, std::wstring_view& name) {
    std::wstring_view s = Trim(line);
    if (s.empty() || s.front() != L'[') return false;
    s.remove_prefix(1);
    size_t close = s.find(L']');
    // A header without ']' takes the rest of the line as its name; "[ Fonts ] ;x" gives "Fonts".
    name = Trim(s.substr(0, close));
    return true;
}

// The key and the raw value text when the line holds key=value.
bool EntryOf(const std::wstring& line, std::wstring_view& key, std::wstring_view& value) {
    // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) return false;
    std::wstring_view v(line);
    key = Trim(v.substr(0, eq));
    value = Trim(v.substr(eq + 1));
    return true;
}

// Index range [first, last) of the section's lines after its header; first = npos when the
// section is missing.
void FindSection(const ProfileText& t, const std::wstring& section, size_t& first, size_t& last) {
    // The first header matching the section wins and its range ends at the next header of any
    // name, so a later section of the same name is never read or written.
    first = last = std::wstring::npos;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        std::wstring_view name;
        if (!SectionOf(t.lines[i], name)) continue;
        if (first != std::wstring::npos) {
            last = i;
            return;
        }
        if (SameName(name, Trim(section))) first = i + 1;
    }
    if (first != std::wstring::npos) last = t.lines.size();
}

size_t FindKey(const ProfileText& t, size_t first, size_t last, const std::wstring& key) {
    for (size_t i = first; i < last; ++i) {
        std::wstring_view k, v;
        if (EntryOf(t.lines[i], k, v) && SameName(k, Trim(key))) return i;
    }
    return std::wstring::npos;
}

bool HasControl(std::wstring_view s) {
    for (wchar_t c : s)
        if ((c >= 0 && c < 0x20 && c != L'\t') || c == 0x7F) return true;
    return false;
}

bool WriteAtomically(const std::string& path, const std::string& bytes, bool existed) {
    // Replace the file a symbolic link points to, not the link.
    std::string target = path;
    if (existed) {
        // When realpath fails, as for a dangling link, the path itself is replaced.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // A new file gets 0600; an existing one keeps its permission bits, which fchmod puts on the
    // temporary copy that mkstemp made at 0600.
    mode_t mode = 0600;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // A file its owner made read-only stays as it is, whoever writes: replacing it by
        // rename would otherwise go through.
        if (!(st.st_mode & S_IWUSR)) return false;
        mode = st.st_mode & 07777;
    }

    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The copy sits beside the target so that rename stays on one file system: "/x/cfg.ini" gives
    // "/x/.cfg.ini.XXXXXX".
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // Data is synced before the rename, and a failed close also fails the write, so the target is
    // replaced only by a complete copy.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary copy is removed and the old file stays.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

size_t GetPrivateProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                               std::wstring& out, const std::string& path) {
    std::string bytes;
    bool exists = false;
    {
        std::lock_guard<std::mutex> lock(g_profileMutex);
        ReadAll(path, bytes, exists);
    }
    ProfileText t = Parse(bytes, exists);
    size_t first, last;
    FindSection(t, section, first, last);
    if (first != std::wstring::npos) {
        size_t i = FindKey(t, first, last, key);
        if (i != std::wstring::npos) {
            std::wstring_view k, v;
            EntryOf(t.lines[i], k, v);
            // One matching pair of quotes is dropped after trimming, so a stored ' x ' reads back
            // with its blanks.
            if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            out.assign(v);
            return out.size();
        }
    }
    // The default is given for a missing file, section or key.
    out = def;
    return out.size();
}

bool WritePrivateProfileString(const std::wstring& section, const std::wstring& key, const wchar_t* value,
                               const std::string& path) {
    std::wstring_view trimmedKey = Trim(key);
    // A ']' in the section or a control character such as a line break anywhere would change how
    // the file parses, so such calls fail with nothing written.
    if (HasControl(section) || section.find(L']') != std::wstring::npos) return false;
    // A key that is blank, holds '=' or starts with '[' could not be found again as written.
    if (trimmedKey.empty() || HasControl(key) || key.find(L'=') != std::wstring::npos || trimmedKey.front() == L'[')
        return false;
    if (value && HasControl(value)) return false;

    std::lock_guard<std::mutex> lock(g_profileMutex);
    std::string bytes;
    bool exists = false;
    if (!ReadAll(path, bytes, exists)) return false;  // never overwrite what could not be read
    ProfileText t = Parse(bytes, exists);

    // Reading trims blanks and drops one pair of quotes: a value that would lose either is
    // stored inside quotes, so that it reads back as written.
    std::wstring stored = value ? value : L"";
    // For example the value 'ab', quotes included, is stored as "'ab'", and reading drops only the
    // outer pair.
    if (!stored.empty() && (IsBlank(stored.front()) || IsBlank(stored.back()) ||
                            (stored.size() >= 2 && (stored.front() == L'"' || stored.front() == L'\'') &&
                             stored.back() == stored.front())))
        stored = L"\"" + stored + L"\"";
    std::wstring entry = std::wstring(trimmedKey) + L"=" + stored;
    size_t first, last;
    FindSection(t, section, first, last);
    if (first == std::wstring::npos) {
        // Removing from a missing section leaves the file untouched.
        if (!value) return true;
        t.lines.push_back(L"[" + std::wstring(Trim(section)) + L"]");
        t.lines.push_back(entry);
    } else {
        size_t i = FindKey(t, first, last, key);
        // After each erase the range end moves down one and the search restarts at the section's
        // first line.
        if (i != std::wstring::npos && !value) {
            // Every entry of the key goes: a second one would otherwise read as its value.
            for (; i != std::wstring::npos; i = FindKey(t, first, --last, key))
                t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (i != std::wstring::npos) {
            t.lines[i] = entry;
        } else if (value) {
            // The new entry goes after the section's last non-blank line, so blank lines before
            // the next header stay in place.
            size_t at = last;
            while (at > first && Trim(t.lines[at - 1]).empty()) --at;
            t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        } else {
            // Removing a key that is absent writes nothing.
            return true;
        }
    }
    // The file is written back in the encoding and line ending it was read with.
    return WriteAtomically(path, Encode(t), exists);
}

}  // namespace pressa::os
