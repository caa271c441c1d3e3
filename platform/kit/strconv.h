/*
 * S_CW2A takes each wchar_t as one whole code point and writes it as one to four UTF-8 bytes.
 * S_CA2W reads a lead byte, checks its continuation bytes and joins their payload bits.
 */
#pragma once
// UTF-8 <-> wide conversions for the kit (XML, file names, Pango). Malformed input bytes
// become U+FFFD; the kit never fails on text.
#include <string>

#include "platform/kit/SString.h"

namespace SOUI {

inline SStringA S_CW2A(const std::wstring& w) {
    SStringA out;
    // The size is reserved as a lower bound, since each character needs at least one byte.
    out.reserve(w.size());
    for (wchar_t wc : w) {
        auto c = static_cast<char32_t>(wc);
        // Surrogate values and values above 0x10FFFF are written as U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        // The output length is picked by code point range. Example: U+00E9 gives 0xC0|3 = 0xC3 and
        // 0x80|0x29 = 0xA9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

inline SStringW S_CA2W(const std::string& s) {
    SStringW out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        int extra;
        if (b < 0x80) {
            // The lead byte sets how many continuation bytes follow and keeps only its own payload
            // bits.
            c = b, extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3;
        } else {
            // A stray continuation byte, or a byte of 0xF8 or more, becomes one U+FFFD and
            // consumes one byte.
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        // The last needed byte, at index i + extra, must lie inside the string.
        bool ok = i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // A truncated or broken sequence consumes only its lead byte, so the next bytes are
        // examined again as new leads.
        if (!ok) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace SOUI
