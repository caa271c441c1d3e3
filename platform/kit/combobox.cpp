/*
 * A combo box whose item list sits outside the window tree while closed and is moved into a popup
 * drop-down window while open. SComboBase runs the popup's lifetime, its placement, the drop
 * button, keys and wheel; SComboBox supplies the list box and passes item calls on to it.
 * Selection changes flow from the list through FireEvent to OnSelChanged, which copies the item
 * text into the combo box and into its edit when there is one. The combo box clears the
 * drop-down's back pointer before deleting it, so the drop-down never calls back into a combo box
 * that is going away.
 */
#include "platform/kit/combobox.h"

#include <strings.h>

#include "platform/kit/app.h"
#include "platform/kit/native.h"
#include "platform/kit/strconv.h"
#include "platform/kit/winapi.h"

namespace SOUI {
namespace {

// Returns the first element child whose name matches without regard to case, so editStyle and
// EditStyle both work; an empty node when there is none.
pugi::xml_node ChildNoCase(pugi::xml_node node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && ::strcasecmp(c.name(), name) == 0) return c;
    return {};
}

}  // namespace

// ---- drop-down window -----------------------------------------------------------------------

void SDropDownWnd::OnDestroy() {
    // The list belongs to the combo box: it leaves this tree before the tree goes.
    if (combo_) combo_->OnDestroyDropDown(this);
    SPopupWnd::OnDestroy();
}

// On any close the list goes back to the combo box and the pushed state is cleared, so the button
// redraws as not pressed.
void SDropDownWnd::OnPopupClosed(int) {
    if (!combo_) return;
    combo_->OnDestroyDropDown(this);
    combo_->ModifyState(0, WndState_PushDown, TRUE);
    combo_->Invalidate();
}

// ---- combo base -----------------------------------------------------------------------------

SComboBase::SComboBase() {
    focusable_ = true;
    style_.align = DT_LEFT;
}

SComboBase::~SComboBase() {
    // Clearing combo_ first keeps the drop-down's destruction from calling back into this
    // half-destroyed object.
    if (dropWnd_) {
        dropWnd_->combo_ = nullptr;
        delete dropWnd_;
    }
}

// Handled attributes are also recorded in attrs_ under their lower-case name; the rest go to
// SWindow without being recorded.
HRESULT SComboBase::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"dropdown") {
        dropDownList_ = ParseBool(value);
    } else if (name == L"dropheight") {
        dropHeight_ = SLayoutSize::fromString(value);
    } else if (name == L"cursel") {
        // While loading, cursel is only remembered and applied in InitFromXml once the list
        // exists; set later, it applies at once.
        initSel_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
        if (!bLoading) SetCurSel(initSel_);
    } else if (name == L"btnskin") {
        btnSkin_ = GETSKIN(value);
        if (!bLoading) Invalidate();
    } else if (name == L"autofitdropbtn") {
        autoFitDropBtn_ = ParseBool(value);
    } else if (name == L"animatetime") {
        animateTime_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    } else {
        return SWindow::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    return S_OK;
}

// Order matters: the list must exist before the edit, and the initial selection comes last so
// OnSelChanged can copy its text into the edit.
BOOL SComboBase::InitFromXml(pugi::xml_node node) {
    if (!SWindow::InitFromXml(node)) return FALSE;
    if (!CreateListBox(node)) return FALSE;
    // Only an editable combo box (dropdown false) gets an edit child, styled from editStyle or
    // created with defaults.
    if (!dropDownList_) {
        edit_ = new SEdit;
        InsertChild(edit_);
        if (pugi::xml_node es = ChildNoCase(node, "editStyle")) edit_->InitFromXml(es);
        else edit_->SSendMessage(WM_CREATE);
        edit_->SetOwner(this);
        // The combo box's text follows what is typed.
        edit_->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, [this](EventArgs* e) {
            // Only EN_CHANGE updates the text; the shown and raw texts are kept equal.
            if (static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE) textRaw_ = text_ = edit_->GetWindowText();
            return false;
        });
    }
    if (initSel_ >= 0) SetCurSel(initSel_);
    return TRUE;
}

void SComboBase::UpdateChildrenPosition() {
    layoutDirty_ = false;
    if (edit_) edit_->Move(GetTextRect());
    // The loop runs over a copy of children_, so a layout that changes the child list does not
    // disturb the iteration.
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
}

