/*
 * List views that build item panels only for the rows in view. An adapter supplies the row count,
 * view types and panel contents, and an item locator maps rows to vertical positions and heights,
 * fixed or measured. UpdateVisibleItems is the centre: after scrolls, resizes and data changes it
 * sends panels of departing rows to per-view-type recycle bins and fills panels for arriving rows.
 * Mouse and keys go to the panel under the point, or the captured or focused one, tracked in
 * hoverPanel_, capturePanel_ and focusPanel_. SMCListView adds a header whose column widths and
 * order place named children in each panel.
 */
#include "platform/kit/listview.h"

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {
// Forwards data set notifications from the adapter to the view. view_ is cleared when the view
// goes away, so later calls do nothing.
class SListViewBase::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit Observer(SListViewBase* view) : view_(view) {}
    void onChanged() override {
        if (view_) view_->OnDataSetChanged();
    }
    void onInvalidated() override {
        if (view_) view_->OnDataSetInvalidated();
    }
    void OnItemChanged(int iItem) override {
        if (view_) view_->OnItemDataChanged(iItem);
    }
    SListViewBase* view_;
};

SListViewBase::SListViewBase() {
    focusable_ = true;
    observer_.Attach(new Observer(this));
}

// The observer is cut off before it is unregistered. Panels are released here without the
// WM_DESTROY that DestroyPanels sends.
SListViewBase::~SListViewBase() {
    observer_->view_ = nullptr;
    if (adapter_) adapter_->unregisterDataSetObserver(observer_);
    for (ItemInfo& ii : shown_) ii.panel->Release();
    for (auto& bin : recycle_)
        for (SItemPanel* p : bin) p->Release();
}

