#pragma once
// SMCListViewEx ("mclistviewex"): the file list of every module page. The kit's multi-column
// list view, with the selection owned by its adapter (IMcAdapterEx): a plain click selects a
// row, Ctrl+click toggles one, Shift+click extends from the last selected row, and a drag
// that starts on an unselected row or outside the rows draws a rubber band that selects the
// rows it crosses, scrolling while the pointer is above or below the rows. With
// "canSwapItem" the selected rows can be dragged to another place; a line shows where they
// will go. Rows show checked while their adapter says they are selected.
//
// Attributes besides the kit list view's: "canSwapItem" (default 1), "colorSwapLine" (drop
// line, default opaque black), "droplineheight" (its thickness, default 1), "colorDropBk"
// (rubber band; the default is transparent, so a layout that wants a visible band sets it),
// "dropBkAlpha" (the band fill's alpha factor, 0..255, default 88), "hscrollshow" and
// "vscrollshow" ("0" or "false" forbid the bar).
#include <cstdint>
#include <functional>

#include "platform/kit/listview.h"
#include "ui/mc_adapter_base.h"

class SMCListViewEx : public SOUI::SMCListView {
    SOUI_CLASS_NAME(SMCListViewEx, SOUI::SMCListView, L"mclistviewex")
public:
    // The timer that scrolls the list while a rubber band is held above or below it.
    static constexpr char kAutoScrollTimer = 110;
    static constexpr UINT kAutoScrollPeriodMs = 10;
    // A press on a selected row turns into a row drag once it is held this long.
    static constexpr std::uint64_t kDragDelayMs = 100;

    SMCListViewEx();
    ~SMCListViewEx() override;

    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;

    // False, and nothing changes, when the layout gave the view no row template.
    BOOL SetAdapter(IMcAdapterEx* adapter);
    IMcAdapterEx* GetAdapter() const { return static_cast<IMcAdapterEx*>(adapter_.get()); }
    // Makes a row current and selects it alone (any negative row: none, and the adapter's
    // placeholder). With bNotify the selection events fire; a handler may cancel.
    void SetSel(int iItem, BOOL bNotify = FALSE) override;

    // Pointer-gesture state, for those who draw or test it.
    bool IsBandActive() const { return bandActive_; }
    bool IsDraggingRows() const { return rowDrag_; }
    bool IsAutoScrollRunning() const { return timerRunning_; }
    bool IsDropAbove() const { return dropAbove_; }
    // The band in host coordinates, normalised.
    SOUI::CRect GetBandRect() const;
    // The clock of the drag delay (milliseconds); tests drive it.
    void SetClock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }

protected:
    bool IsItemChecked(int iItem) const override;
    // Any change of the rows refreshes the whole list.
    void OnDataSetChanged() override;
    void OnDataSetInvalidated() override;
    void OnItemDataChanged(int iItem) override;
    void UpdateScrollBar() override;
    void UpdateChildrenPosition() override;

    void OnPaint(SOUI::IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, SOUI::CPoint pt) override;
    void OnLButtonUp(UINT nFlags, SOUI::CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, SOUI::CPoint pt) override;
    void OnRButtonDown(UINT nFlags, SOUI::CPoint pt) override;
    void OnRButtonUp(UINT nFlags, SOUI::CPoint pt) override;
    void OnMouseMove(UINT nFlags, SOUI::CPoint pt) override;
    void OnKillFocus(SOUI::SWND wndFocus) override;
    void OnTimer(char id) override;
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    void OnDestroy() override;

private:
    std::uint64_t Now() const;
    void FitHeaderToList();
    // The rows' area: the client less the header.
    SOUI::CRect VisibleRect() const;
    void MoveBand(SOUI::CPoint pt);
    void EndBand();
    void StopAutoScroll();
    // One line up (-1) or down (1), with the rubber band's follow-up.
    void ScrollLine(int dir);
    void ExtendBandAfterScroll(bool moved);
    void ArmDrag();
    void DragOver(SOUI::CPoint pt);
    void DrawBand(SOUI::IRenderTarget* rt) const;
    void DrawDropLine(SOUI::IRenderTarget* rt) const;
    void RedrawBand();

    SOUI::CPoint bandStart_, bandEnd_;
    bool bandActive_ = false;
    bool rowDrag_ = false;  // the selected rows are being dragged
    bool dragMoved_ = false;
    bool dropAbove_ = false;
    bool scrollUp_ = false, scrollDown_ = false;
    bool timerRunning_ = false;
    bool invalidated_ = true;  // rows need a state refresh before they are painted next
    SOUI::CPoint cursor_{-1, -1};
    std::uint64_t pressTime_ = 0;

    COLORREF colorSwapLine_ = SOUI::RGBA(0, 0, 0, 255);
    COLORREF colorDropBk_ = SOUI::RGBA(0, 0, 255, 0);
    int canSwapItem_ = 1;
    int dropBkAlpha_ = 88;
    bool hScrollShow_ = true, vScrollShow_ = true;
    int dropLineHeight_ = 1;
    std::function<std::uint64_t()> clock_;
};