BOOL SComboBase::FireEvent(EventArgs& evt) {
    SWindow* list = GetDropDownList();
    if (list && evt.sender == list && IsDropdown()) {
        // While open, a release on the list picks (and closes), a selection change is the
        // combo box's; everything else from the list stays inside.
        if (evt.GetID() == EVT_CMD) CloseUp();
        else if (evt.GetID() == EVT_LB_SELCHANGED) OnSelChanged();
        return TRUE;
    }
    return SWindow::FireEvent(evt);
}

BOOL SComboBase::IsDropdown() const { return dropWnd_ && dropWnd_->IsOpen(); }

SDropDownWnd* SComboBase::CreateDropDownWnd() { return new SDropDownWnd(this); }

void SComboBase::DropDown() {
    // Does nothing when already open, without a host window, or when disabled.
    if (IsDropdown() || !GetHostHwnd() || IsDisabled(TRUE)) return;
    if (dropWnd_) {
        // The last drop-down closed; its window may still wait for its destruction.
        dropWnd_->combo_ = nullptr;
        delete dropWnd_;
        dropWnd_ = nullptr;
    }
    dropWnd_ = CreateDropDownWnd();
    // A popup that cannot be created leaves dropWnd_ null, so the next press tries again.
    if (!dropWnd_->CreatePopup(GetHostHwnd())) {
        delete dropWnd_;
        dropWnd_ = nullptr;
        return;
    }
    if (scale_ != 100) dropWnd_->SetScale(scale_);
    EventCBDropDown evt(this);
    evt.pDropDown = dropWnd_;
    // Subscribers hear of the drop-down before the list is moved in and the popup is shown.
    FireEvent(evt);
    CRect rc;
    // The height comes from the subclass; SComboBox uses item count times item height, capped by
    // dropheight.
    CalcPopupRect(GetListBoxHeight(), rc);
    OnCreateDropDown(dropWnd_);
    dropWnd_->ShowAt(rc);
    ModifyState(WndState_PushDown, 0, TRUE);
}

void SComboBase::CloseUp() {
    if (IsDropdown()) dropWnd_->ClosePopup(SPopupWnd::kClosedByCode);
}

void SComboBase::OnCreateDropDown(SDropDownWnd* pDropDown) {
    SWindow* list = GetDropDownList();
    SWindow* root = pDropDown->GetRoot();
    if (!list || !root) return;
    // The extra reference keeps the list alive while it is a child of the popup's root;
    // OnDestroyDropDown releases it.
    list->AddRef();
    root->InsertChild(list);
    list->SetVisible(TRUE);
    root->RequestRelayout();
    root->UpdateLayout();
    list->SetFocus();
    if (list->IsClass(SListBox::GetClassName())) {
        auto* lb = static_cast<SListBox*>(list);
        // Scrolls so the current item is visible when the list opens.
        lb->EnsureVisible(lb->GetCurSel());
    }
}

void SComboBase::OnDestroyDropDown(SDropDownWnd* pDropDown) {
    SWindow* list = GetDropDownList();
    // Returns early unless the list is currently inside this drop-down, so a call from
    // OnPopupClosed followed by one from OnDestroy does the work once.
    if (!list || list->GetParent() != pDropDown->GetRoot() || !pDropDown->GetRoot()) return;
    if (list->IsFocused()) list->KillFocus();
    pDropDown->GetRoot()->RemoveChild(list);
    list->SetVisible(FALSE);
    // The list returns to the combo box's container, the one it was given in CreateListBox.
    list->SetContainer(container_);
    list->Release();  // the drop-down's tree held this reference
}

void SComboBase::CalcPopupRect(int nHeight, CRect& rcPopup) {
    CRect rc = GetWindowRect();
    // The window rect is converted to screen coordinates by moving its top-left corner.
    POINT tl = rc.TopLeft();
    ::ClientToScreen(GetHostHwnd(), &tl);
    rc.MoveToXY(tl.x, tl.y);
    CRect work = pressa::kit::GetWorkArea(rc);
    // Example: a combo box at screen y 700..720, a 200-high list and a work area ending at 880:
    // 920 passes 880, so if 500 is still inside the work area it opens above, as 500..700.
    if (rc.bottom + nHeight <= work.bottom) {
        dropBelow_ = true;
        rcPopup = CRect(rc.left, rc.bottom, rc.right, rc.bottom + nHeight);
    } else if (rc.top - nHeight >= work.top) {
        dropBelow_ = false;
        rcPopup = CRect(rc.left, rc.top - nHeight, rc.right, rc.top);
    } else {
        // Fits on neither side: the roomier side, cut to the monitor.
        dropBelow_ = work.bottom - rc.bottom >= rc.top - work.top;
        rcPopup =
            dropBelow_ ? CRect(rc.left, rc.bottom, rc.right, work.bottom) : CRect(rc.left, work.top, rc.right, rc.top);
    }
}

