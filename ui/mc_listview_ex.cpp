/*
 * Adds pointer gestures to a multi-column list whose selection is held by its adapter. A press
 * picks the gesture: modifier clicks change the selection at once, a plain press off the selection
 * starts a rubber band, and a press on a selected row arms a row drag. Moves then grow the band,
 * selecting from the adapter's anchor and flagging auto-scroll for the timer, or, after
 * kDragDelayMs, track the drop position. The release moves the selection to the drop index or ends
 * the band. Row check states are refreshed lazily at the next paint, and the band or drop line is
 * painted over the rows.
 */
#include "ui/mc_listview_ex.h"

#include <algorithm>
#include <chrono>

#include "ui/control_attr.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::IRenderTarget;
using SOUI::SItemPanel;
using SOUI::SStringW;

namespace {

// A release with Shift or Ctrl held keeps pressTime_ set.
constexpr UINT kKeyMask = MK_SHIFT | MK_CONTROL;

// Builds a rectangle from any two corners, e.g. (10,40) and (5,20) give (5,20,10,40).
CRect Normalized(CPoint a, CPoint b) {
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

SMCListViewEx::SMCListViewEx() = default;

SMCListViewEx::~SMCListViewEx() = default;

// An injected clock wins; otherwise the steady clock's milliseconds, which wall-clock changes
// cannot move.
std::uint64_t SMCListViewEx::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

HRESULT SMCListViewEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Matched in lower case so "canSwapItem" and "canswapitem" are the same attribute.
    SStringW name = nameIn.Lowered();
    bool repaint = false;
    if (name == L"canswapitem") {
        canSwapItem_ = pressa::ui::ParseAttrInt(value);
    } else if (name == L"colorswapline" || name == L"colordropbk") {
        COLORREF c = SOUI::ParseColor(value);
        // An empty or unparsable colour is rejected, keeping the previous colour and leaving
        // attrs_ unchanged.
        if (value.empty() || c == SOUI::CR_INVALID) return E_INVALIDARG;
        (name == L"colorswapline" ? colorSwapLine_ : colorDropBk_) = c;
    } else if (name == L"dropbkalpha") {
        dropBkAlpha_ = pressa::ui::ParseAttrInt(value);
    } else if (name == L"hscrollshow" || name == L"vscrollshow") {
        (name == L"hscrollshow" ? hScrollShow_ : vScrollShow_) = pressa::ui::ParseAttrBool(value);
        // While loading, only the flag is stored.
        if (!bLoading) {
            UpdateScrollBar();
            UpdateVisibleItems(false);
        }
        repaint = true;
    } else if (name == L"droplineheight") {
        // A negative thickness becomes 0, which turns the drop line off.
        dropLineHeight_ = std::max(0, pressa::ui::ParseAttrInt(value));
        repaint = true;
    } else {
        // The base receives the name as given, and the attribute is not recorded in attrs_.
        return SMCListView::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    if (repaint && !bLoading) Invalidate();
    return S_OK;
}

BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
    // Without a row locator it returns before any gesture state is cleared.
    if (!GetItemLocator()) return FALSE;
    // No band, auto-scroll timer or armed drag carries over to the new adapter.
    EndBand();
    rowDrag_ = false;
    pressTime_ = 0;
    invalidated_ = false;
    return SetAdapterBase(adapter);
}

bool SMCListViewEx::IsItemChecked(int iItem) const {
    IMcAdapterEx* a = GetAdapter();
    // Negative rows are never checked.
    return a && iItem >= 0 && a->IsSelected(iItem);
}

// ---- adapter notifications ----------------------------------------------------------------

void SMCListViewEx::OnDataSetInvalidated() {
    // Selection changes come in bursts (a rubber band selects on every move): the rows take
    // their new states once, when they are painted next.
    invalidated_ = true;
    Invalidate();
}

// A change to one row refreshes every row.
void SMCListViewEx::OnItemDataChanged(int) { OnDataSetChanged(); }

void SMCListViewEx::OnDataSetChanged() {
    IMcAdapterEx* a = GetAdapter();
    if (!a || !GetItemLocator()) return;
    GetItemLocator()->OnDataSetChanged();
    // A current row past the new end is dropped, e.g. sel_ 5 with 3 rows becomes -1.
    if (sel_ >= a->getCount()) sel_ = -1;
    // A vertical bar that comes or goes changes the width the header's columns share.
    UpdateScrollBar();
    FitHeaderToList();
    PlaceHeader();
    UpdateScrollBar();
    // Cleared because the rows are laid out again with a full update right after.
    invalidated_ = false;
    UpdateVisibleItems(true);
}

void SMCListViewEx::UpdateChildrenPosition() {
    UpdateScrollBar();
    FitHeaderToList();
    SMCListView::UpdateChildrenPosition();
}

void SMCListViewEx::FitHeaderToList() {
    SOUI::SHeaderCtrl* header = GetHeaderCtrl();
    if (!header) return;
    // The header sees the list's width first, so that a header whose columns share its width
    // fits them to the list; it is widened again when its columns need more.
    CRect rc = SPanel::GetClientRect();
    // Only a width mismatch moves the header.
    if (header->GetWindowRect().Width() == rc.Width()) return;
    // The header's left edge follows the horizontal scroll, e.g. client left 0 and scroll position
    // 40 put it at x = -40.
    int x = rc.left - GetScrollPos(false);
    header->Move(CRect(x, rc.top, x + rc.Width(), rc.top + GetHeaderHeight()));
}

// ---- scroll bars ----------------------------------------------------------------------------

void SMCListViewEx::UpdateScrollBar() {
    CRect area = SWindow::GetClientRect();
    // The header is capped at the client height, so the rows' height H is never negative.
    int headerH = std::min(static_cast<int>(area.Height()), GetHeaderHeight());
    int H = std::max(0, static_cast<int>(area.Height()) - headerH), W = std::max(0, static_cast<int>(area.Width()));
    int sb = GetSbWidth();
    IMcAdapterEx* a = GetAdapter();
    int contentH = GetItemLocator() && a ? GetItemLocator()->GetTotalHeight() : 0;
    int contentW = GetContentWidth();
    // Example: H 300, W 400, sb 10, contentH 295, contentW 450. The rows fit, but a horizontal bar
    // would leave 290, so vNeed is true; then hNeed compares 450 with 390 and is true.
    bool vNeed = contentH > H || (contentW > W && contentH > H - sb && hScrollShow_);
    bool hNeed = contentW > (vNeed ? W - sb : W);
    bool vBar = vNeed && vScrollShow_, hBar = hNeed && hScrollShow_;
    // A forbidden vertical bar is not shown but keeps its range, so the rows still scroll
    // (wheel, keys, a row brought into view); a forbidden horizontal bar keeps the content at
    // its start.
    SetScrollBarHidden(true, !vScrollShow_);
    // The page shrinks by the bar thickness when a horizontal bar is shown.
    SetScrollRange(true, vNeed ? contentH : 0, std::max(0, H - (hBar ? sb : 0)));
    SetScrollRange(false, hBar ? contentW : 0, std::max(0, W - (vBar ? sb : 0)));
}

// ---- selection ----------------------------------------------------------------------------

void SMCListViewEx::SetSel(int iItem, BOOL bNotify) {
    IMcAdapterEx* a = GetAdapter();
    // Rows at or past the count are ignored; any negative row means none.
    if (!a || iItem >= a->getCount()) return;
    int nw = iItem < 0 ? -1 : iItem;
    int old = sel_;
    sel_ = nw;
    // The adapter is updated before the event so handlers see the new selection; a cancel restores
    // both.
    a->SelectOnly(nw);
    if (bNotify) {
        SOUI::EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = nw;
        FireEvent(evt);
        if (evt.bCancel) {
            sel_ = old;
            a->SelectOnly(old);
            return;
        }
    }
    // With an unchanged row no panel changes, though SelectOnly has already cleared other selected
    // rows.
    if (old == nw) return;
    if (SItemPanel* p = GetItemPanel(old)) {
        if (p == focusPanel_) {
            p->DoFrameEvent(WM_KILLFOCUS, 0, 0);
            focusPanel_ = nullptr;
        }
        p->ModifyState(0, SOUI::WndState_Check, FALSE);
        RedrawItem(p);
    }
    if (SItemPanel* p = GetItemPanel(nw)) {
        p->ModifyState(SOUI::WndState_Check, 0, FALSE);
        RedrawItem(p);
    }
    if (bNotify) {
        SOUI::EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = nw;
        FireEvent(evt);
    }
}

// ---- mouse --------------------------------------------------------------------------------

CRect SMCListViewEx::VisibleRect() const { return GetRowsRect(); }

CRect SMCListViewEx::GetBandRect() const { return Normalized(bandStart_, bandEnd_); }

void SMCListViewEx::RedrawBand() {
    CRect rc = GetBandRect();
    rc.InflateRect(1, 1);
    InvalidateRect(rc);
}

void SMCListViewEx::OnLButtonDown(UINT nFlags, CPoint pt) {
    IMcAdapterEx* a = GetAdapter();
    if (!a) {
        SetMsgHandled(FALSE);
        return;
    }
    // A press on either scroll bar goes to the panel and touches no selection.
    if (GetScrollBarRect(true).PtInRect(pt) || GetScrollBarRect(false).PtInRect(pt)) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    cursor_ = pt;
    int row = HitTest(pt);
    // MK_LBUTTON is stripped so a single modifier compares exactly. Shift+Ctrl together matches
    // neither branch, nor the plain-press test below.
    UINT keys = nFlags & ~static_cast<UINT>(MK_LBUTTON);
    if (keys == MK_SHIFT || keys == MK_CONTROL) {
        // Extending or toggling ends here: the current row and the hover row stay as they are.
        if (row < 0) return;
        SetFocus();
        pressTime_ = Now();
        if (keys == MK_SHIFT) {
            a->SelectRangeFromLast(row);
        } else {
            a->ToggleSel(row);
            if (SItemPanel* p = GetItemPanel(row)) {
                bool on = a->IsSelected(row);
                constexpr DWORD check = SOUI::WndState_Check;
                p->ModifyState(on ? check : 0u, on ? 0u : check, FALSE);
                RedrawItem(p);
            }
        }
        a->OnSelFinished();
        return;
    }
    // Only a press with no other key or button starts a band or arms a drag.
    if (nFlags == MK_LBUTTON) {
        if (row < 0) {
            bandStart_ = bandEnd_ = pt;
            bandActive_ = true;
            a->SetAnchorSel(-1);
        } else if (a->IsSelected(row) && canSwapItem_) {
            // The selection is kept, so every selected row can be dragged together.
            ArmDrag();
        } else {
            // The old selection is cleared, with events, before the band starts at this row.
            SetSel(-1, TRUE);
            bandStart_ = bandEnd_ = pt;
            bandActive_ = true;
            a->SetAnchorSel(row);
        }
    }
    // The row under the press gets it (a plain click makes it the current row); a press
    // outside every row leaves no current row.
    SListViewBase::OnLButtonDown(nFlags, pt);
}

void SMCListViewEx::ArmDrag() {
    // rowDrag_ turns true only in OnMouseMove, once the delay has passed.
    rowDrag_ = false;
    dragMoved_ = false;
    pressTime_ = Now();
}

void SMCListViewEx::OnMouseMove(UINT nFlags, CPoint pt) {
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    if (dragging_) {  // the scroll bar's thumb
        SPanel::OnMouseMove(nFlags, pt);
        return;
    }
    cursor_ = pt;
    if (nFlags & MK_LBUTTON) {
        // Example: pressed at 1000 and moved at 1101 gives 101 > 100, so the drag starts.
        if (pressTime_ && Now() - pressTime_ > kDragDelayMs && canSwapItem_) rowDrag_ = true;
        // An active band takes the move even when rowDrag_ is set.
        if (bandActive_) MoveBand(pt);
        else if (rowDrag_) DragOver(pt);
    }
    if (rowDrag_) {
        // Rows do not see the pointer while they are being dragged; the hover row carries the
        // drop line.
        SetHoverPanel(HitTestPanel(pt), nFlags, pt);
        return;
    }
    // Without a row drag the rows receive the move as usual.
    DispatchMessage2Items(WM_MOUSEMOVE, nFlags, MAKELPARAM(pt.x, pt.y));
}

void SMCListViewEx::MoveBand(CPoint pt) {
    IMcAdapterEx* a = GetAdapter();
    // Repaints the old band, then the new one, so both areas are cleared and drawn.
    RedrawBand();
    bandEnd_ = pt;
    RedrawBand();
    // The flags are recomputed on every move; they are set only while the pointer is above or
    // below the rows.
    scrollUp_ = scrollDown_ = false;
    CRect visible = VisibleRect();
    int row = HitTest(pt);
    if (row >= 0) {
        a->SelectRangeFromAnchor(row);
    } else {
        // Beside the rows, the row at the band start's x and the pointer's y is used.
        int under = HitTest(CPoint(bandStart_.x, pt.y));
        if (under >= 0) a->SelectRangeFromAnchor(under);
        if (pt.y < visible.top) scrollUp_ = true;
        else if (pt.y >= visible.bottom) scrollDown_ = true;
    }
    // One timer runs per band; its ticks do nothing while both flags are false.
    if (!timerRunning_) {
        SetTimer(kAutoScrollTimer, kAutoScrollPeriodMs);
        timerRunning_ = true;
    }
}

void SMCListViewEx::DragOver(CPoint pt) {
    dragMoved_ = true;
    int row = HitTest(pt);
    if (row < 0) return;
    CRect rc = GetItemRect(row);
    // The upper half drops above, e.g. a row with top 100 and height 30 drops above for y < 115.
    dropAbove_ = pt.y < rc.top + rc.Height() / 2;
    RedrawItem(GetItemPanel(row));
    CRect rows = VisibleRect();
    // A drag over an edge row scrolls one line per move.
    if (rc.bottom >= rows.bottom) ScrollLine(1);
    else if (rc.top <= rows.top) ScrollLine(-1);
}

void SMCListViewEx::OnTimer(char id) {
    if (id != kAutoScrollTimer) {
        SMCListView::OnTimer(id);
        return;
    }
    if (scrollUp_) ScrollLine(-1);
    else if (scrollDown_) ScrollLine(1);
}

void SMCListViewEx::ScrollLine(int dir) {
    // SetScrollPos reports whether the position changed; at either end of the range it does not.
    bool moved = SetScrollPos(true, GetScrollPos(true) + dir * GetScrollLineSize());
    // A move extends the band from OnScroll; at the end of the range the band still follows
    // the pointer.
    if (!moved && bandActive_) ExtendBandAfterScroll(false);
}

void SMCListViewEx::OnScroll(bool vertical, int oldPos, int newPos) {
    SMCListView::OnScroll(vertical, oldPos, newPos);
    if (vertical && bandActive_) {
        ExtendBandAfterScroll(true);
        // The band stays fixed on the rows it started on.
        bandStart_.y += oldPos - newPos;
    }
}

void SMCListViewEx::ExtendBandAfterScroll(bool moved) {
    IMcAdapterEx* a = GetAdapter();
    if (!a) return;
    CRect visible = VisibleRect();
    // Uses the row at the band start's column and the last pointer y.
    int row = HitTest(CPoint(bandStart_.x, cursor_.y));
    if (row < 0 && GetShownCount() > 0) {
        int first = GetFirstVisibleItem(), last = first + GetShownCount() - 1;
        // After a scroll, a pointer above the rows picks the first shown row, otherwise the last.
        if (moved) row = cursor_.y < visible.top ? first : last;
        else if (cursor_.y >= visible.top && !a->GetSelList().IsPlaceholder()) row = last;
    }
    if (row >= 0) a->SelectRangeFromAnchor(row);
}

void SMCListViewEx::OnLButtonUp(UINT nFlags, CPoint pt) {
    IMcAdapterEx* a = GetAdapter();
    if (!a) {
        SetMsgHandled(FALSE);
        return;
    }
    if (dragging_) {
        SPanel::OnLButtonUp(nFlags, pt);
        return;
    }
    cursor_ = pt;
    // Captured before rowDrag_ is cleared below.
    bool wasDragging = rowDrag_;
    // The release reaches the row under the pointer once; during a row drag it does so after
    // the drop.
    if (!wasDragging) DispatchMessage2Items(WM_LBUTTONUP, nFlags, MAKELPARAM(pt.x, pt.y));
    if (!(nFlags & kKeyMask)) pressTime_ = 0;
    if (wasDragging) {
        int row = HitTest(pt);
        int target = -1;
        if (row >= 0) {
            // A held press that never moved still reaches the row as a click.
            if (!dragMoved_) {
                if (SItemPanel* p = GetItemPanel(row)) {
                    // Holds a reference to the panel while it handles both events.
                    SOUI::SAutoRefPtr<SItemPanel> keep(p);
                    p->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
                    p->DoFrameEvent(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
                }
            }
            // Below row 4 gives 5, above it gives 4; a release off the rows passes -1 to
            // MoveSelTo.
            target = row + (dropAbove_ ? 0 : 1);
        }
        rowDrag_ = false;
        Invalidate();  // the drop line goes
        a->MoveSelTo(target);
    }
    if (bandActive_) {
        EndBand();
        a->OnSelFinished();
    }
    if (wasDragging) DispatchMessage2Items(WM_LBUTTONUP, nFlags, MAKELPARAM(pt.x, pt.y));
    // Capture is kept while a row panel holds it.
    if (!capturePanel_) ReleaseCapture();
}

void SMCListViewEx::EndBand() {
    // The timer stops even when no band is active.
    StopAutoScroll();
    if (!bandActive_) return;
    bandActive_ = false;
    RedrawBand();
}

void SMCListViewEx::StopAutoScroll() {
    // The flags are cleared whether or not the timer ran.
    if (timerRunning_) KillTimer(kAutoScrollTimer);
    timerRunning_ = false;
    scrollUp_ = scrollDown_ = false;
}

void SMCListViewEx::OnLButtonDblClk(UINT nFlags, CPoint pt) {
    // Without an adapter the message is left unhandled.
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    SMCListView::OnLButtonDblClk(nFlags, pt);
}

void SMCListViewEx::OnRButtonDown(UINT nFlags, CPoint pt) {
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    SMCListView::OnRButtonDown(nFlags, pt);
}

void SMCListViewEx::OnRButtonUp(UINT nFlags, CPoint pt) {
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    SMCListView::OnRButtonUp(nFlags, pt);
}

void SMCListViewEx::OnKillFocus(SOUI::SWND wndFocus) {
    SMCListView::OnKillFocus(wndFocus);
    // Clears rowDrag_ and repaints only when a drag was under way, to remove the drop line.
    if (std::exchange(rowDrag_, false)) Invalidate();
    pressTime_ = 0;
    bool band = bandActive_;
    EndBand();
    if (band)
        if (IMcAdapterEx* a = GetAdapter()) a->OnSelFinished();
    // Releases capture only when this view holds it.
    if (container_ && container_->OnGetSwndCapture() == swnd_) ReleaseCapture();
}

void SMCListViewEx::OnDestroy() {
    // The timer is killed before the base tears the view down.
    StopAutoScroll();
    bandActive_ = rowDrag_ = false;
    SMCListView::OnDestroy();
}

// ---- painting -----------------------------------------------------------------------------

void SMCListViewEx::OnPaint(IRenderTarget* rt) {
    // A burst of adapter invalidations costs one refresh, here.
    if (invalidated_) {
        invalidated_ = false;
        RefreshShownItems();
    }
    SMCListView::OnPaint(rt);
    // Drawn after the rows, so it lies on top; a band hides any drop line.
    if (bandActive_) DrawBand(rt);
    else if (rowDrag_) DrawDropLine(rt);
}

void SMCListViewEx::DrawBand(IRenderTarget* rt) const {
    CRect visible = VisibleRect();
    CRect band = GetBandRect();
    // Only the part inside the rows' area is filled.
    CRect fill = band & visible;
    if (fill.IsRectEmpty()) return;
    // Example: colour alpha 255 and factor 88 give 255*88/256 = 87; a factor of 255 keeps the
    // colour's alpha.
    BYTE factor = static_cast<BYTE>(dropBkAlpha_ & 0xFF);
    COLORREF c = colorDropBk_;
    if (factor != 0xFF) {
        BYTE alpha = static_cast<BYTE>(SOUI::GetAValue(c) * factor / 256);
        c = (c & 0x00FFFFFFu) | (static_cast<COLORREF>(alpha) << 24);
    }
    rt->FillSolidRect(fill, c);
    // The border on each side of the band that lies inside the rows' area.
    COLORREF line = colorDropBk_;
    // Each border is drawn only where the band's edge lies inside the rows, so a clipped side
    // shows no border.
    if (band.top >= visible.top) rt->FillSolidRect(CRect(fill.left, fill.top, fill.right, fill.top + 1), line);
    if (band.bottom <= visible.bottom)
        rt->FillSolidRect(CRect(fill.left, fill.bottom - 1, fill.right, fill.bottom), line);
    if (band.left >= visible.left) rt->FillSolidRect(CRect(fill.left, fill.top, fill.left + 1, fill.bottom), line);
    if (band.right <= visible.right) rt->FillSolidRect(CRect(fill.right - 1, fill.top, fill.right, fill.bottom), line);
}

void SMCListViewEx::DrawDropLine(IRenderTarget* rt) const {
    if (!hoverPanel_ || dropLineHeight_ <= 0) return;
    CRect rc = hoverPanel_->GetWindowRect();
    // The line lies inside the hover row, at its top or at its bottom.
    int y = dropAbove_ ? rc.top : rc.bottom - dropLineHeight_;
    CRect bar(rc.left, y, rc.right, y + dropLineHeight_);
    bar = bar & SWindow::GetClientRect();
    if (!bar.IsRectEmpty()) rt->FillSolidRect(bar, colorSwapLine_);
}
