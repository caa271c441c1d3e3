// The audio business layer behind the page: the dialog at the end of a run for every mix of
// successes, failures and cancellations, how failures are filed, the usage event per file,
// the output-folder check, single rows started, cancelled and removed, the refusals while
// files are converted, and the cache folder at start.
#include <fstream>

#include "modules/audio/ca_folders.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/modules/audio/page/audio_page_fixture.h"
#include "ui/result_hold.h"

using pressa::audio::GetAudioCacheDir;
using pressa::audio::kCaTaskKindCompress;
using pressa::audio::kCaTaskKindInfo;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemFailed;
using pressa::audio::kItemInProgress;
using pressa::audio::kItemPending;

namespace pressa::test {
namespace {

using pressa::test::BlockerTask;

// Size and duration texts make the row look loaded; the rest comes from FromPath.
CaAudioItem ItemOf(const std::wstring& path) {
    CaAudioItem item = CaAudioItem::FromPath(path);
    item.sizeText = L"1.0 KB";
    item.durationText = L"00:00:01";
    return item;
}

class AudioBll : public AudioPageTest {
protected:
    // A finished report, as a task posts it.
    void Finish(const std::wstring& key, int32_t code, const std::wstring& text = {}, bool cancelled = false,
                const std::wstring& output = {}) {
        // Builds the report a task would post and posts it to the test window, so it is handled in
        // queue order with the idle notices the tests post; cancelled is stored as 1 or 0.
        auto* report = new CaTaskReport;
        report->key = key;
        report->code = code;
        report->text = text;
        report->cancelled = cancelled ? 1 : 0;
        report->outputPath = output;
        ::PostMessage(main_->m_hWnd, WM_AUDIO_TASK_FINISHED, reinterpret_cast<WPARAM>(report), 0);
    }
    // The compression pool's idle notice.
    void PoolIdle() {
        ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
        // The notice carries the pool as LPARAM; serving until idle lets the end-of-run handling
        // and any dialog it opens run before the call returns.
        TestDriver::RunUntilIdle();
    }
    // Holds the only compression worker until released.
    std::shared_ptr<BlockerTask> Block() {
        // With one worker the blocker takes it and every later compression waits in the queue; the
        // notify window routes finished reports to the test window, and waiting on running makes
        // sure the worker is held before the test goes on.
        CompressPool()->SetWorkerLimit(1);
        Bll().taskManager.SetNotifyWindow(kCaTaskKindCompress, main_->m_hWnd);
        auto blocker = std::make_shared<BlockerTask>();
        Bll().taskManager.AddTask(kCaTaskKindCompress, L"blocker", blocker);
        blocker->running.Wait();
        return blocker;
    }
};

TEST_F(AudioBll, TheEndOfARunShowsWhatTheCountsCallFor) {
    enum class Shown { Nothing, ResultBox, FailureList };
    struct Case {
        const char* name;
        int succeeded, failed, cancelled;
        Shown shown;
        int mode;
        std::wstring message;
    };
    // Mode 1 is the failure list with nothing compressed, mode 2 the one with at least one
    // success; only cancellations show nothing, and successes without failures show the result
    // box.
    const Case cases[] = {
        {"only cancellations", 0, 0, 2, Shown::Nothing, -1, L""},
        {"all compressed", 2, 0, 0, Shown::ResultBox, -1, L""},
        {"compressed and cancelled", 1, 0, 2, Shown::ResultBox, -1, L""},
        {"all failed", 0, 1, 0, Shown::FailureList, 1, L"导出失败，失败原因如下"},
        {"failed and cancelled, none compressed", 0, 1, 1, Shown::FailureList, 1, L"导出失败，失败原因如下"},
        {"some failed", 2, 1, 0, Shown::FailureList, 2, L"导出完成！成功2个，失败1个，失败原因如下"},
        {"some failed, some cancelled", 1, 1, 1, Shown::FailureList, 2,
         L"导出完成！成功1个，失败1个，用户取消1个，失败原因如下"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        resultBoxes.clear();
        std::vector<std::wstring> keys;
        // Keys are ordered successes, then failures, then cancellations, so the first failed key
        // is keys[succeeded]; with 2,1,0 that is f2.wav.
        for (int i = 0; i < c.succeeded + c.failed + c.cancelled; ++i) {
            keys.push_back(W(src_ / ("f" + std::to_string(i) + ".wav")));
            List().Add(ItemOf(keys.back()));
        }
        // Marks a run as active, as starting one does, before the reports arrive.
        Bll().AddState(CaBllMain::kStateRunActive);
        size_t k = 0;
        for (int i = 0; i < c.succeeded; ++i, ++k) Finish(keys[k], 0, L"", false, keys[k] + L".mp3");
        for (int i = 0; i < c.failed; ++i, ++k) Finish(keys[k], -1, L"文件已无压缩空间");
        for (int i = 0; i < c.cancelled; ++i, ++k) Finish(keys[k], 0, L"", true);
        SeenDialog seen;
        // The answer is armed before the notice so the failure list closes as soon as it opens;
        // clearing it afterwards keeps an unused answer from reaching the next case.
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        PoolIdle();
        TestDriver::AnswerNextModal(nullptr);

        // Only the failure list goes through the modal answer; the result box goes through the
        // fake that fills resultBoxes.
        EXPECT_EQ(seen.shown, c.shown == Shown::FailureList);
        EXPECT_EQ(resultBoxes.size(), c.shown == Shown::ResultBox ? 1u : 0u);
        if (c.shown == Shown::ResultBox) {
            EXPECT_EQ(resultBoxes[0].mode, 14);
            EXPECT_EQ(resultBoxes[0].title, L"导出成功");
            EXPECT_EQ(resultBoxes[0].ok, L"确认");
            EXPECT_EQ(resultBoxes[0].cancel, L"取消");
            EXPECT_TRUE(resultBoxes[0].text1.empty() && resultBoxes[0].text2.empty());
        }
        if (c.shown == Shown::FailureList) {
            EXPECT_TRUE(seen.errorList);
            EXPECT_EQ(seen.mode, c.mode);
            EXPECT_EQ(seen.message, c.message);
            const std::wstring failedKey = keys[static_cast<size_t>(c.succeeded)];
            EXPECT_NE(std::find(seen.lines.begin(), seen.lines.end(), L"文件已无压缩空间"), seen.lines.end());
            // Each failure row is numbered, as 1. followed by the file's key.
            EXPECT_NE(std::find(seen.lines.begin(), seen.lines.end(), L"1. " + failedKey), seen.lines.end());
        }
        // The run is over: every row may run again, the button starts, the summary is empty.
        EXPECT_FALSE(Bll().HasState(CaBllMain::kStateCompressing));
        EXPECT_FALSE(Bll().HasState(CaBllMain::kStateBatchRun));
        EXPECT_EQ(Find(L"btn_start")->GetWindowText(), L"立即压缩");
        // Whatever the reports set, the end of the run leaves every row at -1 and zeroes the
        // summary for the next run.
        for (size_t i = 0; i < List().Count(); ++i) EXPECT_EQ(List().GetAt(i).buttonState, -1);
        EXPECT_EQ(Bll().runSummary.successCount + Bll().runSummary.failureCount + Bll().runSummary.cancelCount, 0);
    }
}

// A run that ends while the question whether to close the program is open: its dialog waits
// for the answer, and is not shown at all when the program closes.
TEST_F(AudioBll, TheEndOfARunWaitsForAnOpenClosePrompt) {
    struct Case {
        const char* name;
        int32_t code;  // the file's result: 0 compressed, else failed
        CResultHold::Answer answer;
        bool box, list;
    } cases[] = {
        {"result box, the program stays", 0, CResultHold::Answer::ProgramStays, true, false},
        {"result box, the program closes", 0, CResultHold::Answer::ProgramCloses, false, false},
        {"failure list, the program stays", -1, CResultHold::Answer::ProgramStays, false, true},
        {"failure list, the program closes", -1, CResultHold::Answer::ProgramCloses, false, false},
    };
    CResultHold& hold = CResultHold::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        resultBoxes.clear();
        const std::wstring a = W(src_ / "a.wav");
        List().Add(ItemOf(a));
        Bll().AddState(CaBllMain::kStateRunActive);
        // A compressed file gets an output path so the result box has a file to show; a failure
        // carries the text that becomes the list's reason.
        Finish(a, c.code, L"文件已无压缩空间", false, c.code == 0 ? W(out_ / "a.mp3") : L"");
        SeenDialog early;
        AnswerNext(&early, SDlgErrorResult::kResultClose);
        // The hold stands for the open close prompt: Begin before the idle notice defers the run's
        // dialog, and End below releases it with the answer.
        hold.Begin();
        PoolIdle();
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_FALSE(early.shown) << "a failure list over the open prompt";
        EXPECT_TRUE(resultBoxes.empty()) << "a result box over the open prompt";
        EXPECT_FALSE(Bll().HasState(CaBllMain::kStateCompressing)) << "the page shows the run ended";
        SeenDialog seen;
        // A fresh answer catches the deferred failure list when End releases it; after
        // ProgramCloses neither dialog appears.
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        hold.End(c.answer);
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_EQ(resultBoxes.size(), c.box ? 1u : 0u);
        EXPECT_EQ(seen.shown, c.list);
        if (c.list) {
            EXPECT_EQ(seen.message, L"导出失败，失败原因如下");
        }
    }
}

TEST_F(AudioBll, ReportsQueuedBehindTheIdleNoticeCountInTheirRun) {
    // The first task failed at once and the pool went idle before the second was added; the
    // second then finished before the notice was handled.
    const std::wstring a = W(src_ / "a.wav"), b = W(src_ / "b.wav");
    List().Add(ItemOf(a));
    List().Add(ItemOf(b));
    Bll().AddState(CaBllMain::kStateRunActive);
    // Queue order is a's failure, a notice, b's success, a notice; the single dialog counts both
    // files, so b's report, though behind the first notice, joins the run.
    Finish(a, -1, L"文件已无压缩空间");
    ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
    Finish(b, 0, L"", false, W(out_ / "b.mp3"));
    ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
    SeenDialog seen;
    AnswerNext(&seen, 2);
    TestDriver::RunUntilIdle();
    TestDriver::AnswerNextModal(nullptr);
    EXPECT_EQ(seen.mode, 2);
    EXPECT_EQ(seen.message, L"导出完成！成功1个，失败1个，失败原因如下");
    // The second notice finds the run judged: nothing more is shown.
    EXPECT_TRUE(resultBoxes.empty());
}

// The pool went idle twice in one run (the first file failed at once) and the second notice is
// served inside the loop of the dialog the first one opened: the run was judged once, so no
// second dialog opens on top of it.
TEST_F(AudioBll, AnIdleNoticeServedInsideTheResultDialogShowsNothingMore) {
    struct Case {
        const char* name;
        int32_t secondCode;  // the second file's result: 0 compressed, else failed
        int mode;
        std::wstring message;
    } cases[] = {{"the second file compressed", 0, 2, L"导出完成！成功1个，失败1个，失败原因如下"},
                 {"the second file failed too", -1, 1, L"导出失败，失败原因如下"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        resultBoxes.clear();
        const std::wstring a = W(src_ / "a.wav"), b = W(src_ / "b.wav");
        List().Add(ItemOf(a));
        List().Add(ItemOf(b));
        Bll().AddState(CaBllMain::kStateRunActive);
        // The same queue as the previous test, but here the second notice is served from within
        // the first dialog's loop.
        Finish(a, -1, L"文件已无压缩空间");
        ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
        Finish(b, c.secondCode, L"文件已无压缩空间", false, W(out_ / "b.mp3"));
        ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
        SeenDialog first, second;
        // A second answer is armed inside the first dialog before the queue is served, so a second
        // dialog would be recorded and closed rather than block.
        AnswerNext(&first, SDlgErrorResult::kResultClose, [&](SOUI::SHostDialog*) {
            // The user reads the failures while the loop serves what is queued.
            AnswerNext(&second, SDlgErrorResult::kResultClose);
            TestDriver::RunUntilIdle();
        });
        TestDriver::RunUntilIdle();
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_TRUE(first.shown);
        EXPECT_EQ(first.mode, c.mode);
        EXPECT_EQ(first.message, c.message);
        EXPECT_FALSE(second.shown) << "a second failure list on top of the first";
        EXPECT_TRUE(resultBoxes.empty()) << "a result box on top of the failure list";
        EXPECT_EQ(Bll().runSummary.successCount + Bll().runSummary.failureCount + Bll().runSummary.cancelCount, 0);
    }
}

// Closing while files run: the pools wind down and each idle notice takes the close path. Only
// the first closes; a later one posts no second close or mask change.
TEST_F(AudioBll, TheClosePathRunsOnceForTwoIdleNotices) {
    const std::wstring a = W(src_ / "a.wav");
    List().Add(ItemOf(a));
    // The closing state sends each idle notice down the close path instead of to a run result.
    Bll().AddState(CaBllMain::kStateClosing);
    // The user is asked once more by this stand-in window; a no keeps it open, so whatever a
    // second pass posts would reach it.
    SeenDialog question, again;
    AnswerNext(&question, SDlgTipChina::kResultNo,
               [&](SOUI::SHostDialog*) { AnswerNext(&again, SDlgTipChina::kResultNo); });
    ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
    ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
    TestDriver::RunUntilIdle();
    TestDriver::AnswerNextModal(nullptr);
    EXPECT_TRUE(question.shown);
    // The window's counters show one close request and one mask hide although two notices arrived.
    EXPECT_EQ(main_->closeRequests, 1);
    EXPECT_EQ(main_->maskHides, 1);
    EXPECT_FALSE(again.shown);
    EXPECT_EQ(List().Count(), 0u) << "the close cleared the list";
}

TEST_F(AudioBll, FinishedFilesUpdateTheirRowsAndFailuresAreFiledByCode) {
    const std::wstring done = W(src_ / "done.wav"), failed = W(src_ / "failed.wav"), engine = W(src_ / "engine.wav"),
                       stopped = W(src_ / "stopped.wav");
    for (const auto& k : {done, failed, engine, stopped}) List().Add(ItemOf(k));
    // 2048 bytes give the 2.0 KB result text (2048 / 1024).
    const fs::path output = dir_.write("out/done.mp3", std::string(2048, 'x'));
    // The row is set to the cancel button so the report can be seen to reset it to -1.
    List().SetButtonState(done, 0);
    Finish(done, 0, L"", false, W(output));
    Finish(failed, -1, L"文件已无压缩空间");
    // An engine code other than -1 is filed under the general failure reason, while the row keeps
    // the engine's own code and text; the -1 failure above is filed under its own text.
    Finish(engine, -22, L"Invalid argument");
    // A cancelled report counts as a cancellation, sends the row back to pending with the start
    // button, and is filed under the cancel reason.
    Finish(stopped, 0, L"", true);
    TestDriver::RunUntilIdle();

    const CaAudioItem d = List().GetByKey(done);
    EXPECT_EQ(d.state, kItemCompressed);
    EXPECT_EQ(d.resultText, L"2.0 KB");
    EXPECT_EQ(d.outputPath, W(output));
    EXPECT_EQ(d.buttonState, -1);
    const CaAudioItem f = List().GetByKey(engine);
    EXPECT_EQ(f.state, kItemFailed);
    EXPECT_EQ(f.errorCode, -22);
    EXPECT_EQ(f.errorText, L"Invalid argument");
    EXPECT_EQ(f.resultText, L" --");
    const CaAudioItem s = List().GetByKey(stopped);
    EXPECT_EQ(s.state, kItemPending);
    EXPECT_EQ(s.buttonState, 1);
    EXPECT_EQ(s.resultText, L" --");

    CExportResult& summary = Bll().runSummary;
    EXPECT_EQ(summary.successCount, 1);
    // The -1 and -22 reports both count as failures; the cancellation is counted apart.
    EXPECT_EQ(summary.failureCount, 2);
    EXPECT_EQ(summary.cancelCount, 1);
    EXPECT_EQ(summary.reasons[L"文件已无压缩空间"], std::vector<std::wstring>{failed});
    EXPECT_EQ(summary.reasons[L"文件压缩失败"], std::vector<std::wstring>{engine});
    EXPECT_EQ(summary.reasons[L"用户取消"], std::vector<std::wstring>{stopped});

    // One usage event per finished file.
    const auto events = sink_.Events();
    ASSERT_EQ(events.size(), 4u);
    for (const auto& [code, json] : events) {
        EXPECT_EQ(code, L"1");
        EXPECT_NE(json.find(L"\"function_module\":\"audio\""), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"export_format\":\"mp3\""), std::wstring::npos) << json;
        // Every event, the failures and the cancellation included, carries the mp3 export format
        // and the wav source.
        EXPECT_NE(json.find(L"\"material_phonology\":\"wav\""), std::wstring::npos) << json;
    }
    // Events come in report order: index 0 is the compressed file with result 1 and no cause,
    // index 2 the engine failure with result 0 and a cause of code then text.
    EXPECT_NE(events[0].second.find(L"\"result\":\"1\""), std::wstring::npos);
    EXPECT_NE(events[0].second.find(L"\"cause\":\"\""), std::wstring::npos);
    EXPECT_NE(events[2].second.find(L"\"result\":\"0\""), std::wstring::npos);
    EXPECT_NE(events[2].second.find(L"\"cause\":\"-22 Invalid argument\""), std::wstring::npos);
}

TEST_F(AudioBll, TheResultBoxShowsTheFirstCompressedOutput) {
    const std::wstring a = W(src_ / "a.wav"), b = W(src_ / "b.wav");
    List().Add(ItemOf(a));
    List().Add(ItemOf(b));
    Bll().AddState(CaBllMain::kStateRunActive);
    // a is compressed without an output path, so answering the box with 1 reveals b's, the first
    // output that has a path.
    Finish(a, 0, L"", false, L"");
    Finish(b, 0, L"", false, W(out_ / "b.mp3"));
    resultBoxAnswer = 1;
    PoolIdle();
    EXPECT_EQ(revealed, std::vector<std::wstring>{W(out_ / "b.mp3")});

    // No output to show: the file is said to be gone.
    List().Clear();
    List().Add(ItemOf(a));
    Bll().AddState(CaBllMain::kStateRunActive);
    Finish(a, 0, L"", false, L"");
    SeenDialog seen;
    // With no output at all, answering 1 shows a message that the file is missing and reveals
    // nothing.
    AnswerNext(&seen, 1);
    PoolIdle();
    EXPECT_EQ(seen.lines, (std::vector<std::wstring>{L"文件不存在；文件可能被删除/重命名", L"或被移动到其他路径"}));
}

TEST_F(AudioBll, OpenButtonsShowTheRowsOutputOrTheOutputFolder) {
    const fs::path output = dir_.write("out/a.mp3", "x");
    const std::wstring a = W(src_ / "a.wav");
    List().Add(ItemOf(a));
    List().SetOutputPath(a, W(output));
    // OpenItemDir reveals the row's output while it exists; once it is deleted a message is shown
    // instead and nothing more is revealed.
    Bll().OpenItemDir(0);
    EXPECT_EQ(revealed, std::vector<std::wstring>{W(output)});
    fs::remove(output);
    SeenDialog seen;
    AnswerNext(&seen, 1);
    Bll().OpenItemDir(0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(revealed.size(), 1u);

    // With doneCreatDir set the output folder gains the product subfolder, which the open button
    // creates and opens.
    GlobalSetting::Instance().doneCreatDir = true;
    page_->RefreshListState();
    ASSERT_TRUE(drv_->Click(L"btn_opendir"));
    const std::wstring expected = W(out_) + L"/砾森图片压缩软件(联运版)/";
    EXPECT_EQ(openedFolders, std::vector<std::wstring>{expected});
    EXPECT_TRUE(fs::is_directory(out_ / "砾森图片压缩软件(联运版)"));
}

TEST_F(AudioBll, TheOutputFolderCheckAsksFor300MiBBelowTheProductFolder) {
    GlobalSetting::Instance().doneCreatDir = true;
    AddFiles({Tone("a.wav", 1)});
    // Free space exactly equal to the need is enough: no prompt, the run writes into the product
    // subfolder, and the setting keeps its value.
    volumes_.free = CaBllMain::kNeededOutputBytes;
    ASSERT_TRUE(Bll().StartAll());
    ASSERT_FALSE(volumes_.asked.empty());
    // The free space is asked for the product subfolder path, without a trailing slash.
    EXPECT_EQ(volumes_.asked.back(), W(out_) + L"/砾森图片压缩软件(联运版)");
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(main_->outdirChanged, 0);
    EXPECT_EQ(Bll().settings.current.dir, W(out_) + L"/");
    EXPECT_TRUE(fs::exists(out_ / "砾森图片压缩软件(联运版)" / "a.mp3"));

    // A byte short: the fuller folder is proposed; taking it stores its root.
    const fs::path disk = dir_ / "disk2";
    fs::create_directories(disk);
    // One byte short, the drive list offers disk2; answering OK stores its root with a trailing
    // slash and tells the window once.
    volumes_.free = CaBllMain::kNeededOutputBytes - 1;
    volumes_.drives = {{W(disk), 1ull << 40}};
    SeenDialog seen;
    AnswerNext(&seen, SDlgTipChina::kResultOk);
    ASSERT_TRUE(Bll().StartAll());
    EXPECT_TRUE(seen.shown);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Bll().settings.current.dir, W(disk) + L"/");
    EXPECT_EQ(main_->outdirChanged, 1);
    EXPECT_TRUE(fs::exists(disk / "砾森图片压缩软件(联运版)" / "a.mp3"));

    // Closing the prompt abandons the start.
    volumes_.drives = {{W(dir_ / "disk3"), 1ull << 40}};
    fs::create_directories(dir_ / "disk3");
    Bll().settings.current.dir = W(out_) + L"/";
    SeenDialog closed;
    // Closing the prompt instead of answering OK makes StartAll return false with no compressing
    // state and no task.
    AnswerNext(&closed, SDlgTipChina::kResultClose);
    EXPECT_FALSE(Bll().StartAll());
    EXPECT_FALSE(Bll().HasState(CaBllMain::kStateCompressing));
    EXPECT_EQ(CompressPool()->GetTaskCount(), 0u);
}

TEST_F(AudioBll, ARunWithoutSuccessRemovesTheOutputFolderItMade) {
    GlobalSetting::Instance().doneCreatDir = true;
    for (bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds ? "a file succeeds" : "nothing succeeds");
        const fs::path made = dir_ / (succeeds ? "kept" : "made");
        // A deep folder under a parent that does not exist yet, so the run must create both.
        Bll().settings.current.dir = W(made / "deep") + L"/";
        List().Clear();
        const fs::path tone = Tone(succeeds ? "kept.wav" : "gone.wav", 1);
        AddFiles({tone});
        // Deleting the listed tone makes its compression fail, so that run has no success.
        if (!succeeds) fs::remove(tone);  // gone after it was listed
        SeenDialog seen;
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        ASSERT_TRUE(Bll().StartAll());
        ASSERT_TRUE(WaitForRunEnd());
        TestDriver::AnswerNextModal(nullptr);
        EXPECT_EQ(seen.shown, !succeeds);
        // With no success the whole made chain is removed; with one success the kept folder stays.
        EXPECT_EQ(fs::exists(made), succeeds);
    }
}

TEST_F(AudioBll, OneRowRunsWithoutABatchAndCanBeCancelledWhileQueued) {
    const fs::path a = Tone("a.wav", 1), b = Tone("b.wav", 1);
    AddFiles({a, b});
    // The blocker holds the only worker, so a's task stays queued and can still be cancelled.
    auto blocker = Block();
    // A single-row start sets the compressing state without the batch state, so the main button
    // keeps its start label.
    EXPECT_EQ(page_->OnItemStart(0, W(a), 1), 0);
    EXPECT_TRUE(Bll().HasState(CaBllMain::kStateCompressing));
    EXPECT_FALSE(Bll().HasState(CaBllMain::kStateBatchRun));
    EXPECT_EQ(Find(L"btn_start")->GetWindowText(), L"立即压缩");
    EXPECT_EQ(List().GetAt(0).state, kItemInProgress);
    EXPECT_TRUE(Bll().CheckIdle());

    // Leaving is refused while any compression is under way.
    SeenDialog busy;
    AnswerNext(&busy, 1);
    // ConfirmSwitch refuses while any compression runs, even without a batch, and shows the busy
    // lines.
    EXPECT_FALSE(page_->ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(busy.lines, (std::vector<std::wstring>{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}));

    // Removing a row with a task is refused.
    SeenDialog refused;
    AnswerNext(&refused, 1);
    // A row whose file has a task cannot be removed; the refusal shows a message and both rows
    // stay.
    EXPECT_FALSE(page_->OnItemRemove(0));
    EXPECT_TRUE(refused.shown);
    EXPECT_EQ(List().Count(), 2u);

    // The cancel button of the queued row.
    List().SetButtonStateAt(0, 0);
    // Button state 0 on a's queued row cancels it and returns 1, the start state the row goes back
    // to.
    EXPECT_EQ(page_->OnItemStart(0, W(a), 0), 1);
    // A start button pressed on a row with a task changes nothing.
    EXPECT_EQ(page_->OnItemStart(1, W(b), 0), 0);
    // Each call returns the button state it was given, 0 and then -1.
    EXPECT_EQ(page_->OnItemStart(1, W(b), -1), -1);
    // The cancellation lands once messages are served; the row is then pending with the start
    // button, zero progress and the empty result text.
    ASSERT_TRUE(TestDriver::RunUntil([&] { return List().GetAt(0).state == kItemPending; }));
    const CaAudioItem item = List().GetAt(0);
    EXPECT_EQ(item.buttonState, 1);
    EXPECT_EQ(item.progress, 0.0);
    EXPECT_EQ(item.resultText, L" --");

    // Released, the worker runs what is queued; only b produces an output.
    blocker->release.Open();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(List().GetAt(1).state, kItemCompressed);
    EXPECT_TRUE(fs::exists(out_ / "b.mp3"));
    EXPECT_FALSE(fs::exists(out_ / "a.mp3"));
    EXPECT_TRUE(resultBoxes.size() == 1u);  // b compressed; a cancelled is not listed

    // Idle again: leaving asks, and yes empties the list and saves the settings.
    SeenDialog ask;
    AnswerNext(&ask, 1);
    EXPECT_TRUE(page_->ConfirmSwitch(L"图片压缩"));
    EXPECT_EQ(ask.lines, (std::vector<std::wstring>{L"切换将清空当前列表文件", L"是否确认切换至图片压缩？"}));
    EXPECT_EQ(List().Count(), 0u);
}

TEST_F(AudioBll, RowsWaitWhileFilesAreBeingLoaded) {
    const fs::path a = Tone("a.wav", 1);
    AddFiles({a});
    auto blocker = std::make_shared<BlockerTask>();
    // A running task in the info pool counts as loading files, which blocks single-row starts.
    Bll().taskManager.AddTask(kCaTaskKindInfo, L"loading", blocker);
    blocker->running.Wait();
    SeenDialog seen;
    AnswerNext(&seen, 1);
    // The refused start answers 1, the state passed in, after a message, and queues no
    // compression.
    EXPECT_EQ(page_->OnItemStart(0, W(a), 1), 1);
    EXPECT_EQ(seen.lines, std::vector<std::wstring>{L"加载文件中，请稍侯再操作！"});
    EXPECT_EQ(CompressPool()->GetTaskCount(), 0u);
    blocker->release.Open();
    // Waits for the info pool to be free again before the out-of-range check.
    TestDriver::RunUntil([&] { return !Bll().taskManager.GetPool(kCaTaskKindInfo)->IsBusy(true); });
    TestDriver::RunUntilIdle();
    // A row past the end changes nothing.
    EXPECT_EQ(page_->OnItemStart(5, L"/none", 1), 1);
}

TEST_F(AudioBll, RemovingAndClearingAskFirst) {
    const fs::path a = Tone("a.wav", 1), b = Tone("b.wav", 1);
    AddFiles({a, b});
    SeenDialog no;
    AnswerNext(&no, SDlgTipChina::kResultNo);
    // Each removal asks first; a no keeps the row and the call returns false.
    EXPECT_FALSE(page_->OnItemRemove(1));
    EXPECT_EQ(no.lines, std::vector<std::wstring>{L"是否从列表中移除该文件？"});
    EXPECT_EQ(List().Count(), 2u);

    SeenDialog yes;
    AnswerNext(&yes, 1);
    EXPECT_TRUE(page_->OnItemRemove(1));
    EXPECT_EQ(List().Count(), 1u);
    // The header shows the row count in parentheses; the drop button appears only once the list is
    // empty, when the right panel is also disabled.
    EXPECT_EQ(page_->lvHeader->GetItemText(0), L"   文件名称（1）");
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible(TRUE));
    AnswerNext(&yes, 1);
    EXPECT_TRUE(page_->OnItemRemove(0));
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible(TRUE));
    EXPECT_TRUE(Find(L"winAudioRight")->IsDisabled(TRUE));