// Runs both for list selection events and for SetCurSel; the edit's events are muted while its
// text is set, so its EN_CHANGE handler does not fire.
void SComboBase::OnSelChanged() {
    int sel = GetCurSel();
    SStringW text = sel >= 0 ? GetLBText(sel) : SStringW();
    textRaw_ = text_ = text;
    if (edit_) {
        edit_->GetEventSet()->setMutedState(true);
        edit_->SetWindowText(text);
        edit_->GetEventSet()->setMutedState(false);
    }
    Invalidate();
    EventCBSelChange evt(this);
    evt.nCurSel = sel;
    FireEvent(evt);
}

CRect SComboBase::GetDropBtnRect() const {
    CRect rc = GetClientRect();
    // The button is the scaled skin size, or 16x16 scaled without a skin; autofitdropbtn makes it
    // a square as tall as the client. Example: 16x16 at scale 150 in a 20-high client gives 24x20
    // at the right edge.
    CSize sz = btnSkin_ ? btnSkin_->GetSkinSize() : CSize(16, 16);
    sz.cx = sz.cx * scale_ / 100;
    sz.cy = sz.cy * scale_ / 100;
    if (autoFitDropBtn_) sz = CSize(rc.Height(), rc.Height());
    sz.cy = std::min<LONG>(sz.cy, rc.Height());
    int top = rc.top + (rc.Height() - sz.cy) / 2;
    return CRect(rc.right - sz.cx, top, rc.right, top + sz.cy);
}

CRect SComboBase::GetTextRect() const {
    CRect rc = GetChildrenLayoutRect();
    // The text area stops where the button begins.
    rc.right = std::min(rc.right, GetDropBtnRect().left);
    return rc;
}

// Button states: 3 disabled, 2 open, 1 hover, 0 normal; a skin that ignores states always gets 0.
int SComboBase::GetDropBtnState() const {
    if (IsDisabled(TRUE)) return 3;
    if (IsDropdown()) return 2;
    if (state_ & WndState_Hover) return 1;
    return 0;
}

void SComboBase::DrawDropButton(IRenderTarget* rt) {
    CRect rc = GetDropBtnRect();
    int st = GetDropBtnState();
    if (btnSkin_) {
        btnSkin_->Draw(rt, rc, btnSkin_->IgnoreState() ? 0 : static_cast<DWORD>(st));
        return;
    }
    // Without a skin: a small arrow pointing down.
    CPoint c = rc.CenterPoint();
    // The arrow's half-width is a fifth of the button width, at least 2 px: a 20-px button gives
    // 4.
    int u = std::max(2, rc.Width() / 5);
    COLORREF col = st == 3 ? RGBA(0xA0, 0xA0, 0xA0, 0xFF) : RGBA(0x60, 0x60, 0x60, 0xFF);
    rt->FillPolygon({CPoint(c.x - u, c.y - u / 2), CPoint(c.x + u, c.y - u / 2), CPoint(c.x, c.y + u / 2 + 1)}, col);
}

void SComboBase::DrawFocus(IRenderTarget* rt) {
    // A combo box drawn by a skin shows its state through the skin; a box inside its frame
    // would only crowd the text.
    if (!IsFocused() || edit_ || GetBkgndSkin()) return;
    CRect rc = GetTextRect();
    rc.DeflateRect(1, 1);
    COLORREF c = rt->GetTextColor();
    rt->DrawRectangle(rc, RGBA(GetRValue(c), GetGValue(c), GetBValue(c), 0x60));
}

void SComboBase::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    // Without an edit, text shows only while an item is selected.
    if (!edit_ && GetCurSel() >= 0) DrawText(rt, text_, GetTextRect(), GetTextAlign());
    DrawFocus(rt);
    DrawDropButton(rt);
}

void SComboBase::OnLButtonDown(UINT, CPoint) {
    // A press toggles: it closes an open drop-down or opens a closed one.
    SetFocus();
    if (IsDropdown()) CloseUp();
    else DropDown();
}

void SComboBase::OnLButtonUp(UINT, CPoint) {}

