// Run control of the image page's business layer: what refuses to start, what a run's results
// do to the rows and the summary, which dialog ends a run, the mask of a stopped run, and the
// refusals while a run is busy.
#include <fstream>

#include "services/code_data.h"
#include "tests/modules/image/page/page_fixture.h"
#include "tests/ui/counter_steps.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/result_hold.h"

using pressa::services::IUsageEventSink;
using pressa::services::kProductDisplayName;
using pressa::services::SetUsageEventSink;

namespace pressa::test {
namespace {

// Records usage events.
class EventSink : public IUsageEventSink {
public:
    // Returns a fixed switch value; OnUsageEvent keeps each event's JSON text in arrival order, so
    // the tests can check both how many events came and the fields of each one by its index.
    std::wstring GetUsageEventSwitch() override { return L"0"; }
    void OnUsageEvent(const wchar_t*, const wchar_t* json) override { events.push_back(json); }
    std::vector<std::wstring> events;
};

// Adds a recording usage-event sink to the image page fixture, plus helpers that forge the rows
// and the worker messages of a run, so that run control is exercised without real conversions.
class RunControlTest : public ImagePageTest {
protected:
    void SetUp() override {
        ImagePageTest::SetUp();
        // The sink is installed only after the base SetUp, so events from building the page are
        // not recorded.
        SetUsageEventSink(&sink_);
    }
    void TearDown() override {
        // Cleared before the base TearDown, so the global sink no longer points at sink_ while the
        // page and the business layer are torn down.
        SetUsageEventSink(nullptr);
        ImagePageTest::TearDown();
    }
    // Rows as a run leaves them while their files convert: waiting, with the cancel button.
    std::vector<std::wstring> WaitingRows(int n) {
        // Rows are made by hand and added straight to the list; their source files are never
        // written, so only the list, the summary and the dialogs are tested. For n = 3 the paths
        // are src_/f0.jpg, src_/f1.jpg and src_/f2.jpg, returned in list order.
        std::vector<std::wstring> paths;
        for (int i = 0; i < n; ++i) {
            CiFileItem r;
            r.sourcePath = W(src_ / ("f" + std::to_string(i) + ".jpg"));
            r.displayName = L"f" + std::to_wstring(i) + L".jpg";
            // The upper-case extension comes back lower-cased as "jpg" in the usage events checked
            // below.
            r.ext = L"JPG";
            r.state = -1;
            r.rowButton = RowButtonMode::Cancel;
            List().Add(r);
            paths.push_back(r.sourcePath);
        }
        // The page is told the rows changed before the run bit is added, as a real start would
        // leave it.
        page_->RefreshListState();
        // With this bit set, the results and the idle message that follow are handled as the end
        // of a run over the list, which is what brings up the end-of-run dialog.
        Bll().AddState(CiBllMain::kStateWholeRun);
        return paths;
    }
    // One result as a worker sends it; the page takes and deletes it.
    void Result(const std::wstring& input, ImgTaskState state, bool cancelled = false,
                const std::wstring& error = L"") {
        // Allocated with new because the message handler takes the record; SendMessage rather than
        // PostMessage makes the row update finish before Result returns, so the caller can read
        // the list right away.
        auto* r = new CImgTaskResult;
        r->inputPath = input;
        r->state = state;
        r->cancelled = cancelled;
        r->errorText = error;
        // Only a converted result gets a real output: the nine bytes of "converted" in
        // out_/<stem>_out.jpg (f0.jpg gives f0_out.jpg). That is where the expected outputSize of
        // 9 comes from, and it gives the file-manager check a file that exists.
        if (state == ImgTaskState::Converted) {
            const fs::path output = out_ / (fs::path(WStringToUtf8(input)).stem().string() + "_out.jpg");
            std::ofstream(output) << "converted";
            r->outputPath = W(output);
        }
        ::SendMessage(main_->m_hWnd, WM_IMG_CONVERT_RESULT, reinterpret_cast<WPARAM>(r), 0);
    }
    // The pool's idle message is what ends a forged run; serving the queue until it is empty lets
    // the end-of-run dialog open and be answered before Idle returns.
    void Idle() {
        ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, 0);
        TestDriver::RunUntilIdle();
    }
    EventSink sink_;
};

TEST_F(RunControlTest, ResultsUpdateTheRowsAndReportOneEventEach) {
    auto paths = WaitingRows(3);
    // The chosen output format shows up as export_format "png" in every event below.
    Bll().GetSettings().workArgs.SetFormatByExt(L"png");
    Result(paths[0], ImgTaskState::Converted);
    // A failure carrying this text ends up with error code 3 on its row, and its event's cause
    // reads "3 " followed by the text.
    Result(paths[1], ImgTaskState::Failed, false, L"硬件(磁盘)存储空间不足");
    // A cancelled failure is counted apart from the failures: state -2, the Start button, progress
    // back to 0, and filed under the cancel reason.
    Result(paths[2], ImgTaskState::Failed, true);

    CiFileItem done = List().GetAt(0), failed = List().GetAt(1), stopped = List().GetAt(2);
    EXPECT_EQ(done.state, 1);
    EXPECT_EQ(done.rowButton, RowButtonMode::RunAgain);
    EXPECT_EQ(done.outputSize, 9);
    EXPECT_FALSE(done.outputPath.empty());
    EXPECT_EQ(failed.state, 0);
    EXPECT_EQ(failed.errorCode, 3);
    EXPECT_EQ(failed.errorText, L"硬件(磁盘)存储空间不足");
    EXPECT_EQ(failed.rowButton, RowButtonMode::RunAgain);
    EXPECT_EQ(stopped.state, -2);
    EXPECT_EQ(stopped.rowButton, RowButtonMode::Start);
    EXPECT_EQ(stopped.progress->load(), 0);

    CExportResult& summary = Bll().GetSummary();
    EXPECT_EQ(summary.successCount, 1);
    EXPECT_EQ(summary.failureCount, 1);
    EXPECT_EQ(summary.cancelCount, 1);
    // A failure is filed under its cause, so that the result dialog says why.
    EXPECT_EQ(summary.reasons[L"硬件(磁盘)存储空间不足"], std::vector<std::wstring>{paths[1]});
    EXPECT_EQ(summary.reasons[L"用户取消"], std::vector<std::wstring>{paths[2]});

    // One event per result, in Result call order: the conversion reports result "1" with an empty
    // cause, and the cancelled one reports result "0".
    ASSERT_EQ(sink_.events.size(), 3u);
    for (const auto& e : sink_.events) {
        EXPECT_NE(e.find(L"\"function_module\":\"picture\""), std::wstring::npos) << SOUI::S_CW2A(e);
        EXPECT_NE(e.find(L"\"export_format\":\"png\""), std::wstring::npos);
        EXPECT_NE(e.find(L"\"material_phonology\":\"jpg\""), std::wstring::npos);
    }
    EXPECT_NE(sink_.events[0].find(L"\"result\":\"1\""), std::wstring::npos);
    EXPECT_NE(sink_.events[0].find(L"\"cause\":\"\""), std::wstring::npos);
    EXPECT_NE(sink_.events[1].find(L"\"cause\":\"3 硬件(磁盘)存储空间不足\""), std::wstring::npos);
    EXPECT_NE(sink_.events[2].find(L"\"result\":\"0\""), std::wstring::npos);

    // A result without a record or adapter is refused.
    EXPECT_FALSE(Bll().OnConvertResult(nullptr, page_->GetAdapter()));
    CImgTaskResult r;
    EXPECT_FALSE(Bll().OnConvertResult(&r, nullptr));
}

TEST_F(RunControlTest, TheEndOfARunShowsOneDialogForItsOutcome) {
    struct Case {
        const char* name;
        int converted, failed, cancelled;
        bool errorList;
        int mode;
        std::wstring message;
        bool box;
    } cases[] = {
        {"mixed", 3, 1, 0, true, 2, L"导出完成！成功3个，失败1个，失败原因如下", false},
        {"mixed with cancels", 3, 1, 1, true, 2, L"导出完成！成功3个，失败1个，用户取消1个，失败原因如下", false},
        {"all failed", 0, 2, 0, true, 1, L"导出失败，失败原因如下", false},
        // Failures are shown also when nothing was converted and some files were stopped.
        {"failed and cancelled", 0, 2, 1, true, 1, L"导出失败，失败原因如下", false},
        {"all converted", 2, 0, 0, false, -1, L"", true},
        {"converted and cancelled", 2, 0, 1, false, -1, L"", true},
        {"all cancelled", 0, 0, 2, false, -1, L"", false},
    };
    // In each case the rows are converted first, then failed, then cancelled. The expectations
    // trace as follows: mode 2 when at least one file converted beside failures, mode 1 when none
    // converted; the result box only when nothing failed and something converted; no dialog at all
    // when every file was cancelled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list and the box counter are shared across cases, so both start empty for each case.
        List().Clear();
        resultBoxes = 0;
        auto paths = WaitingRows(c.converted + c.failed + c.cancelled);
        // Because of this order, paths[c.converted] is the first failed file, which must head the
        // failure list as "1. ".
        size_t i = 0;
        for (int k = 0; k < c.converted; ++k) Result(paths[i++], ImgTaskState::Converted);
        for (int k = 0; k < c.failed; ++k) Result(paths[i++], ImgTaskState::Failed, false, L"文件压缩失败");
        for (int k = 0; k < c.cancelled; ++k) Result(paths[i++], ImgTaskState::Failed, true);
        SeenDialog seen;
        // An answer is queued only when a failure list is expected; a dialog in any other case
        // finds no answer queued.
        if (c.errorList) AnswerNext(&seen, SDlgErrorResult::kResultClose);
        Idle();
        // Called right after the idle so that an answer this case did not use is not left for the
        // next one.
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_EQ(seen.shown, c.errorList);
        if (c.errorList) {
            EXPECT_EQ(seen.mode, c.mode);
            EXPECT_EQ(seen.message, c.message);
            const bool hasFailedTitle =
                std::find(seen.lines.begin(), seen.lines.end(), L"文件压缩失败") != seen.lines.end();
            const bool hasCancelTitle =
                std::find(seen.lines.begin(), seen.lines.end(), L"用户取消") != seen.lines.end();
            EXPECT_TRUE(hasFailedTitle);
            EXPECT_EQ(hasCancelTitle, c.cancelled > 0);
            EXPECT_NE(std::find(seen.lines.begin(), seen.lines.end(), L"1. " + paths[c.converted]), seen.lines.end());
        }
        EXPECT_EQ(resultBoxes, c.box ? 1 : 0);
        // After the end dialog the summary's three counts are all back to zero, so the next run
        // starts from nothing.
        EXPECT_EQ(Bll().GetSummary().successCount + Bll().GetSummary().failureCount + Bll().GetSummary().cancelCount, 0)
            << "the summary is emptied";
        EXPECT_FALSE(Bll().HasState(CiBllMain::kStateConverting));
        EXPECT_FALSE(Bll().HasState(CiBllMain::kStateWholeList));
        EXPECT_EQ(Find(L"btn_img_convert")->GetWindowText(), L"立即压缩");
        // A second idle after the end finds nothing to show.
        Idle();
        EXPECT_EQ(resultBoxes, c.box ? 1 : 0);
    }
}