// dividerSize changes every row position, so the locator receives it and, outside loading, the
// rows are recomputed. wantTab and hotTrack are read with base 0, so "0x1" also counts as set.
HRESULT SListViewBase::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"dividerskin") {
        dividerSkin_ = GETSKIN(value);
    } else if (name == L"dividersize") {
        dividerSize_ = SLayoutSize::fromString(value);
        if (locator_) locator_->SetDividerSize(dividerSize_);
        if (!bLoading) OnDataSetChanged();
    } else if (name == L"wanttab") {
        wantTab_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 0));
    } else if (name == L"hottrack") {
        hotTrack_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 0));
    } else {
        return SPanel::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

// A template child is copied for the adapter. An itemHeight attribute on it makes a fixed-height
// locator; otherwise rows are measured, starting from defHeight or 30dp. The locator gets the
// scale only after the base initialisation.
BOOL SListViewBase::InitFromXml(pugi::xml_node node) {
    if (pugi::xml_node t = node.child("template")) {
        template_.reset();
        template_.append_copy(t);
        IListViewItemLocator* loc;
        if (pugi::xml_attribute h = t.attribute("itemHeight")) {
            loc = new SListViewItemLocatorFix(SLayoutSize::fromString(S_CA2W(h.value())));
        } else {
            SStringW def = t.attribute("defHeight") ? S_CA2W(t.attribute("defHeight").value()) : SStringW(L"30dp");
            loc = new SListViewItemLocatorFlex(SLayoutSize::fromString(def));
        }
        locator_.Attach(loc);
        locator_->SetDividerSize(dividerSize_);
    }
    BOOL ok = SPanel::InitFromXml(node);
    if (locator_) locator_->SetScale(scale_);
    return ok;
}

// A replacement locator is brought up to the view's scale, divider size and adapter. The rows are
// then recomputed when an adapter is present.
void SListViewBase::SetItemLocator(IListViewItemLocator* locator) {
    locator_ = locator;
    if (locator_) {
        locator_->SetScale(scale_);
        locator_->SetDividerSize(dividerSize_);
        locator_->SetAdapter(adapter_);
    }
    if (adapter_) OnDataSetChanged();
}

// With wantTab the view asks for all keys, so Tab reaches the panels.
UINT SListViewBase::OnGetDlgCode() const { return wantTab_ ? SC_WANTALLKEYS : SC_WANTARROWS; }

// ---- adapter ------------------------------------------------------------------------------

void SListViewBase::DestroyPanels() {
    // Each shown or recycled panel gets WM_DESTROY and then loses the view's reference; both lists
    // end empty.
    for (ItemInfo& ii : shown_) {
        ii.panel->SSendMessage(WM_DESTROY);
        ii.panel->Release();
    }
    shown_.clear();
    for (auto& bin : recycle_)
        for (SItemPanel* p : bin) {
            p->SSendMessage(WM_DESTROY);
            p->Release();
        }
    recycle_.clear();
}

// Fails without a locator, because every geometry call needs one. Hover, capture and focus are
// dropped before the old panels are destroyed, so no pointer outlives its panel, and first_ = -1
// marks nothing shown. A null adapter leaves an empty list with no selection. Otherwise the
// adapter reads the template, is observed, and gets one recycle bin per view type (at least one)
// before rows are built.
BOOL SListViewBase::SetAdapterBase(ILvAdapter* adapter) {
    if (!locator_) return FALSE;
    if (adapter_) adapter_->unregisterDataSetObserver(observer_);
    if (hoverPanel_) SetHoverPanel(nullptr, 0, CPoint(-1, -1));
    if (capturePanel_) OnItemSetCapture(capturePanel_, FALSE);
    focusPanel_ = nullptr;
    DestroyPanels();
    first_ = -1;
    adapter_ = adapter;
    locator_->SetAdapter(adapter);
    if (!adapter) {
        sel_ = -1;
        UpdateScrollBar();
        Invalidate();
        return TRUE;
    }
    adapter->InitByTemplate(GetTemplate());
    adapter->registerDataSetObserver(observer_);
    recycle_.assign(static_cast<size_t>(std::max(1, adapter->getViewTypeCount())), {});
    OnDataSetChanged();
    return TRUE;
}

// The locator recomputes positions first. Then a selection past the new end is dropped, the scroll
// range updated and every shown panel refilled.
void SListViewBase::OnDataSetChanged() {
    if (!adapter_ || !locator_) return;
    locator_->OnDataSetChanged();
    if (sel_ >= adapter_->getCount()) sel_ = -1;
    UpdateScrollBar();
    UpdateVisibleItems(true);
}

// Invalidation keeps positions and refills the shown panels.
void SListViewBase::OnDataSetInvalidated() { UpdateVisibleItems(true); }

// Only a row with a shown panel needs work. If its view type changed, the whole view is rebuilt.
// Otherwise the panel is refilled in place. With measured heights, a new height moves every row
// below it, so positions are redone without refilling.
void SListViewBase::OnItemDataChanged(int iItem) {
    SItemPanel* panel = GetItemPanel(iItem);
    if (!panel || !adapter_) return;
    DWORD state =
        (IsItemChecked(iItem) ? DWORD(WndState_Check) : 0u) | (panel == hoverPanel_ ? DWORD(WndState_Hover) : 0u);
    int vt = adapter_->getItemViewType(iItem, state);
    // The slot is valid because GetItemPanel found a panel for this row.
    if (vt != shown_[static_cast<size_t>(iItem - first_)].viewType) {
        // The row needs a panel of another kind.
        UpdateVisibleItems(true);
        return;
    }
    int oldH = panel->GetWindowRect().Height();
    adapter_->getView(iItem, panel, GetTemplate());
    panel->UpdateLayout();
    OnPanelFilled(panel, iItem);
    if (!locator_->IsFixHeight()) {
        SIZE sz = adapter_->getViewDesiredSize(iItem, panel, GetContentWidth(), -1);
        if (sz.cy > 0 && sz.cy != oldH) {
            locator_->SetItemHeight(iItem, sz.cy);
            UpdateScrollBar();
            UpdateVisibleItems(false);
            Invalidate();
            return;
        }
    }
    RedrawItem(panel);
}

// ---- geometry -----------------------------------------------------------------------------

CRect SListViewBase::GetRowsRect() const { return SPanel::GetClientRect(); }

int SListViewBase::GetContentWidth() const { return GetRowsRect().Width(); }

int SListViewBase::GetScrollLineSize() const { return locator_ ? locator_->GetScrollLineSize() : 20; }

// Both bars are decided together because each takes room from the other. Example: H 200, W 300,
// bar 10, content 195 high and 400 wide. 195 is not above 200, but the content is wider and 195
// exceeds 190, so there is a vertical bar, and 400 > 290 adds a horizontal one. The pages become
// 190 and 290.
void SListViewBase::UpdateScrollBar() {
    CRect area = SWindow::GetClientRect();
    CRect rows0 = GetRowsRect();
    // The rows area without any bar: the client less what GetRowsRect takes above rows.
    int headerH = rows0.top - SPanel::GetClientRect().top;
    int H = std::max(0, static_cast<int>(area.Height()) - headerH), W = std::max(0, static_cast<int>(area.Width()));
    int sb = GetSbWidth();
    int contentH = locator_ && adapter_ ? locator_->GetTotalHeight() : 0;
    int contentW = GetContentWidth();
    if (contentW == rows0.Width()) contentW = 0;  // rows as wide as the view: never a horizontal bar
    bool vBar = contentH > H || (contentW > W && contentH > H - sb);
    bool hBar = contentW > (vBar ? W - sb : W);
    SetScrollRange(true, vBar ? contentH : 0, std::max(0, H - (hBar ? sb : 0)));
    SetScrollRange(false, hBar ? contentW : 0, std::max(0, W - (vBar ? sb : 0)));
}

// Out of range, or without a locator or adapter, the rectangle is empty. Rows sit at the locator's
// position less vPos_ and shift left by hPos_.
CRect SListViewBase::GetItemRect(int iItem) const {
    CRect rows = GetRowsRect();
    if (!locator_ || !adapter_ || iItem < 0 || iItem >= adapter_->getCount()) return CRect();
    int top = rows.top + locator_->Item2Position(iItem) - vPos_;
    int left = rows.left - hPos_;
    return CRect(left, top, left + GetContentWidth(), top + locator_->GetItemHeight(iItem));
}

// The point is mapped into list space with vPos_: rows top 30, pt.y 50 and vPos_ 100 give position
// 120. The locator names the row there, and the point must also lie within that row's horizontal
// extent.
int SListViewBase::HitTest(CPoint pt) const {
    if (!locator_ || !adapter_) return -1;
    CRect rows = GetRowsRect();
    if (!rows.PtInRect(pt)) return -1;
    int pos = pt.y - rows.top + vPos_;
    int i = locator_->Position2Item(pos);
    if (i < 0) return -1;
    int top = locator_->Item2Position(i);
    if (pos < top || pos >= top + locator_->GetItemHeight(i)) return -1;  // on a divider or below the rows
    CRect rc = GetItemRect(i);
    return pt.x >= rc.left && pt.x < rc.right ? i : -1;
}

// shown_ holds consecutive rows starting at first_; rows outside that window have no panel.
SItemPanel* SListViewBase::GetItemPanel(int iItem) const {
    if (first_ < 0 || iItem < first_ || iItem >= first_ + static_cast<int>(shown_.size())) return nullptr;
    return shown_[static_cast<size_t>(iItem - first_)].panel;
}

SItemPanel* SListViewBase::HitTestPanel(CPoint pt) const { return GetItemPanel(HitTest(pt)); }

int SListViewBase::GetRecycledCount() const {
    int n = 0;
    for (const auto& bin : recycle_) n += static_cast<int>(bin.size());
    return n;
}

// Scrolls only as far as needed, using the locator's position and height for the row, so rows of
// differing heights are handled.
void SListViewBase::EnsureVisible(int iItem) {
    if (!locator_ || !adapter_ || iItem < 0 || iItem >= adapter_->getCount()) return;
    int H = GetRowsRect().Height();
    int top = locator_->Item2Position(iItem), h = locator_->GetItemHeight(iItem);
    if (top < vPos_) SetScrollPos(true, top);
    else if (top + h > vPos_ + H) SetScrollPos(true, top + h - H);
}

void SListViewBase::RedrawItem(SItemPanel* panel) {
    if (panel) InvalidateRect(panel->GetWindowRect() & GetRowsRect());
}

// ---- rows in view -------------------------------------------------------------------------

void SListViewBase::UpdateVisibleItems(bool refresh) {
    // updating_ makes calls back into this method during a pass return at once.
    if (updating_) return;
    updating_ = true;
    // Previous panels stay in old, indexed by row minus oldFirst, so a row still in view can keep
    // its panel.
    std::vector<ItemInfo> old = std::move(shown_);
    int oldFirst = first_;
    shown_.clear();
    first_ = -1;
    bool heightsChanged = false;
    int count = adapter_ && locator_ ? adapter_->getCount() : 0;
    CRect rows = GetRowsRect();
    // newLast -2 with newFirst -1 leaves the loops empty when there are no rows or no height.
    // Otherwise the range runs from the row at the top pixel to the row at the bottom pixel of the
    // rows area.
    int newFirst = -1, newLast = -2;
    if (count > 0 && rows.Height() > 0) {
        newFirst = locator_->Position2Item(vPos_);
        newLast = locator_->Position2Item(vPos_ + rows.Height() - 1);
    }
    // A panel leaving the view first loses hover, capture and focus. Its check and hover states
    // and its index are then cleared, and it goes to the bin of its view type, clamped to the bins
    // that exist.
    auto recycle = [&](ItemInfo& ii) {
        SItemPanel* p = std::exchange(ii.panel, nullptr);
        if (!p) return;
        if (p == hoverPanel_) SetHoverPanel(nullptr, 0, CPoint(-1, -1));
        if (p == capturePanel_) OnItemSetCapture(p, FALSE);
        if (p == focusPanel_) {
            p->DoFrameEvent(WM_KILLFOCUS, 0, 0);
            focusPanel_ = nullptr;
        }
        p->ModifyState(0, WndState_Check | WndState_Hover, FALSE);
        p->SetItemIndex(-1);
        if (recycle_.empty()) recycle_.resize(1);
        recycle_[static_cast<size_t>(std::clamp(ii.viewType, 0, static_cast<int>(recycle_.size()) - 1))].push_back(p);
    };
    // Panels of rows that leave the view serve the rows that come into it.
    for (size_t k = 0; k < old.size(); ++k) {
        int row = oldFirst + static_cast<int>(k);
        if (row < newFirst || row > newLast) recycle(old[k]);
    }
    if (newFirst >= 0) {
        pugi::xml_node tmpl = GetTemplate();
        first_ = newFirst;
        for (int i = newFirst; i <= newLast && i < count; ++i) {
            DWORD state = IsItemChecked(i) ? DWORD(WndState_Check) : 0u;
            // Example: oldFirst 10 and row 12 look at old[2].
            int oldIndex = oldFirst >= 0 ? i - oldFirst : -1;
            ItemInfo* prev =
                oldIndex >= 0 && oldIndex < static_cast<int>(old.size()) && old[static_cast<size_t>(oldIndex)].panel
                    ? &old[static_cast<size_t>(oldIndex)]
                    : nullptr;
            // The row keeps its hover state only when it keeps the panel that was hovered.
            if (prev && prev->panel == hoverPanel_) state |= WndState_Hover;
            int vt = std::clamp(adapter_->getItemViewType(i, state), 0, static_cast<int>(recycle_.size()) - 1);
            ItemInfo ii;
            ii.viewType = vt;
            bool fill = refresh;
            // The same panel with the same view type is refilled only when refresh was asked.
            // Otherwise the panel comes from the bin or is new, and is always filled.
            if (prev && prev->viewType == vt) {
                ii.panel = std::exchange(prev->panel, nullptr);
            } else {
                if (prev) recycle(*prev);  // the row wants a panel of another kind now
                auto& bin = recycle_[static_cast<size_t>(vt)];
                if (!bin.empty()) {
                    ii.panel = bin.back();
                    bin.pop_back();
                } else {
                    // New panels report clicks and right clicks to the view; panelsCreated_ counts
                    // every panel ever built.
                    ii.panel = new SItemPanel(this, this);
                    ii.panel->GetEventSet()->subscribeEvent(EVT_ITEMPANEL_CLICK,
                                                            Subscriber(&SListViewBase::OnPanelClick, this));
                    ii.panel->GetEventSet()->subscribeEvent(EVT_ITEMPANEL_RCLICK,
                                                            Subscriber(&SListViewBase::OnPanelClick, this));
                    ++panelsCreated_;
                }
                fill = true;
            }
            SItemPanel* p = ii.panel;
            p->SetItemIndex(i);
            CRect rc = GetItemRect(i);
            if (fill) {
                // Sets the wanted check and hover bits and clears whichever of the two is not
                // wanted.
                p->ModifyState(state, (WndState_Check | WndState_Hover) & ~state, FALSE);
                adapter_->getView(i, p, tmpl);
                p->Move(rc);
                p->UpdateLayout();
                OnPanelFilled(p, i);
                // With measured heights the row is re-measured at its width. A different height is
                // written to the locator and the panel moved to its new rectangle. Rows below now
                // sit wrong, which the second pass at the end corrects.
                if (!locator_->IsFixHeight()) {
                    SIZE sz = adapter_->getViewDesiredSize(i, p, rc.Width(), -1);
                    if (sz.cy > 0 && sz.cy != rc.Height()) {
                        locator_->SetItemHeight(i, sz.cy);
                        heightsChanged = true;
                        p->Move(GetItemRect(i));
                        p->UpdateLayout();
                    }
                }
            } else if (p->GetWindowRect().Size() == rc.Size()) {
                CRect cur = p->GetWindowRect();
                p->ShiftWindow(rc.left - cur.left, rc.top - cur.top);
            } else {
                p->Move(rc);
                p->UpdateLayout();
                OnPanelFilled(p, i);
            }
            shown_.push_back(ii);
        }
    }
    // Any panel left in old that no row took is recycled.
    for (ItemInfo& ii : old) recycle(ii);
    updating_ = false;
    // Changed heights move later rows and the total height, so the scroll range and positions are
    // redone once more without refilling.
    if (heightsChanged) {
        UpdateScrollBar();
        UpdateVisibleItems(false);
    }
    Invalidate();
}

// ---- selection ----------------------------------------------------------------------------

void SListViewBase::SetSel(int iItem, BOOL bNotify) {
    // Rows past the end are ignored, and any negative index clears. With bNotify the changing
    // event goes out before the equality check and can cancel. Only shown panels change state, and
    // the old panel loses focus if it had it.
    if (!adapter_ || iItem >= adapter_->getCount()) return;
    int nw = iItem < 0 ? -1 : iItem;
    int old = sel_;
    if (bNotify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = nw;
        FireEvent(evt);
        if (evt.bCancel) return;
    }
    if (old == nw) return;
    sel_ = nw;
    if (SItemPanel* p = GetItemPanel(old)) {
        if (p == focusPanel_) {
            p->DoFrameEvent(WM_KILLFOCUS, 0, 0);
            focusPanel_ = nullptr;
        }
        p->ModifyState(0, WndState_Check, FALSE);
        RedrawItem(p);
    }
    if (SItemPanel* p = GetItemPanel(nw)) {
        p->ModifyState(WndState_Check, 0, FALSE);
        RedrawItem(p);
    }
    if (bNotify) {
        EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = nw;
        FireEvent(evt);
    }
}

// Clicks and right clicks on a panel both select its row with notification.
bool SListViewBase::OnPanelClick(EventArgs* e) {
    auto* panel = static_cast<SItemPanel*>(e->sender);
    int row = static_cast<int>(panel->GetItemIndex());
    if (row >= 0 && row != sel_) SetSel(row, TRUE);
    return false;
}

// ---- painting -----------------------------------------------------------------------------

void SListViewBase::OnPaint(IRenderTarget* rt) {
    // The scroll bars are painted already: the background stops short of them.
    PaintBackground(rt, SPanel::GetClientRect());
    // Panels outside the clip are skipped, and each panel's layout is updated first. The divider
    // skin fills a band of divider height under every row.
    CRect rows = GetRowsRect();
    rt->PushClipRect(rows);
    CRect clip = rt->GetClipBox();
    int div = locator_ ? locator_->GetDividerSize() : 0;
    for (ItemInfo& ii : shown_) {
        SItemPanel* p = ii.panel;
        p->UpdateLayout();
        CRect rc = p->GetWindowRect();
        if (!(rc & clip).IsRectEmpty()) p->RedrawRegion(rt);
        if (div > 0 && dividerSkin_) {
            CRect rd(rows.left, rc.bottom, rows.right, rc.bottom + div);
            if (!(rd & clip).IsRectEmpty()) dividerSkin_->Draw(rt, rd, 0);
        }
    }
    rt->PopClip();
}

void SListViewBase::OnSize(UINT nType, CSize size) { SPanel::OnSize(nType, size); }

// The layout engine places ordinary children. Then rows are fitted to the new area and shifted
// without refilling.
void SListViewBase::UpdateChildrenPosition() {
    layoutDirty_ = false;
    SLayoutEngine::LayoutChildren(this);
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
    UpdateScrollBar();
    UpdateVisibleItems(false);
    // New panels ask their view for a layout as they are built; it is done.
    layoutDirty_ = false;
}

// Scrolling reuses panels: only rows entering the view are filled.
void SListViewBase::OnScroll(bool vertical, int oldPos, int newPos) {
    SPanel::OnScroll(vertical, oldPos, newPos);
    UpdateVisibleItems(false);
}

// The locator converts sizes such as dp with the new scale.
void SListViewBase::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    if (locator_) locator_->SetScale(scale);
}

