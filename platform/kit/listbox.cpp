/*
 * Owner-drawn list of rows that all have one height, kept in items_ and scrolled vertically
 * through vPos_. GetItemHeight (the itemHeight size at the current scale) feeds UpdateScrollBar,
 * GetItemRect, HitTest and painting, so any change to item count, height, padding or scale must be
 * followed by UpdateScrollBar. curSel_ and hoverItem_ are row indices that insertion and deletion
 * keep pointing at the same items. Code changes the selection quietly through SetCurSel; mouse and
 * keys go through NotifySelChange, which fires the cancellable changing event first.
 */
#include "platform/kit/listbox.h"

#include <cstring>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {
// Focusable so that a click can give the list keyboard focus (OnLButtonDown checks this) and the
// arrow keys reach it.
SListBox::SListBox() {
    focusable_ = true;
    crItemSelBg_ = RGBA(0x00, 0x78, 0xD7, 0xFF);
    crSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
}

// Names are compared lowered, so "itemHeight" and "itemheight" match. Handled names are stored in
// attrs_ under the lowered name. Outside loading they trigger a redraw, and itemHeight also
// updates the scroll range and asks for a new layout.
HRESULT SListBox::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    // Parses a layout size. For the offsets it also raises the flag that tells DrawItem to use the
    // offset instead of the default placement.
    auto size = [&](SLayoutSize& out, bool* set) {
        out = SLayoutSize::fromString(value);
        if (set) *set = true;
    };
    bool relayout = false;
    if (name == L"itemheight") {
        size(itemHeight_, nullptr);
        relayout = true;
    } else if (name == L"hottrack") {
        hotTrack_ = ParseBool(value);
    } else if (name == L"cursel") {
        // During loading the index is only remembered, because items come later. InitFromXml
        // applies it once they exist, since SetCurSel refuses an index beyond the current count.
        initSel_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
        if (!bLoading) SetCurSel(initSel_);
    } else if (name == L"topindex") {
        // Same pattern as curSel: kept for InitFromXml while loading, applied at once otherwise.
        initTop_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
        if (!bLoading) SetTopIndex(initTop_);
    } else if (name == L"itemskin") {
        itemSkin_ = GETSKIN(value);
    } else if (name == L"iconskin") {
        iconSkin_ = GETSKIN(value);
    } else if (name == L"icon-x") {
        size(iconX_, &iconXSet_);
    } else if (name == L"icon-y") {
        size(iconY_, &iconYSet_);
    } else if (name == L"text-x") {
        size(textX_, &textXSet_);
    } else if (name == L"text-y") {
        size(textY_, &textYSet_);
    } else if (name == L"coloritembkgnd") {
        crItemBg_ = ParseColor(value);
    } else if (name == L"coloritembkgnd2") {
        crItemBg2_ = ParseColor(value);
    } else if (name == L"coloritemhotbkgnd") {
        crItemHotBg_ = ParseColor(value);
    } else if (name == L"coloritemselbkgnd") {
        crItemSelBg_ = ParseColor(value);
    } else if (name == L"colortext") {
        // colorText is kept for item text and is also passed to SPanel, whose result is returned.
        // For this name the attrs_ entry and redraw below are therefore skipped here.
        crText_ = ParseColor(value);
        return SPanel::SetAttribute(nameIn, value, bLoading);
    } else if (name == L"colorseltext") {
        crSelText_ = ParseColor(value);
    } else {
        return SPanel::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    if (!bLoading) {
        if (relayout) {
            UpdateScrollBar();
            RequestRelayout();
        }
        Invalidate();
    }
    return S_OK;
}

// Base initialisation runs first, so attributes are set before the items are read. Each item takes
// its text from the text attribute or, failing that, the element body. That text is resolved
// through the application and trimmed, and a missing icon or data gives -1 or 0.
BOOL SListBox::InitFromXml(pugi::xml_node node) {
    if (!SPanel::InitFromXml(node)) return FALSE;
    if (pugi::xml_node items = node.child("items")) {
        for (pugi::xml_node it = items.child("item"); it; it = it.next_sibling("item")) {
            SStringW text = it.attribute("text") ? S_CA2W(it.attribute("text").value()) : S_CA2W(it.text().get());
            if (SApplication* app = SApplication::getSingletonPtr()) text = app->ResolveString(text);
            InsertString(-1, text.Trim(), it.attribute("icon").as_int(-1),
                         static_cast<LPARAM>(it.attribute("data").as_llong(0)));
        }
    }
    // Applied only now that the items exist; -1 and 0 are the defaults that mean there is nothing
    // to do.
    if (initSel_ >= 0) SetCurSel(initSel_);
    if (initTop_ > 0) SetTopIndex(initTop_);
    return TRUE;
}

