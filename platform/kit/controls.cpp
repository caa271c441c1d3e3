/*
 * Implements the kit's standard controls and registers them, together with several skin classes,
 * with the application: scrolling panel and scroll view, link, button, image and icon windows,
 * check and radio boxes, progress and slider bars, tabs, caption and GIF player. Each SetAttribute
 * lower-cases the attribute name, handles the names it knows and hands every other name to its
 * base class. Sizing runs through GetDesiredSize and UpdateChildrenPosition, drawing through
 * OnPaint, and mouse and key handlers change state and then fire events or commands. SPanel's
 * per-axis scroll state (max, page, pos) is also written by SScrollView during layout, and
 * SScrollView re-lays out its children on every scroll.
 */
#include "platform/kit/controls.h"

#include <cmath>

#include "platform/kit/combobox.h"
#include "platform/kit/listview.h"
#include "platform/kit/menu.h"

#include "platform/kit/app.h"
#include "platform/kit/host.h"
#include "platform/kit/strconv.h"

namespace SOUI {
namespace {

// Returns a lower-cased copy and leaves the argument untouched; the SetAttribute overrides use it
// so attribute names match whatever their case.
SStringW Lower(const SStringW& s) {
    SStringW t = s;
    return t.MakeLower();
}

// Reads a leading decimal integer with wcstol: trailing text is ignored ("12px" gives 12) and text
// with no leading digits gives 0.
int ToInt(const SStringW& v) { return static_cast<int>(std::wcstol(v.c_str(), nullptr, 10)); }

// Looks up the host window object from the control's host HWND; callers check the result for null
// before using it.
SHostWnd* HostOf(const SWindow* w) { return SHostWnd::FromHwnd(w->GetHostHwnd()); }

}  // namespace

// ---- panel --------------------------------------------------------------------------------

SPanel::SPanel() : sbWidth_(8.f, SLayoutSize::px) { clipClient_ = true; }

// Handles the scroll bar's skin, width and wheel step; "wheelstep" and "scrollspeed" are two names
// for the same value.
HRESULT SPanel::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    if (name == L"sbskin") {
        sbSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"sbwidth") {
        sbWidth_ = SLayoutSize::fromString(value);
        // While a layout is still being loaded no relayout is requested; after loading, a changed
        // bar width has to move the children.
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"wheelstep" || name == L"scrollspeed") {
        // Floored at 1, so a value of 0, a negative value or a non-numeric value still scrolls by
        // one unit per notch.
        wheelStep_ = std::max(1, ToInt(value));
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// Never less than 1 pixel, so a zero or negative "sbwidth" still leaves a bar that can be seen and
// hit.
int SPanel::GetSbWidth() const { return std::max(1, sbWidth_.toPixelSize(scale_)); }

// A bar exists only while the range is larger than the page: for example max 500 with page 300
// shows a bar, and max 0 (which SScrollView sets when no bar is needed) never does.
bool SPanel::HasScrollBar(bool vertical) const { return vertical ? vMax_ > vPage_ : hMax_ > hPage_; }

// Children and painting get the client area with the room for any visible bar taken off the right
// and bottom edges.
CRect SPanel::GetClientRect() const {
    CRect rc = SWindow::GetClientRect();
    if (HasScrollBar(true)) rc.right -= GetSbWidth();
    if (HasScrollBar(false)) rc.bottom -= GetSbWidth();
    return rc;
}

// Bars are placed inside the full client rectangle. When both are shown, each one stops short of
// the corner by one bar width: with width 8 and a client area 200 wide, the vertical bar covers x
// 192..200 and ends 8 pixels above the bottom.
CRect SPanel::GetScrollBarRect(bool vertical) const {
    if (!HasScrollBar(vertical)) return CRect();
    CRect rc = SWindow::GetClientRect();
    int w = GetSbWidth();
    bool other = HasScrollBar(!vertical);
    if (vertical) return CRect(rc.right - w, rc.top, rc.right, rc.bottom - (other ? w : 0));
    return CRect(rc.left, rc.bottom - w, rc.right - (other ? w : 0), rc.bottom);
}

// Negative values are clamped to 0. The current position is then set again so that it is clamped
// into the new range; this fires OnScroll only if the position actually moves, and it does not
// repaint.
void SPanel::SetScrollRange(bool vertical, int maxPos, int page) {
    int& mx = vertical ? vMax_ : hMax_;
    int& pg = vertical ? vPage_ : hPage_;
    mx = std::max(0, maxPos);
    pg = std::max(0, page);
    SetScrollPos(vertical, GetScrollPos(vertical), false);
}

// Positions are clamped to 0..max-page, with the top floored at 0: max 500 and page 300 allow
// 0..200. Returns true only when the position changed; OnScroll runs before the repaint is
// requested.
bool SPanel::SetScrollPos(bool vertical, int pos, bool redraw) {
    int& cur = vertical ? vPos_ : hPos_;
    int limit = std::max(0, (vertical ? vMax_ - vPage_ : hMax_ - hPage_));
    int np = std::clamp(pos, 0, limit);
    if (np == cur) return false;
    int old = cur;
    cur = np;
    OnScroll(vertical, old, np);
    if (redraw) Invalidate();
    return true;
}

// The scroll event is fired without bubbling, so only handlers on this panel see it.
void SPanel::OnScroll(bool vertical, int, int newPos) {
    EventScroll evt(this);
    evt.bVertical = vertical;
    evt.nPos = newPos;
    evt.bubbleUp = false;
    FireEvent(evt);
}

// The thumb's length is the page's share of the track, but at least min(track, 16). Example: track
// 200, page 300, max 600 gives a thumb of 100; at pos 150 the offset is (200-100)*150/(600-300) =
// 50. The products are taken in 64 bits, and the range is floored at 1 so that max == page cannot
// divide by zero.
CRect SPanel::ThumbRect(bool vertical) const {
    CRect track = GetScrollBarRect(vertical);
    if (track.IsRectEmpty()) return CRect();
    int len = vertical ? track.Height() : track.Width();
    int mx = vertical ? vMax_ : hMax_, pg = vertical ? vPage_ : hPage_, pos = vertical ? vPos_ : hPos_;
    int thumb = std::max(std::min(len, 16), mx > 0 ? static_cast<int>(static_cast<long long>(len) * pg / mx) : len);
    int range = std::max(1, mx - pg);
    int off = static_cast<int>(static_cast<long long>(len - thumb) * pos / range);
    return vertical ? CRect(track.left, track.top + off, track.right, track.top + off + thumb)
                    : CRect(track.left + off, track.top, track.left + off + thumb, track.bottom);
}

void SPanel::OnNcPaint(IRenderTarget* rt) {
    SWindow::OnNcPaint(rt);
    SSkinScrollbar fallback;
    // A default scrollbar skin on the stack is used when "sbskin" is missing or names a skin of
    // another class.
    SSkinScrollbar* sb = sbSkin_ && sbSkin_->IsClass(SSkinScrollbar::GetClassName()) ? static_cast<SSkinScrollbar*>(sbSkin_.get()) : &fallback;
    for (bool v : {true, false}) {
        if (!HasScrollBar(v)) continue;
        sb->DrawPart(rt, GetScrollBarRect(v), SSkinScrollbar::SB_RAIL_PART, 0, v);
        // The thumb is drawn in state 2 only while it is being dragged on this axis.
        int st = dragging_ && dragVertical_ == v ? 2 : 0;
        sb->DrawPart(rt, ThumbRect(v), SSkinScrollbar::SB_THUMB_PART, st, v);
    }
}

void SPanel::OnLButtonDown(UINT flags, CPoint pt) {
    // The vertical bar is tested first. A press in either bar is consumed here and never reaches
    // the base handler.
    for (bool v : {true, false}) {
        if (!GetScrollBarRect(v).PtInRect(pt)) continue;
        CRect thumb = ThumbRect(v);
        if (thumb.PtInRect(pt)) {
            // The start position and the start point are kept so that OnMouseMove can work from
            // the total movement. Capture keeps moves arriving after the pointer leaves the bar.
            dragging_ = true;
            dragVertical_ = v;
            dragStartPos_ = GetScrollPos(v);
            dragStartPt_ = pt;
            SetCapture();
        } else {
            // A press on the rail pages towards the press.
            int page = v ? vPage_ : hPage_;
            bool before = v ? pt.y < thumb.top : pt.x < thumb.left;
            // Moves by one whole page towards the press; SetScrollPos clamps the result at either
            // end.
            SetScrollPos(v, GetScrollPos(v) + (before ? -page : page));
        }
        return;
    }
    SWindow::OnLButtonDown(flags, pt);
}

void SPanel::OnLButtonUp(UINT flags, CPoint pt) {
    // Ending a drag repaints the bar so the thumb returns from its pushed state; the button-up is
    // not passed on.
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
    // Pixel movement is turned into scroll units as delta*(max-page)/(track-thumb), always counted
    // from the drag's start so rounding does not build up. Example: track 200, thumb 100, max-page
    // 300, moved 10 px gives +30.
    int len = dragVertical_ ? track.Height() - thumb.Height() : track.Width() - thumb.Width();
    int mx = dragVertical_ ? vMax_ - vPage_ : hMax_ - hPage_;
    int delta = dragVertical_ ? pt.y - dragStartPt_.y : pt.x - dragStartPt_.x;
    // When the thumb fills the whole track there is no room to move, and the len > 0 check avoids
    // a division by zero.
    if (len > 0) SetScrollPos(dragVertical_, dragStartPos_ + static_cast<int>(static_cast<long long>(delta) * mx / len));
}

BOOL SPanel::OnMouseWheel(UINT, short zDelta, CPoint) {
    // The wheel scrolls the vertical bar when there is one, otherwise the horizontal bar.
    bool v = HasScrollBar(true);
    if (!v && !HasScrollBar(false)) return FALSE;
    // One notch is 120 units. A smaller delta still counts as one step in its direction, and a
    // positive delta moves towards the start: zDelta 240 with step 20 subtracts 40.
    int steps = zDelta / 120;
    if (steps == 0) steps = zDelta > 0 ? 1 : -1;
    // Returns FALSE when there is no bar or when the position is already at its limit.
    return SetScrollPos(v, GetScrollPos(v) - steps * wheelStep_) ? TRUE : FALSE;
}

// ---- scroll view --------------------------------------------------------------------------

HRESULT SScrollView::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    // "viewsize" takes "w,h". For each part, -1 means wrap content, -2 means match parent, and
    // anything else goes through SLayoutSize::parse. A missing comma or a part that fails to parse
    // gives E_INVALIDARG.
    if (name == L"viewsize") {
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        auto parse = [](const SStringW& t, SLayoutSize& out) {
            SStringW v = t;
            v.Trim();
            // The comma expression assigns first and then returns true from the lambda.
            if (v == L"-1") return out = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px), true;
            if (v == L"-2") return out = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px), true;
            return out.parse(v);
        };
        if (!parse(value.substr(0, c), viewW_) || !parse(value.substr(c + 1), viewH_)) return E_INVALIDARG;
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    return SPanel::SetAttribute(nameIn, value, bLoading);
}