// A run that ends while the question whether to close the program is open: its dialog waits
// for the answer, and is not shown at all when the program closes.
TEST_F(RunControlTest, TheEndOfARunWaitsForAnOpenClosePrompt) {
    struct Case {
        const char* name;
        bool converted;
        CResultHold::Answer answer;
        bool box, list;
    } cases[] = {
        {"result box, the program stays", true, CResultHold::Answer::ProgramStays, true, false},
        {"result box, the program closes", true, CResultHold::Answer::ProgramCloses, false, false},
        {"failure list, the program stays", false, CResultHold::Answer::ProgramStays, false, true},
        {"failure list, the program closes", false, CResultHold::Answer::ProgramCloses, false, false},
    };
    // Begin stands for the close prompt being open; End(answer) releases what was held while it
    // was open.
    CResultHold& hold = CResultHold::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        resultBoxes = 0;
        auto paths = WaitingRows(1);
        if (c.converted) Result(paths[0], ImgTaskState::Converted);
        else Result(paths[0], ImgTaskState::Failed, false, L"文件压缩失败");
        SeenDialog early;
        AnswerNext(&early, SDlgErrorResult::kResultClose);
        hold.Begin();
        Idle();
        TestDriver::AnswerNextModal(nullptr);
        // The held dialog does not appear while the prompt is open, yet the button already shows
        // the run as ended.
        EXPECT_FALSE(early.shown) << "a failure list over the open prompt";
        EXPECT_EQ(resultBoxes, 0) << "a result box over the open prompt";
        EXPECT_EQ(Find(L"btn_img_convert")->GetWindowText(), L"立即压缩") << "the page shows the run ended";
        SeenDialog seen;
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        // ProgramStays shows the held dialog, the box or the failure list; ProgramCloses drops it,
        // so neither counter moves.
        hold.End(c.answer);
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_EQ(resultBoxes, c.box ? 1 : 0);
        EXPECT_EQ(seen.shown, c.list);
        if (c.list) {
            EXPECT_EQ(seen.message, L"导出失败，失败原因如下");
        }
    }
}