BOOL SListViewBase::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    if (msg == UM_SETSCALE || msg == UM_SETLANGUAGE) {
        // Panels are outside the tree: they hear of scale and language from their view.
        for (ItemInfo& ii : shown_) ii.panel->SDispatchMessage(msg, wp, lp);
        for (auto& bin : recycle_)
            for (SItemPanel* p : bin) p->SDispatchMessage(msg, wp, lp);
        BOOL r = SPanel::ProcessSwndMessage(msg, wp, lp, lResult);
        if (adapter_) {
            UpdateScrollBar();
            UpdateVisibleItems(true);
        }
        return r;
    }
    return SPanel::ProcessSwndMessage(msg, wp, lp, lResult);
}

// Pointers are cleared before the panels are destroyed, and the adapter is dropped after it is
// unregistered.
void SListViewBase::OnDestroy() {
    if (adapter_) adapter_->unregisterDataSetObserver(observer_);
    hoverPanel_ = capturePanel_ = focusPanel_ = nullptr;
    DestroyPanels();
    adapter_ = nullptr;
    if (locator_) locator_->SetAdapter(nullptr);
    SPanel::OnDestroy();
}

// ---- mouse and keys -----------------------------------------------------------------------

void SListViewBase::SetHoverPanel(SItemPanel* panel, UINT flags, CPoint pt) {
    if (panel == hoverPanel_) return;
    SItemPanel* old = hoverPanel_;
    hoverPanel_ = panel;
    if (old) {
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        RedrawItem(old);
    }
    if (panel) {
        panel->DoFrameEvent(WM_MOUSEHOVER, flags, MAKELPARAM(pt.x, pt.y));
        RedrawItem(panel);
    }
}