void SScrollView::UpdateChildrenPosition() {
    layoutDirty_ = false;
    CRect mgRc = SWindow::GetClientRect();
    CRect pad = style_.GetPadding(scale_);
    // For an axis that matches the parent, the children are measured against the client extent
    // less padding; for the other axes they are measured with -1. The view is then the client
    // extent (match parent), the content plus padding (wrap content), or the fixed pixel size.
    auto measure = [&](int clientW, int clientH) {
        CSize content = SLayoutEngine::MeasureChildren(this, viewW_.isMatchParent() ? clientW - pad.left - pad.right : -1,
                                                       viewH_.isMatchParent() ? clientH - pad.top - pad.bottom : -1);
        int w = viewW_.isMatchParent() ? clientW
                : viewW_.isWrapContent() ? content.cx + pad.left + pad.right
                                         : viewW_.toPixelSize(scale_);
        int h = viewH_.isMatchParent() ? clientH
                : viewH_.isWrapContent() ? content.cy + pad.top + pad.bottom
                                         : viewH_.toPixelSize(scale_);
        return CSize(w, h);
    };
    // Bars take room from the view, which can make the other bar necessary: settle twice.
    int sb = GetSbWidth();
    bool vBar = false, hBar = false;
    CSize view;
    // Up to three passes. Example: content 500 tall in a client 300 tall needs a vertical bar;
    // that narrows the client by the bar width, which may make the view too wide and add a
    // horizontal bar; the next pass confirms that nothing changes again.
    for (int i = 0; i < 3; ++i) {
        int cw = mgRc.Width() - (vBar ? sb : 0), ch = mgRc.Height() - (hBar ? sb : 0);
        view = measure(cw, ch);
        bool nv = view.cy > ch, nh = view.cx > cw;
        if (nv == vBar && nh == hBar) break;
        vBar = nv, hBar = nh;
    }
    int cw = mgRc.Width() - (vBar ? sb : 0), ch = mgRc.Height() - (hBar ? sb : 0);
    CSize old = viewSize_;
    viewSize_ = view;
    // Max is left at 0 on an axis without a bar, so HasScrollBar reports none there. The page is
    // the visible extent that is left after the bars.
    vMax_ = vBar ? view.cy : 0;
    vPage_ = ch;
    hMax_ = hBar ? view.cx : 0;
    hPage_ = cw;
    // Positions are clamped directly rather than through SetScrollPos, so a relayout that shrinks
    // the range fires no scroll event.
    vPos_ = std::clamp(vPos_, 0, std::max(0, vMax_ - vPage_));
    hPos_ = std::clamp(hPos_, 0, std::max(0, hMax_ - hPage_));
    SLayoutEngine::LayoutChildren(this);
    // The loop runs over a copy of the child list, so it is not disturbed if the list changes
    // while it runs.
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
    // The size-change event fires only when the view size really changed, and it does not bubble.
    if (old != viewSize_) {
        EventScrollViewSizeChanged evt(this);
        evt.szOldViewSize = old;
        evt.szNewViewSize = viewSize_;
        evt.bubbleUp = false;
        FireEvent(evt);
    }
}

