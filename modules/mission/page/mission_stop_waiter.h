#pragma once
// The stop thread of a page that was asked to close while missions still run: it waits, in
// steps of 100 ms, until the manager's running count is 0, runs the optional `beforePost` step
// (no page passes one: the list stays as it is until the window closes), then posts
// WM_HIDE_MASK and WM_STOP_FINISHED to the main window. The page joins it when
// WM_STOP_FINISHED arrives, or when it is destroyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/kit/message.h"

namespace pressa::mission {

inline constexpr int kStopPollMs = 100;

class CMissionStopWaiter {
public:
    // `runningCount` is read on the stop thread (an atomic of the manager); `beforePost` runs
    // there once it reads 0.
    CMissionStopWaiter(const std::atomic<int32_t>& runningCount, HWND mainWnd, std::function<void()> beforePost = {});
    ~CMissionStopWaiter();  // joins
    CMissionStopWaiter(const CMissionStopWaiter&) = delete;
    CMissionStopWaiter& operator=(const CMissionStopWaiter&) = delete;

    void Join();

private:
    std::thread thread_;
};

}  // namespace pressa::mission