// A captured panel receives every mouse message and counts as hovered only while the point is
// inside it. Otherwise the panel under the point becomes the hover panel and gets the message.
// keep holds a reference during the call, so the panel stays alive even if its handler leads the
// list to release it.
void SListViewBase::DispatchMessage2Items(UINT msg, WPARAM wp, LPARAM lp) {
    CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    if (capturePanel_) {
        SetHoverPanel(capturePanel_->GetWindowRect().PtInRect(pt) ? capturePanel_ : nullptr, static_cast<UINT>(wp), pt);
        SAutoRefPtr<SItemPanel> keep(capturePanel_);
        capturePanel_->DoFrameEvent(msg, wp, lp);
        return;
    }
    SItemPanel* panel = HitTestPanel(pt);
    SetHoverPanel(panel, static_cast<UINT>(wp), pt);
    if (panel) {
        SAutoRefPtr<SItemPanel> keep(panel);
        panel->DoFrameEvent(msg, wp, lp);
    }
}

// Scroll bar presses go to the panel. A press outside every row clears the selection with
// notification after the message has been delivered.
void SListViewBase::OnLButtonDown(UINT nFlags, CPoint pt) {
    if (GetScrollBarRect(true).PtInRect(pt) || GetScrollBarRect(false).PtInRect(pt)) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    SetFocus();
    SetCapture();
    DispatchMessage2Items(WM_LBUTTONDOWN, nFlags, MAKELPARAM(pt.x, pt.y));
    if (!HitTestPanel(pt)) SetSel(-1, TRUE);
}