BOOL SComboBase::OnMouseWheel(UINT, short zDelta, CPoint) {
    // The wheel does nothing while open. Otherwise down picks the next item and up the previous,
    // stopping at either end.
    if (IsDropdown() || zDelta == 0) return TRUE;
    int sel = GetCurSel(), n = GetCount();
    int next = zDelta < 0 ? sel + 1 : sel - 1;
    if (next >= 0 && next < n) SetCurSel(next);
    return TRUE;
}

void SComboBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (IsDropdown()) {
        // The drop-down never takes the keyboard: its list gets the keys from here.
        if (nChar == VK_UP || nChar == VK_DOWN || nChar == VK_PRIOR || nChar == VK_NEXT || nChar == VK_HOME ||
            nChar == VK_END || nChar == VK_RETURN) {
            if (SWindow* list = GetDropDownList()) list->SSendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
            return;
        }
        SetMsgHandled(FALSE);
        return;
    }
    // The high bit of GetKeyState means Alt is held; F4 or Alt+Down opens the list.
    bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    if (nChar == VK_F4 || (alt && nChar == VK_DOWN)) {
        DropDown();
        return;
    }
    // With no selection (-1) both Up and Down pick item 0; with no items n-1 is -1 and the n > 0
    // check sets nothing.
    int sel = GetCurSel(), n = GetCount();
    int next = sel;
    switch (nChar) {
        case VK_UP:
            next = std::max(0, sel - 1);
            break;
        case VK_DOWN:
            next = std::min(n - 1, sel + 1);
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = n - 1;
            break;
        default:
            SetMsgHandled(FALSE);
            return;
    }
    if (n > 0 && next != sel) SetCurSel(next);
}

void SComboBase::OnKillFocus(SWND wndFocus) { SWindow::OnKillFocus(wndFocus); }

void SComboBase::OnDestroy() {
    // The popup window is destroyed first so its OnDestroy hands the list back; the back pointer
    // is cleared before the object is deleted.
    if (dropWnd_) {
        CloseUp();
        if (dropWnd_->m_hWnd) dropWnd_->DestroyWindow();
        dropWnd_->combo_ = nullptr;
        delete dropWnd_;
        dropWnd_ = nullptr;
    }
    SWindow::OnDestroy();
}

CSize SComboBase::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    // The height fits one line of text; the width fits the widest item plus the drop button,
    // margins and padding.
    int textH = MeasureText(L"A").cy;
    CRect mg = style_.GetMargin(scale_), pad = style_.GetPadding(scale_);
    int w = 0;
    for (int i = 0; i < GetCount(); ++i) w = std::max<int>(w, MeasureText(GetLBText(i)).cx);
    sz.cx = std::max<LONG>(sz.cx, w + GetDropBtnRect().Width() + mg.left + mg.right + pad.left + pad.right);
    sz.cy = std::max<LONG>(sz.cy, textH + mg.top + mg.bottom + pad.top + pad.bottom);
    return sz;
}

// ---- combo box ----------------------------------------------------------------------------

SComboBox::SComboBox() = default;

SComboBox::~SComboBox() {
    // Releases the reference the list was created with.
    if (list_) list_->Release();
}

SListBox* SComboBox::CreateListWindow(const SStringW& className) {
    SApplication* app = SApplication::getSingletonPtr();
    SWindow* w = app ? app->CreateWindowByName(className) : nullptr;
    // A class that is not a list box is released and rejected, so CreateListBox fails.
    if (w && !w->IsClass(SListBox::GetClassName())) {
        w->Release();
        w = nullptr;
    }
    return static_cast<SListBox*>(w);
}

