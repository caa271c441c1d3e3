// The Word, Excel and PowerPoint page from drop to result: files and folders dropped, a run
// with its per-row and total progress, outputs in the chosen folder, the result box or the
// failure list, a stop in the middle and a later start, and the sources left untouched.
#include <algorithm>

#include "tests/modules/office/page/office_page_fixture.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CDocInfoItem::RunState;
using RunPhase = CDocInfoItem::RunPhase;

// Dropping the folder adds its one .docx and refuses the .doc and .txt inside it, all in a single
// import report, so the list ends with three rows: the two small packages and the folder's
// package.
TEST_F(OfficePageTest, DroppedFilesAndFoldersRunIntoTheOutputFolderAndTheResultBoxShowsTheFirstOutput) {
    auto before = SourceBytes();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    EXPECT_EQ(Find(L"txtSupportFileFormats")->GetWindowText(), L"仅支持docx格式文件");
    Drop({small[0], small[1], *sources / "文档夹"});
    ASSERT_EQ(host->imports.size(), 1u);
    // at() throws when no refusal was recorded under that reason, so a missing refusal fails the
    // test.
    std::vector<std::wstring> refused = host->imports[0].at(L"不支持该文件格式");
    // Sorting keeps the check independent of the order the folder was walked.
    std::sort(refused.begin(), refused.end());
    std::vector<std::wstring> expected{Path(*sources / "文档夹/旧格式.doc"), Path(*sources / "文档夹/说明.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(host->importModules[0], 7);
    EXPECT_EQ(page->GetAdapter()->getCount(), 3);
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible());
    EXPECT_FALSE(Find(L"winOfficeRight")->IsDisabled());
    EXPECT_EQ(RowText(0, L"itemFileName"), L"年度报告.docx");
    EXPECT_EQ(RowText(0, L"itemTextStatus"), L"待处理");
    EXPECT_EQ(RowText(0, L"itemCompressSize"), L"--");

    // Answers the result box with 1; the run below then shows exactly the first row's output in
    // its folder.
    resultBoxAnswer = 1;
    DialogScript dialogs;
    ASSERT_TRUE(Convert());
    EXPECT_TRUE(page->IsRunning());
    EXPECT_EQ(Find(L"btnOfficeConvert")->GetWindowText(), L"停止压缩");
    EXPECT_EQ(RowCell(0, L"btnLvStart")->GetAttribute(L"skin"), L"list_btn_cancel");
    // Tick runs the page's timed refresh so the total status reflects the started run.
    Tick();
    EXPECT_NE(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    ASSERT_TRUE(WaitForRunEnd());
    Tick();
    // After all three rows finish, the total reads 100% with 3 of 3 done.
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 3/3");
    EXPECT_EQ(Find(L"btnOfficeConvert")->GetWindowText(), L"立即压缩");

    EXPECT_EQ(resultBoxes, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Outputs().size(), 3u);
    for (CDocInfoItem* item : page->GetAdapter()->GetItems()) {
        EXPECT_EQ(item->runState.load(), RunState::Done);
        EXPECT_EQ(FsPath(item->outputPath).parent_path(), out.path());
        // Each output sits directly in the output folder and is smaller than its source.
        EXPECT_LT(fs::file_size(FsPath(item->outputPath)), fs::file_size(FsPath(item->path)));
    }
    ASSERT_EQ(shownInFolder.size(), 1u);
    EXPECT_EQ(shownInFolder[0], page->GetAdapter()->GetItem(0)->outputPath);
    EXPECT_EQ(RowText(0, L"itemTextStatus"), L"100 %");
    EXPECT_EQ(RowCell(0, L"iconStatus")->GetAttribute(L"skin"), L"list_icon_success");
    EXPECT_EQ(RowCell(0, L"btnLvStart")->GetAttribute(L"skin"), L"list_btn_rerun");
    EXPECT_FALSE(RowCell(0, L"btn_lvopenfiledir")->IsDisabled());
    EXPECT_NE(RowText(0, L"itemCompressSize"), L"--");
    EXPECT_EQ(before, SourceBytes()) << "the sources are untouched";

    // One usage event per finished file, each naming the Word module, docx for both formats and
    // result 1.
    ASSERT_EQ(usage.events.size(), 3u);
    for (auto& [code, json] : usage.events) {
        EXPECT_NE(json.find(L"\"function_module\":\"Word\""), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"export_format\":\"docx\""), std::wstring::npos);
        EXPECT_NE(json.find(L"\"material_phonology\":\"docx\""), std::wstring::npos);
        EXPECT_NE(json.find(L"\"result\":\"1\""), std::wstring::npos);
    }
}

TEST_F(OfficePageTest, PackagesThatFailThePackageTestAndAFileListedTwiceAreRefusedWithTheirReasons) {
    // notPackage and locked fail the package test under separate reasons in the same import
    // report; only small[0] becomes a row.
    Drop({notPackage, locked, small[0]});
    ASSERT_EQ(host->imports.size(), 1u);
    EXPECT_EQ(host->imports[0].at(L"不支持该文件格式"), (std::vector<std::wstring>{Path(notPackage)}));
    EXPECT_EQ(host->imports[0].at(L"文件已加密"), (std::vector<std::wstring>{Path(locked)}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);

    // Dropping an already listed file is refused as a duplicate in a report of its own.
    Drop({small[0]});
    ASSERT_EQ(host->imports.size(), 2u);
    EXPECT_EQ(host->imports[1].at(L"已存在重复文件"), (std::vector<std::wstring>{Path(small[0])}));
    EXPECT_EQ(page->GetAdapter()->getCount(), 1);
    EXPECT_TRUE(Outputs().empty());
}

// Files that fail during the run: the source went away after it was listed.
TEST_F(OfficePageTest, FailedFilesShowTheFailureListWithOrWithoutSuccesses) {
    struct Case {
        bool withGoodFile;
        int mode;
        const wchar_t* message;
    };
    // Mode 2 with the partial-success text when one file still succeeded, mode 1 with the failure
    // text when none did.
    const Case cases[] = {{true, 2, L"导出完成！成功1个，失败1个，失败原因如下"},
                          {false, 1, L"导出失败，失败原因如下"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir scratch("pressa-office-page-gone");
        fs::path gone = scratch / "将被删除.docx";
        fs::copy_file(small[0], gone);
        std::vector<fs::path> drop{gone};
        if (c.withGoodFile) drop.push_back(small[1]);
        Drop(drop);
        // Removed after it was listed, so it passed the test at drop time and fails only during
        // the run.
        fs::remove(gone);
        DialogScript dialogs;
        // The failure dialog is closed, not confirmed.
        dialogs.ThenClose();
        Convert();
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "errors");
        EXPECT_EQ(dialogs.shown[0].mode, c.mode);
        EXPECT_EQ(dialogs.shown[0].lines[0], c.message);
        size_t listed = 0;
        for (const auto& [reason, paths] : dialogs.shown[0].failures) listed += paths.size();
        // Only the removed file appears among the failures.
        EXPECT_EQ(listed, 1u);
        EXPECT_EQ(resultBoxes, 0);
        EXPECT_EQ(RowText(0, L"itemTextStatus"), L"失败");
        EXPECT_EQ(RowCell(0, L"iconStatus")->GetAttribute(L"skin"), L"list_icon_fail");
        // The failed row's status becomes clickable with a tooltip holding the error code, and its
        // open-folder button is disabled.
        EXPECT_EQ(RowCell(0, L"winStatus")->GetAttribute(L"cursor"), L"hand");
        EXPECT_NE(std::wstring(RowCell(0, L"winStatus")->GetToolTipText()).find(L"错误代码："), std::wstring::npos);
        EXPECT_TRUE(RowCell(0, L"btn_lvopenfiledir")->IsDisabled());
        EXPECT_EQ(Outputs().size(), c.withGoodFile ? 1u : 0u) << "the failed file left nothing";
        // The OK answers the prompt btnEmpty brings up, so the list is emptied and the next case
        // starts with no rows; leftover outputs go for the same reason.
        dialogs.ThenOk();
        Click(L"btnEmpty");
        for (auto& f : Outputs()) fs::remove(f);
    }
}

TEST_F(OfficePageTest, AStopInTheMiddleLeavesNoPartialOutputAndALaterStartDoesTheRest) {
    auto before = SourceBytes();
    // heavy holds 16 photographs of 2000×1500, so it is still running when the stop comes.
    Drop({heavy, small[0]});
    DialogScript dialogs;
    Convert();
    // Waits for the first mission to start, then lets it run 300 ms more.
    PollUntil([&] { return page->GetManager().GetRunningCount() == 1; });
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(page->GetAdapter()->GetItem(0)->runState.load(), RunState::Running);
    // A second Convert while running stops the run rather than starting another.
    EXPECT_TRUE(Convert());
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Find(L"btnOfficeConvert")->GetWindowText(), L"立即压缩");
    EXPECT_TRUE(dialogs.shown.empty()) << "only a cancellation: nothing to show";
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_TRUE(Outputs().empty()) << "the stopped file's output is gone";
    for (int row = 0; row < 2; ++row) {
        // Stopped rows go back to Idle and look as they did before any run, so the later Convert
        // can start them again.
        EXPECT_EQ(page->GetAdapter()->GetItem(row)->runState.load(), RunState::Idle);
        EXPECT_EQ(RowText(row, L"itemTextStatus"), L"待处理");
        EXPECT_EQ(RowCell(row, L"btnLvStart")->GetAttribute(L"skin"), L"list_btn_start");
    }
    Tick();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");

    Convert();
    // The second run does both rows from the start, heavy included, hence the longer wait.
    ASSERT_TRUE(WaitForRunEnd(std::chrono::seconds(300)));
    EXPECT_EQ(Outputs().size(), 2u);
    EXPECT_EQ(resultBoxes, 1);
    EXPECT_EQ(before, SourceBytes());
}

TEST_F(OfficePageTest, StoppedFilesBesideFailuresStillShowTheFailures) {
    TempDir scratch("pressa-office-page-gone");
    fs::path gone = scratch / "将被删除.docx";
    fs::copy_file(small[0], gone);
    // gone is deleted after listing, so it fails quickly while heavy keeps running.
    Drop({gone, heavy});
    fs::remove(gone);
    DialogScript dialogs;
    dialogs.ThenOk();
    Convert();
    // Waits until the failure is counted, lets heavy run 200 ms more, then stops it.
    pressa::kit::TestDriver::RunUntil([&] { return page->GetRunSummary().failureCount == 1; });
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    Convert();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Mode 1, as nothing succeeded; the stopped file is listed among the failures under the
    // cancellation reason.
    EXPECT_EQ(dialogs.shown[0].mode, 1);
    EXPECT_EQ(dialogs.shown[0].failures.count(L"用户取消"), 1u);
    EXPECT_TRUE(Outputs().empty());
}

// A row whose mission was told to stop but still runs on the worker: removing it must wait
// until the worker has let the record go.
TEST_F(OfficePageTest, ARowRemovedWhileItsStoppedMissionStillRunsGoesOnlyOnceTheRunEnds) {
    Drop({heavy});
    host->UpdateLayoutNow();
    // Starts only this row, through its own start button.
    RowCell(0, L"btnLvStart")->FireCommand();
    PollUntil([&] { return page->GetManager().GetRunningCount() == 1; });
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    CDocInfoItem* item = page->GetAdapter()->GetItem(0);
    // StopAll resets the record to NotStarted at once, while the mission itself is still held by
    // the worker.
    page->GetManager().StopAll();
    ASSERT_EQ(item->runPhase.load(), RunPhase::NotStarted) << "the stop has reset the record";
    ASSERT_TRUE(page->GetManager().HasMission(item));
    // The removal is queued rather than done: the row stays listed and is marked pending.
    page->GetAdapter()->RemoveItem(0);
    EXPECT_EQ(page->GetAdapter()->getCount(), 1) << "the worker still holds the record";
    EXPECT_TRUE(page->GetAdapter()->IsRemovalPending(item));
    ASSERT_TRUE(WaitForRunEnd());
    // Once the run has ended, the next tick carries out the queued removal, leaving an empty list
    // and the drop button shown again.
    Tick();
    EXPECT_EQ(page->GetAdapter()->getCount(), 0);
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(OfficePageTest, ClosingDuringARunWaitsForTheMissionsUnderTheMaskAndThenClosesByItself) {
    Drop({heavy, small[0]});
    DialogScript dialogs;
    Convert();
    PollUntil([&] { return page->GetManager().GetRunningCount() == 1; });
    // The first request is refused (the page answers with its stop); the page's own second
    // one, once the missions have ended, closes.
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_TRUE(page->IsClosePending());
    EXPECT_EQ(host->maskShown, 1);
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host->closed; }, std::chrono::seconds(60)));
    // closeAsked counts both the posted WM_CLOSE and the page's own.
    EXPECT_EQ(host->closeAsked, 2) << "the page's own WM_CLOSE closes without asking it again";
    EXPECT_EQ(host->mask, 0);
    EXPECT_TRUE(dialogs.shown.empty()) << "no result dialog while closing";
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_TRUE(Outputs().empty()) << "the stopped file's output is gone";
    // The stopped package's source is still in place.
    EXPECT_TRUE(fs::exists(heavy));
}

