/*
 * Implements the list box with one image per item: attribute parsing, item geometry, painting and
 * mouse handling. ItemsArea, GetItemBox and ItemFromPoint share one pitch (item height plus gap)
 * and the vertical scroll offset vPos_, so painting, tooltips and hit tests agree on where each
 * item lies. DrawItem receives each item's box already shrunk by the item padding, and picks its
 * background, skin frame and text colour from the selected and hovered states.
 */
#include "ui/listbox_ex.h"

#include <algorithm>

#include "platform/kit/layout_size.h"
#include "ui/skin_size.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

// The text is only measured: BeforePaint applies the window's font to a 1 by 1 render target. The
// centring and right or bottom alignment bits are removed so that the rectangle computed with
// DT_CALCRECT stays anchored at 0,0, and its right and bottom edges are the text's width and
// height.
CSize MeasureWindowText(SOUI::SWindow* window, const SStringW& text) {
    if (!window || text.empty()) return CSize();
    SOUI::SAutoRefPtr<SOUI::IBitmap> surface;
    surface.Attach(SOUI::IBitmap::Create(1, 1));
    SOUI::IRenderTarget rt(surface);
    window->BeforePaint(&rt);
    UINT fmt = window->GetTextAlign() & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM);
    RECT rc = {0, 0, 10000, 10000};
    rt.DrawText(text, rc, fmt | DT_CALCRECT);
    return CSize(rc.right, rc.bottom);
}

HRESULT SListBoxEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The name is lowered only for matching and for attrs_; the base list box receives the name as
    // given.
    SStringW name = nameIn.Lowered();
    if (name == L"imagetype") {
        if (value == L"icon") imageType_ = ImageType::Icon;
        else if (value == L"check") imageType_ = ImageType::Check;
        else if (value == L"radio") imageType_ = ImageType::Radio;
        else return E_FAIL;
    } else if (name == L"checkskin") {
        checkSkin_ = SOUI::GETSKIN(value);
    } else if (name == L"radioskin") {
        radioSkin_ = SOUI::GETSKIN(value);
    } else if (name == L"itempadding") {
        SOUI::SLayoutSize sizes[4];
        // Exactly three commas and four parsable sizes are required, as in "4,2,4,2"; a single
        // value such as "4" is refused.
        if (std::count(value.begin(), value.end(), L',') != 3 || !SOUI::ParseRectSizes(value, sizes))
            return E_INVALIDARG;
        std::copy(sizes, sizes + 4, itemPadding_);
    } else if (name == L"interval") {
        gap_ = SOUI::SLayoutSize::fromString(value);
    } else {
        return SListBox::SetAttribute(nameIn, value, bLoading);
    }
    // Only the attributes handled here are remembered, and only under the lowered name. A refused
    // value returns before this point and is not stored.
    attrs_[name] = value;
    if (!bLoading) {
        RequestRelayout();
        Invalidate();
    }
    return S_OK;
}

// For Icon, or any other value, the inherited icon skin is returned.
SOUI::ISkinObj* SListBoxEx::GetImageSkin() const {
    switch (imageType_) {
        case ImageType::Check:
            return checkSkin_;
        case ImageType::Radio:
            return radioSkin_;
        case ImageType::Icon:
            break;
    }
    return iconSkin_;
}

CRect SListBoxEx::ItemsArea() const {
    CRect area = GetClientRect();
    area.DeflateRect(style_.GetPadding(scale_));
    return area;
}

CRect SListBoxEx::GetItemBox(int nIndex) const {
    CRect area = ItemsArea();
    int h = GetItemHeight();
    // Example: with area top 10, item height 20, gap 4 and scroll offset 30, item 2 has top 10 +
    // 2*24 - 30 = 28 and bottom 48.
    int top = area.top + nIndex * (h + GetGap()) - vPos_;
    return CRect(area.left, top, area.right, top + h);
}

int SListBoxEx::ItemFromPoint(CPoint pt) const {
    CRect area = ItemsArea();
    if (!area.PtInRect(pt)) return -1;
    int pitch = GetItemHeight() + GetGap();
    int offset = pt.y - area.top + vPos_;
    int i = offset / pitch;
    // Example: with pitch 24 and item height 20, an offset of 45 gives item 1. Its remainder 45 -
    // 24 = 21 is at least 20, so the point lies in the gap and the answer is -1.
    if (i < 0 || i >= GetCount() || offset - i * pitch >= GetItemHeight()) return -1;
    return i;
}

