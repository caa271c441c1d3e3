/*
 * SHeaderCtrl keeps its items in items_ by index, and each item carries an iOrder display
 * position. GetOrder turns those positions into the list of indices from left to right. Layout,
 * hit testing and painting all walk that list and add up item widths. Insert, delete and swap
 * renumber iOrder so positions run from 0 to n-1 without gaps. The mouse handlers form a small
 * drag state machine. A press on an item's right edge starts a resize, and a press elsewhere
 * starts a move. The release ends the drag with EventHeaderItemChanged, EventHeaderItemSwap or
 * EventHeaderClick.
 */
#include "platform/kit/header.h"

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {
namespace {

// HitTest scales this by scale_/100: at 150 the zone is 6 pixels on each side.
constexpr int kDividerZone = 4;    // pixels either side of an edge that grab it
// This is not scaled. A move counts only after the pointer travels more than 4 pixels
// horizontally.
constexpr int kSwapThreshold = 4;  // pixels an item moves before a drag swaps it

}  // namespace

// Item text is centred unless the style's align attribute says otherwise.
SHeaderCtrl::SHeaderCtrl() { style_.align = DT_CENTER; }

// Known attributes are stored in attrs_ under the lowercased name and repaint when set after
// loading. Any other name goes to SWindow.
HRESULT SHeaderCtrl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"itemskin") itemSkin_ = GETSKIN(value);
    else if (name == L"sortskin") sortSkin_ = GETSKIN(value);
    else if (name == L"fixwidth") fixWidth_ = ParseBool(value);
    else if (name == L"itemswapenable") swapEnable_ = ParseBool(value);
    else if (name == L"sortheader") sortHeader_ = ParseBool(value);
    else return SWindow::SetAttribute(nameIn, value, bLoading);
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

BOOL SHeaderCtrl::InitFromXml(pugi::xml_node node) {
    if (!SWindow::InitFromXml(node)) return FALSE;
    return CreateItems(node.child("items"));
}

SStringW SHeaderCtrl::ItemTextOf(pugi::xml_node item) {
    // A "text" attribute takes precedence over the element's own text.
    SStringW text = item.attribute("text") ? S_CA2W(item.attribute("text").value()) : S_CA2W(item.text().get());
    // Spaces, tabs and line breaks are trimmed from both ends, so an all-blank text becomes empty.
    // The result is resolved as a named string when an application exists.
    size_t a = 0, b = text.size();
    auto blank = [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L' ' || c == L'\t'; };
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    text = text.substr(a, b - a);
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->ResolveString(text) : text;
}

BOOL SHeaderCtrl::CreateItems(pugi::xml_node itemsNode) {
    for (pugi::xml_node it = itemsNode.child("item"); it; it = it.next_sibling("item")) {
        // A missing width is read as the layout size "50". sortFlag and userData default to 0.
        SLayoutSize w = SLayoutSize::fromString(S_CA2W(it.attribute("width").as_string("50")));
        InsertItem(-1, ItemTextOf(it), w, static_cast<SHDSORTFLAG>(it.attribute("sortFlag").as_uint(0)),
                   static_cast<LPARAM>(it.attribute("userData").as_ullong(0)));
    }
    return TRUE;
}

// ---- items --------------------------------------------------------------------------------

int SHeaderCtrl::InsertItem(int iItem, const SStringW& text, const SLayoutSize& width, SHDSORTFLAG stFlag,
                            LPARAM lParam) {
    // Any out-of-range index, including -1, appends. The new item takes display position iItem,
    // and each item at or after it moves right one place. For example, inserting at 1 among
    // positions 0, 1, 2 turns 1 and 2 into 2 and 3.
    if (iItem < 0 || iItem > GetItemCount()) iItem = GetItemCount();
    SHDITEM item;
    item.strText = text;
    item.cx = width;
    item.stFlag = stFlag;
    item.lParam = lParam;
    item.iOrder = iItem;
    for (auto& other : items_)
        if (other.iOrder >= iItem) ++other.iOrder;
    items_.insert(items_.begin() + iItem, item);
    // A wrap-content header needs relayout because its desired width includes every item.
    if (layoutParam_.width.isWrapContent()) RequestRelayout();
    Invalidate();
    return iItem;
}