    AddFiles({a, b});
    SeenDialog clear;
    AnswerNext(&clear, 1);
    ASSERT_TRUE(drv_->Click(L"btn_empty"));
    EXPECT_EQ(clear.lines, std::vector<std::wstring>{L"是否移除列表中所有的文件？"});
    EXPECT_EQ(List().Count(), 0u);
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible(TRUE));
    // After the clear the header loses its count.
    EXPECT_EQ(page_->lvHeader->GetItemText(0), L"   文件名称");

    // While a run is active every add and the clear button are refused.
    AddFiles({a});
    Bll().AddState(CaBllMain::kStateRunActive);
    SeenDialog busy;
    AnswerNext(&busy, 1);
    ASSERT_TRUE(drv_->Click(L"btn_addFile"));
    EXPECT_EQ(busy.lines, (std::vector<std::wstring>{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}));
    // The busy message comes before the chooser would open, so the chooser is never shown.
    EXPECT_EQ(chooser_.shown, 0);
    AnswerNext(&busy, 1);
    EXPECT_FALSE(Bll().ClearList());
    EXPECT_EQ(List().Count(), 1u);
    Bll().RemoveState(CaBllMain::kStateRunActive);
}

// After a row is removed the row at its place is selected, and the row a Shift+click extends
// from stays on its file; after the list was emptied nothing of the old selection is left.
TEST_F(AudioBll, TheSelectionFollowsItsFilesWhenRowsGo) {
    const fs::path tone = Tone("t.wav", 1);
    std::vector<fs::path> files;
    // Four copies of one tone under distinct names, so rows are told apart by file name.
    for (int i = 0; i < 4; ++i) {
        files.push_back(src_ / ("p" + std::to_string(i) + ".wav"));
        fs::copy_file(tone, files.back());
    }
    auto nameAt = [&](int row) {
        return fs::path(std::wstring(List().GetAt(static_cast<size_t>(row)).path)).filename().string();
    };
    struct Case {
        const char* name;
        int removed;
        std::string selected;  // the file at the removed row's place afterwards
    } cases[] = {{"a row above the anchor", 0, "p1.wav"}, {"a row below the anchor", 3, "p2.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        AddFiles(files);
        CAdapterFileList* adapter = page_->GetAdapter();
        // Row 2, p2.wav, is the anchor in both cases.
        adapter->SetAnchorSel(2);
        SeenDialog yes;
        AnswerNext(&yes, 1);
        ASSERT_TRUE(page_->OnItemRemove(c.removed));
        EXPECT_EQ(nameAt(adapter->GetAnchorSel()), "p2.wav");
        ASSERT_EQ(adapter->GetSelRows().size(), 1u);
        // Removing row 0 moves p2 to row 1 and selects p1, now at row 0; removing row 3, the last,
        // selects the new last row, p2.
        EXPECT_EQ(nameAt(adapter->GetSelRows()[0]), c.selected);
    }
    SeenDialog clear;
    AnswerNext(&clear, 1);
    ASSERT_TRUE(drv_->Click(L"btn_empty"));
    ASSERT_EQ(List().Count(), 0u);
    // The clear resets the anchor to -1, and rows added afterwards start unselected.
    EXPECT_EQ(page_->GetAdapter()->GetAnchorSel(), -1);
    AddFiles(files);
    EXPECT_TRUE(page_->GetAdapter()->GetSelRows().empty()) << "no file of the new list is selected";
}

TEST_F(AudioBll, ProgressReachesTheListedFileOnlyAndItsTemporaryWav) {
    const std::wstring a = W(src_ / "a.wav");
    List().Add(ItemOf(a));
    List().AddAlias(a, L"/cache/7.wav");
    // Progress goes by key or alias; an unknown key is accepted but moves nothing.
    EXPECT_TRUE(Bll().OnConvertProgress(L"/none.wav", 1, 2));
    EXPECT_EQ(List().GetAt(0).progress, 0.0);
    // 1 of 4 through the alias gives 0.25 on the source row.
    EXPECT_TRUE(Bll().OnConvertProgress(L"/cache/7.wav", 1, 4));
    EXPECT_EQ(List().GetAt(0).progress, 0.25);
    // A total of 0 leaves the progress at 0.25 rather than dividing by it.
    EXPECT_TRUE(Bll().OnConvertProgress(a, 5, 0));
    EXPECT_EQ(List().GetAt(0).progress, 0.25);
}

TEST_F(AudioBll, StartingTheLayerEmptiesTheCacheFolderButNotItsFolders) {
    // The page is closed first so the cache can be seeded before OpenPage starts the layer again.
    ClosePage();
    const fs::path cache = WStringToUtf8(GetAudioCacheDir());
    fs::create_directories(cache / "keep");
    { std::ofstream(cache / "old.wav") << "x"; }
    { std::ofstream(cache / "keep" / "inner.wav") << "x"; }
    OpenPage();
    // Starting deletes the files directly in the cache folder but keeps its subfolders and their
    // files.
    EXPECT_FALSE(fs::exists(cache / "old.wav"));
    EXPECT_TRUE(fs::exists(cache / "keep" / "inner.wav"));
}

}  // namespace
}  // namespace pressa::test
