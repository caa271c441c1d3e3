/*
 * A slider that maps its value to a thumb position for painting and maps the pointer back to a
 * value while dragging. GetThumbRect places the thumb along the client rectangle in proportion to
 * value_, and ValueFromPoint inverts that mapping. Both painting and hit mapping use that same
 * thumb rectangle. A left-button press captures the mouse, sets dragging_ and jumps to the
 * pointer. Moves update the value only while dragging_, and release ends the drag. Every user-made
 * change goes through SetValueByUser, which fires EventSliderPos only when the value really
 * changes.
 */
#include "platform/kit/slider_bar.h"

#include <algorithm>
#include <cmath>

namespace SOUI {

SSliderBar::SSliderBar() { focusable_ = true; }

HRESULT SSliderBar::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The name is compared lowercased. The thumb skin is looked up by name in the skin pools when
    // the attribute is set, and every other attribute is passed to SProgress.
    if (nameIn.Lowered() == L"thumbskin") {
        thumbSkin_ = GETSKIN(value);
        return S_OK;
    }
    return SProgress::SetAttribute(nameIn, value, bLoading);
}

CRect SSliderBar::GetThumbRect() const {
    CRect rc = GetClientRect();
    // Without a thumb skin the thumb is 12x12 before scaling, and scale_ is a percentage: at 150
    // it becomes 18x18.
    CSize t = thumbSkin_ ? thumbSkin_->GetSkinSize() : CSize(12, 12);
    t.cx = t.cx * scale_ / 100, t.cy = t.cy * scale_ / 100;
    // The span is at least 1, so min_ == max_ does not divide by zero.
    int span = std::max(1, max_ - min_);
    if (vertical_) {
        int travel = rc.Height() - t.cy;
        // Vertical sliders put min_ at the bottom. Example: height 100 and thumb 20 give travel
        // 80; with range 0..100 and value 25 the top is bottom - 20 - 20. The product is taken in
        // long long.
        int y = rc.bottom - t.cy - static_cast<int>(static_cast<long long>(travel) * (value_ - min_) / span);
        int x = rc.left + (rc.Width() - t.cx) / 2;
        return CRect(x, y, x + t.cx, y + t.cy);
    }
    int travel = rc.Width() - t.cx;
    // Horizontal sliders put min_ at the left edge.
    int x = rc.left + static_cast<int>(static_cast<long long>(travel) * (value_ - min_) / span);
    int y = rc.top + (rc.Height() - t.cy) / 2;
    return CRect(x, y, x + t.cx, y + t.cy);
}

int SSliderBar::ValueFromPoint(CPoint pt) const {
    CRect rc = GetClientRect();
    CRect thumb = GetThumbRect();
    int span = max_ - min_;
    if (vertical_) {
        int travel = std::max(1, rc.Height() - thumb.Height());
        // The offset is measured from half a thumb in, so the thumb centre follows the pointer.
        // Example: width 120 and thumb 20 give travel 100; a pointer 60 px from the left gives off
        // 50 and value min_ + round(50 * span / 100).
        int off = rc.bottom - thumb.Height() / 2 - pt.y;
        return min_ + static_cast<int>(std::lround(static_cast<double>(std::clamp(off, 0, travel)) * span / travel));
    }
    int travel = std::max(1, rc.Width() - thumb.Width());
    int off = pt.x - rc.left - thumb.Width() / 2;
    return min_ + static_cast<int>(std::lround(static_cast<double>(std::clamp(off, 0, travel)) * span / travel));
}

void SSliderBar::SetValueByUser(int v) {
    // The value is clamped to the range, and an unchanged value returns early so no event fires.
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    SetValue(v);
    EventSliderPos evt(this);
    evt.nPos = v;
    FireEvent(evt);
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    CRect rail = rc;
    // The rail is a centred band 4 px thick at 100 %, and never thinner than 2 px.
    int thick = std::max(2, 4 * scale_ / 100);
    if (vertical_) rail.DeflateRect((rc.Width() - thick) / 2, 0);
    else rail.DeflateRect(0, (rc.Height() - thick) / 2);
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rail, 0);
    else rt->FillSolidRect(rail, railColor_);
    CRect thumb = GetThumbRect();
    CRect pos = rail;
    // The filled part runs from the min_ end to the thumb centre: bottom-up when vertical,
    // left-to-right otherwise.
    if (vertical_) pos.top = thumb.CenterPoint().y;
    else pos.right = thumb.CenterPoint().x;
    if (posSkin_) posSkin_->Draw(rt, pos, 0);
    else rt->FillSolidRect(pos, posColor_);
    int st = StateIndex();
    // While dragging, the thumb skin is drawn with state index 2 whatever StateIndex says. Without
    // a skin the thumb is a white ellipse outlined in posColor_.
    if (thumbSkin_) thumbSkin_->Draw(rt, thumb, static_cast<DWORD>(dragging_ ? 2 : st));
    else {
        rt->FillEllipse(thumb, RGBA(255, 255, 255, 255));
        rt->DrawEllipse(thumb, posColor_, std::max(1, 2 * scale_ / 100));
    }
}

void SSliderBar::OnLButtonDown(UINT, CPoint pt) {
    // Capture keeps moves arriving outside the control, and the press itself moves the value to
    // the pointer.
    if (focusable_) SetFocus();
    SetCapture();
    dragging_ = true;
    ModifyState(WndState_PushDown, 0);
    SetValueByUser(ValueFromPoint(pt));
}

void SSliderBar::OnLButtonUp(UINT, CPoint) {
    // Release only ends the drag; the value stays where the last move left it.
    ReleaseCapture();
    dragging_ = false;
    ModifyState(0, WndState_PushDown);
}

void SSliderBar::OnMouseMove(UINT, CPoint pt) {
    if (dragging_) SetValueByUser(ValueFromPoint(pt));
}

}  // namespace SOUI
