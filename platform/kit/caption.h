#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A caption ("caption"): pressing its own surface moves the host window; a double click
// maximises or restores a resizable host.
class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
protected:
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override;
};

}  // namespace SOUI
