// The GIF page's list and options: what it takes when files are loaded, the colour level and
// size ratio, the busy rule while missions run, switching away, closing and the drop without
// a file list.

#include "modules/mission/page/run_result.h"
#include "platform/kit/edit.h"
#include "tests/modules/gif/page/gif_page_fixture.h"
#include "tests/ui/counter_steps.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"

using pressa::mission::FinishState;

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CPInfoItem::RunState;

// The two-line message every refused action shows while a run is active.
const std::vector<std::wstring> kBusyLines{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"};

// The length limit counts UTF-16 units: a character beyond the basic plane counts twice.
TEST(GifPagePathLimit, CountsUtf16Units) {
    // A single wchar_t holding a character outside the basic plane, which the path limit counts as
    // two units.
    const std::wstring astral(1, static_cast<wchar_t>(0x1F600));  // two UTF-16 units
    // Builds a path of exactly `units` units: "/t/" (3) plus filler plus trailing a's plus ".gif"
    // (4). For 261 units with pair filler, left starts at 254; the loop stops once left drops
    // below 3, after 126 pairs, and adds "aa", for 3 + 252 + 2 + 4 = 261. Stopping at fillerUnits
    // + 1 keeps at least one 'a' before the extension.
    auto pathOf = [](size_t units, const std::wstring& filler, size_t fillerUnits) {
        // "/t/" + filler... + "a"s + ".gif", `units` UTF-16 units in all.
        std::wstring path = L"/t/";
        size_t left = units - 3 - 4;
        while (left >= fillerUnits + 1) {
            path += filler;
            left -= fillerUnits;
        }
        return path + std::wstring(left, L'a') + L".gif";
    };
    struct Case {
        const char* name;
        std::wstring path;
        bool accepted;
    } cases[] = {
        {"260 units of the basic plane", pathOf(260, L"a", 1), true},
        {"261 units of the basic plane", pathOf(261, L"a", 1), false},
        {"260 units, mostly pairs", pathOf(260, astral, 2), true},
        {"261 units, mostly pairs", pathOf(261, astral, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring reason;
        EXPECT_EQ(CGGifCompressPart::IsAcceptedPath(c.path, reason), c.accepted);
        // An accepted path leaves the reason empty; a rejected one sets the name-too-long reason.
        EXPECT_EQ(reason, c.accepted ? L"" : L"文件名过长");
    }
}

// The eight paths work as follows. The upper-case .GIF is taken. The .bak, the path with no
// extension and the .jpg are unsupported. The 261-character path is too long, and the
// 260-character one is taken. The repeated upper-case path is a duplicate. The broken file is
// taken, because damage shows up only when it runs. That leaves three rows.
TEST_F(GifPageTest, LoadingTakesGifsOfAnyCaseAndFilesEveryOtherPathUnderItsReason) {
    fs::path upper = *sources / "大写.GIF";
    fs::copy_file(small[0], upper, fs::copy_options::overwrite_existing);
    // Paths of exactly 260 and of 261 characters.
    std::wstring base = Utf8ToWString((out.path() / "长").string());
    // The a's fill whatever base leaves, so that base plus filler plus ".gif" comes to exactly 260
    // characters; at261 uses the same sum with 261.
    std::wstring at260 = base + std::wstring(260 - base.size() - 4, L'a') + L".gif";
    std::wstring at261 = base + std::wstring(261 - base.size() - 4, L'b') + L".gif";
    fs::copy_file(small[0], FsPath(at260));
    fs::copy_file(small[0], FsPath(at261));
    std::vector<std::wstring> paths = {
        Utf8ToWString(upper.string()), L"/tmp/anim.gif.bak",          L"/tmp/anim", L"/tmp/anim.jpg", at261, at260,
        Utf8ToWString(upper.string()), Utf8ToWString(broken.string())};
    page->LoadFiles(paths);
    // The import report arrives after LoadFiles returns, so the loop is driven until one is
    // posted.
    pressa::kit::TestDriver::RunUntil([&] { return !host->imports.empty(); });
    ASSERT_EQ(host->imports.size(), 1u);
    const ImportFailureMap& failures = host->imports[0];
    EXPECT_EQ(failures.at(L"不支持该文件格式"),
              (std::vector<std::wstring>{L"/tmp/anim.gif.bak", L"/tmp/anim", L"/tmp/anim.jpg"}));
    EXPECT_EQ(failures.at(L"文件名过长"), (std::vector<std::wstring>{at261}));
    EXPECT_EQ(failures.at(L"已存在重复文件"), (std::vector<std::wstring>{Utf8ToWString(upper.string())}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 3);
    // The index has walked all eight paths and the loading count is back to zero by the time the
    // report exists.
    EXPECT_EQ(page->currentIndex.load(), 8);
    EXPECT_EQ(page->loading.load(), 0);
    EXPECT_EQ(host->importModules[0], 5);
    EXPECT_EQ(Find(L"lv_gif_header") ? page->GetAdapter()->getCount() : 0, 3);
}

TEST_F(GifPageTest, TheColourLevelAndTheSizeRatioGoToTheSettings) {
    Drop({small[0]});  // the options take input once the list has files
    auto* level = host->FindChildByName2<SComboBoxEx>(L"cbx_compresslevel");
    ASSERT_EQ(level->GetCount(), 4);
    EXPECT_EQ(level->GetLBText(3), L"保持原色");
    // The combo's index and compresslevel are the same number, so choosing entry 3 sets level 3 at
    // once.
    EXPECT_EQ(level->GetCurSel(), page->GetParam().compresslevel);
    level->SetCurSel(3);
    EXPECT_EQ(page->GetParam().compresslevel, 3);

    // The shared helper drives the percent edit and its up and down buttons, and checks each step
    // against pixratio.
    CheckPercentEdit(L"edit_wantpixel", L"btn_wantpixel_up", L"btn_wantpixel_down",
                     [&] { return page->GetParam().pixratio; });
}

// While a page run is active, dropping, adding, emptying and switching away each show the busy
// message, four in all, and the list keeps its one row.
TEST_F(GifPageTest, WhileAPageRunIsActiveAddingClearingAndLeavingAreRefused) {
    Drop({heavy});
    Click(L"btn_convert");
    DialogScript dialogs;
    for (int i = 0; i < 4; ++i) dialogs.ThenOk();
    DropOnly({small[0]}, L"win_gif_dropall");
    Click(L"btn_add");
    Click(L"btn_empty");
    EXPECT_FALSE(page->ConfirmSwitch(L"视频压缩"));
    ASSERT_EQ(dialogs.shown.size(), 4u);
    for (const auto& d : dialogs.shown) EXPECT_EQ(d.lines, kBusyLines);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    // Stopping before the test ends keeps the slow conversion from running past it.
    page->GetManager().StopAll();
    ASSERT_TRUE(WaitForRunEnd());
}

// A mission started from its row's own button counts in the manager but not as a page run.
// Emptying and switching are still refused, while adding files goes through.
TEST_F(GifPageTest, AMissionStartedFromItsRowKeepsTheListAndThePageButNotTheAdding) {
    Drop({heavy});
    auto* list = host->FindChildByName2<SMCListViewEx>(L"lv_gif");
    host->UpdateLayoutNow();
    list->GetItemPanel(0)->FindChildByName(L"btn_lvstart")->FireCommand();
    ASSERT_EQ(page->GetManager().GetRunningCount(), 1);
    EXPECT_FALSE(page->IsRunning());
    DialogScript dialogs;
    dialogs.ThenOk();
    dialogs.ThenOk();
    Click(L"btn_empty");
    EXPECT_FALSE(page->ConfirmSwitch(L"视频压缩"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].lines, kBusyLines);
    EXPECT_EQ(dialogs.shown[1].lines, kBusyLines);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    // Adding is allowed.
    Drop({small[0]});
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
    // Both queued answers were used, so adding files showed no dialog.
    EXPECT_TRUE(dialogs.Done());
    page->GetManager().StopAll();
    ASSERT_TRUE(WaitForRunEnd());
}

// With an empty list, switching asks nothing and no progress timer runs.
TEST_F(GifPageTest, LeavingAsksWhetherToEmptyTheListAndOnlyThenSwitches) {
    DialogScript dialogs;
    EXPECT_TRUE(page->ConfirmSwitch(L"视频压缩")) << "an empty list asks nothing";
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(clock_.IsRunning(host->m_hWnd, pressa::mission::kProgressTimerId));

    page->OnActivate(5, 0);
    Drop({small[0], small[1]});
    // Answering No keeps the rows and the timer that OnActivate started.
    dialogs.ThenNo();
    EXPECT_FALSE(page->ConfirmSwitch(L"视频压缩"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].lines, (std::vector<std::wstring>{L"切换将清空当前列表文件\n是否确认切换至视频压缩？"}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
    EXPECT_TRUE(clock_.IsRunning(host->m_hWnd, pressa::mission::kProgressTimerId));

    // Answering OK empties the list, stops the timer and shows the drop hint again.
    dialogs.ThenOk();
    EXPECT_TRUE(page->ConfirmSwitch(L"视频压缩"));
    EXPECT_EQ(page->GetAdapter()->getCount(), 0);
    EXPECT_FALSE(clock_.IsRunning(host->m_hWnd, pressa::mission::kProgressTimerId));
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
}

// Emptying an empty list asks nothing. With rows present, No keeps them and OK removes them, while
// the list header is kept.
TEST_F(GifPageTest, RemovingAllAsksFirstAndAnEmptyListAsksNothing) {
    DialogScript dialogs;
    Click(L"btn_empty");
    EXPECT_TRUE(dialogs.shown.empty());
    Drop({small[0], small[1]});
    dialogs.ThenNo();
    Click(L"btn_empty");
    EXPECT_EQ(dialogs.shown[0].lines, (std::vector<std::wstring>{L"是否从列表中移除所有文件？"}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
    dialogs.ThenOk();
    Click(L"btn_empty");
    EXPECT_EQ(page->GetAdapter()->getCount(), 0);
    EXPECT_EQ(Find(L"lv_gif_header") != nullptr, true);
}

TEST_F(GifPageTest, DroppedDataWithoutAFileListIsRefusedWithATip) {
    DialogScript dialogs;
    dialogs.ThenOk();
    host->UpdateLayoutNow();
    SOUI::CPoint pt = Driver().CenterOf(Find(L"win_gif_dropall"));
    // A drag carrying no data ends with the path error tip, and no load request is posted.
    host->OnNativeDrag(0, pt, nullptr, 0);
    host->OnNativeDrag(2, pt, nullptr, 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].lines,
              (std::vector<std::wstring>{L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"}));
    EXPECT_EQ(host->loadRequests, 0);
}

TEST_F(GifPageTest, ThePickersPostTheChosenFilesAndTheFilesOfTheChosenFolders) {
    // chooserPicks sets what the file or folder picker returns. The folder yields three paths, its
    // two GIFs and the text file, so the load sizes are 1 and 3 while the rows come to 3.
    chooserPicks = {Utf8ToWString(small[0].string())};
    Click(L"btn_add");
    pressa::kit::TestDriver::RunUntil([&] { return !host->imports.empty(); });
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    chooserPicks = {Utf8ToWString((*sources / "动画文件夹").string())};
    Click(L"btn_addFolder");
    pressa::kit::TestDriver::RunUntil([&] { return host->imports.size() == 2; });
    EXPECT_EQ(host->loadSizes, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 3);
    // Nothing chosen: nothing posted.
    Click(L"btn_add");
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_EQ(host->loadRequests, 2);
}

// Closing while idle closes at once and writes the changed ratio, so a new settings object reads
// 37.
TEST_F(GifPageTest, ClosingWhileIdleClosesAtOnceAndSavesTheSettings) {
    page->GetParam().pixratio = 37;
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_TRUE(host->closed);
    CGGifOutParam saved;
    EXPECT_EQ(saved.pixratio, 37);
}

// Closing during a run shows the mask once and leaves the close pending until the missions end.
// The page's own close then counts as the second close request, and the mask is gone afterwards.
TEST_F(GifPageTest, ClosingDuringARunWaitsForTheMissionsUnderTheMaskAndThenClosesByItself) {
    Drop({heavy, small[0]});
    DialogScript dialogs;
    Click(L"btn_convert");
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_FALSE(host->closed);
    EXPECT_EQ(host->maskShown, 1);
    EXPECT_TRUE(page->IsClosePending());
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host->closed; }, std::chrono::seconds(60)));
    EXPECT_EQ(host->closeAsked, 2) << "the page's own WM_CLOSE closes without asking it again";
    EXPECT_TRUE(page->readyToClose.load());
    EXPECT_EQ(host->mask, 0);
    EXPECT_TRUE(dialogs.shown.empty()) << "no result dialog while closing";
    EXPECT_EQ(resultBoxes, 0);
    // The stopped output is removed, and closing shows neither the failure list nor the result
    // box.
    EXPECT_TRUE(Outputs().empty()) << "the stopped file's output is gone";
}

TEST_F(GifPageTest, AListOfPathsPostedToAWindowThatIsGoneIsFreed) {
    std::vector<std::wstring> paths{Utf8ToWString(small[0].string())};
    // The window is destroyed before the path list reaches OnDrop, so nothing may be posted to it.
    host->DestroyWindow();
    page->OnDrop(&paths);
    EXPECT_EQ(host->loadRequests, 0);
}

TEST_F(GifPageTest, ShowingThePageAgainClearsTheRunSummary) {
    // A finished file is recorded first, so a zero count after OnInitDialog proves the summary was
    // cleared.
    pressa::mission::RecordFinishedFile(page->GetRunSummary(), FinishState::Succeeded, L"/a.gif", L"");
    page->OnInitDialog(WM_INITDIALOG, 0, 0);
    EXPECT_EQ(page->GetRunSummary().successCount, 0);
}

// The header's count and the total line follow the rows as soon as they change, not at the
// next tick of the progress timer.
TEST_F(GifPageTest, TheHeaderAndTheTotalFollowRemovedRowsAndAnEmptiedListAtOnce) {
    // The rows are marked finished by hand and a tick gives 100% 3/3. The helper then checks the
    // header and total right after a row is removed, and again after a confirmed switch empties
    // the list.
    page->OnActivate(5, 0);
    Drop({small[0], small[1], small[2]});
    ASSERT_EQ(page->GetAdapter()->getCount(), 3);
    for (int row = 0; row < 3; ++row) {
        CPInfoItem* item = page->GetAdapter()->GetItem(row);
        item->runState = RunState::Finished;
        item->resultState = CPInfoItem::ResultState::Done;
        item->progress = 100;
    }
    Tick();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 3/3");

    DialogScript dialogs;
    ExpectCountersFollowTheRows([&] { page->GetAdapter()->RemoveItem(2); },
                                [&] {
                                    dialogs.ThenOk();
                                    EXPECT_TRUE(page->ConfirmSwitch(L"视频压缩"));
                                },
                                [&] {
                                    return std::pair{
                                        host->FindChildByName2<SCtrlHeaderCtrl>(L"lv_gif_header")->GetItemText(0),
                                        Find(L"txtTotalStatus")->GetWindowText()};
                                });
}

}  // namespace
}  // namespace pressa::test