int SListBoxEx::GetContentHeight() const {
    CRect mg = style_.GetMargin(scale_), pad = style_.GetPadding(scale_);
    int n = GetCount();
    // Gaps are counted only between items, so n items have n - 1 gaps; an empty list is margins
    // and padding alone.
    return mg.top + mg.bottom + pad.top + pad.bottom + GetItemHeight() * n + GetGap() * std::max(0, n - 1);
}

CSize SListBoxEx::GetDesiredSize(int, int) {
    CRect mg = style_.GetMargin(scale_), pad = style_.GetPadding(scale_);
    int w = pressa::ui::ScaledSkinSize(GetImageSkin(), scale_).cx;
    // The icon and text offsets add width only when set and positive. The parent sizes passed in
    // are not used.
    if (iconXSet_ && iconX_.toPixelSize(scale_) > 0) w += iconX_.toPixelSize(scale_);
    if (textXSet_ && textX_.toPixelSize(scale_) > 0) w += textX_.toPixelSize(scale_);
    // The text with the most characters (the first of them) stands for the widest.
    int longest = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (longest < 0 || GetText(i).size() > GetText(longest).size()) longest = i;
    if (longest >= 0) w += MeasureWindowText(this, GetText(longest)).cx;
    // The padding around the items and inside each item, so that the text is not cut.
    w += mg.left + mg.right + pad.left + pad.right + itemPadding_[0].toPixelSize(scale_) +
         itemPadding_[2].toPixelSize(scale_);
    return CSize(w, GetContentHeight());
}

bool SListBoxEx::OnUpdateToolTip(CPoint pt, SOUI::SwndToolTipInfo& info) const {
    int i = ItemFromPoint(pt);
    if (i < 0) return SListBox::OnUpdateToolTip(pt, info);
    info.swnd = swnd_;
    // The cookie is the item index plus one, so each item, item 0 included, has its own nonzero
    // cookie.
    info.dwCookie = static_cast<DWORD>(i + 1);
    info.rcTarget = GetItemBox(i);
    info.strTip = GetText(i);
    // An item with empty text shows no tooltip.
    return !info.strTip.empty();
}

void SListBoxEx::RedrawItem(int) {
    // The whole control is repainted rather than the one item, and nothing happens while it is
    // hidden.
    if (IsVisible(TRUE)) Invalidate();
}

// ---- painting -------------------------------------------------------------------------------

void SListBoxEx::OnPaint(SOUI::IRenderTarget* rt) {
    CRect client = GetClientRect();
    PaintBackground(rt, client);
    CRect area = ItemsArea();
    CPoint round = style_.GetRound(scale_);
    // The round-corner clip is pushed after the items clip and popped first. It is popped only
    // when it was pushed, so pushes and pops stay balanced.
    rt->PushClipRect(area);
    bool rounded = round.x > 0 || round.y > 0;
    if (rounded) rt->PushClipRoundRect(client, round);
    // The loop starts at the first item that can be visible. Example: with scroll offset 50 and
    // pitch 24 it starts at item 2. It stops once an item's top reaches the bottom of the area.
    for (int i = std::max(0, vPos_ / (GetItemHeight() + GetGap())); i < GetCount(); ++i) {
        CRect rc = GetItemBox(i);
        if (rc.top >= area.bottom) break;
        rc.left += itemPadding_[0].toPixelSize(scale_);
        rc.top += itemPadding_[1].toPixelSize(scale_);
        rc.right -= itemPadding_[2].toPixelSize(scale_);
        rc.bottom -= itemPadding_[3].toPixelSize(scale_);
        DrawItem(rt, rc, i);
    }
    if (rounded) rt->PopClip();
    rt->PopClip();
}

