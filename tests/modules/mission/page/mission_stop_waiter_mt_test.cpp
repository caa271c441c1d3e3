// The stop thread of a page whose close waits for its missions: it waits for the manager's
// running count to reach 0, runs the page's last step there, then posts WM_HIDE_MASK and
// WM_STOP_FINISHED, in this order.
#include "modules/mission/page/mission_stop_waiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kit/message.h"
#include "services/app_messages.h"

namespace pressa::test {
namespace {

TEST(MissionStopWaiter, PostsOnlyOnceTheMissionsHaveEndedAndInOrder) {
    pressa::kit::MessageLoop::Resume();
    std::vector<UINT> received;
    HWND window = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        received.push_back(msg);
        return 0;
    });
    std::atomic<int32_t> running{2};
    std::atomic<bool> lastStep{false};
    std::atomic<bool> lastStepBeforeZero{false};
    {
        pressa::mission::CMissionStopWaiter waiter(running, window, [&] {
            lastStepBeforeZero = running.load() != 0;
            lastStep = true;
        });
        std::thread missions([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            running = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            running = 0;
        });
        pressa::kit::MessageLoop::RunUntil([&] { return received.size() == 2; }, std::chrono::seconds(10));
        missions.join();
    }
    EXPECT_TRUE(lastStep.load());
    EXPECT_FALSE(lastStepBeforeZero.load());
    EXPECT_EQ(received, (std::vector<UINT>{WM_HIDE_MASK, WM_STOP_FINISHED}));
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace pressa::test
