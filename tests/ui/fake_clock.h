/*
 * A test timer service on a manual clock. SetTimer records each (window, id) pair with its period
 * and first due time. Advance walks the clock forward and sends WM_TIMER straight to the window
 * for each tick that falls due, earliest first. Timers whose window is gone are dropped when their
 * turn comes.
 */
#pragma once
// Window timers on a clock that only moves when a test says so.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/kit/message.h"
#include "ui/ui_timer.h"

namespace pressa::test {

class FakeClock : public pressa::ui::ITimerService {
public:
    UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs) override {
        if (!::IsWindow(hWnd)) return 0;
        // Periods below kMinTimerPeriodMs are raised to it; setting an existing pair again
        // restarts it from now.
        long period = std::max<long>(elapseMs, pressa::ui::kMinTimerPeriodMs);
        timers_[{hWnd, id}] = Timer{period, now_ + period};
        return id;
    }
    bool KillTimer(HWND hWnd, UINT_PTR id) override { return timers_.erase({hWnd, id}) > 0; }

    // Moves the clock on, delivering every tick that falls due on the way, in time order.
    void Advance(long ms) {
        long end = now_ + ms;
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
            if (next == timers_.end()) break;
            auto [hwnd, id] = next->first;
            now_ = next->second.due;
            if (!::IsWindow(hwnd)) {
                timers_.erase(next);
                continue;
            }
            // The next due time is set before the message is sent, since a handler may kill the
            // timer and erase this entry.
            next->second.due += next->second.period;
            ::SendMessage(hwnd, WM_TIMER, id, 0);
        }
        now_ = end;
    }

    long Now() const { return now_; }
    bool IsRunning(HWND hWnd, UINT_PTR id) const { return timers_.count({hWnd, id}) > 0; }
    long Period(HWND hWnd, UINT_PTR id) const {
        auto it = timers_.find({hWnd, id});
        return it == timers_.end() ? -1 : it->second.period;
    }

private:
    struct Timer {
        long period;
        long due;
    };
    long now_ = 0;
    std::map<std::pair<HWND, UINT_PTR>, Timer> timers_;
};

}  // namespace pressa::test
