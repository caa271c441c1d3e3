// The Word, Excel and PowerPoint page's options, busy rules and closing: the mode, strength
// and ratio controls and the settings they write, what is refused while a run is active, and
// the payloads of refused or orphaned messages.
#include "modules/office/office_out_param.h"
#include "tests/modules/office/page/office_page_fixture.h"
#include "ui/combobox_ex.h"

namespace pressa::test {
namespace {

// The two lines every busy refusal must show. Each dialog in the busy test is compared against
// this whole vector, so both lines and their order have to match.
const std::vector<std::wstring> kBusyLines{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"};

// Model 0 shows the strength row and model 1 the ratio row. Each combo writes its index straight
// into the page's parameters, and closing saves those values into the section that Load(1) reads
// back.
TEST_F(OfficePageTest, TheModeShowsEitherTheStrengthOrTheRatioAndEveryControlWritesItsSetting) {
    Drop({small[0]});
    auto* model = host->FindChildByName2<SComboBoxEx>(L"cbxOfficeCompressModel");
    auto* level = host->FindChildByName2<SComboBoxEx>(L"cbxOfficeCompressLevel");
    ASSERT_EQ(model->GetCount(), 2);
    ASSERT_EQ(level->GetCount(), 3);
    EXPECT_EQ(model->GetLBText(1), L"自定义压缩");
    EXPECT_EQ(level->GetLBText(2), L"低");
    // The level combo opens on the stored level, so the combo index and the parameter use one
    // scale, 0 to 2 for these three items.
    EXPECT_EQ(level->GetCurSel(), page->GetParam().level);

    // Choosing item 1 sets model to 1 and swaps which of the two rows is visible. Choosing item 0
    // below swaps them back.
    model->SetCurSel(1);
    EXPECT_EQ(page->GetParam().model, 1);
    EXPECT_FALSE(Find(L"winCompressLevel")->IsVisible());
    EXPECT_TRUE(Find(L"winCompressRatio")->IsVisible());
    model->SetCurSel(0);
    EXPECT_EQ(page->GetParam().model, 0);
    EXPECT_TRUE(Find(L"winCompressLevel")->IsVisible());
    EXPECT_FALSE(Find(L"winCompressRatio")->IsVisible());
    level->SetCurSel(2);
    EXPECT_EQ(page->GetParam().level, 2);

    model->SetCurSel(1);  // the ratio row shows
    // The getter reads the page's parameter afresh on every call, so each edit, up and down step
    // is checked against what the page actually stored.
    CheckPercentEdit(L"editOfficeCompressRatio", L"btnCompressRatioUp", L"btnCompressRatioDown",
                     [&] { return page->GetParam().ratio; });
    EXPECT_FALSE(std::wstring(Find(L"btnHelpCompressRatio")->GetToolTipText()).empty());

    // Closing saves them to the section of the page's type.
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    // PostMessage only queues the close. RunUntilIdle lets it be handled before host->closed is
    // read.
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_TRUE(host->closed);
    COfficeOutParam word, other;
    word.Load(1);
    other.Load(2);
    // Ratio 1 and level 2 are the last values the controls wrote. Type 2 is compared with a
    // default-constructed parameter to show its section still holds defaults.
    EXPECT_EQ(word.ratio, 1);
    EXPECT_EQ(word.level, 2);
    EXPECT_EQ(other.ratio, COfficeOutParam().ratio) << "another type's section is untouched";
}

// With the page's own run going, a drop, the empty button and a switch each show the busy dialog
// and leave the single row. The run is stopped at the end so that the test finishes with no
// mission alive.
TEST_F(OfficePageTest, WhileAPageRunIsActiveAddingClearingAndLeavingAreRefused) {
    Drop({heavy});
    Convert();
    DialogScript dialogs;
    // One OK answer is queued for each of the three refused actions that follow.
    for (int i = 0; i < 3; ++i) dialogs.ThenOk();
    DropOnly({small[0]}, L"winOfficeDropall");
    Click(L"btnEmpty");
    // A refused switch returns false, so the caller stays on this page.
    EXPECT_FALSE(page->ConfirmSwitch(L"PDF压缩"));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    for (const auto& d : dialogs.shown) EXPECT_EQ(d.lines, kBusyLines);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    // A running row cannot be removed either.
    dialogs.ThenOk();
    // The fourth dialog comes from the running row's remove button, and the row stays.
    RowCell(0, L"btnLvRemove")->FireCommand();
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    page->GetManager().StopAll();
    ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(OfficePageTest, AMissionStartedFromItsRowKeepsTheListAndThePageButNotTheAdding) {
    Drop({heavy});
    RowCell(0, L"btnLvStart")->FireCommand();
    ASSERT_EQ(page->GetManager().GetRunningCount(), 1);
    // IsRunning reflects only the page-wide run. A mission started from its row leaves it false,
    // which is why the drop below is accepted while emptying and switching are still refused.
    EXPECT_FALSE(page->IsRunning());
    DialogScript dialogs;
    dialogs.ThenOk();
    dialogs.ThenOk();
    Click(L"btnEmpty");
    EXPECT_FALSE(page->ConfirmSwitch(L"PDF压缩"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    Drop({small[0]});
    EXPECT_EQ(page->GetAdapter()->getCount(), 2) << "adding is allowed";
    // Its cancel button stops it and the row returns to the start skin.
    RowCell(0, L"btnLvStart")->FireCommand();
    ASSERT_TRUE(WaitForRunEnd());
    // Pressing the row's button a second time cancels, and the skin goes back to the start look.
    EXPECT_EQ(RowCell(0, L"btnLvStart")->GetAttribute(L"skin"), L"list_btn_start");
    // A cancelled mission leaves no output file.
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(OfficePageTest, RemovingARowAsksAndTakesItsPathOutOfTheDuplicateTest) {
    Drop({small[0], small[1]});
    DialogScript dialogs;
    // The first removal is answered No, so both rows stay.
    dialogs.ThenNo();
    RowCell(0, L"btnLvRemove")->FireCommand();
    EXPECT_EQ(dialogs.shown[0].lines, (std::vector<std::wstring>{L"是否从列表中移除该文件？"}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
    dialogs.ThenOk();
    RowCell(0, L"btnLvRemove")->FireCommand();
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    // small[0] is accepted again only because its path left the duplicate check together with its
    // row.
    Drop({small[0]});
    EXPECT_EQ(page->GetAdapter()->getCount(), 2) << "a removed file can be added again";
    // A file without an output: the open-folder button says so.
    dialogs.ThenOk();
    // Row 0 is now small[1], which was never converted, so the open-folder button has no output to
    // show and reports the missing file instead.
    RowCell(0, L"btn_lvopenfiledir")->FireCommand();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].lines,
              (std::vector<std::wstring>{L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径"}));
}

// Answering No keeps the list and returns false. Answering OK empties the list, shows the drop
// button again and disables the right panel.
TEST_F(OfficePageTest, LeavingAsksWhetherToEmptyTheListAndOnlyThenSwitches) {
    Drop({small[0]});
    DialogScript dialogs;
    dialogs.ThenNo();
    EXPECT_FALSE(page->ConfirmSwitch(L"PDF压缩"));
    EXPECT_EQ(dialogs.shown[0].lines, (std::vector<std::wstring>{L"切换将清空当前列表文件\n是否确认切换至PDF压缩？"}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    dialogs.ThenOk();
    EXPECT_TRUE(page->ConfirmSwitch(L"PDF压缩"));
    EXPECT_EQ(page->GetAdapter()->getCount(), 0);
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    EXPECT_TRUE(Find(L"winOfficeRight")->IsDisabled());
}

TEST_F(OfficePageTest, AListOfPathsPostedToAWindowThatIsGoneIsFreed) {
    std::vector<std::wstring> paths{Path(small[0])};
    host->DestroyWindow();
    // The host window is destroyed before the drop, so no load request reaches it and loadRequests
    // stays at zero.
    page->OnDrop(&paths);
    EXPECT_EQ(host->loadRequests, 0);
}

TEST_F(OfficePageTest, ThePickerOffersTheTypesFilterAndPostsTheChosenFiles) {
    chooserPicks = {Path(small[0])};
    Click(L"btnAdd");
    // Loading is asynchronous. The loop waits until the host has recorded the import before
    // counting rows.
    pressa::kit::TestDriver::RunUntil([&] { return !host->imports.empty(); });
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    chooserPicks = {Path(*sources / "文档夹")};
    Click(L"btnAddFolder");
    pressa::kit::TestDriver::RunUntil([&] { return host->imports.size() == 2; });
    // The folder's load carries three paths, yet the list grows by only one row.
    EXPECT_EQ(host->loadSizes, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
}

// Every document type's rows carry that type's icon; the idle status stands in the middle of
// its row.
class OfficeRowLookTest : public OfficePageTest, public testing::WithParamInterface<int> {
protected:
    // Each instance sets the page up for the document type given as its parameter, 1, 2 or 3.
    int DocType() const override { return GetParam(); }
};

TEST_P(OfficeRowLookTest, RowsShowTheirTypesIconAndACentredStatus) {
    struct Row {
        std::filesystem::path file;
        const wchar_t* icon;
    };
    const Row rows[] = {{small[0], L"doc_file_word"}, {excel, L"doc_file_excel"}, {slides, L"doc_file_ppt"}};
    // GetParam() minus 1 indexes rows. The values 1 to 3 below keep this in range, so adding a
    // value also needs a row.
    const Row& row = rows[GetParam() - 1];
    Drop({row.file});
    ASSERT_EQ(page->GetAdapter()->getCount(), 1);
    ExpectIdleRowLook(0, row.icon);
}

INSTANTIATE_TEST_SUITE_P(DocTypes, OfficeRowLookTest, testing::Values(1, 2, 3));

}  // namespace
}  // namespace pressa::test
