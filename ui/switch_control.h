#pragma once
// SWitchControl ("switchcontrol"): an on/off switch on the kit's slider bar. A click toggles
// it; the thumb then slides to the other end of the track (at once when "changeTime" is below
// 1) and EventWBSelChanging tells the new state when it has arrived.
//
// Attributes besides the slider's ("bkgndSkin" track, "thumbSkin", "min", "max", "value",
// "vertical"): "bkgndSkinSelect" (track while on), "left-margin", "right-margin",
// "top-margin", "bottom-margin" (thumb insets in pixels), "changeTime" (speed of the
// movement) and "currentState" (toggles when it differs from the state).
#include "platform/kit/slider_bar.h"

SEVENT_BEGIN(EventWBSelChanging, 10001234, L"on_switch_select_change")
bool bSelect = false;  // the new state: true = on
SEVENT_END()

class SWitchControl : public SOUI::SSliderBar {
    SOUI_CLASS_NAME(SWitchControl, SOUI::SSliderBar, L"switchcontrol")
public:
    // Timer of the thumb's movement and the value it moves per tick.
    static constexpr char kMoveTimer = 38;
    static constexpr int kStep = 10;

    SWitchControl();
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;

    // Switches the state; ignored while the thumb is moving.
    void Toggle();
    bool IsOn() const { return on_; }
    bool IsMoving() const { return moving_; }
    int GetChangeTime() const { return changeTime_; }
    // Period of the movement's timer: (max - min) * step / changeTime milliseconds.
    UINT GetMovePeriod() const;
    SOUI::CRect GetTrackRect() const;
    SOUI::CRect GetSwitchThumbRect() const;

protected:
    void OnPaint(SOUI::IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, SOUI::CPoint pt) override;
    void OnLButtonUp(UINT nFlags, SOUI::CPoint pt) override;
    void OnMouseMove(UINT nFlags, SOUI::CPoint pt) override {}
    void OnTimer(char id) override;
    void OnDestroy() override;

private:
    // The thumb has arrived: the movement ends and the new state is told.
    void Arrive();

    SOUI::SAutoRefPtr<SOUI::ISkinObj> bkgndSkinSelect_;
    int leftMargin_ = 0, rightMargin_ = 0, topMargin_ = 0, bottomMargin_ = 0;
    bool on_ = false;
    int changeTime_ = 0;
    bool pressed_ = false;
    bool moving_ = false;
};