// Children are laid out in the whole view, shifted by the scroll position: with hPos 50 the view
// starts 50 pixels left of the client area. Negative view sizes count as 0, and padding is applied
// inside the view.
CRect SScrollView::GetChildrenLayoutRect() const {
    CRect client = GetClientRect();
    CRect view(client.left - hPos_, client.top - vPos_, client.left - hPos_ + std::max<int>(viewSize_.cx, 0),
               client.top - vPos_ + std::max<int>(viewSize_.cy, 0));
    view.DeflateRect(style_.GetPadding(scale_));
    return view;
}

// Each axis fires its own events if it moves. The vertical call asks for no repaint, and OnScroll
// repaints for either axis anyway.
void SScrollView::SetViewOrigin(CPoint pt) {
    SetScrollPos(true, pt.y, false);
    SetScrollPos(false, pt.x, true);
}

void SScrollView::OnScroll(bool vertical, int oldPos, int newPos) {
    // Scrolling moves the children with the new origin before anything is painted.
    SLayoutEngine::LayoutChildren(this);
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
    Invalidate();
    EventScrollViewOriginChanged evt(this);
    // The old origin is rebuilt from the axis that moved plus the other axis's current value. The
    // origin event fires before the base EventScroll, and neither bubbles.
    evt.ptOldOrigin = vertical ? CPoint(hPos_, oldPos) : CPoint(oldPos, vPos_);
    evt.ptNewOrigin = CPoint(hPos_, vPos_);
    evt.bubbleUp = false;
    FireEvent(evt);
    SPanel::OnScroll(vertical, oldPos, newPos);
}

SWND SScrollView::SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent) {
    if (!IsVisible() || !rcWindow_.PtInRect(pt)) return 0;
    // Points in the bars or in margins resolve to the view itself, so presses on a bar reach
    // SPanel::OnLButtonDown and not a child lying underneath.
    if (!GetClientRect().PtInRect(pt)) return swnd_;  // scroll bars and margins belong to the view
    return SPanel::SwndFromPoint(pt, bIncludeMsgTransparent);
}

CSize SScrollView::GetDesiredSize(int nParentWid, int nParentHei) { return SPanel::GetDesiredSize(nParentWid, nParentHei); }

// ---- link ---------------------------------------------------------------------------------

SLink::SLink() { style_.cursor = L"hand"; }

HRESULT SLink::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The link target is only stored here; no code in this file reads it.
    if (Lower(nameIn) == L"href") {
        href_ = value;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

void SLink::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    UINT fmt = GetTextAlign();
    // While hovered, the render target's font is switched to an underlined copy before the text is
    // drawn.
    if (state_ & WndState_Hover) {
        FontDesc f = rt->GetFont();
        f.underline = true;
        rt->SetFont(f, rt->GetFontScale());
    }
    DrawText(rt, text_, rc, fmt);
}

// ---- buttons ------------------------------------------------------------------------------

SButton::SButton() {
    // Button text is centred by default, and buttons can take the focus.
    style_.align = DT_CENTER;
    focusable_ = true;
}

void SButton::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (!text_.empty()) DrawText(rt, text_, GetChildrenLayoutRect(), GetTextAlign());
}

void SButton::OnKeyDown(UINT nChar, UINT, UINT) {
    // Space fires the command. Every other key is marked unhandled so that it goes on to other
    // handlers.
    if (nChar == VK_SPACE) FireCommand();
    else SetMsgHandled(FALSE);
}

CSize SButton::GetDesiredSize(int nParentWid, int nParentHei) {
    // At least as large as the background skin scaled by scale_ percent: a skin of 80x24 at scale
    // 150 asks for 120x36.
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    if (bkgndSkin_) {
        CSize s = bkgndSkin_->GetSkinSize();
        sz.cx = std::max<LONG>(sz.cx, s.cx * scale_ / 100);
        sz.cy = std::max<LONG>(sz.cy, s.cy * scale_ / 100);
    }
    return sz;
}

// ---- images -------------------------------------------------------------------------------

HRESULT SImageWnd::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    if (name == L"skin") {
        // The skin name is also kept in attrs_, next to the resolved skin.
        attrs_[name] = value;
        skin_ = GETSKIN(value);
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return S_OK;
    }
    if (name == L"src") {
        SApplication* app = SApplication::getSingletonPtr();
        // With no application object, or when loading fails, image_ becomes null and the attribute
        // returns E_INVALIDARG.
        image_ = app ? app->LoadImage(value) : nullptr;
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return image_ ? S_OK : E_INVALIDARG;
    }
    if (name == L"iconindex") {
        // Unlike SetIcon, the attribute stores the frame exactly as given.
        frame_ = ToInt(value);
        if (!bLoading) Invalidate();
        return S_OK;
    }
    if (name == L"keepaspect") {
        keepAspect_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"filterlevel") {
        SStringW v = Lower(value);
        // Any value other than none, high or medium selects the low filter level.
        filter_ = v == L"none" ? kNone_FilterLevel : v == L"high" ? kHigh_FilterLevel : v == L"medium" ? kMedium_FilterLevel : kLow_FilterLevel;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

bool SImageWnd::SetSkin(ISkinObj* skin, int iFrame) {
    skin_ = skin;
    frame_ = iFrame;
    RequestRelayout();
    Invalidate();
    return true;
}

void SImageWnd::SetImage(IBitmap* bmp, FilterLevel fl) {
    image_ = bmp;
    filter_ = fl;
    RequestRelayout();
    Invalidate();
}

bool SImageWnd::SetIcon(int iFrame) {
    // Refuses when there is no skin or the frame is outside the skin's states, and the current
    // frame is then left unchanged.
    if (!skin_ || iFrame < 0 || iFrame >= skin_->GetStates()) return false;
    frame_ = iFrame;
    Invalidate();
    return true;
}

CSize SImageWnd::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect pad = style_.GetPadding(scale_), mg = style_.GetMargin(scale_);
    CSize s;
    // A skin takes precedence over an image. The natural size is scaled and padding and margin are
    // added: 32x32 at scale 125 gives 40x40 plus those.
    if (skin_) s = skin_->GetSkinSize();
    else if (image_) s = image_->Size();
    else return SWindow::GetDesiredSize(nParentWid, nParentHei);
    return CSize(s.cx * scale_ / 100 + pad.left + pad.right + mg.left + mg.right,
                 s.cy * scale_ / 100 + pad.top + pad.bottom + mg.top + mg.bottom);
}