TEST_F(RunControlTest, ARunWithoutSuccessRemovesTheEmptyOutputFoldersItMade) {
    for (bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds ? "one file converted" : "every file failed");
        List().Clear();
        const fs::path made = src_ / (succeeds ? "kept" : "made");
        // Create returns 0 on success here and makes two new levels, made/out; a run without a
        // conversion removes them down to "made" itself, while one conversion keeps "kept".
        ASSERT_EQ(Bll().GetPool().runFolders->Create(W(made / "out")), 0);
        auto paths = WaitingRows(2);
        // The error text is passed in both cases; Result writes an output only for a conversion.
        Result(paths[0], succeeds ? ImgTaskState::Converted : ImgTaskState::Failed, false, L"文件压缩失败");
        Result(paths[1], ImgTaskState::Failed, false, L"文件压缩失败");
        SeenDialog seen;
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        Idle();
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_EQ(fs::exists(made), succeeds);
    }
}

TEST_F(RunControlTest, ConfirmingTheResultShowsTheFirstOutputThatStillExists) {
    auto paths = WaitingRows(3);
    for (const auto& p : paths) Result(p, ImgTaskState::Converted);
    const std::wstring first = List().GetAt(0).outputPath, second = List().GetAt(1).outputPath;
    // The first output is removed before the idle, so confirming the box (answer 1) must skip to
    // the second output.
    fs::remove(WStringToUtf8(first));
    resultBoxAnswer = 1;
    Idle();
    EXPECT_EQ(shownInFileManager, std::vector<std::wstring>{second});

    // None left: the missing-output message instead.
    List().Clear();
    paths = WaitingRows(1);
    Result(paths[0], ImgTaskState::Converted);
    fs::remove(WStringToUtf8(List().GetAt(0).outputPath));
    SeenDialog seen;
    AnswerNext(&seen, SDlgTipChina::kResultOk);
    Idle();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.lines, std::vector<std::wstring>{L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径"});
}

TEST_F(RunControlTest, NothingStartsWithoutATargetSizeOrAWritableFolder) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    AddFiles({src_ / "a.jpg"});
    CiCompressArgs& work = Bll().GetSettings().workArgs;

    // The size mode without a target: neither the whole list nor one row starts.
    work.mode = 3;
    work.fileSize = 0;
    SeenDialog whole, one;
    AnswerNext(&whole, SDlgTipChina::kResultOk);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    EXPECT_EQ(whole.lines, std::vector<std::wstring>{L"输出大小不能小于0，请重新输入"});
    AnswerNext(&one, SDlgTipChina::kResultOk);
    EXPECT_EQ(Bll().StartOne(0, List().GetAt(0).sourcePath, RowButtonMode::Start), RowButtonMode::Start);
    EXPECT_EQ(one.lines, std::vector<std::wstring>{L"输出大小不能小于0，请重新输入"});
    EXPECT_EQ(Bll().GetPool().GetTaskCount(), 0u);
    EXPECT_EQ(Bll().GetStateWord(), 0u);

    // A folder that cannot be made (below a file) is named; nothing starts.
    work.mode = 0;
    work.outputType = 0;
    // A plain file where a folder is needed makes the output folder impossible to create; the tip
    // names the folder exactly as set, trailing slash included, and the row keeps state -2.
    std::ofstream(dir_ / "blocker") << "x";
    work.dir = W(dir_ / "blocker" / "out") + L"/";
    SeenDialog missing;
    AnswerNext(&missing, SDlgTipChina::kResultOk);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_EQ(missing.lines.size(), 2u);
    EXPECT_EQ(missing.lines[0], L"该输出目录不存在！");
    EXPECT_EQ(missing.lines[1], work.dir);
    EXPECT_EQ(Bll().GetStateWord(), 0u);
    EXPECT_EQ(List().GetAt(0).state, -2);
}

