/*
 * Checks that the system version and name come from the os-release data, as the helpers' test does
 * too.
 */
#include "services/system_name.h"

#include <gtest/gtest.h>

#include "platform/os/os_release.h"
#include "services/text.h"

namespace {

TEST(SystemName, ComesFromOsRelease) {
    EXPECT_TRUE(GetRtlVersion() || pressa::os::OsReleaseName() == "unknown");
    EXPECT_EQ(WStringToUtf8(GetWindowsVersionName()), pressa::os::OsReleaseName());
}

}  // namespace