void SListViewBase::OnLButtonUp(UINT nFlags, CPoint pt) {
    if (dragging_) {
        SPanel::OnLButtonUp(nFlags, pt);
        return;
    }
    DispatchMessage2Items(WM_LBUTTONUP, nFlags, MAKELPARAM(pt.x, pt.y));
    // Capture is released unless a panel still holds it.
    if (!capturePanel_) ReleaseCapture();
}

void SListViewBase::OnLButtonDblClk(UINT nFlags, CPoint pt) {
    // Double clicks on a scroll bar are dropped.
    if (GetScrollBarRect(true).PtInRect(pt) || GetScrollBarRect(false).PtInRect(pt)) return;
    DispatchMessage2Items(WM_LBUTTONDBLCLK, nFlags, MAKELPARAM(pt.x, pt.y));
}

void SListViewBase::OnRButtonDown(UINT nFlags, CPoint pt) {
    SetFocus();
    DispatchMessage2Items(WM_RBUTTONDOWN, nFlags, MAKELPARAM(pt.x, pt.y));
    if (!HitTestPanel(pt)) SetSel(-1, TRUE);
}

void SListViewBase::OnRButtonUp(UINT nFlags, CPoint pt) {
    DispatchMessage2Items(WM_RBUTTONUP, nFlags, MAKELPARAM(pt.x, pt.y));
}

