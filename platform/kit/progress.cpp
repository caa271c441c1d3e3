/*
 * Draws a bar whose filled part is value_'s share of the range min_..max_. SetAttribute routes
 * "min", "max" and "value" through SetRange and SetValue, so the value is clamped as each one
 * loads. SetRange puts reversed bounds in order and clamps the value again. OnPaint draws the
 * rail, then the filled part, then an optional percentage text.
 */
#include "platform/kit/progress.h"

#include <algorithm>
#include <utility>

namespace SOUI {

SProgress::SProgress() : posColor_(RGBA(0x01, 0x7F, 0xFF, 0xFF)), railColor_(RGBA(0xE5, 0xE5, 0xE5, 0xFF)) {}

HRESULT SProgress::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"min") {
        // Each bound pairs with the other current bound, so min 150 against max 100 gives the
        // range 100..150 after the swap.
        SetRange(ParseInt(value), max_);
        return S_OK;
    }
    if (name == L"max") {
        SetRange(min_, ParseInt(value));
        return S_OK;
    }
    if (name == L"value") {
        SetValue(ParseInt(value));
        return S_OK;
    }
    if (name == L"vertical") {
        vertical_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"showpercent") {
        showPercent_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"posskin") {
        posSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"bkgndskin") {
        bkgndSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"poscolor") {
        posColor_ = ParseColor(value);
        return S_OK;
    }
    if (name == L"railcolor") {
        railColor_ = ParseColor(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

BOOL SProgress::SetValue(int v) {
    // For example, with range 0..100 a value of 130 is stored as 100; an unchanged value skips the
    // repaint.
    v = std::clamp(v, min_, max_);
    if (v == value_) return TRUE;
    value_ = v;
    Invalidate();
    return TRUE;
}

void SProgress::SetRange(int nMin, int nMax) {
    if (nMax < nMin) std::swap(nMin, nMax);
    min_ = nMin;
    max_ = nMax;
    value_ = std::clamp(value_, min_, max_);
    Invalidate();
}

CSize SProgress::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    // Used only when the base layout gives no size at all: a thin bar 100 pixels long in the bar's
    // direction.
    if (sz.cx == 0 && sz.cy == 0) sz = vertical_ ? CSize(8, 100) : CSize(100, 8);
    return sz;
}

void SProgress::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rc, 0);
    else if (railColor_ != CR_INVALID) rt->FillSolidRect(rc, railColor_);
    // Kept at least 1 so that a range with min equal to max does not divide by zero; the bar then
    // stays empty because value_ - min_ is 0.
    int span = std::max(1, max_ - min_);
    CRect pos = rc;
    // Done in 64 bits to avoid overflow. For example, width 200 and value 30 in 0..100 give right
    // = left + 60. A vertical bar fills upward from the bottom.
    if (vertical_) pos.top = rc.bottom - static_cast<int>(static_cast<long long>(rc.Height()) * (value_ - min_) / span);
    else pos.right = rc.left + static_cast<int>(static_cast<long long>(rc.Width()) * (value_ - min_) / span);
    if (!pos.IsRectEmpty()) {
        if (posSkin_) posSkin_->Draw(rt, pos, 0);
        else if (posColor_ != CR_INVALID) rt->FillSolidRect(pos, posColor_);
    }
    if (showPercent_) {
        SStringW t;
        // Truncates toward zero: value 2 in 0..3 shows 66%.
        t.Format(L"%d%%", (value_ - min_) * 100 / span);
        DrawText(rt, t, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

}  // namespace SOUI
