#include "engine/engine_text.h"

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Runs iconv over the whole input. Bytes it cannot take are skipped one at a time and
// stand for `bad` in the output, so broken text still reads as far as it is good.
template <typename Out>
Out Convert(const char* to, const char* from, const char* in, size_t inLen, size_t inUnit,
            typename Out::value_type bad) {
    Out out;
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
        out.append(reinterpret_cast<const Unit*>(buf), static_cast<size_t>(dst - buf) / sizeof(Unit));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (cut-off sequence at the end): skip one input unit.
            out += bad;
            size_t skip = left < inUnit ? left : inUnit;
            src += skip;
            left -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::wstring EngineUtf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if (!IsCont(s[i + k])) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out += static_cast<wchar_t>(cp);
            i += len;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::string EngineWideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto cp = static_cast<uint32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::wstring EngineOemToWide(const std::string& text) {
    if (text.empty()) return {};
    return Convert<std::wstring>("WCHAR_T", "GB18030", text.data(), text.size(), 1, kReplacement);
}

std::string EngineWideToOem(const std::wstring& text) {
    if (text.empty()) return {};
    return Convert<std::string>("GB18030", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                                text.size() * sizeof(wchar_t), sizeof(wchar_t), '?');
}

int64_t GetFileSize64(const std::wstring& path) {
    if (path.empty()) return 0;
    int fd = open(EngineWideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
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
    if (s != S::npos && s > d) return {};
    return path.substr(d + 1);
}
}  // namespace

std::string EngineFileExtension(const std::string& path) { return ExtensionOf(path, '.', '/'); }

std::wstring EngineFileExtensionW(const std::wstring& path) { return ExtensionOf(path, L'.', L'/'); }

std::vector<std::wstring> EngineSplitW(const std::wstring& text, const std::wstring& sep) {
    std::vector<std::wstring> parts;
    if (sep.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        if (pos == std::wstring::npos) break;
        parts.push_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}
