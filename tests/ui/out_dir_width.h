#pragma once
// What every page's output-folder box shows as its width changes: item 0 is the whole folder
// while it fits, and shortened in its middle to the text area when the box narrows.
#include <string>

#include <gtest/gtest.h>

#include "platform/kit/strconv.h"
#include "ui/combobox_ex.h"

namespace pressa::test {

// `shown` is the folder the box stands for, as item 0's tip holds it.
inline void ExpectOutDirFollowsWidth(SComboBoxEx* box, const std::wstring& shown) {
    ASSERT_NE(box, nullptr);
    const SOUI::CRect wide = box->GetWindowRect();
    for (int width : {90, 3000, 90}) {
        box->Move(wide.left, wide.top, width, wide.Height());
        const std::wstring item = box->GetLBText(0);
        SCOPED_TRACE(width);
        if (box->MeasureText(shown.c_str()).cx < box->GetTextRect().Width()) {
            EXPECT_EQ(item, shown);
        } else {
            EXPECT_NE(item.find(L"..."), std::wstring::npos) << SOUI::S_CW2A(item);
            EXPECT_LE(box->MeasureText(item.c_str()).cx, box->GetTextRect().Width());
        }
    }
    box->Move(wide);
}

}  // namespace pressa::test
