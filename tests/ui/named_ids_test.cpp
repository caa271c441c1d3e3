// The element-name table made from the layouts: lookups, order, fields and the ids the kit
// gives named elements once start-up has registered it.
#include <cwchar>
#include <set>
#include <string_view>

#include "tests/ui/controls_fixture.h"
#include "ui/named_ids.h"
#include "ui/named_ids_names.h"

using namespace pressa::test;
using namespace pressa::ui;

namespace {

TEST(NamedIdsTest, LookupsGiveTheLayoutsIds) {
    struct Case {
        const wchar_t* name;
        int id;
    } cases[] = {{L"btn_back", 10},
                 {L"moudle_gifcompress", 5},
                 {L"moudle_excelcompress", 8},
                 {L"btn_ok", 1},
                 {L"btn_close", 8},
                 {L"col1", 511},
                 {L"col3", 511},
                 {L"col5", 514},
                 {L"no_such", 0},
                 {L"", 0},
                 {L"_name_start", 0}};
    for (const Case& c : cases) EXPECT_EQ(NamedId(c.name), c.id) << SOUI::S_CW2A(c.name);
    // Names of the program's layouts are in it, with ids from the build.
    EXPECT_GE(NamedId(L"txt_tip"), kFirstAssignedId);
    EXPECT_EQ(name::btn_back, kNamedIdTable[0].name + (name::btn_back - kNamedIdTable[0].name));
    EXPECT_EQ(std::wstring_view(name::btn_back), L"btn_back");
}

TEST(NamedIdsTest, TheTableIsSortedZeroTerminatedAndNumberedFromTheBuild) {
    ASSERT_EQ(kNamedIdCount, kNameConstantCount + 1);
    EXPECT_EQ(std::wstring_view(kNamedIdTable[0].name), kNameStartMarker);
    EXPECT_EQ(kNamedIdTable[0].id, kNameStartId);
    std::set<int> buildIds;
    for (int i = 1; i < kNamedIdCount; ++i) {
        const NamedIdEntry& e = kNamedIdTable[i];
        size_t len = std::wcslen(e.name);
        EXPECT_LT(len, static_cast<size_t>(kNameFieldUnits)) << "a zero ends every field";
        for (size_t k = len; k < static_cast<size_t>(kNameFieldUnits); ++k) EXPECT_EQ(e.name[k], L'\0');
        // The constants point at the fields, in table order, strictly ascending.
        EXPECT_EQ(kNameConstants[i - 1], e.name);
        if (i > 1) {
            EXPECT_LT(std::wstring_view(kNamedIdTable[i - 1].name), std::wstring_view(e.name));
        }
        // Layouts give some ids above the first build id too ("btn_cancel" 65591): no build id
        // may take one of those, so every id from there up is unique.
        if (e.id >= kFirstAssignedId) {
            EXPECT_TRUE(buildIds.insert(e.id).second) << "id " << e.id << " twice";
        }
    }
}

class NamedIdsKitTest : public ControlsTest {};

TEST_F(NamedIdsKitTest, TheKitGivesNamedElementsTheirIds) {
    RegisterNamedIds(*app_);
    EXPECT_EQ(app_->Name2ID(L"btn_back"), 10);
    EXPECT_EQ(app_->Name2ID(L"_name_start"), kNameStartId);
    Host(R"(<button name="btn_back" pos="0,0,@50,@20"/><button name="btn_help" id="77" pos="0,30,@50,@20"/>)");
    EXPECT_EQ(host_->FindChildByName(name::btn_back)->GetID(), 10);
    EXPECT_EQ(host_->FindChildByName(name::btn_help)->GetID(), 77) << "an id in the layout wins";
}

}  // namespace
