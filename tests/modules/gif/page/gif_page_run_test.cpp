// The GIF page from drop to result: files and folders dropped, a run with its per-row and
// total progress, outputs in the chosen folder, the result box or failure list, a stop in the
// middle and a later start, usage events, and the sources left untouched.
#include "tests/modules/gif/page/gif_page_fixture.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CPInfoItem::RunState;
using ResultState = CPInfoItem::ResultState;

// The folder expands to its two GIFs and a text file; the text file is reported once under the
// unsupported-format reason, which leaves four rows.
TEST_F(GifPageTest, DroppedFilesAndFoldersRunIntoTheOutputFolderAndTheResultBoxShowsTheFirstOutput) {
    auto before = SourceBytes();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    Drop({small[0], small[1], *sources / "动画文件夹"});
    ASSERT_EQ(host->imports.size(), 1u);
    EXPECT_EQ(host->imports[0].at(L"不支持该文件格式"),
              (std::vector<std::wstring>{Utf8ToWString((*sources / "动画文件夹/说明.txt").string())}));
    EXPECT_EQ(host->importModules[0], static_cast<int>(pressa::ui::ModuleId::Gif));
    EXPECT_EQ(page->GetAdapter()->getCount(), 4);
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible());
    EXPECT_FALSE(Find(L"winGifRight")->IsDisabled());
    EXPECT_EQ(host->filesAdded, 4);

    // An answer of 1 makes the page show the first row's output in its folder, which is checked
    // through shownInFolder below.
    resultBoxAnswer = 1;
    // What the page shows behind the result box: the ended run, not the last progress tick.
    SOUI::SStringW buttonBehindBox, totalBehindBox;
    // The callback records the button and total line at the moment the box opens, proving the page
    // already shows the finished run before the box appears.
    pressa::mission::SetResultBox([&](HWND) {
        ++resultBoxes;
        buttonBehindBox = Find(L"btn_convert")->GetWindowText();
        totalBehindBox = Find(L"txtTotalStatus")->GetWindowText();
        return resultBoxAnswer;
    });
    // With no answers queued, any dialog would be recorded; an empty list proves a fully
    // successful run shows only the result box.
    DialogScript dialogs;
    ASSERT_TRUE(Click(L"btn_convert"));
    EXPECT_TRUE(page->IsRunning());
    EXPECT_EQ(Find(L"btn_convert")->GetWindowText(), L"停止压缩");
    Tick();
    EXPECT_NE(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    ASSERT_TRUE(WaitForRunEnd());
    Tick();
    // The total line is the percent done followed by finished files over all files.
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 4/4");
    EXPECT_EQ(Find(L"btn_convert")->GetWindowText(), L"立即压缩");

    EXPECT_EQ(resultBoxes, 1);
    EXPECT_EQ(buttonBehindBox, L"立即压缩");
    EXPECT_EQ(totalBehindBox, L"100% 4/4");
    EXPECT_TRUE(dialogs.shown.empty());
    auto outputs = Outputs();
    EXPECT_EQ(outputs.size(), 4u);
    for (CPInfoItem* item : page->GetAdapter()->GetItems()) {
        EXPECT_EQ(item->resultState.load(), ResultState::Done);
        EXPECT_TRUE(fs::exists(FsPath(item->outputPath)));
        EXPECT_EQ(FsPath(item->outputPath).parent_path(), out.path());
    }
    ASSERT_EQ(shownInFolder.size(), 1u);
    EXPECT_EQ(shownInFolder[0], page->GetAdapter()->GetItem(0)->outputPath);
    EXPECT_EQ(RowText(0, L"item_txt_status"), L"100 %");
    EXPECT_EQ(before, SourceBytes()) << "the sources are untouched";

    // One usage event goes out per converted file, each with code "1" and the module, format and
    // result in its JSON.
    ASSERT_EQ(usage.events.size(), 4u);
    for (auto& [code, json] : usage.events) {
        EXPECT_EQ(code, L"1");
        EXPECT_NE(json.find(L"\"function_module\":\"GIF\""), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"export_format\":\"gif\""), std::wstring::npos);
        EXPECT_NE(json.find(L"\"result\":\"1\""), std::wstring::npos);
    }
}

