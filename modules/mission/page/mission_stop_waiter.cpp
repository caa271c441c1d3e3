/*
 * Runs a background thread that polls the shared running count every kStopPollMs until it reaches
 * zero, then calls the optional callback and posts WM_HIDE_MASK followed by WM_STOP_FINISHED to
 * the main window. Destroying the waiter joins the thread.
 */
#include "modules/mission/page/mission_stop_waiter.h"

#include <chrono>

#include "services/app_messages.h"

namespace pressa::mission {

// The counter is captured by reference, so it must outlive the waiter.
CMissionStopWaiter::CMissionStopWaiter(const std::atomic<int32_t>& runningCount, HWND mainWnd,
                                       std::function<void()> beforePost)
    : thread_([&runningCount, mainWnd, beforePost = std::move(beforePost)] {
          while (runningCount.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
          if (beforePost) beforePost();
          ::PostMessage(mainWnd, WM_HIDE_MASK, 0, 0);
          ::PostMessage(mainWnd, WM_STOP_FINISHED, 0, 0);
      }) {}

CMissionStopWaiter::~CMissionStopWaiter() { Join(); }

void CMissionStopWaiter::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace pressa::mission