BOOL SHeaderCtrl::DeleteItem(int iItem) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    // Removing a position closes the gap: each higher position moves down one. The hot and pressed
    // indices are cleared because indices shift.
    int order = items_[static_cast<size_t>(iItem)].iOrder;
    items_.erase(items_.begin() + iItem);
    for (auto& other : items_)
        if (other.iOrder > order) --other.iOrder;
    hotItem_ = pressItem_ = -1;
    Invalidate();
    return TRUE;
}

void SHeaderCtrl::DeleteAllItems() {
    items_.clear();
    hotItem_ = pressItem_ = -1;
    Invalidate();
}

const SHDITEM* SHeaderCtrl::GetItem(int iItem) const {
    return iItem < 0 || iItem >= GetItemCount() ? nullptr : &items_[static_cast<size_t>(iItem)];
}

SStringW SHeaderCtrl::GetItemText(int iItem) const {
    const SHDITEM* it = GetItem(iItem);
    if (!it) return {};
    // Translation uses the control's own context, or the container's when that is empty.
    SStringW ctx = trCtx_;
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    return TR(it->strText, ctx);
}

BOOL SHeaderCtrl::SetItemTextRaw(int iItem, const SStringW& text) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    items_[static_cast<size_t>(iItem)].strText = text;
    Invalidate();
    return TRUE;
}

int SHeaderCtrl::GetItemWidth(int iItem) const {
    const SHDITEM* it = GetItem(iItem);
    // Hidden items and invalid indices count as zero width, and a negative pixel size becomes 0.
    return it && it->visible ? std::max(0, it->cx.toPixelSize(scale_)) : 0;
}

BOOL SHeaderCtrl::SetItemWidthSize(int iItem, const SLayoutSize& width) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    items_[static_cast<size_t>(iItem)].cx = width;
    if (layoutParam_.width.isWrapContent()) RequestRelayout();
    Invalidate();
    EventHeaderItemChanged evt(this);
    evt.iItem = iItem;
    evt.nWidth = GetItemWidth(iItem);
    FireEvent(evt);
    return TRUE;
}

BOOL SHeaderCtrl::SetItemWidth(int iItem, int widthPx) {
    // A negative pixel width is stored as 0.
    return SetItemWidthSize(iItem, SLayoutSize(static_cast<float>(std::max(0, widthPx)), SLayoutSize::px));
}

BOOL SHeaderCtrl::SetItemSort(int iItem, SHDSORTFLAG stFlag) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    items_[static_cast<size_t>(iItem)].stFlag = stFlag;
    Invalidate();
    return TRUE;
}

LPARAM SHeaderCtrl::GetItemData(int iItem) const {
    const SHDITEM* it = GetItem(iItem);
    return it ? it->lParam : 0;
}

std::vector<int> SHeaderCtrl::GetOrder() const {
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        // Clamping keeps a stray iOrder inside the vector. With iOrder {2, 0, 1} for items 0, 1,
        // 2, the result is order [1, 2, 0]. A slot that no item claims keeps 0.
        int o = std::clamp(items_[i].iOrder, 0, static_cast<int>(items_.size()) - 1);
        order[static_cast<size_t>(o)] = static_cast<int>(i);
    }
    return order;
}

int SHeaderCtrl::GetOriItemIndex(int iOrder) const {
    std::vector<int> order = GetOrder();
    // A position out of range answers -1.
    return iOrder < 0 || iOrder >= static_cast<int>(order.size()) ? -1 : order[static_cast<size_t>(iOrder)];
}

CRect SHeaderCtrl::GetItemRect(int iItem) const {
    CRect rc = GetClientRect();
    // An invalid index gives an empty rectangle. Otherwise the item's left edge is the client left
    // plus the widths of every item before it in display order.
    if (iItem < 0 || iItem >= GetItemCount()) return CRect();
    int x = rc.left;
    for (int i : GetOrder()) {
        int w = GetItemWidth(i);
        if (i == iItem) return CRect(x, rc.top, x + w, rc.bottom);
        x += w;
    }
    return CRect();
}

int SHeaderCtrl::GetTotalWidth() const {
    int w = 0;
    for (int i = 0; i < GetItemCount(); ++i) w += GetItemWidth(i);
    return w;
}

