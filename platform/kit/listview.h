#pragma once
// List views fed by adapters: SListView ("listview", one column) and SMCListView
// ("mclistview", columns under a header child). Only the rows in view have panels; panels of
// rows that scroll away are kept per view type and given to the rows that scroll in, so a
// list of any length costs what its visible rows cost.
//
// Layout: the view's "template" child is the row template; its "itemHeight" gives every row
// that height, else rows take the height their filled panel wants, starting at "defHeight"
// (default 30dp). View attributes: "dividerSkin", "dividerSize" (a line between rows),
// "wantTab" (the current row's panel gets keys first, Tab included), "hotTrack" (accepted),
// and for "mclistview" "headerHeight" (default 30dp).
//
// The current row follows clicks and the keyboard (Up, Down, Page Up, Page Down, Home, End)
// and fires EventLVSelChanging (15100, cancellable) and EventLVSelChanged (15101). Rows get
// the check state while current, the hover state under the mouse; panels fire their own
// click events (EventItemPanelClick with the mouse's key flags) before the current row
// changes.
#include <vector>

#include "platform/kit/adapter.h"
#include "platform/kit/header.h"
#include "platform/kit/item_locator.h"
#include "platform/kit/item_panel.h"
#include "platform/kit/panel.h"

namespace SOUI {

enum : int { EVT_LV_SELCHANGING = 15100, EVT_LV_SELCHANGED = 15101 };

SEVENT_BEGIN(EventLVSelChanging, EVT_LV_SELCHANGING, L"on_listview_select_changing")
int iOldSel = -1;
int iNewSel = -1;
bool bCancel = false;
SEVENT_END()
SEVENT_BEGIN(EventLVSelChanged, EVT_LV_SELCHANGED, L"on_listview_select_changed")
int iOldSel = -1;
int iNewSel = -1;
SEVENT_END()

// What the two views share.
class SListViewBase : public SPanel, protected IItemContainer {
    SOUI_CLASS_NAME(SListViewBase, SPanel, L"listviewbase")
public:
    SListViewBase();
    ~SListViewBase() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    UINT OnGetDlgCode() const override;
    SStringW GetCursorAt(CPoint pt) const override;
    bool OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info) const override;
    void UpdateChildrenPosition() override;

    ILvAdapter* GetAdapterBase() const { return adapter_; }
    IListViewItemLocator* GetItemLocator() const { return locator_; }
    // Replaces the row locator (before the adapter is set).
    void SetItemLocator(IListViewItemLocator* locator);
    pugi::xml_node GetTemplate() const { return template_.first_child(); }

    int GetSel() const { return sel_; }
    // Makes a row current (-1 for none); with bNotify the events fire and a handler may
    // cancel. Rows out of range are ignored.
    virtual void SetSel(int iItem, BOOL bNotify = FALSE);
    void EnsureVisible(int iItem);
    // The panel showing a row (null when the row is not in view).
    SItemPanel* GetItemPanel(int iItem) const;
    // The row's rectangle in host coordinates (also for rows out of view).
    CRect GetItemRect(int iItem) const;
    // The row under a point of the host, -1 for none.
    int HitTest(CPoint pt) const;
    int GetFirstVisibleItem() const { return first_; }
    int GetShownCount() const { return static_cast<int>(shown_.size()); }
    // Panels of rows out of view kept for reuse, all view types together.
    int GetRecycledCount() const;
    // Panels made so far (shown and kept).
    int GetPanelsCreated() const { return panelsCreated_; }
    int GetScrollLineSize() const;
    // Refreshes every shown row from the adapter (hover and check states included).
    void RefreshShownItems() { UpdateVisibleItems(true); }

protected:
    class Observer;
    struct ItemInfo {
        SItemPanel* panel = nullptr;
        int viewType = 0;
    };

    // Adapter changes (the observer calls these).
    virtual void OnDataSetChanged();
    virtual void OnDataSetInvalidated();
    virtual void OnItemDataChanged(int iItem);
    BOOL SetAdapterBase(ILvAdapter* adapter);
    void DestroyPanels();

