/*
 * Converts between UTF-8, 32-bit wide text and UTF-16, and turns file-name bytes into wide text
 * and back without loss. DecodeOne is the one UTF-8 decoder, shared by Utf8ToUtf32 and
 * NameBytesToWide, and AppendUtf8 is the one encoder. The name functions turn each byte that does
 * not decode into U+DC00 + byte and later back into that byte. The UTF-16 conversions let those
 * escaped units through as lone surrogates, so a name survives a trip through UTF-16.
 */
#include "platform/os/codepage.h"

namespace pressa::os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Excludes the surrogates D800-DFFF and anything above 10FFFF.
bool IsScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Decodes one sequence at `i`; answers the code point or kReplacement (with `ok` false) and
// advances `i` past what was consumed (one byte for a malformed lead).
char32_t DecodeOne(std::string_view s, size_t& i, bool& ok) {
    // Requires i < s.size().
    auto b = static_cast<unsigned char>(s[i]);
    ok = true;
    if (b < 0x80) {
        ++i;
        return b;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // Lead bytes C0 and C1 could only start overlong forms, and F5 and above would exceed 10FFFF,
    // so these fall to the malformed branch.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        ok = false;
        ++i;
        return kReplacement;
    }
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
            ok = false;
            // For E2 82 41 this moves i past E2 and 82, so 41 is decoded next as 'A'.
            i = j;  // skip the lead and the continuation bytes that were valid
            return kReplacement;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    i = j;
    // Rejects overlong and surrogate forms after consuming them: E0 80 80 gives 0, below 0x800,
    // and ED A0 80 gives D800.
    if (cp < min || !IsScalar(cp)) {
        ok = false;
        return kReplacement;
    }
    return cp;
}

// Expects a scalar value; for U+00E9 it appends C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool Utf8ToUtf32(std::string_view in, std::wstring& out, bool strict) {
    // The result is built apart, so on a strict failure `out` keeps its old value.
    std::wstring result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        bool ok;
        char32_t c = DecodeOne(in, i, ok);
        if (!ok && strict) return false;
        result += static_cast<wchar_t>(c);
    }
    out = std::move(result);
    return true;
}

bool Utf32ToUtf8(std::wstring_view in, std::string& out, bool strict) {
    std::string result;
    result.reserve(in.size());
    for (wchar_t w : in) {
        auto c = static_cast<char32_t>(w);
        if (!IsScalar(c)) {
            if (strict) return false;
            c = kReplacement;
        }
        AppendUtf8(result, c);
    }
    out = std::move(result);
    return true;
}

// U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
std::u16string Utf32ToUtf16(std::wstring_view in) {
    std::u16string out;
    out.reserve(in.size());
    for (wchar_t w : in) {
        auto c = static_cast<char32_t>(w);
        // Escaped bytes lie below 0x10000, so each passes as a single unit.
        if (!IsScalar(c) && !IsEscapedNameByte(w)) c = kReplacement;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16ToUtf32(std::u16string_view in) {
    std::wstring out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t u = in[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000, which is 1F600.
            char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            out += static_cast<wchar_t>(c);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF && !IsEscapedNameByte(static_cast<wchar_t>(u))) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

// ---- file names -----------------------------------------------------------------------------

std::wstring NameBytesToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        // On failure DecodeOne may have skipped several bytes, so i goes back to one past start
        // and the following bytes are decoded again. E2 82 41 becomes DCE2, DC82, 'A'. Only bytes
        // from 80 up can fail, so escaped units stay within DC80-DCFF.
        const size_t start = i;
        bool ok;
        char32_t c = DecodeOne(bytes, i, ok);
        if (!ok) {
            // One byte at a time, so that every byte comes back as it was.
            c = 0xDC00 + static_cast<unsigned char>(bytes[start]);
            i = start + 1;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::string WideToNameBytes(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        auto c = static_cast<char32_t>(w);
        // Each escaped unit turns back into its original byte, while other surrogates, which no
        // name yields, are written as FFFD.
        if (IsEscapedNameByte(w)) {
            out += static_cast<char>(c - 0xDC00);
            continue;
        }
        AppendUtf8(out, IsScalar(c) ? c : kReplacement);
    }
    return out;
}

// The result is for display only: WideToNameBytes on it no longer gives back the original bytes.
std::wstring NameForDisplay(std::wstring_view wide) {
    std::wstring out(wide);
    for (wchar_t& w : out)
        if (IsEscapedNameByte(w)) w = static_cast<wchar_t>(kReplacement);
    return out;
}

}  // namespace pressa::os