int SHeaderCtrl::HitTest(CPoint pt, bool* onDivider) const {
    if (onDivider) *onDivider = false;
    CRect rc = GetClientRect();
    if (pt.y < rc.top || pt.y >= rc.bottom) return -1;
    // The edge test comes before the body test, so the zone reaching into the next item still
    // belongs to the left item. With widths 100 and 80 and a zone of 4, points 96 to 103 past the
    // left edge grab the first item's edge.
    int zone = kDividerZone * scale_ / 100;
    int x = rc.left;
    std::vector<int> order = GetOrder();
    for (size_t k = 0; k < order.size(); ++k) {
        int i = order[k];
        int w = GetItemWidth(i);
        // The edge belongs to the item on its left: that is the one a drag resizes.
        if (onDivider && w >= 0 && pt.x >= x + w - zone && pt.x < x + w + zone) {
            *onDivider = true;
            return i;
        }
        if (pt.x >= x && pt.x < x + w) return i;
        x += w;
    }
    return -1;
}

CSize SHeaderCtrl::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    CRect mg = style_.GetMargin(scale_);
    // The width is never less than all the items plus the horizontal margins.
    sz.cx = std::max<LONG>(sz.cx, GetTotalWidth() + mg.left + mg.right);
    return sz;
}

SStringW SHeaderCtrl::GetCursorAt(CPoint pt) const {
    bool edge = false;
    // The resize cursor shows during a resize drag or over any edge, unless widths are fixed.
    if (!fixWidth_ && (drag_ == Drag::Resize || (HitTest(pt, &edge) >= 0 && edge))) return L"sizewe";
    return SWindow::GetCursorAt(pt);
}

// ---- painting -----------------------------------------------------------------------------

void SHeaderCtrl::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    // Clipping cuts off items that run past the right edge.
    rt->PushClipRect(GetClientRect());
    for (int i : GetOrder()) {
        CRect rc = GetItemRect(i);
        // Hidden items have zero width and are skipped.
        if (rc.Width() > 0) DrawItem(rt, rc, i);
    }
    rt->PopClip();
}

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rcIn, int iItem) {
    CRect rc = rcIn;
    const SHDITEM& item = items_[static_cast<size_t>(iItem)];
    if (itemSkin_) {
        // The state is 2 when pressed (but not while resizing), 1 when hot, and 0 otherwise. It is
        // capped at the skin's last state, and a skin that ignores state always gets 0.
        DWORD st = iItem == pressItem_ && drag_ != Drag::Resize ? 2 : iItem == hotItem_ ? 1 : 0;
        itemSkin_->Draw(rt, rc, itemSkin_->IgnoreState() ? 0 : std::min<DWORD>(st, itemSkin_->GetStates() - 1));
    }
    CRect rcText = rc;
    rcText.DeflateRect(style_.GetPadding(scale_));
    if (item.stFlag != ST_NULL) {
        // Without a sort skin, an 8×5 triangle in the text colour is drawn. Its size is scaled,
        // and it is placed 4 pixels in from the padded right edge and centred vertically. The text
        // then ends at the triangle's left edge.
        CSize s = sortSkin_ ? sortSkin_->GetSkinSize() : CSize(8, 5);
        s.cx = s.cx * scale_ / 100, s.cy = s.cy * scale_ / 100;
        CRect rs(CPoint(rcText.right - s.cx - 4, rc.top + (rc.Height() - s.cy) / 2), s);
        if (sortSkin_) {
            // State 0 is used for ST_UP; any other non-null flag uses state 1.
            sortSkin_->Draw(rt, rs, item.stFlag == ST_UP ? 0 : 1);
        } else {
            COLORREF c = rt->GetTextColor();
            if (item.stFlag == ST_UP)
                rt->FillPolygon(
                    {CPoint(rs.left, rs.bottom), CPoint(rs.right, rs.bottom), CPoint(rs.CenterPoint().x, rs.top)}, c);
            else
                rt->FillPolygon(
                    {CPoint(rs.left, rs.top), CPoint(rs.right, rs.top), CPoint(rs.CenterPoint().x, rs.bottom)}, c);
        }
        rcText.right = rs.left;
    }
    rt->DrawText(GetItemText(iItem), rcText,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (style_.align & (DT_CENTER | DT_RIGHT)));
}

// ---- mouse --------------------------------------------------------------------------------