// ---- items --------------------------------------------------------------------------------

int SListBox::GetItemHeight() const { return std::max(1, itemHeight_.toPixelSize(scale_)); }

// A value below 1 becomes 1. The height is stored in px, so later scale changes do not alter it.
// Unlike the itemHeight attribute, no relayout is requested.
void SListBox::SetItemHeight(int px) {
    itemHeight_ = SLayoutSize(static_cast<float>(std::max(1, px)), SLayoutSize::px);
    UpdateScrollBar();
    Invalidate();
}

// Indices of -1 or past the end append. A selected or hovered row at or after the insertion point
// moves down one, so it still names the same item: with curSel_ 3, inserting at 2 makes it 4. A
// wrap-content list asks for a relayout because its desired size grew.
int SListBox::InsertString(int nIndex, const SStringW& text, int nImage, LPARAM lParam) {
    if (nIndex < 0 || nIndex > GetCount()) nIndex = GetCount();
    LBITEM item;
    item.strText = text;
    item.nImage = nImage;
    item.lParam = lParam;
    items_.insert(items_.begin() + nIndex, item);
    if (curSel_ >= nIndex) ++curSel_;
    if (hoverItem_ >= nIndex) ++hoverItem_;
    UpdateScrollBar();
    if (layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent()) RequestRelayout();
    Invalidate();
    return nIndex;
}

// Deleting the selected or hovered row clears it to -1; rows after the deleted one move up by one,
// the reverse of InsertString.
BOOL SListBox::DeleteString(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    items_.erase(items_.begin() + nIndex);
    if (curSel_ == nIndex) curSel_ = -1;
    else if (curSel_ > nIndex) --curSel_;
    if (hoverItem_ == nIndex) hoverItem_ = -1;
    else if (hoverItem_ > nIndex) --hoverItem_;
    UpdateScrollBar();
    Invalidate();
    return TRUE;
}

// With no rows left the scroll position goes back to the top as well as the selection and hover
// being cleared.
void SListBox::DeleteAll() {
    items_.clear();
    curSel_ = hoverItem_ = -1;
    UpdateScrollBar();
    SetScrollPos(true, 0, false);
    Invalidate();
}

// Translation uses the list's own context, or the container's when that is empty; bRawText returns
// the stored text untouched. An index out of range gives an empty string.
SStringW SListBox::GetText(int nIndex, BOOL bRawText) const {
    if (nIndex < 0 || nIndex >= GetCount()) return {};
    const SStringW& raw = items_[static_cast<size_t>(nIndex)].strText;
    if (bRawText) return raw;
    SStringW ctx = trCtx_;
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    return TR(raw, ctx);
}

BOOL SListBox::SetItemText(int nIndex, const SStringW& text) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    items_[static_cast<size_t>(nIndex)].strText = text;
    RedrawItem(nIndex);
    return TRUE;
}

// Out of range reads 0 here and -1 for the image, the same values a new item gets by default.
LPARAM SListBox::GetItemData(int nIndex) const {
    return nIndex < 0 || nIndex >= GetCount() ? 0 : items_[static_cast<size_t>(nIndex)].lParam;
}

BOOL SListBox::SetItemData(int nIndex, LPARAM lParam) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    items_[static_cast<size_t>(nIndex)].lParam = lParam;
    return TRUE;
}

int SListBox::GetItemImage(int nIndex) const {
    return nIndex < 0 || nIndex >= GetCount() ? -1 : items_[static_cast<size_t>(nIndex)].nImage;
}

BOOL SListBox::SetItemImage(int nIndex, int nImage) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    items_[static_cast<size_t>(nIndex)].nImage = nImage;
    RedrawItem(nIndex);
    return TRUE;
}

