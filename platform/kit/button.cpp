/*
 * A push button that paints its background and centred text, fires its command on the space key,
 * and is never smaller than its background skin at the current scale.
 */
#include "platform/kit/button.h"

#include <algorithm>

namespace SOUI {

SButton::SButton() {
    style_.align = DT_CENTER;
    focusable_ = true;
}

void SButton::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (!text_.empty()) DrawText(rt, text_, GetChildrenLayoutRect(), GetTextAlign());
}

void SButton::OnKeyDown(UINT nChar, UINT, UINT) {
    // Keys other than space are marked unhandled so they travel on to other handlers.
    if (nChar == VK_SPACE) FireCommand();
    else SetMsgHandled(FALSE);
}

CSize SButton::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    if (bkgndSkin_) {
        CSize s = bkgndSkin_->GetSkinSize();
        // Example: a 20x10 skin at scale 150 asks for at least 30x15 (20*150/100, 10*150/100),
        // whatever the base size was.
        sz.cx = std::max<LONG>(sz.cx, s.cx * scale_ / 100);
        sz.cy = std::max<LONG>(sz.cy, s.cy * scale_ / 100);
    }
    return sz;
}

}  // namespace SOUI
