/*
 * Builds the extended combo box on the kit's combo base. Attributes fill its own fields, and the
 * list is forced to be an SListBoxEx. Those fields then shape the drop-down's height, rectangle
 * and tooltip window. Painting draws the selected item's image from the list's icon skin beside
 * the text, placed by GetImageRect and GetTextRect. FireEvent turns picks in the open drop-down
 * into EventCBSelChanging.
 */
#include "ui/combobox_ex.h"

#include <algorithm>
#include <cwchar>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"
#include "services/debug_str.h"
#include "ui/combo_dropdown.h"
#include "ui/control_attr.h"
#include "ui/skin_size.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

bool SComboBoxEx::IsClass(const wchar_t* name) const {
    return std::wcscmp(name, GetClassName()) == 0 || SComboBase::IsClass(name);
}

SComboBoxEx::SComboBoxEx() {
    // A drop height of -1 px sets no fixed height: GetListBoxHeight treats any height below 1 as
    // fitting the list's content.
    dropHeight_ = SOUI::SLayoutSize(-1.f, SOUI::SLayoutSize::px);
    // Adds EventCBSelChanging, which FireEvent raises on picks, to the events subscribers may
    // name.
    GetEventSet()->addEvent(EventCBSelChanging::EventID, EventCBSelChanging::StaticName());
    GetEventSet()->addEvent(SOUI::EventLBSelChanged::EventID, SOUI::EventLBSelChanged::StaticName());
}

HRESULT SComboBoxEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Names are matched in lower case, so "canWheel" and "CANWHEEL" both hit; an unknown name goes
    // to the base with its original spelling.
    SStringW name = nameIn.Lowered();
    auto size = [&] { return SOUI::SLayoutSize::fromString(value); };
    if (name == L"dropdwonwrapcontent") wrapContent_ = pressa::ui::ParseAttrBool(value);
    else if (name == L"canwheel") canWheel_ = pressa::ui::ParseAttrBool(value);
    else if (name == L"custooltip") cusToolTip_ = pressa::ui::ParseAttrBool(value);
    else if (name == L"dropdwonoffsetx") dropOffsetX_ = size();
    else if (name == L"dropdwonoffsety") dropOffsetY_ = size();
    else if (name == L"dropdwonminwidth") dropMinWidth_ = size();
    else if (name == L"x-offset") xOffset_ = size();
    else if (name == L"y-offset") yOffset_ = size();
    else if (name == L"spacing") spacing_ = size();
    else return SComboBox::SetAttribute(nameIn, value, bLoading);
    // Only names handled here reach this point; the value is kept under its lower-cased name, and
    // a change after loading relays out and repaints.
    attrs_[name] = value;
    if (!bLoading) {
        RequestRelayout();
        Invalidate();
    }
    return S_OK;
}

SOUI::SListBox* SComboBoxEx::CreateListWindow(const SStringW& className) {
    SOUI::SListBox* list = SComboBox::CreateListWindow(className);
    // A list of another class, or no list at all, is replaced by a new SListBoxEx, and a rejected
    // list is released.
    if (list && list->IsClass(SListBoxEx::GetClassName())) return list;
    CDebugStr::Trace(0, L"comboboxEx: wndclass " + className + L" is not a listboxEx, the default list is used");
    if (list) list->Release();
    return new SListBoxEx;
}

int SComboBoxEx::GetListBoxHeight() {
    int h = GetDropHeight();
    SListBoxEx* list = GetListBox();
    // With no list or no items the height is the drop height clamped at 0. Example: drop height
    // 200 and content 120 give 120; drop height -1 gives the content height.
    if (!list || list->GetCount() == 0) return std::max(0, h);
    int content = list->GetContentHeight();
    return h < 1 ? content : std::min(h, content);
}

SOUI::SDropDownWnd* SComboBoxEx::CreateDropDownWnd() {
    // cusToolTip_ starts true, so drop-downs use the program's tooltip manager unless the
    // attribute turns it off.
    if (cusToolTip_) return new SDropDownWndEx_ComboBox(this);
    return SComboBox::CreateDropDownWnd();
}

