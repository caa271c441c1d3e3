/*
 * One process-wide pointer chooses the timer service; by default it forwards to the system's
 * window timers with periods raised to the minimum.
 */
#include "ui/ui_timer.h"

#include <algorithm>

namespace pressa::ui {
namespace {

class LoopTimers : public ITimerService {
public:
    UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs) override {
        return ::SetTimer(hWnd, id, std::max(elapseMs, kMinTimerPeriodMs));
    }
    bool KillTimer(HWND hWnd, UINT_PTR id) override { return ::KillTimer(hWnd, id); }
};

LoopTimers g_loopTimers;
ITimerService* g_service = &g_loopTimers;

}  // namespace

ITimerService& Timers() { return *g_service; }

// Null falls back, so Timers() always has a service.
void SetTimerService(ITimerService* service) { g_service = service ? service : &g_loopTimers; }

}  // namespace pressa::ui