TEST_F(RunControlTest, AFullDiskProposesAnotherFolderThatTheRunThenUses) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    AddFiles({src_ / "a.jpg"});
    fs::create_directories(dir_ / "roomy");
    // 10 MiB is low enough here that the start asks to use the other folder; the one drive
    // candidate, roomy with 1 TiB free, is what gets proposed.
    volumes_.free = 10 * 1024 * 1024;
    volumes_.drives = {{W(dir_ / "roomy") + L"/", 1ull << 40}};
    const std::wstring chosen = Bll().GetSettings().workArgs.dir;

    // Closing the prompt starts nothing.
    SeenDialog closed;
    AnswerNext(&closed, SDlgTipChina::kResultClose);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(closed.shown);
    EXPECT_EQ(Bll().GetSettings().workArgs.dir, chosen);
    EXPECT_EQ(Bll().GetStateWord(), 0u);

    // Taking the proposal changes the folder, tells the main window and starts.
    SeenDialog taken;
    AnswerNext(&taken, SDlgTipChina::kResultOk);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(taken.shown);
    // The proposed folder is the drive path plus the product display name and a trailing slash,
    // and the converted file lands in it.
    EXPECT_EQ(Bll().GetSettings().workArgs.dir, W(dir_ / "roomy") + L"/" + kProductDisplayName + L"/");
    EXPECT_TRUE(Bll().HasState(CiBllMain::kStateWholeRun));
    // Left at 0, not the confirming answer 1, so the end of the run does not open the file
    // manager.
    resultBoxAnswer = 0;
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->outdirChanged, 1);
    EXPECT_EQ(List().GetAt(0).state, 1);
    EXPECT_TRUE(fs::exists(dir_ / "roomy" / WStringToUtf8(kProductDisplayName) / "a.jpg"));
}

