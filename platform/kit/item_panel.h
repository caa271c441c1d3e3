#pragma once
// SItemPanel: the panel of one row of a list view. A panel is not a child in its view's tree
// (so finding elements by name in a window does not reach into rows); it is a small host of
// its own for the elements of the row: it keeps their focus, capture and hover, and takes
// the mouse and key messages that its view passes on. Its rectangle and its elements'
// rectangles are in host coordinates, like every element's.
//
// Template attributes of the panel: "colorNormal", "colorHover", "colorSelected" (the check
// state), "skin" (states normal, hover, selected).
#include "platform/kit/window.h"

namespace SOUI {

class SItemPanel;

// The view side of its panels.
struct IItemContainer {
    virtual ~IItemContainer() = default;
    // An element of the panel took (or let go of) the mouse: the view keeps sending the
    // mouse to that panel meanwhile.
    virtual void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) = 0;
    // An element of the panel took the focus: the view takes the host's focus.
    virtual void OnItemSetFocus(SItemPanel* pItem) = 0;
    // The panel's area must be painted again.
    virtual void OnItemInvalidate(SItemPanel* pItem, const CRect& rc) = 0;
};

enum : int {
    EVT_ITEMPANEL_CLICK = 15000,
    EVT_ITEMPANEL_RCLICK = 15001,
    EVT_ITEMPANEL_DBCLICK = 15002,
    EVT_ITEMPANEL_HOVER = 15003,
    EVT_ITEMPANEL_LEAVE = 15004,
};

// Press events of a panel carry the mouse message's key flags (MK_*) and point.
SEVENT_BEGIN(EventItemPanelClick, EVT_ITEMPANEL_CLICK, L"on_itemparem_click")
WPARAM wParam = 0;
LPARAM lParam = 0;
SEVENT_END()
SEVENT_BEGIN(EventItemPanelRclick, EVT_ITEMPANEL_RCLICK, L"on_itemparem_rclick")
WPARAM wParam = 0;
LPARAM lParam = 0;
SEVENT_END()
SEVENT_BEGIN(EventItemPanelDbclick, EVT_ITEMPANEL_DBCLICK, L"on_itemparem_dbclick")
WPARAM wParam = 0;
LPARAM lParam = 0;
SEVENT_END()
SEVENT_BEGIN(EventItemPanelHover, EVT_ITEMPANEL_HOVER, L"on_itemparem_hover")
SEVENT_END()
SEVENT_BEGIN(EventItemPanelLeave, EVT_ITEMPANEL_LEAVE, L"on_itemparem_leave")
SEVENT_END()

class SItemPanel : public SWindow, public ISwndContainer {
    SOUI_CLASS_NAME(SItemPanel, SWindow, L"itempanel")
public:
    // frameHost: the view that shows the panel (events of the panel bubble to it).
    SItemPanel(SWindow* frameHost, IItemContainer* container);
    ~SItemPanel() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    LPARAM GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(LPARAM index) { itemIndex_ = index; }
    SWindow* GetFrameHost() const { return frame_; }
    // The panel that holds an element of a row, or null.
    static SItemPanel* FromWindow(SWindow* w);

    // A message from the view: mouse messages go to the element under the point (or the
    // one holding the capture), keys to the focused element. Answers whether it was handled.
    BOOL DoFrameEvent(UINT msg, WPARAM wp, LPARAM lp);
    SWND GetHoverChild() const { return hover_; }
    // The element of the panel under a point (the panel itself when none).
    SWindow* ChildFromPoint(CPoint pt);

    // ---- ISwndContainer ----
    HWND GetHostHwnd() override;
    void OnInvalidate(const CRect& rc) override;
    void OnRequestLayout() override;
    bool OnFireEvent(EventArgs& evt) override;
    SWND GetFocus() override { return focus_; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND OnGetSwndCapture() override { return capture_; }
    SWND OnSetSwndCapture(SWND swnd) override;
    bool OnReleaseSwndCapture() override;
    SWND GetHover() override { return hover_; }
    bool RegisterTimer(SWND swnd, char id, UINT elapse) override;
    void UnregisterTimer(SWND swnd, char id) override;
    bool RegisterDragDrop(SWND swnd, IDropTarget* target) override;
    bool RevokeDragDrop(SWND swnd) override;
    void RegisterAccel(DWORD accel, SWND swnd) override;
    void UnregisterAccel(DWORD accel, SWND swnd) override;
    SStringW GetTranslatorContext() override;
    void OnUpdateCursor() override;
    void OnWindowDestroyed(SWND swnd) override;
    void OnUpdateImeCaret(const CRect& rc) override;

    // The panel is its children's container, and lives in its view's container.
    ISwndContainer* GetFrameContainer() const { return frame_ ? frame_->GetContainer() : nullptr; }

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnDestroy() override;
    void SetHover(SWND swnd, UINT flags, CPoint pt);

    SWindow* frame_;
    IItemContainer* itemContainer_;
    LPARAM itemIndex_ = -1;
    SWND focus_ = 0, capture_ = 0, hover_ = 0;
    COLORREF crNormal_ = CR_INVALID, crHover_ = CR_INVALID, crSelected_ = CR_INVALID;
};

}  // namespace SOUI
