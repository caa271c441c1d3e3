#pragma once
// SHeaderCtrl ("header"): the column titles above a multi-column list. Items have a text
// (translated), a width, a sort flag and a data value; they are shown in display order,
// which dragging an item (with "itemSwapEnable") changes. Dragging an item's right edge
// resizes it unless "fixWidth" is set.
//
// Attributes: "itemSkin" (states normal, hover, pushed), "sortSkin" (two states: up, down),
// "fixWidth", "itemSwapEnable", "sortHeader" (clicks report a sort request); items come from
// <items><item width="100" sortFlag="0" userData="0">text</item></items>.
#include <vector>

#include "platform/kit/adapter.h"
#include "platform/kit/window.h"

namespace SOUI {

enum : int {
    EVT_HEADER_CLICK = 15200,
    EVT_HEADER_ITEMCHANGING = 15201,
    EVT_HEADER_ITEMCHANGED = 15202,
    EVT_HEADER_ITEMSWAP = 15203,
};

// A click on an item (its index, not its display position).
SEVENT_BEGIN(EventHeaderClick, EVT_HEADER_CLICK, L"on_header_click")
int iItem = -1;
SEVENT_END()
// An item's width changes while its edge is dragged.
SEVENT_BEGIN(EventHeaderItemChanging, EVT_HEADER_ITEMCHANGING, L"on_header_item_changing")
int iItem = -1;
int nWidth = 0;
SEVENT_END()
// An item's width changed (drag ended, or from code).
SEVENT_BEGIN(EventHeaderItemChanged, EVT_HEADER_ITEMCHANGED, L"on_header_item_changed")
int iItem = -1;
int nWidth = 0;
SEVENT_END()
// An item moved from one display position to another.
SEVENT_BEGIN(EventHeaderItemSwap, EVT_HEADER_ITEMSWAP, L"on_header_item_swap")
int iOldIndex = -1;
int iNewIndex = -1;
SEVENT_END()

struct SHDITEM {
    SStringW strText;  // as given; shown translated
    SLayoutSize cx;    // width (scaled when it has a dp unit)
    SHDSORTFLAG stFlag = ST_NULL;
    LPARAM lParam = 0;
    int iOrder = 0;  // display position
    bool visible = true;
};

class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SHeaderCtrl, SWindow, L"header")
public:
    SHeaderCtrl();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;

    // Inserts an item at an index (-1: the end); answers its index. The width is a layout
    // size (the default unit applies to a bare number) or pixels.
    int InsertItem(int iItem, const SStringW& text, const SLayoutSize& width, SHDSORTFLAG stFlag = ST_NULL,
                   LPARAM lParam = 0);
    int InsertItem(int iItem, const SStringW& text, int widthPx, SHDSORTFLAG stFlag = ST_NULL, LPARAM lParam = 0) {
        return InsertItem(iItem, text, SLayoutSize(static_cast<float>(widthPx), SLayoutSize::px), stFlag, lParam);
    }
    BOOL DeleteItem(int iItem);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    const SHDITEM* GetItem(int iItem) const;
    SStringW GetItemText(int iItem) const;  // translated
    BOOL SetItemTextRaw(int iItem, const SStringW& text);
    int GetItemWidth(int iItem) const;
    // Sets a width in pixels and fires EventHeaderItemChanged.
    BOOL SetItemWidth(int iItem, int widthPx);
    BOOL SetItemWidthSize(int iItem, const SLayoutSize& width);
    BOOL SetItemSort(int iItem, SHDSORTFLAG stFlag);
    LPARAM GetItemData(int iItem) const;
    // Items in display order (indices).
    std::vector<int> GetOrder() const;
    int GetOriItemIndex(int iOrder) const;
    // The item's rectangle (host coordinates, display order).
    CRect GetItemRect(int iItem) const;
    int GetTotalWidth() const;
    // The item under a point; *onDivider when the point is on its right edge.
    int HitTest(CPoint pt, bool* onDivider = nullptr) const;
    BOOL IsFixWidth() const { return fixWidth_; }
    void SetFixWidth(BOOL fix) { fixWidth_ = fix; }
    BOOL IsItemSwapEnabled() const { return swapEnable_; }
    BOOL IsSortHeader() const { return sortHeader_; }
    SStringW GetCursorAt(CPoint pt) const override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    // The text of an <item> element: its text with blanks and line breaks trimmed away, a
    // named string resolved.
    static SStringW ItemTextOf(pugi::xml_node item);

protected:
    // Creates the items of the layout's <items> element.
    virtual BOOL CreateItems(pugi::xml_node itemsNode);
    virtual void DrawItem(IRenderTarget* rt, const CRect& rc, int iItem);
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnLanguageChanged() override;

    std::vector<SHDITEM> items_;
    SAutoRefPtr<ISkinObj> itemSkin_, sortSkin_;
    BOOL fixWidth_ = FALSE;
    BOOL swapEnable_ = FALSE;
    BOOL sortHeader_ = TRUE;
    int hotItem_ = -1;
    int pressItem_ = -1;
    // Dragging: the edge of an item (resize) or the item itself (swap).
    enum class Drag { None, Resize, Move } drag_ = Drag::None;
    int dragItem_ = -1;
    int dragStartWidth_ = 0;
    CPoint dragStart_;
    bool dragMoved_ = false;
};

}  // namespace SOUI