TEST_F(RunControlTest, WithTheProductFolderTheCheckIsAskedAboutItAndTheFolderStays) {
    // SetUp turns this flag off; with it on, the output goes into a product-named sub-folder of
    // out_, while the folder setting stays as chosen and the main window is told of no change.
    GlobalSetting::Instance().doneCreatDir = true;
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    AddFiles({src_ / "a.jpg"});
    const std::wstring chosen = Bll().GetSettings().workArgs.dir;
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(Bll().GetSettings().workArgs.dir, chosen);
    EXPECT_EQ(main_->outdirChanged, 0);
    EXPECT_TRUE(fs::exists(out_ / WStringToUtf8(kProductDisplayName) / "a.jpg"));
}

TEST_F(RunControlTest, ARowRunAgainForgetsItsLastFailure) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    AddFiles({src_ / "a.jpg"});
    const std::wstring path = List().GetAt(0).sourcePath;
    // A past failure is forged on the row; starting it again must clear the code and the text
    // before the run, not only when a result arrives.
    List().SetState(path, 0);
    List().SetError(path, 3, L"old failure");
    List().SetRowButton(path, RowButtonMode::RunAgain);
    EXPECT_EQ(Bll().StartOne(0, path, RowButtonMode::RunAgain), RowButtonMode::Cancel);
    CiFileItem again = List().GetAt(0);
    EXPECT_EQ(again.errorCode, 0);
    EXPECT_TRUE(again.errorText.empty());
    EXPECT_EQ(again.state, -1);
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(List().GetAt(0).state, 1);
    EXPECT_EQ(List().GetAt(0).errorCode, 0);
}

