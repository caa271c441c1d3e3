// The total line under a page's list, worked out from the counts of its rows.
#include "ui/total_progress.h"

#include <gtest/gtest.h>

#include "platform/kit/strconv.h"

namespace pressa::ui {
namespace {

TEST(TotalProgress, TheLineReadsTheTruncatedMeanAndAllDoneReadsAsThePageAsks) {
    struct Case {
        RunCounts counts;
        AllDoneReads allDone;
        const wchar_t* text;
        int percent;
    };
    const Case cases[] = {
        {{0, 0, 0}, AllDoneReads::Whole, L"无转换任务", 0},
        {{0, 0, 0}, AllDoneReads::Mean, L"无转换任务", 0},
        {{3, 0, 0}, AllDoneReads::Whole, L"0% 0/3", 0},
        // Done at 100, failed, and two at 40 and 10: 250 over 4.
        {{4, 2, 250}, AllDoneReads::Whole, L"62% 2/4", 62},
        {{4, 2, 250}, AllDoneReads::Mean, L"62% 2/4", 62},
        // 49 rows all finished: (1.0 / 49) × 4900 truncates to 99.
        {{49, 49, 4900}, AllDoneReads::Whole, L"100% 49/49", 100},
        {{49, 49, 4900}, AllDoneReads::Mean, L"99% 49/49", 99},
        {{3, 3, 300}, AllDoneReads::Whole, L"100% 3/3", 100},
        {{3, 3, 300}, AllDoneReads::Mean, L"100% 3/3", 100},
        {{3, 2, 299}, AllDoneReads::Whole, L"99% 2/3", 99},
        // Three of six rows done at 100, three waiting at 0.
        {{6, 3, 300}, AllDoneReads::Mean, L"50% 3/6", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SOUI::S_CW2A(c.text).c_str());
        const TotalProgress p = MakeTotalProgress(c.counts, c.allDone);
        EXPECT_EQ(TotalProgressText(p), c.text);
        EXPECT_EQ(p.percent, c.percent);
    }
}

}  // namespace
}  // namespace pressa::ui