BOOL SComboBox::CreateListBox(pugi::xml_node node) {
    pugi::xml_node style = ChildNoCase(node, "listStyle");
    // The wndclass attribute of listStyle picks the list class; every other listStyle attribute is
    // applied to the list as a loading attribute.
    SStringW cls = style && style.attribute("wndclass") ? S_CA2W(style.attribute("wndclass").value())
                                                        : SStringW(GetDefaultListClass());
    SApplication* app = SApplication::getSingletonPtr();
    list_ = CreateListWindow(cls);
    if (!list_) return FALSE;
    list_->SetContainer(container_);
    if (style) {
        for (pugi::xml_attribute a = style.first_attribute(); a; a = a.next_attribute())
            if (::strcasecmp(a.name(), "wndclass") != 0) list_->SetAttribute(S_CA2W(a.name()), S_CA2W(a.value()), TRUE);
    }
    list_->SSendMessage(WM_CREATE);
    // The list fills the drop-down's root, tracks the hovered item and reports to this combo box.
    list_->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
    list_->SetAttribute(L"hotTrack", L"1", TRUE);
    list_->SetOwner(this);
    list_->SetID(IDC_DROPDOWN_LIST);
    if (scale_ != 100) list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale_));
    if (pugi::xml_node items = ChildNoCase(node, "items")) {
        for (pugi::xml_node it = items.child("item"); it; it = it.next_sibling("item")) {
            // Item text comes from the text attribute or the element's text, then @string
            // references are resolved and whitespace is trimmed; icon and data default to
            // GetDefaultItemImage and 0.
            SStringW text = it.attribute("text") ? S_CA2W(it.attribute("text").value()) : S_CA2W(it.text().get());
            if (app) text = app->ResolveString(text);
            list_->AddString(text.Trim(), it.attribute("icon").as_int(GetDefaultItemImage()),
                             static_cast<LPARAM>(it.attribute("data").as_llong(0)));
        }
    }
    return TRUE;
}

int SComboBox::GetListBoxHeight() {
    if (!list_) return 0;
    CRect mg = list_->GetStyle().GetMargin(scale_), pad = list_->GetStyle().GetPadding(scale_);
    int content = list_->GetItemHeight() * list_->GetCount() + mg.top + mg.bottom + pad.top + pad.bottom;
    int h = GetDropHeight();
    // Example: 10 items of 20 px with no margins or padding and dropheight 120 give min(120, 200)
    // = 120; a dropheight of 0 or less uses all 200.
    return h > 0 ? std::min(h, content) : content;
}

int SComboBox::GetCurSel() const { return list_ ? list_->GetCurSel() : -1; }
int SComboBox::GetCount() const { return list_ ? list_->GetCount() : 0; }

BOOL SComboBox::SetCurSel(int iSel) {
    // OnSelChanged runs only when the list accepted the index.
    if (!list_ || !list_->SetCurSel(iSel)) return FALSE;
    OnSelChanged();
    return TRUE;
}

SStringW SComboBox::GetLBText(int iItem, BOOL bRawText) const {
    return list_ ? list_->GetText(iItem, bRawText) : SStringW();
}

int SComboBox::InsertItem(int iPos, const SStringW& text, int iIcon, LPARAM lParam) {
    return list_ ? list_->InsertString(iPos, text, iIcon, lParam) : -1;
}

BOOL SComboBox::DeleteString(int iItem) {
    if (!list_) return FALSE;
    bool wasSel = iItem == list_->GetCurSel();
    if (!list_->DeleteString(iItem)) return FALSE;
    // Deleting the selected item clears the shown text; the edit is not touched here.
    if (wasSel) {
        textRaw_ = text_ = SStringW();
        Invalidate();
    }
    return TRUE;
}

void SComboBox::ResetContent() {
    if (!list_) return;
    list_->DeleteAll();
    textRaw_ = text_ = SStringW();
    if (edit_) {
        edit_->GetEventSet()->setMutedState(true);
        edit_->SetWindowText(SStringW());
        edit_->GetEventSet()->setMutedState(false);
    }
    Invalidate();
}

LPARAM SComboBox::GetItemData(int iItem) const { return list_ ? list_->GetItemData(iItem) : 0; }
BOOL SComboBox::SetItemData(int iItem, LPARAM lParam) { return list_ && list_->SetItemData(iItem, lParam); }

void SComboBox::OnScaleChanged(int scale) {
    // The base class handles the combo box's own scale first.
    SComboBase::OnScaleChanged(scale);
    // The list is outside the tree while closed: it hears of the scale only from here.
    if (list_ && !IsDropdown()) list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

void SComboBox::OnLanguageChanged() {
    // The list is refreshed first, so the shown text is then re-read from the translated item.
    if (list_ && !IsDropdown()) list_->SSendMessage(UM_SETLANGUAGE);
    SComboBase::OnLanguageChanged();
    int sel = GetCurSel();
    if (sel >= 0 && !edit_) textRaw_ = text_ = GetLBText(sel);
}

void SComboBox::OnDestroy() {
    SComboBase::OnDestroy();
    // The list is outside the tree, so it gets WM_DESTROY from here, after the base has closed the
    // popup and taken the list back.
    if (list_) list_->SSendMessage(WM_DESTROY);
}

}  // namespace SOUI
