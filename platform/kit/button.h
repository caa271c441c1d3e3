#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A push button ("button"): skin per state, centred text, command on click.
class SButton : public SWindow {
    SOUI_CLASS_NAME(SButton, SWindow, L"button")
public:
    SButton();

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
};

}  // namespace SOUI