// Accepts -1 to clear and rejects anything past the last item or below -1. Only the two affected
// rows repaint, and RedrawItem ignores -1. No events fire.
BOOL SListBox::SetCurSel(int nIndex) {
    if (nIndex >= GetCount() || nIndex < -1) return FALSE;
    if (curSel_ == nIndex) return TRUE;
    int old = curSel_;
    curSel_ = nIndex;
    RedrawItem(old);
    RedrawItem(curSel_);
    return TRUE;
}

// ---- scrolling ------------------------------------------------------------------------------

void SListBox::UpdateScrollBar() {
    // The range is all rows stacked; the page is the client height inside the padding, never
    // negative. Example: 50 items of 20 px in a 300 px area give range 1000 and page 300.
    CRect rc = SWindow::GetClientRect();
    rc.DeflateRect(style_.GetPadding(scale_));
    SetScrollRange(true, GetCount() * GetItemHeight(), std::max(0, static_cast<int>(rc.Height())));
}

// The row at the top edge, possibly partly scrolled off: vPos_ 45 with 20 px rows gives 2.
int SListBox::GetTopIndex() const { return vPos_ / GetItemHeight(); }

// Scrolls so that the row's top meets the top of the area.
BOOL SListBox::SetTopIndex(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    SetScrollPos(true, nIndex * GetItemHeight());
    return TRUE;
}

// Rows start at the top of the padded area and move up by vPos_. The index is not range checked,
// so rows outside the view get rectangles outside it.
CRect SListBox::GetItemRect(int nIndex) const {
    CRect area = GetClientRect();
    area.DeflateRect(style_.GetPadding(scale_));
    int h = GetItemHeight();
    int top = area.top + nIndex * h - vPos_;
    return CRect(area.left, top, area.right, top + h);
}

// The point is mapped into list space by adding vPos_, then divided by the row height. Example:
// area top 10, pt.y 55, vPos_ 40, 20 px rows gives (55-10+40)/20 = 4. Points in the padding or
// below the last row give -1.
int SListBox::HitTest(CPoint pt) const {
    CRect area = GetClientRect();
    area.DeflateRect(style_.GetPadding(scale_));
    if (!area.PtInRect(pt)) return -1;
    int i = (pt.y - area.top + vPos_) / GetItemHeight();
    return i >= 0 && i < GetCount() ? i : -1;
}

// Scrolls only as far as needed: a row above the view goes to the top, a row below it to the
// bottom edge. Example: 20 px rows, a 100 px area, vPos_ 0; row 6 spans 120..140, so the position
// becomes 40.
void SListBox::EnsureVisible(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    CRect area = GetClientRect();
    area.DeflateRect(style_.GetPadding(scale_));
    int h = GetItemHeight(), top = nIndex * h;
    if (top < vPos_) SetScrollPos(true, top);
    else if (top + h > vPos_ + area.Height()) SetScrollPos(true, top + h - area.Height());
}

void SListBox::RedrawItem(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    // Clipped to the client rectangle, so rows scrolled out of view cause no repaint.
    CRect rc = GetItemRect(nIndex) & GetClientRect();
    if (!rc.IsRectEmpty()) InvalidateRect(rc);
}

// A size change alters the page height, so the scroll range follows.
void SListBox::OnSize(UINT nType, CSize size) {
    SPanel::OnSize(nType, size);
    UpdateScrollBar();
}

// A scale change alters the row height in pixels, so the scroll range follows.
void SListBox::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    UpdateScrollBar();
}

// Shown texts are translated at paint time, so a language change only needs a repaint.
void SListBox::OnLanguageChanged() {
    SPanel::OnLanguageChanged();
    Invalidate();
}

