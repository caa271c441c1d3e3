#pragma once
// Sizes written in layouts: a number with an optional unit ("px", "dp", "dip", "sp"). Sizes
// without a unit take the process-wide default unit; dp-like units scale with the window.
#include "platform/kit/types.h"

namespace SOUI {

class SLayoutSize {
public:
    enum Unit { px = 0, dp, dip, sp };
    // Special values of widths and heights.
    static constexpr float SIZE_WRAP_CONTENT = -1.f;
    static constexpr float SIZE_MATCH_PARENT = -2.f;

    SLayoutSize() = default;
    SLayoutSize(float v, Unit u) : fSize(v), unit(u) {}
    explicit SLayoutSize(float v) : fSize(v), unit(defUnit()) {}

    static SLayoutSize fromString(const SStringW& text);
    SStringW toString() const;
    bool parse(const SStringW& text);

    bool isWrapContent() const { return fSize == SIZE_WRAP_CONTENT; }
    bool isMatchParent() const { return fSize == SIZE_MATCH_PARENT; }
    bool isSpecifiedSize() const { return fSize >= 0; }
    bool isZero() const { return fSize == 0; }
    // Pixels at `scale` percent (rounded half away from zero).
    int toPixelSize(int scale) const;

    static Unit defUnit();
    static void setDefUnit(Unit u);
    static const wchar_t* unitName(Unit u);

    float fSize = 0;
    Unit unit = px;
};

// Scale steps of the kit: a measured scale becomes the largest step not above it, within
// 100..300.
int NormalizeScale(int scale);

// The leading whole number of a value (0 when there is none).
int ParseInt(const SStringW& text);
// Parses "a,b,c,d" (any count) into numbers; answers how many were read.
int ParseIntList(const SStringW& text, int* out, int maxCount);
// "l,t,r,b", "all" or "x,y" into four layout sizes.
bool ParseRectSizes(const SStringW& text, SLayoutSize out[4]);
bool ParseBool(const SStringW& text);
// "#RRGGBB", "#RRGGBBAA", "#RGB", "rgb(r,g,b)", "rgba(r,g,b,a)" or "@color/name"; CR_INVALID
// when it cannot be read.
COLORREF ParseColor(const SStringW& text);

}  // namespace SOUI
