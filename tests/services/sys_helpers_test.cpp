// System helpers: elevation of processes, free space, the drive list, the system name, the
// window lookup's polling and the taskbar progress that this desktop does not show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/os/os_release.h"
#include "services/sys_helpers.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

// Elevation means the effective user id is root, so the first answer depends on how the suite was
// started; pid 0 and a pid with no process both answer false.
TEST(SysHelpers, ElevationFollowsTheEffectiveUserId) {
    EXPECT_EQ(IsProcessElevated(getpid()), geteuid() == 0);
    EXPECT_FALSE(IsProcessElevated(0));
    EXPECT_FALSE(IsProcessElevated(0x3fffffff));  // no such process
}

// The directories a and b are never created, yet a positive amount is reported, while a relative
// path always gives 0.
TEST(SysHelpers, FreeSpaceOfPathsThatDoNotExistYet) {
    pressa::test::TempDir tmp("pressa-sys");
    std::wstring missing = Utf8ToWString((tmp / "a" / "b").string());
    EXPECT_GT(GetDiskFreeBytes(missing), 0u);
    EXPECT_EQ(GetDiskFreeBytes(L"relative/out"), 0u);
}

// Each kind other than kAllDrives holds roots ending in '/', and their total equals the size of
// the kAllDrives list.
TEST(SysHelpers, EveryListedDriveIsAlsoUnderAll) {
    std::map<int, std::vector<std::wstring>> drives;
    ListLogicalDrives(drives);
    size_t typed = 0;
    for (const auto& [kind, roots] : drives) {
        if (kind == kAllDrives) continue;
        typed += roots.size();
        for (const auto& r : roots) EXPECT_EQ(r.back(), L'/') << WStringToUtf8(r);
    }
    // operator[] inserts an empty kAllDrives list if none was filled, so an empty map passes with
    // 0 == 0.
    EXPECT_EQ(typed, drives[kAllDrives].size());
}

// GetRtlVersion may be zero only when the os-release name falls back to "unknown".
TEST(SysHelpers, SystemNameComesFromOsRelease) {
    EXPECT_TRUE(GetRtlVersion() || pressa::os::OsReleaseName() == "unknown");
    EXPECT_EQ(WStringToUtf8(GetWindowsVersionName()), pressa::os::OsReleaseName());
}

// With a timeout of 0 the lookup is made exactly once; after SetTopLevelWindowOps({})
// WaitForWindow still returns null, and raising or activating any handle answers false.
TEST(SysHelpers, WaitForWindowWithTimeOutZeroLooksOnce) {
    int looks = 0;
    SetTopLevelWindowOps({[&](const std::wstring&, const std::wstring&) -> HWND {
                              ++looks;
                              return nullptr;
                          },
                          nullptr, nullptr});
    EXPECT_EQ(WaitForWindow(L"cls", L"", 0), nullptr);
    EXPECT_EQ(looks, 1);
    SetTopLevelWindowOps({});
    EXPECT_EQ(WaitForWindow(L"cls", L"", 0), nullptr);
    EXPECT_FALSE(BringWindowToFront(reinterpret_cast<HWND>(0x10)));
    EXPECT_FALSE(ActivateWindow(reinterpret_cast<HWND>(0x10)));
}

// SetProgress answers 0 with or without a window, and ClearProgress leaves the window set.
TEST(SysHelpers, TaskbarProgressNeverFails) {
    CTaskbarProgress progress;
    EXPECT_EQ(progress.SetProgress(50, 100), 0);
    progress.SetWindow(reinterpret_cast<HWND>(0x10));
    EXPECT_EQ(progress.SetProgress(100, 100), 0);
    progress.ClearProgress();
    EXPECT_EQ(progress.GetWindow(), reinterpret_cast<HWND>(0x10));
}

}  // namespace