TEST_F(RunControlTest, BusyRunsRefuseChangesAndAStopShowsTheMaskOnce) {
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(src_ / ("big" + std::to_string(i) + ".jpg"));
        pressa::test::MakeNoiseJpeg(files.back(), 1200, 900);
    }
    AddFiles(files);
    // One worker and large pictures keep the run busy long enough for a queued row to still be
    // waiting and for the refusals below.
    Bll().GetPool().SetWorkerLimit(1);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    EXPECT_EQ(Find(L"btn_img_convert")->GetWindowText(), L"停止压缩");

    // A queued row's button cancels it at once and offers to start it again.
    const std::wstring last = List().GetAt(3).sourcePath;
    EXPECT_EQ(List().GetAt(3).rowButton, RowButtonMode::Cancel);
    // Cancelling a queued row takes effect at once: state -2 and the Start mode come back, and a
    // new Start returns Cancel again.
    EXPECT_EQ(Bll().StartOne(3, last, RowButtonMode::Cancel), RowButtonMode::Start);
    EXPECT_EQ(List().GetAt(3).state, -2);
    EXPECT_EQ(Bll().StartOne(3, last, RowButtonMode::Start), RowButtonMode::Cancel) << "and starts it again";

    // Everything that would change the list or leave the page is refused while it runs.
    for (auto action : std::vector<std::function<void()>>{
             [&] { EXPECT_FALSE(Bll().RemoveFile(0)); }, [&] { Bll().ClearAll(); },
             [&] { EXPECT_FALSE(Bll().AddFiles()); }, [&] { EXPECT_FALSE(page_->ConfirmSwitch(L"视频压缩")); }}) {
        SeenDialog refusal;
        AnswerNext(&refusal, SDlgTipChina::kResultOk);
        action();
        EXPECT_EQ(refusal.lines, (std::vector<std::wstring>{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}));
    }
    EXPECT_EQ(List().Count(), 4u);
    EXPECT_EQ(chooser_.shown, 0);

    // Stop, and stop again: one mask for the run, hidden once when it has ended.
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->maskShows, 1);
    EXPECT_EQ(main_->maskHides, 1);
    EXPECT_EQ(main_->maskDepth, 0);
    EXPECT_EQ(Find(L"btn_img_convert")->GetWindowText(), L"立即压缩");
    EXPECT_EQ(Bll().GetStateWord(), 0u);
}

TEST_F(RunControlTest, TheTotalProgressLine) {
    // WaitingRows leaves rows 2 and 3 waiting; row 3 is then set to -2.
    auto paths = WaitingRows(4);
    List().SetState(paths[0], 1);
    List().GetAt(0).progress->store(100);
    List().SetState(paths[1], 0);
    List().GetAt(2).progress->store(40);
    List().SetState(paths[3], -2);
    // The timer tick is what refreshes the line here. The stopped row is left out of both the
    // average and the count: (100 + 100 + 40) / 3 = 80, the failed row weighing 100, and the 2
    // counts the rows in states 1 and 0.
    clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"80% 2/3");
    EXPECT_EQ(FindAs<SOUI::SProgress>(L"proTotalProgress")->GetValue(), 80);
    // A waiting file at 0 lowers the average.
    List().SetState(paths[3], -1);
    clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"60% 2/4");
    // With every row stopped there is nothing to total: the no-task text shows and the bar drops
    // to 0.
    for (const auto& p : paths) List().SetState(p, -2);
    clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    EXPECT_EQ(FindAs<SOUI::SProgress>(L"proTotalProgress")->GetValue(), 0);
    // Clears the run bit that WaitingRows added, so it does not carry over into TearDown.
    Bll().SetState(0);
}

// The header's count and the total line follow the rows as soon as they change, not at the
// next tick of the progress timer.
TEST_F(RunControlTest, TheHeaderAndTheTotalFollowRemovedRowsAndAnEmptiedListAtOnce) {
    auto paths = WaitingRows(3);
    for (size_t i = 0; i < paths.size(); ++i) {
        List().SetState(paths[i], 1);
        List().GetAt(i).progress->store(100);
    }
    // Clears the run bit WaitingRows added, leaving the state word 0 as it would be after a
    // finished run, before the rows are removed and the list is emptied.
    Bll().SetState(0);
    clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 3/3");

    SeenDialog remove, leave;
    // The helper gets the removal of the last row, the leave that empties the list, and a reader
    // returning the header text and the total line together.
    ExpectCountersFollowTheRows(
        [&] {
            AnswerNext(&remove, SDlgTipChina::kResultOk);
            EXPECT_TRUE(page_->OnItemRemove(2));
        },
        [&] {
            AnswerNext(&leave, SDlgTipChina::kResultOk);
            EXPECT_TRUE(page_->ConfirmSwitch(L"视频压缩"));
        },
        [&] {
            return std::pair{FindAs<SCtrlHeaderCtrl>(L"lv_header")->GetItemText(0),
                             Find(L"txtTotalStatus")->GetWindowText()};
        });
}

}  // namespace
}  // namespace pressa::test
