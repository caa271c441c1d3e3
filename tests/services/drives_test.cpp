/*
 * Checks two drive functions. The free-space query still reports space for a path whose folders
 * are not made yet, and reports zero for a relative path. The drive listing's kAllDrives entry
 * holds exactly as many roots as all typed kinds together.
 */
#include "services/drives.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "services/text.h"
#include "tests/support/temp_dir.h"

using pressa::services::kAllDrives;

namespace {

TEST(Drives, FreeSpaceOfPathsThatDoNotExistYet) {
    pressa::test::TempDir tmp("pressa-sys");
    // The path is two levels below a fresh temporary folder, so neither level exists when the
    // space is asked for.
    std::wstring missing = Utf8ToWString((tmp / "a" / "b").string());
    EXPECT_GT(GetDiskFreeBytes(missing), 0u);
    EXPECT_EQ(GetDiskFreeBytes(L"relative/out"), 0u);
}

TEST(Drives, EveryListedDriveIsAlsoUnderAll) {
    std::map<int, std::vector<std::wstring>> drives;
    ListLogicalDrives(drives);
    size_t typed = 0;
    for (const auto& [kind, roots] : drives) {
        if (kind == kAllDrives) continue;
        typed += roots.size();
        for (const auto& r : roots) EXPECT_EQ(r.back(), L'/') << WStringToUtf8(r);
    }
    EXPECT_EQ(typed, drives[kAllDrives].size());
}

}  // namespace
