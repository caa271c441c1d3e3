/*
 * Implements a row panel: a detached element tree that acts as its own container, with its own
 * focus, capture and hover. The hosting view feeds it messages through DoFrameEvent. It reports
 * invalidation, focus and capture to the item container. Timers, drag and drop, accelerators,
 * cursor and IME caret go to the frame host's container. Row events fire through the frame host.
 */
#include "platform/kit/item_panel.h"

namespace SOUI {
namespace {

bool IsMouse(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

}  // namespace

SItemPanel::SItemPanel(SWindow* frameHost, IItemContainer* container) : frame_(frameHost), itemContainer_(container) {
    // The panel hangs under the frame for upward lookups yet is its own container, so elements
    // inside report focus, capture and timers to it first.
    parent_ = frameHost;
    owner_ = frameHost;
    container_ = this;
    // A panel never sizes itself from its content: layout changes inside stop at it.
    layoutParam_.width = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    layoutParam_.height = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    // Takes the frame's scale when it is not 100; otherwise the default stays.
    if (frameHost && frameHost->GetScale() != 100) scale_ = frameHost->GetScale();
}

SItemPanel::~SItemPanel() = default;

SItemPanel* SItemPanel::FromWindow(SWindow* w) {
    for (; w; w = w->GetParent())
        if (w->IsClass(GetClassName())) return static_cast<SItemPanel*>(w);
    return nullptr;
}

HRESULT SItemPanel::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"colornormal") crNormal_ = ParseColor(value);
    else if (name == L"colorhover") crHover_ = ParseColor(value);
    else if (name == L"colorselected") crSelected_ = ParseColor(value);
    else return SWindow::SetAttribute(nameIn, value, bLoading);
    // Only the three colour attributes reach this point; all others were returned from the base
    // handler.
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

void SItemPanel::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    // Selected (checked) beats hover, which beats normal, each only when its colour is set.
    COLORREF c = (state_ & WndState_Check) && crSelected_ != CR_INVALID ? crSelected_
                 : (state_ & WndState_Hover) && crHover_ != CR_INVALID  ? crHover_
                                                                        : crNormal_;
    if (c != CR_INVALID) rt->FillSolidRect(rc, c);
    COLORREF bg = style_.GetBkColor(StateIndex());
    // The style background is drawn only when no row colour applied.
    if (bg != CR_INVALID && c == CR_INVALID) rt->FillSolidRect(rc, bg);
    if (bkgndSkin_) {
        DWORD st = (state_ & WndState_Check) ? 2 : (state_ & WndState_Hover) ? 1 : 0;
        // Skin state 2 is checked, 1 hover and 0 normal, clamped to the skin's last state, so a
        // two-state skin draws checked rows with state 1.
        bkgndSkin_->Draw(rt, rc, bkgndSkin_->IgnoreState() ? 0 : std::min<DWORD>(st, bkgndSkin_->GetStates() - 1));
    }
    if (!text_.empty()) DrawText(rt, text_, GetChildrenLayoutRect(), GetTextAlign());
}

void SItemPanel::OnDestroy() {
    focus_ = capture_ = hover_ = 0;
    SWindow::OnDestroy();
}

SWindow* SItemPanel::ChildFromPoint(CPoint pt) {
    SWindow* w = GetWindowFromSwnd(SwndFromPoint(pt));
    return w ? w : this;
}

void SItemPanel::SetHover(SWND swnd, UINT flags, CPoint pt) {
    if (swnd == hover_) return;
    SWND old = hover_;
    hover_ = swnd;
    // The panel itself never gets these hover messages, and disabled elements are skipped for both
    // leave and hover.
    if (SWindow* w = GetWindowFromSwnd(old); w && w != this && !w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSELEAVE);
    if (SWindow* w = GetWindowFromSwnd(swnd); w && w != this && !w->IsDisabled(TRUE))
        w->SSendMessage(WM_MOUSEHOVER, flags, MAKELPARAM(pt.x, pt.y));
}

BOOL SItemPanel::DoFrameEvent(UINT msg, WPARAM wp, LPARAM lp) {
    // The reference held across the dispatch keeps the panel alive if a handler releases it during
    // the message.
    AddRef();
    BOOL handled = FALSE;
    CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    if (msg == WM_MOUSEHOVER) {
        ModifyState(WndState_Hover, 0, TRUE);
        EventItemPanelHover evt(this);
        FireEvent(evt);
        handled = TRUE;
    } else if (msg == WM_MOUSELEAVE) {
        // Leaving the row also clears the element hover inside it.
        SetHover(0, 0, CPoint(-1, -1));
        ModifyState(0, WndState_Hover, TRUE);
        EventItemPanelLeave evt(this);
        FireEvent(evt);
        handled = TRUE;
    } else if (msg == WM_MOUSEWHEEL) {
        // The wheel bubbles from the element under the point up to, but not including, the panel,
        // until one handles it.
        for (SWindow* w = ChildFromPoint(pt); w && w != this && !handled; w = w->GetParent())
            if (!w->IsDisabled(TRUE)) w->SSendMessage(msg, wp, lp, &handled);
    } else if (IsMouse(msg)) {
        SWindow* hit = ChildFromPoint(pt);
        SWindow* cap = GetWindowFromSwnd(capture_);
        // While there is a capture, hover is the captured element only when the point lies inside
        // it.
        if (cap) SetHover(cap->GetWindowRect().PtInRect(pt) ? capture_ : 0, static_cast<UINT>(wp), pt);
        else SetHover(hit == this ? 0 : hit->GetSwnd(), static_cast<UINT>(wp), pt);
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
            // The row hears of the press first (its view selects it), then the element.
            if (msg == WM_LBUTTONDOWN) {
                EventItemPanelClick evt(this);
                evt.wParam = wp, evt.lParam = lp;
                FireEvent(evt);
            } else if (msg == WM_RBUTTONDOWN) {
                EventItemPanelRclick evt(this);
                evt.wParam = wp, evt.lParam = lp;
                FireEvent(evt);
            } else {
                EventItemPanelDbclick evt(this);
                evt.wParam = wp, evt.lParam = lp;
                FireEvent(evt);
            }
        }
        SWindow* target = cap ? cap : hit;
        if (target != this && !target->IsDisabled(TRUE)) {
            // A captured element gets every mouse message, even outside its rect; otherwise the
            // hit element does.
            target->SSendMessage(msg, wp, lp, &handled);
        } else if (target == this && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) && focus_) {
            // A press on the row's own surface leaves its elements without focus.
            OnSetSwndFocus(0);
        }
        // Every mouse message reports handled, whether or not an element took it.
        handled = TRUE;
    } else if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        SWindow* f = GetWindowFromSwnd(focus_);
        // Keys go only to a focused, enabled and visible element other than the panel; otherwise
        // handled stays FALSE.
        if (f && f != this && !f->IsDisabled(TRUE) && f->IsVisible(TRUE)) f->SSendMessage(msg, wp, lp, &handled);
    } else if (msg == WM_KILLFOCUS) {
        OnSetSwndFocus(0);
        handled = TRUE;
    } else {
        handled = SSendMessage(msg, wp, lp) != 0;
    }
    Release();
    return handled;
}

