#pragma once
// SListBox ("listbox"): a scrolling list of items of one height, each with a text, an icon
// (a frame of the icon skin, -1 for none) and a data value.
//
// Attributes: "itemHeight", "hotTrack", "curSel", "topIndex", "itemSkin" (states normal,
// hover, selected), "iconSkin", "icon-x", "icon-y", "text-x", "text-y" (offsets inside an
// item; without them the icon sits at the left, centred vertically, and the text follows
// it, centred vertically), "colorItemBkgnd", "colorItemBkgnd2"
// (odd items), "colorItemHotBkgnd", "colorItemSelBkgnd", "colorText", "colorSelText". Items
// come from a child <items><item text="" icon="" data=""/></items>.
//
// A press on an item selects it (EventLBSelChanging, which may cancel, then 12001
// EventLBSelChanged); releasing the button fires the command event. Up, Down, Home, End,
// Page Up and Page Down move the selection.
#include <vector>

#include "platform/kit/panel.h"

namespace SOUI {

struct LBITEM {
    SStringW strText;  // as given; shown translated
    int nImage = -1;
    LPARAM lParam = 0;
};

class SListBox : public SPanel {
    SOUI_CLASS_NAME(SListBox, SPanel, L"listbox")
public:
    SListBox();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override { return SC_WANTARROWS; }

    int GetCount() const { return static_cast<int>(items_.size()); }
    int GetCurSel() const { return curSel_; }
    // Selects from code (no events); -1 clears. False for an index out of range.
    BOOL SetCurSel(int nIndex);
    int GetTopIndex() const;
    BOOL SetTopIndex(int nIndex);
    int GetItemHeight() const;
    void SetItemHeight(int px);
    // Inserts at an index (-1 or past the end: at the end); answers the index.
    int InsertString(int nIndex, const SStringW& text, int nImage = -1, LPARAM lParam = 0);
    int AddString(const SStringW& text, int nImage = -1, LPARAM lParam = 0) {
        return InsertString(-1, text, nImage, lParam);
    }
    BOOL DeleteString(int nIndex);
    void DeleteAll();
    // The text as given (bRawText) or translated.
    SStringW GetText(int nIndex, BOOL bRawText = FALSE) const;
    BOOL SetItemText(int nIndex, const SStringW& text);
    LPARAM GetItemData(int nIndex) const;
    BOOL SetItemData(int nIndex, LPARAM lParam);
    int GetItemImage(int nIndex) const;
    BOOL SetItemImage(int nIndex, int nImage);
    // The item at a point (host coordinates), -1 for none.
    int HitTest(CPoint pt) const;
    CRect GetItemRect(int nIndex) const;
    void EnsureVisible(int nIndex);
    int GetHoverItem() const { return hoverItem_; }
    BOOL IsHotTrack() const { return hotTrack_; }
    ISkinObj* GetIconSkin() const { return iconSkin_; }
    ISkinObj* GetItemSkin() const { return itemSkin_; }
    // Redraws one item.
    virtual void RedrawItem(int nIndex);

protected:
    void OnPaint(IRenderTarget* rt) override;
    virtual void DrawItem(IRenderTarget* rt, CRect& rc, int nIndex);
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSize(UINT nType, CSize size) override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    // The user moves the selection: EventLBSelChanging (cancellable), then the selection
    // changes and EventLBSelChanged follows.
    virtual void NotifySelChange(int nOldSel, int nNewSel);
    void UpdateScrollBar();

    std::vector<LBITEM> items_;
    int curSel_ = -1;
    int hoverItem_ = -1;
    int initSel_ = -1;
    int initTop_ = 0;
    BOOL hotTrack_ = FALSE;
    SLayoutSize itemHeight_{20.f, SLayoutSize::px};
    SAutoRefPtr<ISkinObj> itemSkin_, iconSkin_;
    SLayoutSize iconX_{-1.f, SLayoutSize::px}, iconY_{-1.f, SLayoutSize::px};
    SLayoutSize textX_{-1.f, SLayoutSize::px}, textY_{-1.f, SLayoutSize::px};
    bool iconXSet_ = false, iconYSet_ = false, textXSet_ = false, textYSet_ = false;
    COLORREF crItemBg_ = CR_INVALID, crItemBg2_ = CR_INVALID, crItemHotBg_ = CR_INVALID, crItemSelBg_;
    COLORREF crText_ = CR_INVALID, crSelText_;
};

}  // namespace SOUI
