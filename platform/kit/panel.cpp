/*
 * SPanel is a window that keeps its own vertical and horizontal scroll state and draws both bars
 * in its nonclient area. SetScrollRange stores each axis's max and page, then re-clamps the
 * position through SetScrollPos, which fires a non-bubbling scroll event whenever the position
 * changes. A bar shows only when it is not hidden and max exceeds page, and its width is taken off
 * the client rect. A press on a thumb starts a captured drag that OnMouseMove turns into positions
 * until button up, while rail presses and the wheel move the position by steps.
 */
#include "platform/kit/panel.h"

#include <algorithm>

namespace SOUI {

SPanel::SPanel() : sbWidth_(8.f, SLayoutSize::px) { clipClient_ = true; }

HRESULT SPanel::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"sbskin") {
        sbSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"sbwidth") {
        sbWidth_ = SLayoutSize::fromString(value);
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"wheelstep" || name == L"scrollspeed") {
        // Both attribute names set the same step, and values below 1 become 1.
        wheelStep_ = std::max(1, ParseInt(value));
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// The width stays at least 1 even if the layout size scales to zero.
int SPanel::GetSbWidth() const { return std::max(1, sbWidth_.toPixelSize(scale_)); }

bool SPanel::HasScrollBar(bool vertical) const {
    return vertical ? !vHidden_ && vMax_ > vPage_ : !hHidden_ && hMax_ > hPage_;
}

void SPanel::SetScrollBarHidden(bool vertical, bool hidden) { (vertical ? vHidden_ : hHidden_) = hidden; }

CRect SPanel::GetClientRect() const {
    CRect rc = SWindow::GetClientRect();
    if (HasScrollBar(true)) rc.right -= GetSbWidth();
    if (HasScrollBar(false)) rc.bottom -= GetSbWidth();
    return rc;
}

CRect SPanel::GetScrollBarRect(bool vertical) const {
    if (!HasScrollBar(vertical)) return CRect();
    CRect rc = SWindow::GetClientRect();
    int w = GetSbWidth();
    bool other = HasScrollBar(!vertical);
    // When both bars show, each stops one bar width short, so neither covers the corner square.
    if (vertical) return CRect(rc.right - w, rc.top, rc.right, rc.bottom - (other ? w : 0));
    return CRect(rc.left, rc.bottom - w, rc.right - (other ? w : 0), rc.bottom);
}

void SPanel::SetScrollRange(bool vertical, int maxPos, int page) {
    int& mx = vertical ? vMax_ : hMax_;
    int& pg = vertical ? vPage_ : hPage_;
    mx = std::max(0, maxPos);
    pg = std::max(0, page);
    // Re-applying the current position clamps it into the new range without a redraw.
    SetScrollPos(vertical, GetScrollPos(vertical), false);
}

bool SPanel::SetScrollPos(bool vertical, int pos, bool redraw) {
    int& cur = vertical ? vPos_ : hPos_;
    // The largest position is max minus page: max 1000 and page 200 allow positions 0 to 800.
    int limit = std::max(0, (vertical ? vMax_ - vPage_ : hMax_ - hPage_));
    int np = std::clamp(pos, 0, limit);
    // An unchanged position fires no event and returns false, which lets the wheel handler report
    // the wheel as unhandled.
    if (np == cur) return false;
    int old = cur;
    cur = np;
    OnScroll(vertical, old, np);
    if (redraw) Invalidate();
    return true;
}

void SPanel::OnScroll(bool vertical, int, int newPos) {
    EventScroll evt(this);
    evt.bVertical = vertical;
    evt.nPos = newPos;
    evt.bubbleUp = false;
    FireEvent(evt);
}

CRect SPanel::ThumbRect(bool vertical) const {
    CRect track = GetScrollBarRect(vertical);
    if (track.IsRectEmpty()) return CRect();
    int len = vertical ? track.Height() : track.Width();
    int mx = vertical ? vMax_ : hMax_, pg = vertical ? vPage_ : hPage_, pos = vertical ? vPos_ : hPos_;
    // The thumb takes the page's share of the track, with a floor of min(len, 16). For example,
    // len 400, page 200 and max 1000 give a thumb of 80. At pos 400 the offset is (400-80)*400/800
    // = 160. The products are computed in long long.
    int thumb = std::max(std::min(len, 16), mx > 0 ? static_cast<int>(static_cast<long long>(len) * pg / mx) : len);
    // The floor of 1 keeps the division defined when the page is at least as large as max.
    int range = std::max(1, mx - pg);
    int off = static_cast<int>(static_cast<long long>(len - thumb) * pos / range);
    return vertical ? CRect(track.left, track.top + off, track.right, track.top + off + thumb)
                    : CRect(track.left + off, track.top, track.left + off + thumb, track.bottom);
}

void SPanel::OnNcPaint(IRenderTarget* rt) {
    SWindow::OnNcPaint(rt);
    SSkinScrollbar fallback;
    // A missing skin, or a skin that is not a scrollbar skin, falls back to a default-constructed
    // scrollbar skin.
    SSkinScrollbar* sb = sbSkin_ && sbSkin_->IsClass(SSkinScrollbar::GetClassName())
                             ? static_cast<SSkinScrollbar*>(sbSkin_.get())
                             : &fallback;
    for (bool v : {true, false}) {
        if (!HasScrollBar(v)) continue;
        sb->DrawPart(rt, GetScrollBarRect(v), SSkinScrollbar::SB_RAIL_PART, 0, v);
        // The thumb is drawn in state 2 while it is being dragged and in state 0 otherwise.
        int st = dragging_ && dragVertical_ == v ? 2 : 0;
        sb->DrawPart(rt, ThumbRect(v), SSkinScrollbar::SB_THUMB_PART, st, v);
    }
}

void SPanel::OnLButtonDown(UINT flags, CPoint pt) {
    for (bool v : {true, false}) {
        // The vertical bar is checked first, and a press on either bar returns without reaching
        // SWindow.
        if (!GetScrollBarRect(v).PtInRect(pt)) continue;
        CRect thumb = ThumbRect(v);
        if (thumb.PtInRect(pt)) {
            dragging_ = true;
            dragVertical_ = v;
            dragStartPos_ = GetScrollPos(v);
            dragStartPt_ = pt;
            SetCapture();
        } else {
            // A press on the rail pages towards the press.
            int page = v ? vPage_ : hPage_;
            bool before = v ? pt.y < thumb.top : pt.x < thumb.left;
            // A rail press moves one page, and SetScrollPos clamps the result.
            SetScrollPos(v, GetScrollPos(v) + (before ? -page : page));
        }
        return;
    }
    SWindow::OnLButtonDown(flags, pt);
}

void SPanel::OnLButtonUp(UINT flags, CPoint pt) {
    if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
        Invalidate();
        return;
    }
    SWindow::OnLButtonUp(flags, pt);
}

