/*
 * Builds an animated on/off switch on the slider bar, using the slider's value_ between min_ and
 * max_ as the thumb's position. A press followed by a release on the control calls Toggle, which
 * flips on_ at once. Toggle then either jumps the value to the target end or starts kMoveTimer.
 * Each timer tick moves value_ by kStep until it reaches the end, and Arrive then stops the timer
 * and fires EventWBSelChanging. While moving_ is set, further toggles are ignored. Painting picks
 * the track skin from on_ and places the thumb by value_'s fraction of the range, shifted by the
 * margin attributes.
 */
#include "ui/switch_control.h"

#include <algorithm>
#include <cwchar>

#include "ui/control_attr.h"
#include "ui/control_registration.h"
#include "ui/skin_size.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

SWitchControl::SWitchControl() {
    GetEventSet()->addEvent(EventWBSelChanging::EventID, EventWBSelChanging::StaticName());
}

// The name is lowered, so the switch's own attributes match in any case and are recorded in attrs_
// under the lowered name. Other names reach the slider unchanged.
HRESULT SWitchControl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    auto number = [&] { return pressa::ui::ParseAttrInt(value); };
    if (name == L"bkgndskinselect") {
        bkgndSkinSelect_ = SOUI::GETSKIN(value);
    } else if (name == L"left-margin") {
        leftMargin_ = number();
    } else if (name == L"right-margin") {
        rightMargin_ = number();
    } else if (name == L"top-margin") {
        topMargin_ = number();
    } else if (name == L"bottom-margin") {
        bottomMargin_ = number();
    } else if (name == L"changetime") {
        changeTime_ = number();
    } else if (name == L"currentstate") {
        // Goes through Toggle, so the state change slides when changeTime is 1 or more and is
        // dropped while the thumb is already moving.
        if (pressa::ui::ParseAttrBool(value) != on_) Toggle();
    } else {
        return SSliderBar::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

UINT SWitchControl::GetMovePeriod() const {
    if (changeTime_ < 1) return 0;
    // With min 0, max 100 and changeTime 200: 100 * 10 / 200 = 5 ms per tick. Ten ticks of kStep
    // cover the range in about 50 ms. The max with 0 keeps a reversed range from going negative.
    return static_cast<UINT>(std::max(0, (max_ - min_) * kStep / changeTime_));
}

void SWitchControl::Toggle() {
    // on_ is flipped before the slide starts, so IsOn already reports the target state while the
    // thumb is still moving.
    if (moving_) return;
    on_ = !on_;
    if (changeTime_ < 1) {
        SetValue(on_ ? max_ : min_);
        Arrive();
        return;
    }
    moving_ = true;
    // Without a host there is no timer: the thumb arrives at once.
    if (!SetTimer(kMoveTimer, GetMovePeriod())) {
        SetValue(on_ ? max_ : min_);
        Arrive();
    }
}

void SWitchControl::Arrive() {
    KillTimer(kMoveTimer);
    moving_ = false;
    EventWBSelChanging evt(this);
    evt.bSelect = on_;
    FireEvent(evt);
    Invalidate();
}

// Timer ids other than its own are marked unhandled, so they go on to other handlers.
void SWitchControl::OnTimer(char id) {
    if (id != kMoveTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    // SetValue keeps the value inside the range, so the last step ends exactly at the end.
    if (on_ && value_ < max_) SetValue(value_ + kStep);
    else if (!on_ && value_ > min_) SetValue(value_ - kStep);
    else Arrive();
}

void SWitchControl::OnLButtonDown(UINT, CPoint) {
    pressed_ = true;
    SetCapture();
}

void SWitchControl::OnLButtonUp(UINT, CPoint) {
    ReleaseCapture();
    // Capture is released on every button up, but only a release that follows a press on this
    // control toggles the switch.
    if (!pressed_) return;
    pressed_ = false;
    Toggle();
}

// Stops the movement timer, so no tick can reach a control that is being destroyed.
void SWitchControl::OnDestroy() {
    KillTimer(kMoveTimer);
    moving_ = false;
    SSliderBar::OnDestroy();
}

// The track takes its skin's scaled thickness, centred across the client rect, and the full length
// along the axis.
CRect SWitchControl::GetTrackRect() const {
    CRect rc = GetClientRect();
    CSize track = pressa::ui::ScaledSkinSize(bkgndSkin_, scale_);
    if (vertical_) {
        int left = rc.left + (rc.Width() - track.cx) / 2;
        return CRect(left, rc.top, left + track.cx, rc.bottom);
    }
    int top = rc.top + (rc.Height() - track.cy) / 2;
    return CRect(rc.left, top, rc.right, top + track.cy);
}

CRect SWitchControl::GetSwitchThumbRect() const {
    CRect rc = GetClientRect();
    CSize track = pressa::ui::ScaledSkinSize(bkgndSkin_, scale_);
    // Without a thumb skin the thumb is a square as tall as the track, drawn as a circle in
    // OnPaint.
    CSize thumb = thumbSkin_ ? pressa::ui::ScaledSkinSize(thumbSkin_, scale_) : CSize(track.cy, track.cy);
    // How far along its travel the thumb is; a range of one value keeps it at the end of the
    // state (and never divides by its width).
    bool ranged = max_ > min_;
    // With min 0, max 100 and value 30, along is 0.3. For a 60 px wide rect and a 20 px thumb, the
    // left edge is rc.left + 12, before the margins.
    double along =
        ranged ? std::clamp(static_cast<double>(value_ - min_) / (max_ - min_), 0.0, 1.0) : (on_ ? 1.0 : 0.0);
    bool atEnd = ranged ? value_ >= max_ : on_;
    if (vertical_) {
        int w = std::max(track.cx, thumb.cx);
        int left = rc.left + (rc.Width() - w) / 2;
        int top = rc.top + static_cast<int>((rc.Height() - thumb.cy) * along);
        return CRect(left, top, left + w, top + thumb.cy);
    }
    int h = std::max(track.cy, thumb.cy);
    int top = rc.top + (rc.Height() - h) / 2;
    int left = rc.left + static_cast<int>((rc.Width() - thumb.cx) * along);
    CRect r(left, top + topMargin_, left + thumb.cx, top + h - bottomMargin_);
    // In the horizontal case a thumb at the end moves in by rightMargin_, and elsewhere by
    // leftMargin_. The vertical case uses no margins.
    if (atEnd) r.OffsetRect(-rightMargin_, 0);
    else r.OffsetRect(leftMargin_, 0);
    return r;
}

// The track skin follows on_; with no thumb skin the thumb is filled as an opaque white ellipse.
void SWitchControl::OnPaint(SOUI::IRenderTarget* rt) {
    CRect track = GetTrackRect();
    SOUI::ISkinObj* trackSkin = on_ ? bkgndSkinSelect_.get() : bkgndSkin_.get();
    if (trackSkin) trackSkin->Draw(rt, track, 0);
    CRect thumb = GetSwitchThumbRect();
    if (thumbSkin_) thumbSkin_->Draw(rt, thumb, 0);
    else rt->FillEllipse(thumb, SOUI::RGBA(0xFF, 0xFF, 0xFF, 0xFF));
}
