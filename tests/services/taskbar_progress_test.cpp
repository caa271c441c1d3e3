#include "services/taskbar_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskbarProgress, NeverFails) {
    CTaskbarProgress progress;
    EXPECT_EQ(progress.SetProgress(50, 100), 0);
    progress.SetWindow(reinterpret_cast<HWND>(0x10));
    EXPECT_EQ(progress.SetProgress(100, 100), 0);
    progress.ClearProgress();
    EXPECT_EQ(progress.GetWindow(), reinterpret_cast<HWND>(0x10));
}

}  // namespace
