/*
 * Runs a toast's single showing on a 10 ms timer. ShowToast resets remaining_ to 1000 ms, makes
 * the window opaque and puts it topmost without activating it. Each WM_TIMER tick of kFadeTimer
 * subtracts step_. Over the last 200 ms the alpha falls linearly, and at zero the window hides and
 * the timer stops.
 */
#include "ui/toast.h"

#include "platform/kit/winapi.h"
#include "ui/ui_timer.h"

using pressa::ui::Timers;

void SDlgToastBase::ShowToast() {
    remaining_ = kShowMs;
    step_ = static_cast<float>(kStepMs);
    // The last showing faded the window out; this one starts opaque again.
    SetWindowAlpha(0xFF);
    Timers().SetTimer(m_hWnd, kFadeTimer, kStepMs);
    UpdateContent();
    ShowWindow(SW_SHOWNOACTIVATE);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void SDlgToastBase::OnFadeTick() {
    remaining_ -= step_;
    if (remaining_ <= 0.f) {
        ShowWindow(SW_HIDE);
        Timers().KillTimer(m_hWnd, kFadeTimer);
        remaining_ = kShowMs;
    } else if (remaining_ <= kFadeMs) {
        // With 100 ms remaining: (1 - 100 / 200) * 255 = 127.5, which is truncated to alpha 127.
        SetWindowAlpha(static_cast<BYTE>(static_cast<int>((1.f - (kFadeMs - remaining_) / kFadeMs) * 255.f)));
        if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

BOOL SDlgToastBase::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                         DWORD dwMsgMapID) {
    // The tick is handled here, and the message still goes on to the base handler.
    if (uMsg == WM_TIMER && wParam == kFadeTimer) OnFadeTick();
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}
