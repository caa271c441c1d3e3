#pragma once
// SComboBoxEx ("comboboxEx"): the drop-down list of the interface (output folder, option
// lists). On the kit's combo base with an SListBoxEx as its list, it adds the selected item's
// image beside its text, text offsets, drop-down width and placement rules, an opt-in mouse
// wheel, tips in the drop-down through the program's tooltip manager, and
// EventCBSelChanging after every pick in the drop-down (a selection from code raises only
// the kit's EventCBSelChange).
//
// Attributes besides the combo base's: "dropDwonWrapContent", "canWheel", "cusToolTip"
// (booleans: "0" or "false" in any case is false), "dropDwonOffsetX", "dropDwonOffsetY",
// "dropDwonMinWidth", "x-offset", "y-offset", "spacing" (layout sizes). The list is the
// child <listStyle> (class "wndclass", default "listboxEx") and the items <items><item
// text="" icon="" data=""/></items> ("icon" defaults to 0).
#include "platform/kit/combobox.h"
#include "ui/listbox_ex.h"

SEVENT_BEGIN(EventCBSelChanging, 10001010, L"on_combobox_sel_changing")
int nOldSel = -1;  // the selection before the pick
int nNewSel = -1;  // the picked item, now the selection
SEVENT_END()

class SComboBoxEx : public SOUI::SComboBox {
public:
    // Its class test answers for "comboboxEx" and then for the combo base: the kit's list
    // combo box is how it is built, not what it is.
    static const wchar_t* GetClassName() { return L"comboboxEx"; }
    const wchar_t* GetObjectClass() const override { return GetClassName(); }
    bool IsClass(const wchar_t* name) const override;

    SComboBoxEx();
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    BOOL FireEvent(SOUI::EventArgs& evt) override;

    SListBoxEx* GetListBox() const { return static_cast<SListBoxEx*>(list_); }
    // Where the selected item's image goes: at the left of the padded area, centred
    // vertically (empty when the list has no icon skin).
    SOUI::CRect GetImageRect() const;
    SOUI::CRect GetTextRect() const override;

protected:
    const wchar_t* GetDefaultListClass() const override { return SListBoxEx::GetClassName(); }
    // Every later step needs an SListBoxEx: another class gives way to the default one.
    SOUI::SListBox* CreateListWindow(const SOUI::SStringW& className) override;
    int GetDefaultItemImage() const override { return 0; }
    int GetListBoxHeight() override;
    SOUI::SDropDownWnd* CreateDropDownWnd() override;
    void CalcPopupRect(int nHeight, SOUI::CRect& rcPopup) override;
    void OnPaint(SOUI::IRenderTarget* rt) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, SOUI::CPoint pt) override;

private:
    bool cusToolTip_ = true;
    bool wrapContent_ = false;
    bool canWheel_ = false;
    SOUI::SLayoutSize dropOffsetX_, dropOffsetY_;
    SOUI::SLayoutSize dropMinWidth_{-1.f, SOUI::SLayoutSize::px};
    SOUI::SLayoutSize xOffset_, yOffset_, spacing_;
};
