/*
 * Converts text between UTF-8, wide strings and GB18030, and provides small file-size, extension
 * and split helpers. Both GB18030 directions run through one iconv template that keeps going past
 * bad input. The UTF-8 and split functions hand off to the shared text service.
 */
#include "engine/engine_text.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "services/text.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Runs iconv over the whole input. Bytes it cannot take are skipped one at a time and
// stand for `bad` in the output, so broken text still reads as far as it is good.
template <typename Out>
Out Convert(const char* to, const char* from, const char* in, size_t inLen, size_t inUnit,
            typename Out::value_type bad) {
    Out out;
    // If the conversion is not available, the result is empty rather than an error.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    using Unit = typename Out::value_type;
    char buf[4096];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof(buf);
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        // Appended after every iconv call, even a failing one, because units converted before the
        // failure are already in buf. The byte count divided by sizeof(Unit) gives the number of
        // output characters.
        out.append(reinterpret_cast<const Unit*>(buf), static_cast<size_t>(dst - buf) / sizeof(Unit));
        if (rc == static_cast<size_t>(-1)) {
            // E2BIG only means buf is full, so the loop drains it and goes on.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (cut-off sequence at the end): skip one input unit.
            out += bad;
            size_t skip = left < inUnit ? left : inUnit;
            src += skip;
            left -= skip;
            // Resets the converter's shift state so a partly read sequence does not carry past the
            // skipped unit.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::wstring EngineUtf8ToWide(const std::string& text) { return Utf8ToWString(text); }

std::string EngineWideToUtf8(const std::wstring& text) { return WStringToUtf8(text); }

namespace pressa::engine {

std::wstring EngineGb18030ToWide(const std::string& text) {
    if (text.empty()) return {};
    return Convert<std::wstring>("WCHAR_T", "GB18030", text.data(), text.size(), 1, kReplacement);
}

std::string EngineWideToGb18030(const std::wstring& text) {
    if (text.empty()) return {};
    // The input is the wide string's raw bytes, and each skip is one whole wchar_t so later reads
    // stay aligned.
    return Convert<std::string>("GB18030", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                                text.size() * sizeof(wchar_t), sizeof(wchar_t), '?');
}

}  // namespace pressa::engine

int64_t GetFileSize64(const std::wstring& path) {
    if (path.empty()) return 0;
    int fd = open(PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    int64_t size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = st.st_size;
    close(fd);
    return size;
}

namespace {
template <typename S>
S ExtensionOf(const S& path, typename S::value_type dot, typename S::value_type slash) {
    auto d = path.rfind(dot);
    if (d == S::npos) return {};
    auto s = path.rfind(slash);
    // For "/a.b/c" the last dot lies before the last slash, so there is no extension;
    // "dir/x.tar.gz" gives "gz".
    if (s != S::npos && s > d) return {};
    return path.substr(d + 1);
}
}  // namespace

std::string EngineFileExtension(const std::string& path) { return ExtensionOf(path, '.', '/'); }

std::wstring EngineFileExtensionW(const std::wstring& path) { return ExtensionOf(path, L'.', L'/'); }

std::vector<std::wstring> EngineSplitW(const std::wstring& text, const std::wstring& sep) {
    if (sep.empty()) return {};
    return SplitString(text, sep);
}
