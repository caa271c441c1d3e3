#pragma once
// How the program's own controls read their attribute values.
#include <cwchar>
#include <cwctype>

#include "platform/kit/SString.h"

namespace pressa::ui {

// "0" and "false" (any case) are false; any other text, the empty one included, is true.
inline bool ParseAttrBool(const SOUI::SStringW& text) {
    SOUI::SStringW t = text;
    t.Trim().MakeLower();
    return !(t == L"0" || t == L"false");
}

// A decimal or, with "0x", hexadecimal integer; 0 when there is none. A leading zero does not
// make the number octal.
inline int ParseAttrInt(const SOUI::SStringW& text) {
    const wchar_t* p = text.c_str();
    while (std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool neg = *p == L'-';
    if (*p == L'-' || *p == L'+') ++p;
    int base = p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') ? 16 : 10;
    long v = std::wcstol(p, nullptr, base);
    return static_cast<int>(neg ? -v : v);
}

}  // namespace pressa::ui
