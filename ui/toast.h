#pragma once
// Base of the fading notification window: shown for one second without taking the focus,
// fading out during its last 200 ms.
#include "ui/dlg_base_wnd.h"

class SDlgToastBase : public SDlgBaseWnd {
public:
    static constexpr UINT_PTR kFadeTimer = 1;
    static constexpr float kShowMs = 1000.f;
    static constexpr float kFadeMs = 200.f;
    static constexpr UINT kStepMs = 10;

    explicit SDlgToastBase(const wchar_t* layout) : SDlgBaseWnd(layout) {}

    // Starts one showing; a toast shown again starts over.
    void ShowToast();
    // The derived toast fills its elements for the showing that starts.
    virtual void UpdateContent() = 0;

    float GetRemaining() const { return remaining_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void OnFadeTick();

    float remaining_ = 0.f;  // milliseconds before the toast hides
    float step_ = 0.f;       // milliseconds taken off per tick
};