void SHeaderCtrl::OnLButtonDown(UINT, CPoint pt) {
    bool edge = false;
    int i = HitTest(pt, &edge);
    // A press outside every item is ignored and takes no capture.
    if (i < 0) return;
    SetCapture();
    dragStart_ = pt;
    dragMoved_ = false;
    // With widths fixed, an edge press becomes a press on the item actually under the pointer,
    // which can be the item right of the edge.
    if (edge && !fixWidth_) {
        drag_ = Drag::Resize;
        dragItem_ = i;
        // The width follows the pointer's offset from the press point. An item 100 wide pressed at
        // x=300 and moved to 260 becomes 60, and moving further left stops at 0.
        dragStartWidth_ = GetItemWidth(i);
    } else {
        if (edge) i = HitTest(pt, nullptr);
        drag_ = swapEnable_ ? Drag::Move : Drag::None;
        dragItem_ = i;
        pressItem_ = i;
    }
    Invalidate();
}

void SHeaderCtrl::OnMouseMove(UINT, CPoint pt) {
    if (drag_ == Drag::Resize && dragItem_ >= 0) {
        int w = std::max(0, dragStartWidth_ + pt.x - dragStart_.x);
        if (w != GetItemWidth(dragItem_)) {
            // A resize stores pixels, replacing any dp width. EventHeaderItemChanging fires only
            // when the pixel width really changes.
            items_[static_cast<size_t>(dragItem_)].cx = SLayoutSize(static_cast<float>(w), SLayoutSize::px);
            Invalidate();
            EventHeaderItemChanging evt(this);
            evt.iItem = dragItem_;
            evt.nWidth = w;
            FireEvent(evt);
        }
        return;
    }
    if (drag_ == Drag::Move && std::abs(pt.x - dragStart_.x) > kSwapThreshold) dragMoved_ = true;
    // Hot tracking runs for moves and for plain hovering, but not during a resize.
    int hot = HitTest(pt);
    if (hot != hotItem_) {
        hotItem_ = hot;
        Invalidate();
    }
}

void SHeaderCtrl::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // The drag state is cleared before any event fires, so handlers never see a drag in progress.
    Drag drag = std::exchange(drag_, Drag::None);
    int item = std::exchange(dragItem_, -1);
    int pressed = std::exchange(pressItem_, -1);
    Invalidate();
    if (drag == Drag::Resize) {
        EventHeaderItemChanged evt(this);
        evt.iItem = item;
        evt.nWidth = GetItemWidth(item);
        FireEvent(evt);
        return;
    }
    if (drag == Drag::Move && dragMoved_ && item >= 0) {
        // The item goes to the display position under the pointer.
        int target = HitTest(pt);
        CRect rc = GetClientRect();
        // A release outside the items goes to the first display position when left of the client
        // area, and to the last position otherwise.
        if (target < 0) target = GetOriItemIndex(pt.x < rc.left ? 0 : GetItemCount() - 1);
        // Items between the two positions shift one place. Moving from 1 to 3 turns 2 and 3 into 1
        // and 2; moving from 3 to 1 turns 1 and 2 into 2 and 3. The dragged item then takes the
        // target position.
        int from = items_[static_cast<size_t>(item)].iOrder, to = items_[static_cast<size_t>(target)].iOrder;
        if (from != to) {
            for (auto& it : items_) {
                if (from < to && it.iOrder > from && it.iOrder <= to) --it.iOrder;
                else if (from > to && it.iOrder >= to && it.iOrder < from) ++it.iOrder;
            }
            items_[static_cast<size_t>(item)].iOrder = to;
            EventHeaderItemSwap evt(this);
            evt.iOldIndex = from;
            evt.iNewIndex = to;
            FireEvent(evt);
        }
        return;
    }
    // A move shorter than the threshold also ends here. The click fires only when the release
    // lands on the item that was pressed.
    if (pressed >= 0 && pressed == HitTest(pt)) {
        EventHeaderClick evt(this);
        evt.iItem = pressed;
        FireEvent(evt);
    }
}

void SHeaderCtrl::OnMouseLeave() {
    SWindow::OnMouseLeave();
    if (hotItem_ >= 0) {
        hotItem_ = -1;
        Invalidate();
    }
}

void SHeaderCtrl::OnLanguageChanged() {
    SWindow::OnLanguageChanged();
    // The repaint shows item texts translated for the new language.
    Invalidate();
}

}  // namespace SOUI
