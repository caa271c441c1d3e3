#pragma once
// Window timers of the interface layer. Toasts, tooltips and the dialog mask start and stop
// their timers through this service, so that tests can drive them from a fake clock instead
// of the message loop's real timers.
#include "platform/kit/message.h"

namespace pressa::ui {

// Shortest period a window timer runs at; a smaller period (0 included) is raised to it.
inline constexpr UINT kMinTimerPeriodMs = 10;

class ITimerService {
public:
    virtual ~ITimerService() = default;
    // Starts or restarts timer `id` of the window: WM_TIMER (wParam = id) every period.
    virtual UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs) = 0;
    virtual bool KillTimer(HWND hWnd, UINT_PTR id) = 0;
};

ITimerService& Timers();
// Installs another service (null restores the message loop's timers). Interface thread only.
void SetTimerService(ITimerService* service);

}  // namespace pressa::ui
