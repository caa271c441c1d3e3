/*
 * Checks the trace line format: an eight-digit date, a time with milliseconds, then "Type:" with
 * the number and the text. It also checks that Trace writes to stderr only while PRESSA_TRACE is
 * set.
 */
#include "services/debug_str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "services/text.h"

namespace {

TEST(DebugStr, LineFormat) {
    std::string line = WStringToUtf8(CDebugStr::FormatLine(3, L"下载 ok"));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{8} \d{2}-\d{2}-\d{2}\.\d{3} Type:3,下载 ok)"))) << line;
}

TEST(DebugStr, WritesToStderrOnlyWhenAsked) {
    // The variable is unset first so that a value already in the test's environment cannot make
    // the hidden line appear.
    unsetenv("PRESSA_TRACE");
    testing::internal::CaptureStderr();
    CDebugStr::Trace(1, L"hidden");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setenv("PRESSA_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    CDebugStr::Trace(2, L"shown");
    std::string out = testing::internal::GetCapturedStderr();
    unsetenv("PRESSA_TRACE");
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d{8} \d{2}-\d{2}-\d{2}\.\d{3} Type:2,shown\n)"))) << out;
}

}  // namespace