void SListViewBase::OnMouseMove(UINT nFlags, CPoint pt) {
    if (dragging_) {
        SPanel::OnMouseMove(nFlags, pt);
        return;
    }
    DispatchMessage2Items(WM_MOUSEMOVE, nFlags, MAKELPARAM(pt.x, pt.y));
}

void SListViewBase::OnMouseLeave() {
    SPanel::OnMouseLeave();
    if (!capturePanel_) SetHoverPanel(nullptr, 0, CPoint(-1, -1));
}

// A panel under the mouse may take the wheel first. Otherwise each 120 of delta is one notch,
// smaller deltas count as one notch, and each notch moves three lines; the vertical bar is
// preferred. Example: delta 240 with 20 px lines scrolls up 120.
BOOL SListViewBase::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    if (SItemPanel* p = HitTestPanel(pt)) {
        SAutoRefPtr<SItemPanel> keep(p);
        if (p->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(nFlags), static_cast<WORD>(zDelta)),
                            MAKELPARAM(pt.x, pt.y)))
            return TRUE;
    }
    int notches = zDelta / 120;
    if (notches == 0) notches = zDelta > 0 ? 1 : -1;
    bool v = HasScrollBar(true);
    if (!v && !HasScrollBar(false)) return FALSE;
    SetScrollPos(v, GetScrollPos(v) - notches * 3 * GetScrollLineSize());
    // A row comes under the mouse: it is the hover row now.
    DispatchMessage2Items(WM_MOUSEMOVE, nFlags, MAKELPARAM(pt.x, pt.y));
    return TRUE;
}

