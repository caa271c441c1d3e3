#pragma once
// Combo boxes. SComboBase is the part every combo box shares: the drop button (a skin of
// four states: normal, hover, pushed, disabled), the drop-down popup placed below the
// control on its monitor (above it when it does not fit below), and an optional edit.
// SComboBox ("combobox") drops down an SListBox.
//
// Attributes: "dropDown" (1, the default: a list to pick from; 0: an edit to type in as
// well), "dropHeight" (most height of the drop-down), "curSel", "btnSkin", "autoFitDropBtn"
// (the button as wide as the control is high), "animateTime" (accepted, no animation). The
// list is described by a child <listStyle wndclass="listbox" .../> (its attributes are the
// list box's) and filled from <items><item text="" icon="" data=""/></items>; an editable
// combo box takes its edit's attributes from <editStyle .../>.
//
// Events: EventCBSelChange after the selection changed (picked in the drop-down, by the
// keyboard or the wheel, or from code), EventCBDropDown when the drop-down opens.
#include "platform/kit/edit.h"
#include "platform/kit/listbox.h"
#include "platform/kit/popup.h"

namespace SOUI {

// Id of the list inside a combo box's drop-down.
constexpr int IDC_DROPDOWN_LIST = -200;

enum : int { EVT_CB_SELCHANGE = 12300, EVT_CB_DROPDOWN = 12301 };

class SDropDownWnd;

SEVENT_BEGIN(EventCBSelChange, EVT_CB_SELCHANGE, L"on_combobox_sel_change")
int nCurSel = -1;
SEVENT_END()
SEVENT_BEGIN(EventCBDropDown, EVT_CB_DROPDOWN, L"on_combobox_dropdown")
SDropDownWnd* pDropDown = nullptr;
SEVENT_END()

class SComboBase;

// The drop-down popup of a combo box.
class SDropDownWnd : public SPopupWnd {
public:
    explicit SDropDownWnd(SComboBase* owner) : combo_(owner) {}
    SComboBase* GetOwnerCombo() const { return combo_; }

protected:
    void OnDestroy() override;
    void OnPopupClosed(int reason) override;
    SComboBase* combo_;
    friend class SComboBase;
};

class SComboBase : public SWindow {
    SOUI_CLASS_NAME(SComboBase, SWindow, L"combobase")
public:
    SComboBase();
    ~SComboBase() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }
    // Events of the drop-down list are the combo box's business while it is open.
    BOOL FireEvent(EventArgs& evt) override;
    void UpdateChildrenPosition() override;

    virtual int GetCurSel() const = 0;
    virtual int GetCount() const = 0;
    // Selects from code; false when the index is refused.
    virtual BOOL SetCurSel(int iSel) = 0;
    virtual SStringW GetLBText(int iItem, BOOL bRawText = FALSE) const = 0;
    // The list inside the drop-down.
    virtual SWindow* GetDropDownList() const = 0;

    void DropDown();
    void CloseUp();
    BOOL IsDropdown() const;
    SDropDownWnd* GetDropDownWnd() const { return dropWnd_; }
    // Whether the open (or last) drop-down was placed below the control.
    bool IsDropDownBelow() const { return dropBelow_; }
    BOOL IsEditable() const { return edit_ != nullptr; }
    SEdit* GetEditCtrl() const { return edit_; }
    int GetDropHeight() const { return dropHeight_.toPixelSize(scale_); }

protected:
    // Builds the list from the layout element; false when it cannot.
    virtual BOOL CreateListBox(pugi::xml_node xmlNode) = 0;
    // Height of the drop-down in pixels.
    virtual int GetListBoxHeight() = 0;
    virtual SDropDownWnd* CreateDropDownWnd();
    // Puts the list into the drop-down's tree (lays it out, shows and focuses it, shows the
    // selection); the other takes it out again and gives it back to this control.
    virtual void OnCreateDropDown(SDropDownWnd* pDropDown);
    virtual void OnDestroyDropDown(SDropDownWnd* pDropDown);
    // Screen rectangle of a drop-down of this height: below the control when it fits on the
    // control's monitor, else above it.
    virtual void CalcPopupRect(int nHeight, CRect& rcPopup);
    // After the selection changed: the edit shows the item (quietly), and EventCBSelChange.
    virtual void OnSelChanged();
    virtual CRect GetDropBtnRect() const;
    virtual CRect GetTextRect() const;
    // Index 0 normal, 1 hover, 2 pushed (open), 3 disabled.
    int GetDropBtnState() const;
    void DrawDropButton(IRenderTarget* rt);
    void DrawFocus(IRenderTarget* rt);

    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override { OnLButtonDown(nFlags, pt); }
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnDestroy() override;
    void OnKillFocus(SWND wndFocus) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    SEdit* edit_ = nullptr;
    bool dropDownList_ = true;
    SLayoutSize dropHeight_{200.f, SLayoutSize::px};
    SAutoRefPtr<ISkinObj> btnSkin_;
    bool autoFitDropBtn_ = false;
    int animateTime_ = 0;
    int initSel_ = -1;
    SDropDownWnd* dropWnd_ = nullptr;
    bool dropBelow_ = true;
    pugi::xml_document editStyle_;
    friend class SDropDownWnd;
};

class SComboBox : public SComboBase {
    SOUI_CLASS_NAME(SComboBox, SComboBase, L"combobox")
public:
    SComboBox();
    ~SComboBox() override;

    int GetCurSel() const override;
    int GetCount() const override;
    BOOL SetCurSel(int iSel) override;
    SStringW GetLBText(int iItem, BOOL bRawText = FALSE) const override;
    SWindow* GetDropDownList() const override { return list_; }

    SListBox* GetListBox() const { return list_; }
    int InsertItem(int iPos, const SStringW& text, int iIcon = -1, LPARAM lParam = 0);
    int AddString(const SStringW& text, int iIcon = -1, LPARAM lParam = 0) {
        return InsertItem(-1, text, iIcon, lParam);
    }
    BOOL DeleteString(int iItem);
    void ResetContent();
    LPARAM GetItemData(int iItem) const;
    BOOL SetItemData(int iItem, LPARAM lParam);

protected:
    BOOL CreateListBox(pugi::xml_node xmlNode) override;
    // The list's class when <listStyle> names none, and the list for a class name: null when
    // the class is not one this combo box can use (the combo box then has no list).
    virtual const wchar_t* GetDefaultListClass() const { return SListBox::GetClassName(); }
    virtual SListBox* CreateListWindow(const SStringW& className);
    // The image of an <item> without "icon".
    virtual int GetDefaultItemImage() const { return -1; }
    int GetListBoxHeight() override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    void OnDestroy() override;

    SListBox* list_ = nullptr;
};

}  // namespace SOUI
