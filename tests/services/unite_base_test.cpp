/*
 * Checks that CUniteBase keeps whole texts, here a 300-character error, that GetError and GetInfo
 * return the stored texts, and that each clear empties only its own text.
 */
#include "services/unite_base.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UniteBase, KeepsWholeTextsUntilCleared) {
    CUniteBase base;
    std::wstring longText(300, L'错');
    base.SetErrorText(longText);
    base.SetInfoText(L"info");
    EXPECT_EQ(base.GetErrorText(), longText);
    EXPECT_EQ(base.GetError(), longText);
    EXPECT_EQ(base.GetInfo(), L"info");
    base.ClearError();
    EXPECT_EQ(base.GetErrorText(), L"");
    EXPECT_EQ(base.GetInfoText(), L"info");
    base.ClearInfo();
    EXPECT_EQ(base.GetInfoText(), L"");
}

}  // namespace
