/*
 * IsProcessElevated follows geteuid for the own process and reports false for 0 and for a process
 * that does not exist.
 */
#include "services/elevation.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Elevation, FollowsTheEffectiveUserId) {
    EXPECT_EQ(IsProcessElevated(getpid()), geteuid() == 0);
    EXPECT_FALSE(IsProcessElevated(0));
    EXPECT_FALSE(IsProcessElevated(0x3fffffff));  // no such process
}

}  // namespace