    // Where the rows are (host coordinates), and how wide they are.
    virtual CRect GetRowsRect() const;
    virtual int GetContentWidth() const;
    // A panel was filled for a row: columns and the like go in place.
    virtual void OnPanelFilled(SItemPanel* panel, int iItem) {}
    // Whether a row shows checked (the current row in the kit's views).
    virtual bool IsItemChecked(int iItem) const { return iItem == sel_ && iItem >= 0; }
    virtual void UpdateScrollBar();
    // Shows the rows in view: new rows get panels and are filled; with refresh, rows still in
    // view are filled again too.
    void UpdateVisibleItems(bool refresh);
    void RedrawItem(SItemPanel* panel);
    SItemPanel* HitTestPanel(CPoint pt) const;
    // Mouse and keys for rows: hover changes, then the message goes to the row under the
    // mouse (or the one holding the mouse).
    void DispatchMessage2Items(UINT msg, WPARAM wp, LPARAM lp);
    void SetHoverPanel(SItemPanel* panel, UINT flags, CPoint pt);
    bool OnPanelClick(EventArgs* e);

    void OnPaint(IRenderTarget* rt) override;
    void OnSize(UINT nType, CSize size) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override;
    void OnRButtonDown(UINT nFlags, CPoint pt) override;
    void OnRButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    void OnMouseLeave() override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(SWND wndOld) override;
    void OnKillFocus(SWND wndFocus) override;
    void OnDestroy() override;
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    void OnScaleChanged(int scale) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override;

    // IItemContainer
    void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) override;
    void OnItemSetFocus(SItemPanel* pItem) override;
    void OnItemInvalidate(SItemPanel* pItem, const CRect& rc) override;

    SAutoRefPtr<ILvAdapter> adapter_;
    SAutoRefPtr<Observer> observer_;
    SAutoRefPtr<IListViewItemLocator> locator_;
    pugi::xml_document template_;
    int first_ = -1;
    std::vector<ItemInfo> shown_;
    std::vector<std::vector<SItemPanel*>> recycle_;
    int sel_ = -1;
    SItemPanel* hoverPanel_ = nullptr;
    SItemPanel* capturePanel_ = nullptr;
    SItemPanel* focusPanel_ = nullptr;
    SAutoRefPtr<ISkinObj> dividerSkin_;
    SLayoutSize dividerSize_{0.f, SLayoutSize::px};
    int wantTab_ = 0;
    int hotTrack_ = 0;
    int panelsCreated_ = 0;
    bool updating_ = false;
};

class SListView : public SListViewBase {
    SOUI_CLASS_NAME(SListView, SListViewBase, L"listview")
public:
    // False (and nothing changes) without a row template.
    BOOL SetAdapter(ILvAdapter* adapter) { return SetAdapterBase(adapter); }
    ILvAdapter* GetAdapter() const { return adapter_; }
};

class SMCListView : public SListViewBase {
    SOUI_CLASS_NAME(SMCListView, SListViewBase, L"mclistview")
public:
    SMCListView();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    void UpdateChildrenPosition() override;

    BOOL SetAdapter(IMcAdapter* adapter) { return SetAdapterBase(adapter); }
    IMcAdapter* GetAdapter() const { return static_cast<IMcAdapter*>(adapter_.get()); }
    SHeaderCtrl* GetHeaderCtrl() const { return header_; }
    int GetHeaderHeight() const { return headerHeight_.toPixelSize(scale_); }
    // Column windows of every shown row follow the header's widths and order again.
    void UpdateColumns();

protected:
    CRect GetRowsRect() const override;
    int GetContentWidth() const override;
    void OnPanelFilled(SItemPanel* panel, int iItem) override;
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    void LayoutColumns(SItemPanel* panel);
    void PlaceHeader();
    bool OnHeaderSizeChanging(EventArgs* e);
    bool OnHeaderSwap(EventArgs* e);
    bool OnHeaderClick(EventArgs* e);

    SHeaderCtrl* header_ = nullptr;
    SLayoutSize headerHeight_{30.f, SLayoutSize::dp};
};

}  // namespace SOUI