// With a success and a failure together, the failure list opens in mode 2 and names the counts,
// the result box is not shown, and the broken file's row reads as failed.
TEST_F(GifPageTest, AFailedFileShowsTheMixedFailureList) {
    Drop({small[0], broken});
    ASSERT_EQ(page->GetAdapter()->getCount(), 2) << "the broken animation is listed";
    DialogScript dialogs;
    dialogs.ThenClose();
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const ShownDialog& d = dialogs.shown[0];
    EXPECT_EQ(d.kind, "errors");
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.lines[0], L"导出完成！成功1个，失败1个，失败原因如下");
    EXPECT_EQ(d.failures.at(L"GIF文件已损坏，无法完整读取"),
              (std::vector<std::wstring>{Utf8ToWString(broken.string())}));
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_EQ(RowText(1, L"item_txt_status"), L"失败");
    EXPECT_EQ(Outputs().size(), 1u) << "the failed file left no output";
}

// When every file fails, the list opens in mode 1 under a different heading, and no output is
// written.
TEST_F(GifPageTest, ARunWhereEveryFileFailedShowsTheFailedList) {
    Drop({broken});
    DialogScript dialogs;
    dialogs.ThenOk();
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].mode, 1);
    EXPECT_EQ(dialogs.shown[0].lines[0], L"导出失败，失败原因如下");
    EXPECT_TRUE(Outputs().empty());
}

// After 300 ms the large animation is still unfinished (result None). The second click stops the
// run, and the button keeps its stop label until the workers have ended.
TEST_F(GifPageTest, AStopInTheMiddleLeavesNoPartialOutputAndALaterStartDoesTheRest) {
    Drop({heavy, small[0], small[1]});
    DialogScript dialogs;
    Click(L"btn_convert");
    // The heavy animation is on its way when the user stops.
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(page->GetAdapter()->GetItem(0)->resultState.load(), ResultState::None);
    EXPECT_TRUE(Click(L"btn_convert"));
    EXPECT_EQ(Find(L"btn_convert")->GetWindowText(), L"停止压缩") << "until the workers have stopped";
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Find(L"btn_convert")->GetWindowText(), L"立即压缩");
    EXPECT_TRUE(dialogs.shown.empty()) << "only a cancellation: nothing to show";
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_TRUE(Outputs().empty()) << "the stopped file's output is gone";
    // After a stop every row goes back to Idle and pending, so a later start takes all three rows
    // again.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(page->GetAdapter()->GetItem(row)->runState.load(), RunState::Idle);
        EXPECT_EQ(RowText(row, L"item_txt_status"), L"待处理");
    }
    // Once a tick runs after the stop, the total line returns to the no-task text rather than
    // keeping the stopped run's count.
    Tick();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");

    // A later start: the small ones first, then the heavy one too.
    resultBoxAnswer = 0;
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Outputs().size(), 3u);
    EXPECT_EQ(resultBoxes, 1);
}

// Unlike a plain stop, a stop after a failure still opens the list in mode 1: the broken file
// appears under its damage reason and the stopped large file under the user-cancelled reason.
TEST_F(GifPageTest, StoppedFilesBesideFailuresStillShowTheFailures) {
    Drop({broken, heavy});
    DialogScript dialogs;
    dialogs.ThenOk();
    Click(L"btn_convert");
    // The broken file fails at once, the heavy one is stopped on its way.
    pressa::kit::TestDriver::RunUntil([&] { return page->GetRunSummary().failureCount == 1; });
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].mode, 1);
    EXPECT_EQ(dialogs.shown[0].failures.count(L"GIF文件已损坏，无法完整读取"), 1u);
    EXPECT_EQ(dialogs.shown[0].failures.count(L"用户取消"), 1u);
}

// The callback deletes every output before it answers 1, so the page finds nothing to show and
// opens the missing-file message instead of a folder.
TEST_F(GifPageTest, ConfirmingTheResultWhenEveryOutputIsGoneSaysSo) {
    Drop({small[0]});
    resultBoxAnswer = 1;
    // The output is deleted before the box is answered.
    pressa::mission::SetResultBox([&](HWND) {
        ++resultBoxes;
        for (auto& f : Outputs()) fs::remove(f);
        return 1;
    });
    DialogScript dialogs;
    dialogs.ThenOk();
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].lines[0], L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径");
    EXPECT_TRUE(shownInFolder.empty());
}

// On the first tick after start, the queued files already count in the total (0% 0/3). StopAll
// then ends the slow run so no worker outlives the test.
TEST_F(GifPageTest, TheTotalLineCountsQueuedFilesBeforeAnyHasFinished) {
    Drop({heavy, small[0], small[1]});
    Click(L"btn_convert");
    Tick();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"0% 0/3");
    page->GetManager().StopAll();
    WaitForRunEnd();
}

}  // namespace
}  // namespace pressa::test
