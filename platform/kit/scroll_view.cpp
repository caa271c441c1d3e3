/*
 * SScrollView lays its children out in a view that can be larger than its client area and scrolls
 * that view with the panel's bars. UpdateChildrenPosition measures the content, decides which bars
 * are needed, sets the scroll ranges and clamps the positions, then lays out the children and
 * reports a changed view size. GetChildrenLayoutRect places the view at the client corner, shifted
 * back by hPos_ and vPos_. Because of that, OnScroll only has to lay the children out again and
 * report the new origin. The state shared between these steps is viewSize_, the positions, the
 * maxima and the page sizes.
 */
#include "platform/kit/scroll_view.h"

#include <algorithm>
#include <vector>

namespace SOUI {

HRESULT SScrollView::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"viewsize") {
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        auto parse = [](const SStringW& t, SLayoutSize& out) {
            SStringW v = t;
            v.Trim();
            // Each return is a comma expression: it assigns `out` and yields true, so "-1" means
            // wrap content and "-2" means fill the panel.
            if (v == L"-1") return out = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px), true;
            if (v == L"-2") return out = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px), true;
            return out.parse(v);
        };
        // Both halves must parse. For example, "-1, 300" wraps the width and fixes the height at
        // 300.
        if (!parse(value.substr(0, c), viewW_) || !parse(value.substr(c + 1), viewH_)) return E_INVALIDARG;
        // During loading nothing is laid out here; a later change asks for a new layout.
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    return SPanel::SetAttribute(nameIn, value, bLoading);
}

void SScrollView::UpdateChildrenPosition() {
    // The dirty flag is cleared before any child layout runs.
    layoutDirty_ = false;
    CRect mgRc = SWindow::GetClientRect();
    CRect pad = style_.GetPadding(scale_);
    // On a match-parent axis the children are measured against the client size less the padding,
    // and other axes get -1. A wrap axis takes the content size plus the padding, and a fixed axis
    // takes its scaled pixel size.
    auto measure = [&](int clientW, int clientH) {
        CSize content =
            SLayoutEngine::MeasureChildren(this, viewW_.isMatchParent() ? clientW - pad.left - pad.right : -1,
                                           viewH_.isMatchParent() ? clientH - pad.top - pad.bottom : -1);
        int w = viewW_.isMatchParent()   ? clientW
                : viewW_.isWrapContent() ? content.cx + pad.left + pad.right
                                         : viewW_.toPixelSize(scale_);
        int h = viewH_.isMatchParent()   ? clientH
                : viewH_.isWrapContent() ? content.cy + pad.top + pad.bottom
                                         : viewH_.toPixelSize(scale_);
        return CSize(w, h);
    };
    // Bars take room from the view, which can make the other bar necessary: settle twice.
    int sb = GetSbWidth();
    bool vBar = false, hBar = false;
    CSize view;
    // With a 200x100 client, a bar width of 10 and content 150x300, the first pass needs only a
    // vertical bar. The second pass measures at 190x100, finds the same needs and stops.
    for (int i = 0; i < 3; ++i) {
        int cw = mgRc.Width() - (vBar ? sb : 0), ch = mgRc.Height() - (hBar ? sb : 0);
        view = measure(cw, ch);
        bool nv = view.cy > ch, nh = view.cx > cw;
        if (nv == vBar && nh == hBar) break;
        vBar = nv, hBar = nh;
    }
    // This is the client size left once the final bars are in place.
    int cw = mgRc.Width() - (vBar ? sb : 0), ch = mgRc.Height() - (hBar ? sb : 0);
    CSize old = viewSize_;
    viewSize_ = view;
    // A maximum of 0 when no bar is shown makes the clamp below reset that position to 0.
    vMax_ = vBar ? view.cy : 0;
    vPage_ = ch;
    hMax_ = hBar ? view.cx : 0;
    hPage_ = cw;
    // With vMax_ 300 and vPage_ 100, the position stays within 0..200.
    vPos_ = std::clamp(vPos_, 0, std::max(0, vMax_ - vPage_));
    hPos_ = std::clamp(hPos_, 0, std::max(0, hMax_ - hPage_));
    SLayoutEngine::LayoutChildren(this);
    // The loop walks a copy, so a child that changes children_ during its layout does not disturb
    // it.
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
    // The event fires only when the size really changed, and it does not bubble to the parents.
    if (old != viewSize_) {
        EventScrollViewSizeChanged evt(this);
        evt.szOldViewSize = old;
        evt.szNewViewSize = viewSize_;
        evt.bubbleUp = false;
        FireEvent(evt);
    }
}

CRect SScrollView::GetChildrenLayoutRect() const {
    CRect client = GetClientRect();
    // With hPos_ 40 the view starts 40 pixels left of the client. A negative size counts as 0.
    CRect view(client.left - hPos_, client.top - vPos_, client.left - hPos_ + std::max<int>(viewSize_.cx, 0),
               client.top - vPos_ + std::max<int>(viewSize_.cy, 0));
    view.DeflateRect(style_.GetPadding(scale_));
    return view;
}

void SScrollView::SetViewOrigin(CPoint pt) {
    SetScrollPos(true, pt.y, false);
    SetScrollPos(false, pt.x, true);
}

void SScrollView::OnScroll(bool vertical, int oldPos, int newPos) {
    // The children's rectangles depend on the positions, so they are laid out again before
    // repainting.
    SLayoutEngine::LayoutChildren(this);
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
    Invalidate();
    EventScrollViewOriginChanged evt(this);
    // Only the scrolled axis moved, so the other half of the old origin is the current position.
    evt.ptOldOrigin = vertical ? CPoint(hPos_, oldPos) : CPoint(oldPos, vPos_);
    evt.ptNewOrigin = CPoint(hPos_, vPos_);
    evt.bubbleUp = false;
    FireEvent(evt);
    SPanel::OnScroll(vertical, oldPos, newPos);
}

SWND SScrollView::SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent) {
    if (!IsVisible() || !rcWindow_.PtInRect(pt)) return 0;
    if (!GetClientRect().PtInRect(pt)) return swnd_;  // scroll bars and margins belong to the view
    return SPanel::SwndFromPoint(pt, bIncludeMsgTransparent);
}

CSize SScrollView::GetDesiredSize(int nParentWid, int nParentHei) {
    return SPanel::GetDesiredSize(nParentWid, nParentHei);
}

}  // namespace SOUI