// Width is the widest translated text plus one icon at the current scale, then margins and
// padding; height is all rows. A fixed width or height from the layout replaces the measured one.
// Example: texts up to 120 px and a 16 px icon at scale 150 give 144 px before margins and
// padding.
CSize SListBox::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect mg = style_.GetMargin(scale_), pad = style_.GetPadding(scale_);
    int w = 0;
    for (int i = 0; i < GetCount(); ++i) w = std::max<int>(w, MeasureText(GetText(i)).cx);
    if (iconSkin_) w += iconSkin_->GetSkinSize().cx * scale_ / 100;
    CSize sz(w + mg.left + mg.right + pad.left + pad.right,
             GetCount() * GetItemHeight() + mg.top + mg.bottom + pad.top + pad.bottom);
    if (layoutParam_.width.isSpecifiedSize()) sz.cx = layoutParam_.width.toPixelSize(scale_);
    if (layoutParam_.height.isSpecifiedSize()) sz.cy = layoutParam_.height.toPixelSize(scale_);
    return sz;
}

// ---- painting -----------------------------------------------------------------------------

void SListBox::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    CRect area = GetClientRect();
    area.DeflateRect(style_.GetPadding(scale_));
    // Rows are clipped to the padded area. Drawing starts at the top visible row and stops at the
    // first row whose top lies below the area.
    rt->PushClipRect(area);
    int first = GetTopIndex();
    for (int i = first; i < GetCount(); ++i) {
        CRect rc = GetItemRect(i);
        if (rc.top >= area.bottom) break;
        DrawItem(rt, rc, i);
    }
    rt->PopClip();
}

// Odd rows use colorItemBkgnd2 when it is set. Selection wins over hot, and hot needs hotTrack.
// With an item skin, the selected and hover colours are unused and the skin draws state 1 (hover)
// or 2 (selected) over the base fill; a skin that ignores states always gets 0.
void SListBox::DrawItem(IRenderTarget* rt, CRect& rc, int nIndex) {
    const LBITEM& item = items_[static_cast<size_t>(nIndex)];
    bool selected = nIndex == curSel_;
    bool hot = !selected && hotTrack_ && nIndex == hoverItem_;
    COLORREF bg = (nIndex % 2 && crItemBg2_ != CR_INVALID) ? crItemBg2_ : crItemBg_;
    DWORD skinState = 0;
    if (selected) {
        skinState = 2;
        if (!itemSkin_ && crItemSelBg_ != CR_INVALID) bg = crItemSelBg_;
    } else if (hot) {
        skinState = 1;
        if (!itemSkin_ && crItemHotBg_ != CR_INVALID) bg = crItemHotBg_;
    }
    if (bg != CR_INVALID) rt->FillSolidRect(rc, bg);
    if (itemSkin_) itemSkin_->Draw(rt, rc, itemSkin_->IgnoreState() ? 0 : skinState);

    CRect rcText = rc;
    // The icon frame is the item's nImage, and its size scales by scale_ percent, so a 16 px icon
    // at 150 is 24 px. Without icon-y the icon is centred vertically, and the text starts at its
    // right edge.
    if (iconSkin_ && item.nImage >= 0) {
        CSize s = iconSkin_->GetSkinSize();
        s.cx = s.cx * scale_ / 100, s.cy = s.cy * scale_ / 100;
        int x = rc.left + (iconXSet_ ? iconX_.toPixelSize(scale_) : 0);
        int y =
            rc.top + (iconYSet_ ? iconY_.toPixelSize(scale_) : std::max(0, (rc.Height() - static_cast<int>(s.cy)) / 2));
        CRect ri(CPoint(x, y), s);
        iconSkin_->Draw(rt, ri, static_cast<DWORD>(item.nImage));
        rcText.left = ri.right;
    }
    // text-x measures from the row's left, overriding the place after the icon. text-y sets the
    // top and drops vertical centring. Horizontal alignment comes from the style's align.
    if (textXSet_) rcText.left = rc.left + textX_.toPixelSize(scale_);
    UINT fmt = DT_SINGLELINE | DT_END_ELLIPSIS | (style_.align & (DT_CENTER | DT_RIGHT));
    if (textYSet_) rcText.top = rc.top + textY_.toPixelSize(scale_);
    else fmt |= DT_VCENTER;
    COLORREF old = rt->GetTextColor();
    // Selected and hot rows use colorSelText when it is set. The previous text colour is restored
    // so later drawing is unaffected.
    COLORREF tc = (selected || hot) && crSelText_ != CR_INVALID ? crSelText_ : crText_;
    if (tc != CR_INVALID) rt->SetTextColor(tc);
    rt->DrawText(GetText(nIndex), rcText, fmt);
    rt->SetTextColor(old);
}