void SListBoxEx::DrawItem(SOUI::IRenderTarget* rt, CRect& rc, int nIndex) {
    bool selected = nIndex == curSel_;
    bool hot = !selected && hotTrack_ && nIndex == hoverItem_;
    // Odd items take the second background colour when it is set.
    COLORREF bg = (nIndex % 2 && crItemBg2_ != SOUI::CR_INVALID) ? crItemBg2_ : crItemBg_;
    DWORD state = 0;
    if (selected) {
        // State 2 is selected and 1 is hot; hot applies only when the item is not selected and hot
        // tracking is on. The selected and hot background colours are used only without an item
        // skin.
        state = 2;
        if (!itemSkin_ && crItemSelBg_ != SOUI::CR_INVALID) bg = crItemSelBg_;
    } else if (hot) {
        state = 1;
        if (!itemSkin_ && crItemHotBg_ != SOUI::CR_INVALID) bg = crItemHotBg_;
    }
    if (bg != SOUI::CR_INVALID) rt->FillSolidRect(rc, bg);
    if (itemSkin_) itemSkin_->Draw(rt, rc, itemSkin_->IgnoreState() ? 0 : state);

    CRect rcText = rc;
    SOUI::ISkinObj* image = GetImageSkin();
    int imageIndex = GetItemImage(nIndex);
    bool imageDrawn = false;
    if (image && imageIndex != -1) {
        CSize s = pressa::ui::ScaledSkinSize(image, scale_);
        int h = GetItemHeight();
        int x = rc.left + (iconXSet_ ? iconX_.toPixelSize(scale_) : 0);
        // Without an explicit icon y, the image is centred in the full item height, not in the
        // padded box. Example: item height 20 and skin height 16 give y = rc.top + 2.
        int y = rc.top + (iconYSet_ ? iconY_.toPixelSize(scale_) : std::max(0, (h - static_cast<int>(s.cy)) / 2));
        CRect ri(CPoint(x, y), s);
        // Icons draw the item's own image index. Check and radio images draw the item state, so a
        // selected item shows frame 2.
        DWORD frame = imageType_ == ImageType::Icon ? static_cast<DWORD>(imageIndex) : state;
        image->Draw(rt, ri, frame);
        rcText.left = ri.right;
        imageDrawn = true;
    }
    if (textXSet_) rcText.left = rc.left + textX_.toPixelSize(scale_);
    else if (!imageDrawn) rcText.left = rc.left;
    // Only the style's horizontal alignment is used. The text is centred vertically unless a text
    // y is set.
    UINT fmt = DT_SINGLELINE | DT_END_ELLIPSIS | (style_.align & (DT_CENTER | DT_RIGHT));
    if (textYSet_) rcText.top = rc.top + textY_.toPixelSize(scale_);
    else fmt |= DT_VCENTER;
    COLORREF old = rt->GetTextColor();
    COLORREF tc = (selected || hot) && crSelText_ != SOUI::CR_INVALID ? crSelText_ : crText_;
    if (tc != SOUI::CR_INVALID) rt->SetTextColor(tc);
    rt->DrawText(GetText(nIndex), rcText, fmt);
    // The render target's text colour is restored so the colour does not carry over to the next
    // item.
    rt->SetTextColor(old);
}

// ---- input --------------------------------------------------------------------------------

void SListBoxEx::OnLButtonDown(UINT nFlags, CPoint pt) {
    // Presses on the scroll bar go to the base list box.
    if (GetScrollBarRect(true).PtInRect(pt)) {
        SListBox::OnLButtonDown(nFlags, pt);
        return;
    }
    int i = ItemFromPoint(pt);
    // SWindow's handler is called instead of SListBox's, so selection on a press comes only from
    // the NotifySelChange below.
    SWindow::OnLButtonDown(nFlags, pt);
    // A hot-tracking list picks on release.
    if (i >= 0 && !hotTrack_ && i != curSel_) NotifySelChange(curSel_, i);
}

void SListBoxEx::OnLButtonUp(UINT nFlags, CPoint pt) {
    if (dragging_) {
        // While dragging, release is left to the base list box.
        SListBox::OnLButtonUp(nFlags, pt);
        return;
    }
    if (hotTrack_) {
        int i = ItemFromPoint(pt);
        if (i >= 0) {
            hoverItem_ = i;
            // A release over an item notifies even when it is already the selection.
            NotifySelChange(curSel_, i);
        }
    }
    SWindow::OnLButtonUp(nFlags, pt);
}

void SListBoxEx::OnMouseMove(UINT nFlags, CPoint pt) {
    if (dragging_) {
        SListBox::OnMouseMove(nFlags, pt);
        return;
    }
    int i = ItemFromPoint(pt);
    // Tooltip text and repaint change only when the hovered item changes. Leaving every item sets
    // -1 and keeps the last tooltip text.
    if (i == hoverItem_) return;
    hoverItem_ = i;
    if (hotTrack_) Invalidate();
    if (i >= 0) SetToolTipText(GetText(i, TRUE));
}