void SPanel::OnMouseMove(UINT flags, CPoint pt) {
    if (!dragging_) {
        SWindow::OnMouseMove(flags, pt);
        return;
    }
    CRect track = GetScrollBarRect(dragVertical_);
    CRect thumb = ThumbRect(dragVertical_);
    // The thumb's free travel maps onto the position range. With travel 320 and range 800, a 40 px
    // drag adds 100. Each move is measured from the drag start, so rounding errors do not pile up.
    int len = dragVertical_ ? track.Height() - thumb.Height() : track.Width() - thumb.Width();
    int mx = dragVertical_ ? vMax_ - vPage_ : hMax_ - hPage_;
    int delta = dragVertical_ ? pt.y - dragStartPt_.y : pt.x - dragStartPt_.x;
    // The travel is zero when the thumb fills the track, and then the position does not move.
    if (len > 0)
        SetScrollPos(dragVertical_, dragStartPos_ + static_cast<int>(static_cast<long long>(delta) * mx / len));
}

BOOL SPanel::OnMouseWheel(UINT, short zDelta, CPoint) {
    // A hidden bar's content scrolls all the same.
    bool v = vMax_ > vPage_;
    if (!v && !(hMax_ > hPage_)) return FALSE;
    int steps = zDelta / 120;
    // One step equals 120 units of delta, and any smaller nonzero delta still moves one step. A
    // positive delta moves toward lower positions.
    if (steps == 0) steps = zDelta > 0 ? 1 : -1;
    return SetScrollPos(v, GetScrollPos(v) - steps * wheelStep_) ? TRUE : FALSE;
}

}  // namespace SOUI
