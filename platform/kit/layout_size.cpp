/*
 * Parses and converts the size and value syntax of layout attributes. SLayoutSize reads a number
 * with an optional unit and turns it into pixels at a given scale, and free helpers read ints, int
 * lists, four-sided sizes, booleans and colours. Sizes without a unit take a process-wide default
 * unit, which setDefUnit changes for later parses.
 */
#include "platform/kit/layout_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "platform/kit/app.h"

namespace SOUI {
namespace {
SLayoutSize::Unit g_defUnit = SLayoutSize::px;
// The order must match the Unit enum, because unitName and toString index this table by unit and
// parse stores the index it finds.
const wchar_t* const kUnits[] = {L"px", L"dp", L"dip", L"sp"};
}  // namespace

SLayoutSize::Unit SLayoutSize::defUnit() { return g_defUnit; }
void SLayoutSize::setDefUnit(Unit u) { g_defUnit = u; }
const wchar_t* SLayoutSize::unitName(Unit u) { return kUnits[u]; }

bool SLayoutSize::parse(const SStringW& textIn) {
    SStringW text = textIn;
    text.Trim();
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    float v = std::wcstof(text.c_str(), &end);
    if (end == text.c_str()) return false;
    // The unit suffix is matched in lower case after trimming, so "12 DP" works; an unknown suffix
    // fails and leaves the size unchanged.
    SStringW rest = SStringW(end).Trim().MakeLower();
    Unit u = defUnit();
    if (!rest.empty()) {
        bool found = false;
        for (int i = 0; i < 4; ++i)
            if (rest == kUnits[i]) u = static_cast<Unit>(i), found = true;
        if (!found) return false;
    }
    fSize = v;
    unit = u;
    return true;
}

// An unparsable text yields zero in the default unit.
SLayoutSize SLayoutSize::fromString(const SStringW& text) {
    SLayoutSize s(0.f, defUnit());
    s.parse(text);
    return s;
}

SStringW SLayoutSize::toString() const {
    SStringW s;
    // Whole values print without decimals: 12 dp gives "12dp" and 1.5 dp gives "1.5dp".
    if (fSize == std::floor(fSize)) s.Format(L"%d%ls", static_cast<int>(fSize), kUnits[unit]);
    else s.Format(L"%g%ls", fSize, kUnits[unit]);
    return s;
}

int SLayoutSize::toPixelSize(int scale) const {
    // The wrap and match markers pass through unscaled.
    if (isWrapContent() || isMatchParent()) return static_cast<int>(fSize);
    // Scaled units treat scale as a percentage: 10dp at scale 150 is 15 pixels.
    float v = unit == px ? fSize : fSize * static_cast<float>(scale) / 100.f;
    // A layout may say "1e40" or "nan": no screen has that many pixels, and no int either.
    constexpr float kMaxPixels = 1 << 24;
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -kMaxPixels, kMaxPixels);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(v >= 0 ? std::floor(v + 0.5f) : std::ceil(v - 0.5f));
}

// Clamps to 100..300 and rounds down to a step of 25: 137 gives 125.
int NormalizeScale(int scale) {
    if (scale < 100) return 100;
    if (scale >= 300) return 300;
    return scale - (scale - 100) % 25;
}

int ParseInt(const SStringW& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// Skips blanks and commas, reads one integer and drops the rest of that item up to the next comma;
// stops at the first item that is not a number or after maxCount values, so "10, 20px,30" gives 3
// values.
int ParseIntList(const SStringW& text, int* out, int maxCount) {
    int n = 0;
    const wchar_t* p = text.c_str();
    while (*p && n < maxCount) {
        while (*p == L' ' || *p == L',') ++p;
        if (!*p) break;
        wchar_t* end = nullptr;
        long v = std::wcstol(p, &end, 10);
        if (end == p) break;
        out[n++] = static_cast<int>(v);
        p = end;
        while (*p && *p != L',') ++p;
    }
    return n;
}

bool ParseRectSizes(const SStringW& text, SLayoutSize out[4]) {
    std::vector<SLayoutSize> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == SStringW::npos) end = text.size();
        SLayoutSize s;
        if (!s.parse(text.substr(start, end - start))) return false;
        items.push_back(s);
        start = end + 1;
    }
    // One size fills all four sides, two give horizontal then vertical, and four are left, top,
    // right, bottom; any other count fails.
    if (items.size() == 1) {
        for (int i = 0; i < 4; ++i) out[i] = items[0];
    } else if (items.size() == 2) {
        out[0] = out[2] = items[0];
        out[1] = out[3] = items[1];
    } else if (items.size() == 4) {
        for (int i = 0; i < 4; ++i) out[i] = items[static_cast<size_t>(i)];
    } else {
        return false;
    }
    return true;
}

bool ParseBool(const SStringW& textIn) {
    SStringW t = textIn;
    t.Trim().MakeLower();
    // Only empty, "0", "false" and "no" count as false.
    return !(t.empty() || t == L"0" || t == L"false" || t == L"no");
}

COLORREF ParseColor(const SStringW& textIn) {
    SStringW t = textIn;
    t.Trim();
    if (t.empty()) return CR_INVALID;
    if (t.StartsWith(L"@color/")) {
        COLORREF c;
        // Named colours need the application singleton; without it, or for an unknown name, the
        // result is CR_INVALID.
        if (SApplication::getSingletonPtr() && SApplication::getSingleton().GetNamedColor(t.Mid(7), c)) return c;
        return CR_INVALID;
    }
    if (t[0] == L'#') {
        SStringW h = t.Mid(1);
        for (wchar_t c : h)
            if (!std::iswxdigit(c)) return CR_INVALID;
        unsigned long v = std::wcstoul(h.c_str(), nullptr, 16);
        // The short form repeats each digit: "#f80" gives 255, 136, 0, opaque.
        if (h.size() == 3) {
            BYTE r = static_cast<BYTE>(((v >> 8) & 0xf) * 17), g = static_cast<BYTE>(((v >> 4) & 0xf) * 17),
                 b = static_cast<BYTE>((v & 0xf) * 17);
            return RGBA(r, g, b, 255);
        }
        if (h.size() == 6)
            return RGBA(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v), 255);
        // Eight digits carry alpha last.
        if (h.size() == 8)
            return RGBA(static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8),
                        static_cast<BYTE>(v));
        return CR_INVALID;
    }
    SStringW low = t;
    low.MakeLower();
    if (low.StartsWith(L"rgb")) {
        size_t open = low.find(L'('), close = low.find(L')');
        if (open == SStringW::npos || close == SStringW::npos) return CR_INVALID;
        int v[4] = {0, 0, 0, 255};
        // Needs at least three integers inside the parentheses; alpha defaults to 255 and each
        // part is clamped, so 300 becomes 255.
        int n = ParseIntList(low.substr(open + 1, close - open - 1), v, 4);
        if (n < 3) return CR_INVALID;
        auto c = [](int x) { return static_cast<BYTE>(std::clamp(x, 0, 255)); };
        return RGBA(c(v[0]), c(v[1]), c(v[2]), c(v[3]));
    }
    return CR_INVALID;
}

}  // namespace SOUI