// ---- input --------------------------------------------------------------------------------

void SListBox::NotifySelChange(int nOldSel, int nNewSel) {
    // A handler may set bCancel on the changing event; then the selection change, the redraw and
    // the changed event are all skipped.
    EventLBSelChanging changing(this);
    changing.nOldSel = nOldSel;
    changing.nNewSel = nNewSel;
    FireEvent(changing);
    if (changing.bCancel) return;
    curSel_ = nNewSel;
    RedrawItem(nOldSel);
    RedrawItem(nNewSel);
    EventLBSelChanged changed(this);
    changed.nOldSel = nOldSel;
    changed.nNewSel = nNewSel;
    FireEvent(changed);
}

// Presses on the vertical scroll bar go to the panel. Elsewhere the list takes focus and capture
// and enters the pushed state. It then selects the row under the point through NotifySelChange
// when that row differs.
void SListBox::OnLButtonDown(UINT nFlags, CPoint pt) {
    if (GetScrollBarRect(true).PtInRect(pt)) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    if (focusable_) SetFocus();
    SetCapture();
    ModifyState(WndState_PushDown, 0, FALSE);
    int i = HitTest(pt);
    if (i >= 0 && i != curSel_) NotifySelChange(curSel_, i);
}

void SListBox::OnLButtonUp(UINT nFlags, CPoint pt) {
    // While dragging_ is set the release belongs to the panel; otherwise the window's own handling
    // runs.
    if (dragging_) {
        SPanel::OnLButtonUp(nFlags, pt);
        return;
    }
    SWindow::OnLButtonUp(nFlags, pt);
}

// A double click is handled as another press.
void SListBox::OnLButtonDblClk(UINT nFlags, CPoint pt) { OnLButtonDown(nFlags, pt); }

// The hover row is tracked even without hotTrack, so GetHoverItem stays current; only the repaint
// depends on hotTrack.
void SListBox::OnMouseMove(UINT nFlags, CPoint pt) {
    if (dragging_) {
        SPanel::OnMouseMove(nFlags, pt);
        return;
    }
    int i = HitTest(pt);
    if (i != hoverItem_) {
        int old = hoverItem_;
        hoverItem_ = i;
        if (hotTrack_) {
            RedrawItem(old);
            RedrawItem(i);
        }
    }
}

// hoverItem_ is reset to -1 and the old row repaints only when hot tracking shows it.
void SListBox::OnMouseLeave() {
    SPanel::OnMouseLeave();
    if (hoverItem_ >= 0) {
        int old = std::exchange(hoverItem_, -1);
        if (hotTrack_) RedrawItem(old);
    }
}

// An empty list leaves keys unhandled. page counts whole rows in the client height, at least 1,
// and with no selection the arrows pick row 0. Example: 7 rows, selection 5, page 4: Page Down
// gives min(6, 9) = 6. Enter fires the command and does not move the selection.
void SListBox::OnKeyDown(UINT nChar, UINT, UINT) {
    int n = GetCount();
    if (n == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    CRect area = GetClientRect();
    int page = std::max(1, static_cast<int>(area.Height()) / GetItemHeight());
    int sel = curSel_;
    switch (nChar) {
        case VK_UP:
            sel = sel < 0 ? 0 : std::max(0, sel - 1);
            break;
        case VK_DOWN:
            sel = sel < 0 ? 0 : std::min(n - 1, sel + 1);
            break;
        case VK_PRIOR:
            sel = std::max(0, (sel < 0 ? 0 : sel) - page);
            break;
        case VK_NEXT:
            sel = std::min(n - 1, (sel < 0 ? 0 : sel) + page);
            break;
        case VK_HOME:
            sel = 0;
            break;
        case VK_END:
            sel = n - 1;
            break;
        case VK_RETURN:
            FireCommand();
            return;
        default:
            SetMsgHandled(FALSE);
            return;
    }
    // EnsureVisible uses curSel_ rather than sel, so a cancelled change scrolls to the selection
    // that stayed.
    if (sel != curSel_) NotifySelChange(curSel_, sel);
    EnsureVisible(curSel_);
}

}  // namespace SOUI