void SImageWnd::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    CRect rc = GetChildrenLayoutRect();
    CSize natural = skin_ ? skin_->GetSkinSize() : image_ ? image_->Size() : CSize();
    // Keeping the aspect ratio fits the natural size inside the rectangle and centres it: a
    // 200x100 rectangle with a 50x50 image gives k = 2 and a 100x100 picture 50 pixels in from the
    // left. Without it the picture is stretched to fill.
    if (keepAspect_ && natural.cx > 0 && natural.cy > 0 && !rc.IsRectEmpty()) {
        double k = std::min(static_cast<double>(rc.Width()) / natural.cx, static_cast<double>(rc.Height()) / natural.cy);
        int w = static_cast<int>(natural.cx * k), h = static_cast<int>(natural.cy * k);
        rc = CRect(rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2, 0, 0);
        rc.right = rc.left + w;
        rc.bottom = rc.top + h;
    }
    if (skin_) skin_->Draw(rt, rc, static_cast<DWORD>(frame_));
    else if (image_) rt->DrawBitmap(rc, image_, CRect(0, 0, image_->Width(), image_->Height()), 0xFF, EM_STRETCH, filter_);
}

HRESULT SIconWnd::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (Lower(nameIn) == L"src") {
        SApplication* app = SApplication::getSingletonPtr();
        if (!app) return E_FAIL;
        // "NAME:size" names an icon and the size wanted; "TYPE:name" a resource.
        SStringW name = value;
        size_t colon = value.find(L':');
        if (colon != SStringW::npos) {
            SStringW after = value.substr(colon + 1);
            bool numeric = !after.empty() && std::all_of(after.begin(), after.end(), [](wchar_t c) { return std::iswdigit(c); });
            if (numeric) name = value.substr(0, colon);
        }
        // A name without a colon is first tried as "ICON:" plus the name; if that fails, or if the
        // name has a colon, it is loaded exactly as given.
        IBitmap* bmp = name.find(L':') == SStringW::npos ? app->LoadImage(L"ICON:" + name) : nullptr;
        if (!bmp) bmp = app->LoadImage(name);
        image_ = bmp;
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return bmp ? S_OK : E_INVALIDARG;
    }
    return SImageWnd::SetAttribute(nameIn, value, bLoading);
}

// ---- check box and radio ------------------------------------------------------------------

SCheckBox::SCheckBox() {
    // Check boxes, and so radio boxes too, take the focus and show a hand cursor.
    focusable_ = true;
    style_.cursor = L"hand";
}

