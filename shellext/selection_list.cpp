/*
 * Encodes a selection of paths as text, one line per path, and decodes it back. Each path goes to
 * UTF-16, then to little-endian bytes ending in a zero unit, then to Base64, and each line ends in
 * CRLF. Decoding reverses these steps, and the UTF-16 conversions handle wchar_t of either width.
 * MakeRandomName builds names from letters and digits using a caller's draw function.
 */
#include "shellext/selection_list.h"

namespace pressa::shellext {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Whitespace is ignored anywhere in Base64 input, which also drops the '\r' left behind when lines
// are split at '\n'.
bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

std::string Base64Encode(const std::uint8_t* bytes, size_t count) {
    std::string out;
    // Every 3 bytes, and any 1- or 2-byte remainder, become exactly 4 characters.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A remainder is padded to 4 characters; the two zero bytes of an empty path encode as AAA=.
    if (count - i == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (count - i == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool Base64Decode(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint32_t group = 0;
    int filled = 0;   // sextets in the current group
    int padding = 0;  // '=' seen; only padding may follow the first one
    for (const char c : text) {
        if (IsSkipped(c)) continue;
        if (c == '=') {
            // '=' is accepted only once a group has at least 2 sextets and until it reaches 4, so
            // "A=" and "AAAA=" fail.
            if (filled < 2 || filled + padding >= 4) {
                out.clear();
                return false;
            }
            ++padding;
            continue;
        }
        const int v = Base64Value(c);
        // Any character outside the alphabet, or any data character after padding, empties the
        // output and fails.
        if (v < 0 || padding > 0) {
            out.clear();
            return false;
        }
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    // A trailing partial group must be completed by padding: "AAA" fails, while "AAA=" yields the
    // bytes 0, 0.
    if (filled == 0 && padding == 0) return true;
    if (filled + padding != 4) {
        out.clear();
        return false;
    }
    // Two sextets hold 12 bits (one byte plus 4 spare bits) and three hold 18 bits (two bytes plus
    // 2 spare bits); the shifts drop the spare bits.
    if (filled == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (filled == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return true;
}

std::u16string ToUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        // Only where wchar_t is wider than 16 bits can a character lie beyond U+FFFF; U+1F600
        // becomes 0xD83D, 0xDE00.
        if constexpr (sizeof(wchar_t) > 2) {
            if (c >= 0x10000 && c <= 0x10FFFF) {
                const std::uint32_t v = c - 0x10000;
                out += static_cast<char16_t>(0xD800 + (v >> 10));
                out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
                continue;
            }
            if (c > 0x10FFFF) {
                out += kReplacement;
                continue;
            }
        }
        out += static_cast<char16_t>(c);
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view units) {
    std::wstring out;
    out.reserve(units.size());
    // A 16-bit wchar_t already holds UTF-16, so the units are copied unchanged.
    if constexpr (sizeof(wchar_t) == 2) {
        for (const char16_t u : units) out += static_cast<wchar_t>(u);
    } else {
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t u = units[i];
            // A high surrogate followed by a low one is combined, so 0xD83D, 0xDE00 gives U+1F600.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF && !(u >= 0xDC80 && u <= 0xDCFF)) {
                // U+DC80..U+DCFF stand for the bytes of file names that are not UTF-8.
                out += static_cast<wchar_t>(kReplacement);
            } else {
                out += static_cast<wchar_t>(u);
            }
        }
    }
    return out;
}

std::string EncodeSelectionLine(const std::wstring& path) {
    const std::u16string units = ToUtf16(path);
    std::vector<std::uint8_t> bytes;
    // Two bytes per unit, plus two for the zero terminator.
    bytes.reserve((units.size() + 1) * 2);
    for (const char16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return Base64Encode(bytes.data(), bytes.size());
}

std::string EncodeSelectionList(const std::vector<std::wstring>& paths) {
    std::string out;
    for (const std::wstring& path : paths) {
        out += EncodeSelectionLine(path);
        out += "\r\n";
    }
    return out;
}

std::wstring DecodeSelectionLine(std::string_view line) {
    std::vector<std::uint8_t> bytes;
    if (!Base64Decode(line, bytes)) return {};
    std::u16string units;
    // A zero unit ends the path and an odd trailing byte is ignored. A line that is not valid
    // Base64 decodes to an empty path.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units += u;
    }
    return FromUtf16(units);
}

std::vector<std::wstring> DecodeSelectionList(std::string_view content) {
    std::vector<std::wstring> paths;
    size_t start = 0;
    // Lines are split at '\n'. A final CRLF adds no entry, but an empty line between others yields
    // an empty path.
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        paths.push_back(DecodeSelectionLine(content.substr(start, end - start)));
        start = end + 1;
    }
    return paths;
}

}  // namespace pressa::shellext

std::wstring MakeRandomName(size_t count, const pressa::shellext::RandomDraw& draw) {
    // A missing draw function or a failing draw counts as 0, so with no usable draws every
    // character is 'A'.
    auto next = [&draw]() {
        std::uint32_t r = 0;
        if (!draw || !draw(r)) r = 0;
        return r;
    };
    std::wstring name;
    name.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Each character takes two draws: the first picks capital letter, small letter or digit,
        // and the second picks the character within that class.
        const std::uint32_t cls = next() % 3;
        const std::uint32_t s = next();
        if (cls == 0) name += static_cast<wchar_t>(L'A' + s % 26);
        else if (cls == 1) name += static_cast<wchar_t>(L'a' + s % 26);
        else name += static_cast<wchar_t>(L'0' + s % 10);
    }
    return name;
}
