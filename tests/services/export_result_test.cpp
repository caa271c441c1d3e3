// The run summary: where AddFailure files a path, and Clear.
#include <gtest/gtest.h>

#include "services/export_result.h"

using pressa::services::kReasonCompressFailed;
using pressa::services::kReasonUserCancelled;

namespace {

TEST(ExportResult, FailuresAreFiledUnderTheirReasonOnlyForCodeMinusOne) {
    // Each case gives the reason and code passed to AddFailure, and the key its path must end up
    // under.
    struct Case {
        const wchar_t* path;
        const wchar_t* reason;
        int code;
        const wchar_t* filedUnder;
    };
    // Only /a.jpg and /d.jpg keep their own reason. /b.jpg has code 0 and /c.jpg an empty reason,
    // so both go under kReasonCompressFailed, which leaves two keys in all.
    const Case cases[] = {
        {L"/a.jpg", L"格式不支持", -1, L"格式不支持"},
        {L"/b.jpg", L"格式不支持", 0, kReasonCompressFailed},
        {L"/c.jpg", L"", -1, kReasonCompressFailed},
        {L"/d.jpg", L"格式不支持", -1, L"格式不支持"},
    };
    CExportResult result;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << n);
        result.AddFailure(c.path, c.reason, c.code);
        EXPECT_EQ(result.failureCount, ++n);
        EXPECT_EQ(result.reasons[c.filedUnder].back(), c.path);
    }
    EXPECT_EQ(result.reasons.size(), 2u);
    EXPECT_EQ(result.reasons[L"格式不支持"], (std::vector<std::wstring>{L"/a.jpg", L"/d.jpg"}));
}

TEST(ExportResult, ClearForgetsEverything) {
    CExportResult result;
    result.AddFailure(L"/a.jpg", L"", 0);
    {
        // The summary's own lock is held while its fields are changed directly, so Clear meets a
        // cancel count, a success count and a user-cancelled reason that no AddFailure call sets.
        std::lock_guard lock(result.lock);
        result.reasons[kReasonUserCancelled].push_back(L"/b.jpg");
        ++result.cancelCount;
        ++result.successCount;
    }
    result.Clear();
    EXPECT_TRUE(result.reasons.empty());
    EXPECT_EQ(result.successCount + result.failureCount + result.cancelCount, 0);
}

}  // namespace