// Keys go first to a panel whose child holds focus, or, with wantTab, to the selected row's panel.
// page counts rows of the selected row's height, or row 0's with no selection: 300 px with 40 px
// rows gives 7.
void SListViewBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    SItemPanel* keysTo =
        focusPanel_ && focusPanel_->GetFocus() ? focusPanel_ : (wantTab_ ? GetItemPanel(sel_) : nullptr);
    if (keysTo) {
        SAutoRefPtr<SItemPanel> keep(keysTo);
        if (keysTo->DoFrameEvent(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags))) return;
    }
    int count = adapter_ ? adapter_->getCount() : 0;
    if (count == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    int page = 1;
    if (nChar == VK_PRIOR || nChar == VK_NEXT) {
        int H = GetRowsRect().Height();
        page = std::max(1, H / std::max(1, locator_->GetItemHeight(std::max(0, sel_))));
    }
    int sel = sel_;
    switch (nChar) {
        case VK_UP:
            sel = sel < 0 ? 0 : std::max(0, sel - 1);
            break;
        case VK_DOWN:
            sel = sel < 0 ? 0 : std::min(count - 1, sel + 1);
            break;
        case VK_PRIOR:
            sel = std::max(0, (sel < 0 ? 0 : sel) - page);
            break;
        case VK_NEXT:
            sel = std::min(count - 1, (sel < 0 ? 0 : sel) + page);
            break;
        case VK_HOME:
            sel = 0;
            break;
        case VK_END:
            sel = count - 1;
            break;
        default:
            // Escape, Enter and the rest belong to the owner.
            SetMsgHandled(FALSE);
            return;
    }
    if (sel != sel_) SetSel(sel, TRUE);
    // sel_ is used rather than sel, so a cancelled change scrolls to the selection that stayed.
    EnsureVisible(sel_);
}

void SListViewBase::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Characters follow the same routing as key presses and are otherwise left unhandled.
    SItemPanel* keysTo =
        focusPanel_ && focusPanel_->GetFocus() ? focusPanel_ : (wantTab_ ? GetItemPanel(sel_) : nullptr);
    if (keysTo) {
        SAutoRefPtr<SItemPanel> keep(keysTo);
        if (keysTo->DoFrameEvent(WM_CHAR, nChar, MAKELPARAM(nRepCnt, nFlags))) return;
    }
    SetMsgHandled(FALSE);
}

void SListViewBase::OnSetFocus(SWND wndOld) { SPanel::OnSetFocus(wndOld); }

// Losing view focus also ends panel capture and panel focus.
void SListViewBase::OnKillFocus(SWND wndFocus) {
    SPanel::OnKillFocus(wndFocus);
    if (capturePanel_) OnItemSetCapture(capturePanel_, FALSE);
    if (SItemPanel* p = std::exchange(focusPanel_, nullptr)) p->DoFrameEvent(WM_KILLFOCUS, 0, 0);
}

// Walks from the deepest child under the point up to the panel and uses the first cursor given; if
// none is given, the view's cursor applies.
SStringW SListViewBase::GetCursorAt(CPoint pt) const {
    if (SItemPanel* p = HitTestPanel(pt)) {
        for (SWindow* w = p->ChildFromPoint(pt); w; w = w == p ? nullptr : w->GetParent()) {
            SStringW c = w->GetCursorAt(pt);
            if (!c.empty()) return c;
        }
    }
    return SPanel::GetCursorAt(pt);
}

bool SListViewBase::OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info) const {
    if (SItemPanel* p = HitTestPanel(pt)) {
        for (SWindow* w = p->ChildFromPoint(pt); w; w = w == p ? nullptr : w->GetParent())
            if (w->OnUpdateToolTip(pt, info)) {
                // The same element shows other rows after a scroll: the row tells the tips apart.
                info.dwCookie = static_cast<DWORD>(p->GetItemIndex() + 1);
                return true;
            }
    }
    return SPanel::OnUpdateToolTip(pt, info);
}

// ---- item container -----------------------------------------------------------------------

void SListViewBase::OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) {
    // Release applies only when this same panel holds capture.
    if (bCapture) {
        capturePanel_ = pItem;
        SetCapture();
    } else if (capturePanel_ == pItem) {
        capturePanel_ = nullptr;
        ReleaseCapture();
    }
}

// The previously focused panel loses focus, and the view takes keyboard focus so keys reach it to
// be forwarded.
void SListViewBase::OnItemSetFocus(SItemPanel* pItem) {
    if (focusPanel_ && focusPanel_ != pItem) focusPanel_->DoFrameEvent(WM_KILLFOCUS, 0, 0);
    focusPanel_ = pItem;
    if (!IsFocused()) SetFocus();
}

// Panel repaints are clipped to the rows area, keeping them off the header and bars.
void SListViewBase::OnItemInvalidate(SItemPanel* pItem, const CRect& rc) {
    CRect r = rc & GetRowsRect();
    if (!r.IsRectEmpty()) InvalidateRect(r);
}

// ---- multi-column list view ---------------------------------------------------------------

SMCListView::SMCListView() = default;

HRESULT SMCListView::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (nameIn.Lowered() == L"headerheight") {
        headerHeight_ = SLayoutSize::fromString(value);
        attrs_[L"headerheight"] = value;
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    return SListViewBase::SetAttribute(nameIn, value, bLoading);
}