// ---- container ----------------------------------------------------------------------------

HWND SItemPanel::GetHostHwnd() {
    ISwndContainer* c = GetFrameContainer();
    return c ? c->GetHostHwnd() : nullptr;
}

void SItemPanel::OnInvalidate(const CRect& rc) {
    if (itemContainer_) itemContainer_->OnItemInvalidate(this, rc);
}

void SItemPanel::OnRequestLayout() {
    // Laid out by the view before it paints or hit-tests the row.
    if (itemContainer_) itemContainer_->OnItemInvalidate(this, rcWindow_);
}

// Events from inside the row are fired on the frame host; false without one.
bool SItemPanel::OnFireEvent(EventArgs& evt) { return frame_ && frame_->FireEvent(evt); }

void SItemPanel::OnSetSwndFocus(SWND swnd) {
    if (swnd == focus_) return;
    SWND old = focus_;
    focus_ = swnd;
    if (SWindow* w = GetWindowFromSwnd(old)) w->SSendMessage(WM_KILLFOCUS, swnd);
    if (SWindow* w = GetWindowFromSwnd(swnd)) {
        w->SSendMessage(WM_SETFOCUS, old);
        // The item container hears only when focus lands on an element, not when focus is cleared.
        if (itemContainer_) itemContainer_->OnItemSetFocus(this);
    }
}

SWND SItemPanel::OnSetSwndCapture(SWND swnd) {
    SWND old = capture_;
    capture_ = swnd;
    // The container is told on every call, even when the same id or zero is set again.
    if (itemContainer_) itemContainer_->OnItemSetCapture(this, TRUE);
    return old;
}

bool SItemPanel::OnReleaseSwndCapture() {
    // Without a capture nothing is reported and false is returned, so each capture is released to
    // the container once.
    if (!capture_) return false;
    capture_ = 0;
    if (itemContainer_) itemContainer_->OnItemSetCapture(this, FALSE);
    return true;
}

bool SItemPanel::RegisterTimer(SWND swnd, char id, UINT elapse) {
    ISwndContainer* c = GetFrameContainer();
    return c && c->RegisterTimer(swnd, id, elapse);
}

void SItemPanel::UnregisterTimer(SWND swnd, char id) {
    if (ISwndContainer* c = GetFrameContainer()) c->UnregisterTimer(swnd, id);
}

bool SItemPanel::RegisterDragDrop(SWND swnd, IDropTarget* target) {
    ISwndContainer* c = GetFrameContainer();
    return c && c->RegisterDragDrop(swnd, target);
}

bool SItemPanel::RevokeDragDrop(SWND swnd) {
    ISwndContainer* c = GetFrameContainer();
    return c && c->RevokeDragDrop(swnd);
}

void SItemPanel::RegisterAccel(DWORD accel, SWND swnd) {
    if (ISwndContainer* c = GetFrameContainer()) c->RegisterAccel(accel, swnd);
}

void SItemPanel::UnregisterAccel(DWORD accel, SWND swnd) {
    if (ISwndContainer* c = GetFrameContainer()) c->UnregisterAccel(accel, swnd);
}

SStringW SItemPanel::GetTranslatorContext() {
    ISwndContainer* c = GetFrameContainer();
    return c ? c->GetTranslatorContext() : SStringW();
}

void SItemPanel::OnUpdateCursor() {
    if (ISwndContainer* c = GetFrameContainer()) c->OnUpdateCursor();
}

void SItemPanel::OnWindowDestroyed(SWND swnd) {
    if (focus_ == swnd) focus_ = 0;
    if (capture_ == swnd) OnReleaseSwndCapture();
    if (hover_ == swnd) hover_ = 0;
    // The panel's own destruction stops here; the ids of other elements are also reported to the
    // frame's container.
    if (swnd == swnd_) return;
    if (ISwndContainer* c = GetFrameContainer()) c->OnWindowDestroyed(swnd);
}

void SItemPanel::OnUpdateImeCaret(const CRect& rc) {
    if (ISwndContainer* c = GetFrameContainer()) c->OnUpdateImeCaret(rc);
}

}  // namespace SOUI
