/*
 * Checks WaitForWindow and the window helpers against window operations injected through
 * SetTopLevelWindowOps, so no real desktop window is searched.
 */
#include "services/top_level_windows.h"

#include <gtest/gtest.h>

#include <string>

using pressa::services::SetTopLevelWindowOps;

namespace {

TEST(TopLevelWindows, WaitForWindowWithTimeOutZeroLooksOnce) {
    int looks = 0;
    SetTopLevelWindowOps({[&](const std::wstring&, const std::wstring&) -> HWND {
                              ++looks;
                              return nullptr;
                          },
                          nullptr, nullptr});
    EXPECT_EQ(WaitForWindow(L"cls", L"", 0), nullptr);
    EXPECT_EQ(looks, 1);
    // With empty operations, the wait still returns null and both helpers report false for any
    // handle.
    SetTopLevelWindowOps({});
    EXPECT_EQ(WaitForWindow(L"cls", L"", 0), nullptr);
    EXPECT_FALSE(BringWindowToFront(reinterpret_cast<HWND>(0x10)));
    EXPECT_FALSE(ActivateWindow(reinterpret_cast<HWND>(0x10)));
}

}  // namespace