// A header child at depth 1 is required, and without it initialisation fails. Width changes and
// swaps re-place the columns; clicks sort.
BOOL SMCListView::InitFromXml(pugi::xml_node node) {
    if (!SListViewBase::InitFromXml(node)) return FALSE;
    SWindow* h = FindChildByClass(SHeaderCtrl::GetClassName(), 1);
    if (!h) return FALSE;
    header_ = static_cast<SHeaderCtrl*>(h);
    SEventSet* ev = header_->GetEventSet();
    ev->subscribeEvent(EVT_HEADER_ITEMCHANGING, Subscriber(&SMCListView::OnHeaderSizeChanging, this));
    ev->subscribeEvent(EVT_HEADER_ITEMCHANGED, Subscriber(&SMCListView::OnHeaderSizeChanging, this));
    ev->subscribeEvent(EVT_HEADER_ITEMSWAP, Subscriber(&SMCListView::OnHeaderSwap, this));
    ev->subscribeEvent(EVT_HEADER_CLICK, Subscriber(&SMCListView::OnHeaderClick, this));
    return TRUE;
}

// Rows start below the header and never past the bottom.
CRect SMCListView::GetRowsRect() const {
    CRect rc = SPanel::GetClientRect();
    rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
    return rc;
}

// Content is as wide as all header columns, which can exceed the view and bring a horizontal bar.
int SMCListView::GetContentWidth() const { return header_ ? header_->GetTotalWidth() : GetRowsRect().Width(); }

// The header spans at least the view width and follows the horizontal scroll through hPos_.
void SMCListView::PlaceHeader() {
    if (!header_) return;
    CRect rc = SPanel::GetClientRect();
    int w = std::max(GetContentWidth(), static_cast<int>(rc.Width()));
    header_->Move(CRect(rc.left - hPos_, rc.top, rc.left - hPos_ + w, rc.top + GetHeaderHeight()));
}

// The header is placed by hand rather than by the layout engine, and the rows follow without
// refilling.
void SMCListView::UpdateChildrenPosition() {
    layoutDirty_ = false;
    UpdateScrollBar();
    PlaceHeader();
    if (header_) header_->UpdateLayout();
    UpdateVisibleItems(false);
    layoutDirty_ = false;
}

// Only horizontal scrolling moves the header.
void SMCListView::OnScroll(bool vertical, int oldPos, int newPos) {
    if (!vertical) PlaceHeader();
    SListViewBase::OnScroll(vertical, oldPos, newPos);
}

// Columns are placed left to right in header order. The child named after each column gets a pos
// string built from its start x and width, and a zero width hides it. Example: widths 100 and 80
// put the second column at x 100.
void SMCListView::LayoutColumns(SItemPanel* panel) {
    IMcAdapter* adapter = GetAdapter();
    if (!header_ || !adapter) return;
    int x = 0;
    for (int i : header_->GetOrder()) {
        int w = header_->GetItemWidth(i);
        if (SWindow* col = panel->FindChildByName(adapter->GetColumnName(i), 1)) {
            SStringW pos;
            pos.Format(L"%dpx,0,@%dpx,-0", x, w);
            col->GetLayoutParam().ParsePos(pos);
            if (bool(col->IsVisible()) != (w > 0)) col->SetVisible(w > 0);
        }
        x += w;
    }
    panel->UpdateChildrenPosition();
}

void SMCListView::OnPanelFilled(SItemPanel* panel, int) { LayoutColumns(panel); }

// Column changes alter the content width, so the bars, header and rows are redone and each shown
// panel re-placed.
void SMCListView::UpdateColumns() {
    UpdateScrollBar();
    PlaceHeader();
    UpdateVisibleItems(false);
    for (ItemInfo& ii : shown_) LayoutColumns(ii.panel);
    Invalidate();
}

bool SMCListView::OnHeaderSizeChanging(EventArgs*) {
    UpdateColumns();
    return false;
}

bool SMCListView::OnHeaderSwap(EventArgs*) {
    UpdateColumns();
    return false;
}

// Only a sort header reacts. The clicked column's flag flips: up becomes down and anything else
// becomes up, while the other columns keep theirs. The adapter may refuse; only when it accepts
// are the flags shown and the rows refilled.
bool SMCListView::OnHeaderClick(EventArgs* e) {
    IMcAdapter* adapter = GetAdapter();
    if (!adapter || !header_ || !header_->IsSortHeader()) return false;
    int col = static_cast<EventHeaderClick*>(e)->iItem;
    int n = header_->GetItemCount();
    if (col < 0 || col >= n) return false;
    std::vector<SHDSORTFLAG> flags(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) flags[static_cast<size_t>(i)] = header_->GetItem(i)->stFlag;
    flags[static_cast<size_t>(col)] = flags[static_cast<size_t>(col)] == ST_UP ? ST_DOWN : ST_UP;
    if (adapter->OnSort(col, flags.data(), n)) {
        for (int i = 0; i < n; ++i) header_->SetItemSort(i, flags[static_cast<size_t>(i)]);
        UpdateVisibleItems(true);
    }
    return false;
}

}  // namespace SOUI