void SComboBoxEx::CalcPopupRect(int nHeight, CRect& rc) {
    SComboBox::CalcPopupRect(nHeight, rc);
    SListBoxEx* list = GetListBox();
    if (!list) return;
    CSize want = list->GetDesiredSize(-1, -1);
    // The width grows in this order: to the list's desired width when wrapping, then to the
    // minimum width, then out by the list's margins. Example: base width 80, desired 120, minimum
    // 100 and margins 2 and 3 give 125, starting 2 px left of the base rectangle.
    if (wrapContent_ && rc.Width() < want.cx) rc.right = rc.left + want.cx;
    int minWidth = dropMinWidth_.toPixelSize(scale_);
    if (minWidth > 0 && rc.Width() < minWidth) rc.right = rc.left + minWidth;
    CRect mg = list->GetStyle().GetMargin(scale_);
    rc.left -= mg.left;
    rc.right += mg.right;
    int dy = dropOffsetY_.toPixelSize(scale_);
    // The Y offset moves the popup away from the box: down when it opens below, up when it opens
    // above.
    rc.OffsetRect(dropOffsetX_.toPixelSize(scale_), IsDropDownBelow() ? dy : -dy);
}

BOOL SComboBoxEx::FireEvent(SOUI::EventArgs& evt) {
    SOUI::SWindow* list = GetDropDownList();
    // Only a selection change sent by the open drop-down list becomes EventCBSelChanging.
    // OnSelChanged runs first, then the new event goes through the base. The list's own event is
    // answered TRUE and not forwarded.
    if (list && evt.sender == list && IsDropdown() && evt.GetID() == SOUI::EVT_LB_SELCHANGED) {
        auto& changed = static_cast<SOUI::EventLBSelChanged&>(evt);
        OnSelChanged();
        EventCBSelChanging picked(this);
        picked.nOldSel = changed.nOldSel;
        picked.nNewSel = changed.nNewSel;
        SComboBox::FireEvent(picked);
        return TRUE;
    }
    return SComboBox::FireEvent(evt);
}

CRect SComboBoxEx::GetImageRect() const {
    SListBoxEx* list = GetListBox();
    SOUI::ISkinObj* icon = list ? list->GetIconSkin() : nullptr;
    // Inside the padding, so that a framed combo box keeps the image off its frame.
    CRect rc = GetClientRect();
    rc.left = GetChildrenLayoutRect().left;
    // Without an icon skin the rectangle is zero wide at the padded left, so GetTextRect adds no
    // image width.
    if (!icon) return CRect(rc.left, rc.top, rc.left, rc.top);
    CSize s = pressa::ui::ScaledSkinSize(icon, scale_);
    // Example: a 30 px high area and a 16 px high image give top = rc.top + 7.
    int top = rc.top + (rc.Height() - s.cy) / 2;
    return CRect(CPoint(rc.left, top), s);
}

CRect SComboBoxEx::GetTextRect() const {
    CRect rc = SComboBox::GetTextRect();
    // The text starts after the image plus x-offset, moves down by y-offset and keeps spacing
    // clear on the right.
    rc.left += GetImageRect().Width() + xOffset_.toPixelSize(scale_);
    rc.top += yOffset_.toPixelSize(scale_);
    rc.right -= spacing_.toPixelSize(scale_);
    return rc;
}

void SComboBoxEx::OnPaint(SOUI::IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    int sel = GetCurSel();
    // With no selection, or while edit_ is set, only the background, focus and drop button are
    // drawn. The image is drawn only when the item's image is not -1.
    if (sel >= 0 && !edit_) {
        SListBoxEx* list = GetListBox();
        SOUI::ISkinObj* icon = list ? list->GetIconSkin() : nullptr;
        int image = list ? list->GetItemImage(sel) : -1;
        if (icon && image != -1) icon->Draw(rt, GetImageRect(), static_cast<DWORD>(image));
        DrawText(rt, text_, GetTextRect(), GetTextAlign() | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // Focus and drop button are drawn last, over the image and text.
    DrawFocus(rt);
    DrawDropButton(rt);
}

BOOL SComboBoxEx::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    // Consumed either way, so that the window behind does not scroll.
    if (!canWheel_) return TRUE;
    return SComboBox::OnMouseWheel(nFlags, zDelta, pt);
}
