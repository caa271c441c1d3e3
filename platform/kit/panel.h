#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A div: a plain container ("div"); with scroll bars it becomes a panel.
class SPanel : public SWindow {
    SOUI_CLASS_NAME(SPanel, SWindow, L"div")
public:
    SPanel();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CRect GetClientRect() const override;

    // Scroll bar state; a bar shows only when its range exceeds the page.
    bool SetScrollPos(bool vertical, int pos, bool redraw = true);
    int GetScrollPos(bool vertical) const { return vertical ? vPos_ : hPos_; }
    void SetScrollRange(bool vertical, int maxPos, int page);
    bool HasScrollBar(bool vertical) const;
    // A hidden bar keeps its range (the content still scrolls) but is neither drawn nor given
    // room.
    void SetScrollBarHidden(bool vertical, bool hidden);
    CRect GetScrollBarRect(bool vertical) const;
    int GetSbWidth() const;

protected:
    void OnNcPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    virtual void OnScroll(bool vertical, int oldPos, int newPos);
    CRect ThumbRect(bool vertical) const;

    SAutoRefPtr<ISkinObj> sbSkin_;
    SLayoutSize sbWidth_;
    int vMax_ = 0, vPage_ = 0, vPos_ = 0;
    int hMax_ = 0, hPage_ = 0, hPos_ = 0;
    bool vHidden_ = false, hHidden_ = false;
    bool dragging_ = false;
    bool dragVertical_ = true;
    int dragStartPos_ = 0;
    CPoint dragStartPt_;
    int wheelStep_ = 40;
};

}  // namespace SOUI