// Each document type takes its own packages only, reports under its own module id and sends
// its own usage values.
class OfficeTypePageTest : public OfficePageTest, public testing::WithParamInterface<int> {
protected:
    // PreparePage passes this to SetDocType, so each instance builds the page for one document
    // type.
    int DocType() const override { return GetParam(); }
};

TEST_P(OfficeTypePageTest, TakesItsOwnTypeAndRunsIt) {
    struct Row {
        pressa::ui::ModuleId moduleId;
        const wchar_t* hint;
        fs::path own;
        const wchar_t* module;
        const wchar_t* format;
    };
    const Row rows[] = {{pressa::ui::ModuleId::Word, L"仅支持docx格式文件", small[0], L"Word", L"docx"},
                        {pressa::ui::ModuleId::Excel, L"仅支持xlsx格式文件", excel, L"Excel", L"xlsx"},
                        {pressa::ui::ModuleId::PowerPoint, L"仅支持pptx格式文件", slides, L"PPT", L"pptx"}};
    // Parameters 1, 2 and 3 pick the Word, Excel and PowerPoint rows.
    const Row& row = rows[GetParam() - 1];
    EXPECT_EQ(page->GetModuleId(), row.moduleId);
    EXPECT_EQ(Find(L"txtSupportFileFormats")->GetWindowText(), row.hint);
    // All three packages are dropped: the page keeps only its own and refuses the other two as
    // unsupported.
    Drop({small[0], excel, slides});
    ASSERT_EQ(host->imports.size(), 1u);
    EXPECT_EQ(host->imports[0].at(L"不支持该文件格式").size(), 2u);
    ASSERT_EQ(page->GetAdapter()->getCount(), 1);
    EXPECT_EQ(page->GetAdapter()->GetItem(0)->path, Path(row.own));
    Convert();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(resultBoxes, 1);
    ASSERT_EQ(Outputs().size(), 1u);
    // The output keeps the extension of the page's own type.
    EXPECT_EQ(Outputs()[0].extension().string(), "." + WStringToUtf8(row.format));
    ASSERT_EQ(usage.events.size(), 1u);
    EXPECT_NE(usage.events[0].second.find(std::wstring(L"\"function_module\":\"") + row.module + L"\""),
              std::wstring::npos);
    EXPECT_NE(usage.events[0].second.find(std::wstring(L"\"export_format\":\"") + row.format + L"\""),
              std::wstring::npos);
}

// One instance per document type, 1 to 3.
INSTANTIATE_TEST_SUITE_P(DocTypes, OfficeTypePageTest, testing::Values(1, 2, 3));

}  // namespace
}  // namespace pressa::test