HRESULT SCheckBox::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    if (name == L"focusskin") {
        focusSkin_ = GETSKIN(value);
        return S_OK;
    }
    if (name == L"gap") {
        gap_ = SLayoutSize::fromString(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// The box is the background skin's size scaled, or 13 pixels scaled when there is no skin (20
// pixels at scale 150).
CSize SCheckBox::BoxSize() const {
    if (bkgndSkin_) {
        CSize s = bkgndSkin_->GetSkinSize();
        return CSize(s.cx * scale_ / 100, s.cy * scale_ / 100);
    }
    int n = 13 * scale_ / 100;
    return CSize(n, n);
}

CRect SCheckBox::GetBoxRect() const {
    CRect rc = GetChildrenLayoutRect();
    CSize b = BoxSize();
    // The box sits at the left of the layout area and is centred vertically in it.
    int top = rc.top + (rc.Height() - b.cy) / 2;
    return CRect(rc.left, top, rc.left + b.cx, top + b.cy);
}

CSize SCheckBox::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect pad = style_.GetPadding(scale_), mg = style_.GetMargin(scale_);
    CSize box = BoxSize();
    CSize text = text_.empty() ? CSize() : MeasureText(text_);
    // The gap counts only when there is text, so a check box without text is just its box plus
    // padding and margin.
    int gap = text_.empty() ? 0 : gap_.toPixelSize(scale_);
    return CSize(box.cx + gap + text.cx + pad.left + pad.right + mg.left + mg.right,
                 std::max(box.cy, text.cy) + pad.top + pad.bottom + mg.top + mg.bottom);
}

void SCheckBox::DrawBox(IRenderTarget* rt, const CRect& rc, bool radio) {
    int i = StateIndex();
    if (bkgndSkin_) {
        // Skins with at least 8 states use states 0..3 for unchecked and 4..7 for checked. Skins
        // with fewer states use 0 for unchecked and 1 for checked, or 0 again for a one-state
        // skin.
        DWORD st = static_cast<DWORD>(i) + (IsChecked() ? 4 : 0);
        if (bkgndSkin_->GetStates() < 8) st = IsChecked() ? std::min<DWORD>(1, bkgndSkin_->GetStates() - 1) : 0;
        bkgndSkin_->Draw(rt, rc, st);
        return;
    }
    // Without a skin, index 3 draws border and mark in grey, any other nonzero index draws a blue
    // border, and index 0 a grey border.
    COLORREF border = i == 3 ? RGBA(0xBB, 0xBB, 0xBB, 0xFF) : i ? RGBA(0x01, 0x7F, 0xFF, 0xFF) : RGBA(0x99, 0x99, 0x99, 0xFF);
    COLORREF mark = i == 3 ? RGBA(0xBB, 0xBB, 0xBB, 0xFF) : RGBA(0x01, 0x7F, 0xFF, 0xFF);
    if (radio) {
        rt->FillEllipse(rc, RGBA(255, 255, 255, 255));
        rt->DrawEllipse(rc, border);
        if (IsChecked()) {
            CRect dot = rc;
            // The radio dot is inset by a quarter of the box plus one pixel on each side: a
            // 16-pixel box gives a 6-pixel dot.
            dot.DeflateRect(rc.Width() / 4 + 1, rc.Height() / 4 + 1);
            rt->FillEllipse(dot, mark);
        }
    } else {
        rt->FillSolidRect(rc, RGBA(255, 255, 255, 255));
        rt->DrawRectangle(rc, border);
        if (IsChecked()) {
            CRect in = rc;
            // The check mark is a filled square inset by 3 scaled pixels on each side.
            in.DeflateRect(3 * scale_ / 100 + 0, 3 * scale_ / 100 + 0);
            rt->FillSolidRect(in, mark);
        }
    }
}

void SCheckBox::OnPaint(IRenderTarget* rt) {
    CRect box = GetBoxRect();
    DrawBox(rt, box, false);
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    rc.left = box.right + gap_.toPixelSize(scale_);
    // Text starts after the box and the gap. Centre and right alignment are removed, so the text
    // is always left-aligned, single-line and vertically centred.
    DrawText(rt, text_, rc, (GetTextAlign() & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER);
}

void SCheckBox::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // A click counts only if the press started on this control (the pushed-down state) and the
    // release lands inside its window rectangle.
    if (!(state_ & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    if (rcWindow_.PtInRect(pt)) OnClicked();
}

void SCheckBox::OnKeyDown(UINT nChar, UINT, UINT) {
    if (nChar == VK_SPACE) OnClicked();
    else SetMsgHandled(FALSE);
}

void SCheckBox::OnClicked() {
    // The check state is toggled before the command fires, so handlers see the new state.
    SetCheck(!IsChecked());
    FireCommand();
}

HRESULT SRadioBox::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (Lower(nameIn) == L"group") {
        group_ = value;
        return S_OK;
    }
    return SCheckBox::SetAttribute(nameIn, value, bLoading);
}

void SRadioBox::SetCheck(BOOL bCheck) {
    // Checking clears every other checked radio box of the same group under the same parent. The
    // base SetCheck is called on them so this override does not run again for each one. Unchecking
    // affects only this box.
    if (bCheck && parent_) {
        for (SWindow* sib : parent_->GetChildren()) {
            if (sib == this || !sib->IsClass(SRadioBox::GetClassName())) continue;
            auto* r = static_cast<SRadioBox*>(sib);
            if (r->group_ == group_ && r->IsChecked()) r->SWindow::SetCheck(FALSE);
        }
    }
    SWindow::SetCheck(bCheck);
}

SRadioBox* SRadioBox::GetSelectedRadio() const {
    // Returns this box if it is checked, otherwise the first checked sibling in the group,
    // otherwise null.
    if (IsChecked()) return const_cast<SRadioBox*>(this);
    if (!parent_) return nullptr;
    for (SWindow* sib : parent_->GetChildren())
        if (sib->IsClass(SRadioBox::GetClassName()) && static_cast<SRadioBox*>(sib)->group_ == group_ && sib->IsChecked())
            return static_cast<SRadioBox*>(sib);
    return nullptr;
}

void SRadioBox::OnPaint(IRenderTarget* rt) {
    CRect box = GetBoxRect();
    DrawBox(rt, box, true);
    if (text_.empty()) return;
    CRect rc = GetChildrenLayoutRect();
    rc.left = box.right + gap_.toPixelSize(scale_);
    DrawText(rt, text_, rc, (GetTextAlign() & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER);
}

void SRadioBox::OnClicked() {
    // Clicking a checked radio does nothing and fires no command, so the user cannot uncheck a
    // radio box.
    if (IsChecked()) return;
    SetCheck(TRUE);
    FireCommand();
}

// ---- progress and slider ------------------------------------------------------------------

SProgress::SProgress() : posColor_(RGBA(0x01, 0x7F, 0xFF, 0xFF)), railColor_(RGBA(0xE5, 0xE5, 0xE5, 0xFF)) {}

HRESULT SProgress::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    // Both bounds go through SetRange, so the swap and the clamping apply. "value" is clamped
    // against whatever range is known at that moment, so the order of the attributes decides the
    // result.
    if (name == L"min") {
        SetRange(ToInt(value), max_);
        return S_OK;
    }
    if (name == L"max") {
        SetRange(min_, ToInt(value));
        return S_OK;
    }
    if (name == L"value") {
        SetValue(ToInt(value));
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
    // Always returns TRUE. A repaint is requested only when the clamped value differs from the
    // current one.
    v = std::clamp(v, min_, max_);
    if (v == value_) return TRUE;
    value_ = v;
    Invalidate();
    return TRUE;
}

void SProgress::SetRange(int nMin, int nMax) {
    // Reversed bounds are swapped instead of refused: (100, 0) becomes 0..100.
    if (nMax < nMin) std::swap(nMin, nMax);
    min_ = nMin;
    max_ = nMax;
    value_ = std::clamp(value_, min_, max_);
    Invalidate();
}

CSize SProgress::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    // When the base class asks for nothing, the bar defaults to 100x8, or 8x100 when vertical.
    if (sz.cx == 0 && sz.cy == 0) sz = vertical_ ? CSize(8, 100) : CSize(100, 8);
    return sz;
}

void SProgress::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rc, 0);
    else if (railColor_ != CR_INVALID) rt->FillSolidRect(rc, railColor_);
    // The filled part is proportional: range 0..200 with value 50 fills 100 of 400 pixels. A
    // vertical bar fills upward from the bottom. The span is floored at 1 so an empty range does
    // not divide by zero.
    int span = std::max(1, max_ - min_);
    CRect pos = rc;
    if (vertical_) pos.top = rc.bottom - static_cast<int>(static_cast<long long>(rc.Height()) * (value_ - min_) / span);
    else pos.right = rc.left + static_cast<int>(static_cast<long long>(rc.Width()) * (value_ - min_) / span);
    if (!pos.IsRectEmpty()) {
        if (posSkin_) posSkin_->Draw(rt, pos, 0);
        else if (posColor_ != CR_INVALID) rt->FillSolidRect(pos, posColor_);
    }
    if (showPercent_) {
        SStringW t;
        // The percentage uses integer division: 50 of 0..200 shows "25%".
        t.Format(L"%d%%", (value_ - min_) * 100 / span);
        DrawText(rt, t, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

SSliderBar::SSliderBar() { focusable_ = true; }

HRESULT SSliderBar::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (Lower(nameIn) == L"thumbskin") {
        thumbSkin_ = GETSKIN(value);
        return S_OK;
    }
    return SProgress::SetAttribute(nameIn, value, bLoading);
}

CRect SSliderBar::GetThumbRect() const {
    CRect rc = GetClientRect();
    // The thumb defaults to 12x12 pixels, and both sizes are scaled.
    CSize t = thumbSkin_ ? thumbSkin_->GetSkinSize() : CSize(12, 12);
    t.cx = t.cx * scale_ / 100, t.cy = t.cy * scale_ / 100;
    int span = std::max(1, max_ - min_);
    if (vertical_) {
        // The thumb travels the length of the rectangle less its own size. Vertical sliders put
        // the minimum at the bottom. Example: width 212, thumb 12, value 50 of 0..100 places the
        // thumb 100 pixels in.
        int travel = rc.Height() - t.cy;
        int y = rc.bottom - t.cy - static_cast<int>(static_cast<long long>(travel) * (value_ - min_) / span);
        int x = rc.left + (rc.Width() - t.cx) / 2;
        return CRect(x, y, x + t.cx, y + t.cy);
    }
    int travel = rc.Width() - t.cx;
    int x = rc.left + static_cast<int>(static_cast<long long>(travel) * (value_ - min_) / span);
    int y = rc.top + (rc.Height() - t.cy) / 2;
    return CRect(x, y, x + t.cx, y + t.cy);
}

// The inverse of GetThumbRect, reading the point as the thumb's centre, clamping it to the travel
// and rounding. Width 212, thumb 12 and a point 106 pixels in give offset 100, so 100*100/200 =
// 50. With min equal to max the result is always min.
int SSliderBar::ValueFromPoint(CPoint pt) const {
    CRect rc = GetClientRect();
    CRect thumb = GetThumbRect();
    int span = max_ - min_;
    if (vertical_) {
        int travel = std::max(1, rc.Height() - thumb.Height());
        int off = rc.bottom - thumb.Height() / 2 - pt.y;
        return min_ + static_cast<int>(std::lround(static_cast<double>(std::clamp(off, 0, travel)) * span / travel));
    }
    int travel = std::max(1, rc.Width() - thumb.Width());
    int off = pt.x - rc.left - thumb.Width() / 2;
    return min_ + static_cast<int>(std::lround(static_cast<double>(std::clamp(off, 0, travel)) * span / travel));
}

void SSliderBar::SetValueByUser(int v) {
    // Only changes made through the user fire EventSliderPos, and only when the value actually
    // changes; SetValue called from code fires nothing.
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    SetValue(v);
    EventSliderPos evt(this);
    evt.nPos = v;
    FireEvent(evt);
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    CRect rail = rc;
    // The rail is at least 2 pixels thick (4 scaled) and centred across the control.
    int thick = std::max(2, 4 * scale_ / 100);
    if (vertical_) rail.DeflateRect((rc.Width() - thick) / 2, 0);
    else rail.DeflateRect(0, (rc.Height() - thick) / 2);
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rail, 0);
    else rt->FillSolidRect(rail, railColor_);
    CRect thumb = GetThumbRect();
    CRect pos = rail;
    // The filled part runs from the rail's start to the thumb's centre; on a vertical slider that
    // is from the thumb's centre down to the bottom.
    if (vertical_) pos.top = thumb.CenterPoint().y;
    else pos.right = thumb.CenterPoint().x;
    if (posSkin_) posSkin_->Draw(rt, pos, 0);
    else rt->FillSolidRect(pos, posColor_);
    int st = StateIndex();
    // A thumb skin is drawn in state 2 while dragging, otherwise in the window's state index.
    if (thumbSkin_) thumbSkin_->Draw(rt, thumb, static_cast<DWORD>(dragging_ ? 2 : st));
    else {
        rt->FillEllipse(thumb, RGBA(255, 255, 255, 255));
        rt->DrawEllipse(thumb, posColor_, std::max(1, 2 * scale_ / 100));
    }
}

void SSliderBar::OnLButtonDown(UINT, CPoint pt) {
    // A press makes the thumb jump to the pointer and starts a drag, with capture, that follows
    // the pointer until the button is released.
    if (focusable_) SetFocus();
    SetCapture();
    dragging_ = true;
    ModifyState(WndState_PushDown, 0);
    SetValueByUser(ValueFromPoint(pt));
}

void SSliderBar::OnLButtonUp(UINT, CPoint) {
    ReleaseCapture();
    dragging_ = false;
    ModifyState(0, WndState_PushDown);
}

void SSliderBar::OnMouseMove(UINT, CPoint pt) {
    if (dragging_) SetValueByUser(ValueFromPoint(pt));
}

// ---- tabs ---------------------------------------------------------------------------------

STabPage::STabPage() {
    // Pages fill their parent by default; STabCtrl also moves them to its pages rectangle.
    layoutParam_.width = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    layoutParam_.height = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
}

HRESULT STabPage::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (Lower(nameIn) == L"title") {
        // The raw title is kept untranslated. The parent is repainted because the titles are drawn
        // by the tab control.
        titleRaw_ = value;
        if (parent_) parent_->Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

SStringW STabPage::GetTitle() const {
    SStringW ctx = trCtx_;
    // The page's own translation context is used first, then the container's.
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    return TR(titleRaw_, ctx);
}

void STabPage::SetTitle(const SStringW& t) {
    titleRaw_ = t;
    if (parent_) parent_->Invalidate();
}

STabCtrl::STabCtrl() {
    style_.align = DT_CENTER;
}

HRESULT STabCtrl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    if (name == L"cursel") {
        // Before InitFromXml the value is only stored; once the control is built, a later change
        // is applied through SetCurSel, with its events.
        initSel_ = ToInt(value);
        if (built_ && !bLoading) SetCurSel(initSel_);
        return S_OK;
    }
    if (name == L"tabheight") {
        tabHeight_ = SLayoutSize::fromString(value);
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabwidth") {
        tabWidth_ = SLayoutSize::fromString(value);
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabalign") {
        // Only "left" gives titles stacked on the left; any other value puts them along the top.
        vertical_ = Lower(value) == L"left";
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabskin") {
        tabSkin_ = GETSKIN(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

BOOL STabCtrl::InitFromXml(pugi::xml_node node) {
    BOOL ok = SWindow::InitFromXml(node);
    built_ = true;
    int n = GetItemCount();
    // Once the children exist, the stored index is clamped into the pages: -1 or too large selects
    // the first or last page. No selection events fire here.
    curSel_ = n ? std::clamp(initSel_, 0, n - 1) : -1;
    ShowOnly(curSel_);
    return ok;
}

std::vector<STabPage*> STabCtrl::Pages() const {
    std::vector<STabPage*> v;
    for (SWindow* c : children_)
        if (c->IsClass(STabPage::GetClassName())) v.push_back(static_cast<STabPage*>(c));
    return v;
}

STabPage* STabCtrl::GetItem(int i) const {
    auto p = Pages();
    return i >= 0 && i < static_cast<int>(p.size()) ? p[static_cast<size_t>(i)] : nullptr;
}

void STabCtrl::ShowOnly(int sel) {
    auto p = Pages();
    for (size_t i = 0; i < p.size(); ++i) {
        bool show = static_cast<int>(i) == sel;
        // Visibility is changed only for pages whose state differs from the one wanted.
        if (bool(p[i]->IsVisible()) != show) p[i]->SetVisible(show, FALSE);
    }
}

BOOL STabCtrl::SetCurSel(int nIndex) {
    // Out-of-range indices are refused. Choosing the current page succeeds without firing any
    // events.
    if (nIndex < 0 || nIndex >= GetItemCount()) return FALSE;
    if (nIndex == curSel_) return TRUE;
    EventTabSelChanging changing(this);
    changing.uOldSel = curSel_;
    changing.uNewSel = nIndex;
    FireEvent(changing);
    // A handler of the changing event can set bCancel to veto the switch, and the selection then
    // stays as it was.
    if (changing.bCancel) return FALSE;
    int old = curSel_;
    curSel_ = nIndex;
    ShowOnly(nIndex);
    RequestRelayout();
    Invalidate();
    EventTabSelChanged changed(this);
    changed.uOldSel = old;
    changed.uNewSel = nIndex;
    FireEvent(changed);
    return TRUE;
}

BOOL STabCtrl::SetCurSel(const SStringW& pageName) {
    auto p = Pages();
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i]->GetName() == pageName) return SetCurSel(static_cast<int>(i));
    return FALSE;
}

int STabCtrl::InsertItem(const wchar_t* pageXml, int nIndex) {
    pugi::xml_document doc;
    std::string u = S_CW2A(SStringW(pageXml));
    // The XML is converted to a narrow string before parsing; text that does not parse adds no
    // page and returns -1.
    if (!doc.load_buffer(u.data(), u.size())) return -1;
    pugi::xml_node n = doc.document_element();
    SApplication* app = SApplication::getSingletonPtr();
    SWindow* page = app ? app->CreateWindowByName(S_CA2W(n.name())) : nullptr;
    if (!page) return -1;
    // The root element must create a tab page; anything else is released and -1 returned.
    if (!page->IsClass(STabPage::GetClassName())) {
        page->Release();
        return -1;
    }
    auto pages = Pages();
    // An index that is negative or past the last page inserts at the end, 0 inserts first, and any
    // other index inserts after the page before it.
    SWindow* after = nIndex < 0 || nIndex >= static_cast<int>(pages.size()) ? nullptr
                     : nIndex == 0                                          ? ICWND_FIRST
                                                                            : pages[static_cast<size_t>(nIndex - 1)];
    InsertChild(page, after);
    // The page is put in the tree before its XML attributes and children are loaded.
    page->InitFromXml(n);
    auto now = Pages();
    int idx = static_cast<int>(std::find(now.begin(), now.end(), static_cast<STabPage*>(page)) - now.begin());
    // The first page added becomes selected. A page added at or before the selection moves the
    // selection up one, so the same page stays shown: with A,B and B selected, inserting at 0
    // makes X,A,B and the selection 2. No selection events fire.
    if (curSel_ < 0) curSel_ = 0;
    else if (idx <= curSel_ && now.size() > 1) ++curSel_;
    ShowOnly(curSel_);
    return idx;
}

BOOL STabCtrl::RemoveItem(int nIndex) {
    STabPage* p = GetItem(nIndex);
    if (!p) return FALSE;
    DestroyChild(p);
    int n = GetItemCount();
    // Keeps the same page selected where it can: with four pages and page 2 selected, removing
    // page 0 selects page 1. Removing the selected page selects the page that takes its index, or
    // the new last page if it was last. No selection events fire.
    if (n == 0) curSel_ = -1;
    else if (nIndex < curSel_ || curSel_ >= n) curSel_ = std::max(0, curSel_ - 1);
    ShowOnly(curSel_);
    return TRUE;
}

CRect STabCtrl::GetTitleRect(int i) const {
    int th = tabHeight_.toPixelSize(scale_), tw = tabWidth_.toPixelSize(scale_);
    // With neither tab height nor tab width set there is no title strip, and the title rectangles
    // are empty.
    if (th <= 0 && tw <= 0) return CRect();
    CRect rc = GetClientRect();
    if (vertical_) {
        // A missing size defaults to 80 wide and 30 high. Vertical titles stack down the left
        // edge; horizontal ones sit side by side along the top: title 2 with width 80 spans x
        // 160..240.
        int w = tw > 0 ? tw : 80;
        int h = th > 0 ? th : 30;
        return CRect(rc.left, rc.top + i * h, rc.left + w, rc.top + (i + 1) * h);
    }
    int h = th > 0 ? th : 30;
    int w = tw > 0 ? tw : 80;
    return CRect(rc.left + i * w, rc.top, rc.left + (i + 1) * w, rc.top + h);
}

CRect STabCtrl::GetPagesRect() const {
    CRect rc = GetChildrenLayoutRect();
    int th = tabHeight_.toPixelSize(scale_), tw = tabWidth_.toPixelSize(scale_);
    // The pages get the layout area less the title strip's width (left titles) or height (top
    // titles).
    if (th <= 0 && tw <= 0) return rc;
    if (vertical_) rc.left += tw > 0 ? tw : 80;
    else rc.top += th > 0 ? th : 30;
    return rc;
}

void STabCtrl::UpdateChildrenPosition() {
    layoutDirty_ = false;
    CRect rc = GetPagesRect();
    for (SWindow* c : std::vector<SWindow*>(children_)) {
        // Only tab pages are moved to the pages rectangle; any other child is laid out where it
        // already is.
        if (c->IsClass(STabPage::GetClassName())) c->Move(rc);
        c->UpdateLayout();
    }
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    auto pages = Pages();
    // Without a title strip only the background is drawn.
    if (GetTitleRect(0).IsRectEmpty()) return;
    for (size_t i = 0; i < pages.size(); ++i) {
        CRect rc = GetTitleRect(static_cast<int>(i));
        bool sel = static_cast<int>(i) == curSel_;
        // The selected title uses skin state 2, the others state 0; without a skin only the
        // selected title is filled white.
        if (tabSkin_) tabSkin_->Draw(rt, rc, sel ? 2 : 0);
        else if (sel) rt->FillSolidRect(rc, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        DrawText(rt, pages[i]->GetTitle(), rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void STabCtrl::OnLButtonDown(UINT, CPoint pt) {
    auto pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (GetTitleRect(static_cast<int>(i)).PtInRect(pt)) {
            // A click on a title goes through SetCurSel, so it can be vetoed; clicks anywhere else
            // are ignored.
            SetCurSel(static_cast<int>(i));
            return;
        }
}

// ---- caption ------------------------------------------------------------------------------

void SCaption::OnLButtonDown(UINT, CPoint pt) {
    SHostWnd* host = HostOf(this);
    // Pressing the caption starts moving the host window, except while the host is maximized.
    if (host && !host->IsZoomed()) host->BeginMove(pt);
}

// The empty body takes the button-up, so SWindow's handler does not run for the caption.
void SCaption::OnLButtonUp(UINT, CPoint) {}

void SCaption::OnLButtonDblClk(UINT, CPoint) {
    SHostWnd* host = HostOf(this);
    // Double-clicking toggles between maximized and restored, and only on resizable hosts.
    if (!host || !host->GetHostAttr().resizable) return;
    ::SendMessage(host->m_hWnd, WM_SYSCOMMAND, host->IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

// ---- GIF player ---------------------------------------------------------------------------

HRESULT SGifPlayer::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = Lower(nameIn);
    if (name == L"skin") {
        attrs_[name] = value;
        ISkinObj* s = GETSKIN(value);
        // Only a skin of the animation class is used; any other skin, or an unknown name, leaves
        // the player without an animation.
        ani_ = s && s->IsClass(SSkinAni::GetClassName()) ? static_cast<SSkinAni*>(s) : nullptr;
        frameIndex_ = 0;  // the frame counter lives in the player, not in the shared skin
        if (!bLoading) {
            RequestRelayout();
            // When set after loading, the new animation starts at once, whatever "autostart" says.
            Start();
        }
        return S_OK;
    }
    if (name == L"autostart") {
        autoStart_ = ParseBool(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

bool SGifPlayer::PlayGifFile(const std::string& utf8Path) {
    auto* gif = new SSkinGif;
    // If loading fails the new object is released, the current animation is kept, and false is
    // returned.
    if (!gif->LoadFromFile(utf8Path)) {
        gif->Release();
        return false;
    }
    ani_.Attach(gif);
    frameIndex_ = 0;
    RequestRelayout();
    Start();
    return true;
}

int SGifPlayer::OnCreate(void*) {
    // During creation playback starts only when "autostart" is set and an animation exists.
    if (autoStart_ && ani_) Start();
    return 0;
}

void SGifPlayer::OnDestroy() {
    // Stopping first kills the frame timer before the base class tears the window down.
    Stop();
    SWindow::OnDestroy();
}

void SGifPlayer::Start() {
    // Nothing to animate with fewer than 2 frames: no timer is set, and one repaint shows the
    // single frame.
    if (!ani_ || ani_->GetFrameCount() < 2) {
        playing_ = false;
        Invalidate();
        return;
    }
    // Timer 1 is armed with the current frame's delay; playing_ records whether setting it
    // succeeded.
    playing_ = SetTimer(1, static_cast<UINT>(ani_->GetFrameDelay(frameIndex_)));
}

void SGifPlayer::Stop() {
    if (playing_) KillTimer(1);
    playing_ = false;
}

int SGifPlayer::GetCurrentFrame() const { return frameIndex_; }

void SGifPlayer::OnTimer(char id) {
    // Other timer ids and empty animations are passed on unhandled.
    if (id != 1 || !ani_ || ani_->GetFrameCount() == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    // Frames wrap around at the end: with 5 frames, frame 4 goes on to 0.
    frameIndex_ = (frameIndex_ + 1) % ani_->GetFrameCount();
    Invalidate();
    // The timer is armed again with the delay of the new frame, so each frame keeps its own
    // duration.
    SetTimer(1, static_cast<UINT>(ani_->GetFrameDelay(frameIndex_)));
    EventGifFrame evt(this);
    evt.iFrame = frameIndex_;
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SGifPlayer::OnShowWindow(BOOL bShow, UINT nStatus) {
    SWindow::OnShowWindow(bShow, nStatus);
    // Showing restarts playback only with "autostart"; hiding always stops it.
    if (bShow && autoStart_) Start();
    else if (!bShow) Stop();
}

CSize SGifPlayer::GetDesiredSize(int nParentWid, int nParentHei) {
    if (!ani_) return SWindow::GetDesiredSize(nParentWid, nParentHei);
    CSize s = ani_->GetSkinSize();
    // The animation's natural size scaled by scale_ percent, with no padding or margin added.
    return CSize(s.cx * scale_ / 100, s.cy * scale_ / 100);
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    // The frame is drawn in the layout area over the background.
    if (ani_) ani_->Draw(rt, GetChildrenLayoutRect(), static_cast<DWORD>(frameIndex_));
}

// ---- registration -------------------------------------------------------------------------

void RegisterStandardClasses(SApplication& app) {
    app.RegisterWindowClass<SWindow>();
    app.RegisterWindowClass<SPanel>();
    app.RegisterWindowClass<SScrollView>();
    app.RegisterWindowClass<SStatic>();
    app.RegisterWindowClass<SLink>();
    app.RegisterWindowClass<SButton>();
    app.RegisterWindowClass<SImageButton>();
    app.RegisterWindowClass<SImageWnd>();
    app.RegisterWindowClass<SIconWnd>();
    app.RegisterWindowClass<SCheckBox>();
    app.RegisterWindowClass<SRadioBox>();
    app.RegisterWindowClass<SProgress>();
    app.RegisterWindowClass<SSliderBar>();
    app.RegisterWindowClass<STabPage>();
    app.RegisterWindowClass<STabCtrl>();
    app.RegisterWindowClass<SCaption>();
    app.RegisterWindowClass<SGifPlayer>();
    app.RegisterWindowClass<SRichEdit>();
    app.RegisterWindowClass<SEdit>();
    app.RegisterWindowClass<SListBox>();
    app.RegisterWindowClass<SComboBox>();
    app.RegisterWindowClass<SHeaderCtrl>();
    app.RegisterWindowClass<SListView>();
    app.RegisterWindowClass<SMCListView>();
    app.RegisterWindowClass<SMenuExItem>();
    app.RegisterWindowClass<SMenuExSep>();
    app.RegisterSkinClass<SSkinImgList>();
    app.RegisterSkinClass<SSkinImgFrame>();
    app.RegisterSkinClass<SSkinColorRect>();
    app.RegisterSkinClass<SSkinScrollbar>();
    app.RegisterSkinClass<SSkinGif>();
}

}  // namespace SOUI
