#pragma once
// What every page's counter test checks: after each change of the rows, the list header's first
// column and the total line read what the rows say at once, not at the next timer tick. A page's
// test starts from three rows that have all finished and says how it removes the third row and
// how it leaves for another module.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/kit/SString.h"

namespace pressa::test {

struct CounterStep {
    const char* what;
    std::function<void()> act;
    const wchar_t* header;
    const wchar_t* total;
};

// `shown` answers the header's first column and the total line's text as the page shows them.
inline void ExpectCountersFollowTheRows(const std::function<void()>& removeThirdRow,
                                        const std::function<void()>& leaveForAnotherModule,
                                        const std::function<std::pair<SOUI::SStringW, SOUI::SStringW>()>& shown) {
    const CounterStep steps[] = {
        {"a finished row removed", removeThirdRow, L"   文件名称（2）", L"100% 2/2"},
        {"the list emptied by a module switch", leaveForAnotherModule, L"   文件名称", L"无转换任务"},
    };
    for (const CounterStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const auto [header, total] = shown();
        EXPECT_EQ(header, step.header);
        EXPECT_EQ(total, step.total);
    }
}

}  // namespace pressa::test
