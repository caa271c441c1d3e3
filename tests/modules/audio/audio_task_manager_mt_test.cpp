// The audio task manager and the compression task under concurrency: worker limits, cancels
// of queued tasks, duplicate submissions, and exactly one finished report per task however
// Run and Cancel interleave. Workers are held by gates; nothing sleeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/audio/ca_task.h"
#include "modules/audio/ca_task_manager.h"
#include "services/text.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::kCaTaskKindCompress;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemInProgress;
using pressa::test::AudioReportWindow;
using pressa::test::BlockerTask;
using pressa::test::TempDir;

// The same key goes into both paths, because the manager finds items by this path.
CaAudioItem ItemOf(const std::wstring& path) {
    CaAudioItem item;
    item.path = path;
    item.media.path = path;
    return item;
}

// Half the processors, rounded down, with a floor of one; zero covers hardware_concurrency
// reporting it cannot tell, and 3 gives 1.
TEST(AudioTaskManager, WorkerLimitIsHalfTheProcessorsAndAtLeastOne) {
    const struct {
        unsigned processors;
        int workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {8, 4}, {12, 6}, {16, 8}};
    for (const auto& c : cases) EXPECT_EQ(CaTaskManager::WorkerLimitFor(c.processors), c.workers) << c.processors;

    CaTaskManager manager;
    // Pools exist for kinds 0, 2 and 4, each sized for this machine; kind 1 has none.
    for (int32_t kind : {0, 2, 4}) {
        ASSERT_NE(manager.GetPool(kind), nullptr);
        EXPECT_EQ(manager.GetPool(kind)->GetWorkerLimit(),
                  CaTaskManager::WorkerLimitFor(std::thread::hardware_concurrency()));
    }
    EXPECT_EQ(manager.GetPool(1), nullptr);
}

// A single worker held by a blocker task, so everything a test submits waits in the queue and can
// be cancelled before it runs.
class AudioTaskQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_.GetPool(kCaTaskKindCompress)->SetWorkerLimit(1);
        manager_.SetNotifyWindow(kCaTaskKindCompress, window_.hwnd);
        // The only worker waits here, so everything submitted after it stays queued.
        manager_.AddTask(kCaTaskKindCompress, L"blocker", blocker_);
        // Waiting until the blocker runs keeps later tasks from racing it for the one worker.
        blocker_->running.Wait();
        args_.outputType = 1;
        // Output type 1 writes into args_.dir rather than beside the source; the trailing slash
        // matches how the other runners build that folder.
        args_.dir = Utf8ToWString(out_.str()) + L"/";
    }
    // Opens the gate so the worker can leave the blocker before the manager is destroyed.
    void TearDown() override { blocker_->release.Open(); }

    // Any regular file anywhere below the folder counts as output.
    bool OutputFolderIsEmpty() const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(out_.path()))
            if (e.is_regular_file()) return false;
        return true;
    }

    TempDir out_;
    AudioReportWindow window_;
    CaTaskManager manager_;
    CaConvertArgs args_;
    std::shared_ptr<BlockerTask> blocker_ = std::make_shared<BlockerTask>();
};

TEST_F(AudioTaskQueueTest, CancellingAQueuedTaskReportsItOnceAndWritesNothing) {
    manager_.files.Add(ItemOf(L"/music/a.wav"));
    manager_.SubmitCompress(manager_.GetFile(L"/music/a.wav"), args_, window_.hwnd);
    manager_.SubmitCompress(manager_.GetFile(L"/music/a.wav"), args_, window_.hwnd);  // held already
    EXPECT_TRUE(manager_.HasTask(L"/music/a.wav"));
    // Two tasks: the blocker and one compression; the duplicate submission added nothing.
    EXPECT_EQ(manager_.GetPool(kCaTaskKindCompress)->GetTaskCount(), 2u);

    manager_.CancelTask(L"/music/a.wav");
    // The second cancel finds nothing and must not produce a second report.
    manager_.CancelTask(L"/music/a.wav");
    EXPECT_FALSE(manager_.HasTask(L"/music/a.wav"));
    blocker_->release.Open();
    ASSERT_TRUE(window_.WaitIdle());

    const auto reports = window_.FinishedOf(L"/music/a.wav");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].cancelled, 1);
    EXPECT_EQ(reports[0].code, 0);
    EXPECT_TRUE(reports[0].outputPath.empty());
    // No start report, because the queued task never reached a worker.
    EXPECT_TRUE(window_.started.empty());
    EXPECT_TRUE(OutputFolderIsEmpty());
    EXPECT_FALSE(manager_.IsBusy(true));
}

TEST_F(AudioTaskQueueTest, SubmitAllResetsEveryRowAndCancelAllReportsEachOnce) {
    // With an empty list the call still succeeds and queues nothing beyond the blocker.
    EXPECT_TRUE(manager_.SubmitCompressAll(window_.hwnd));  // empty list: nothing
    EXPECT_EQ(manager_.GetPool(kCaTaskKindCompress)->GetTaskCount(), 1u);

    const std::vector<std::wstring> keys = {L"/music/a.wav", L"/music/b.mp3", L"/music/c.ogg"};
    for (const auto& k : keys) {
        CaAudioItem item = ItemOf(k);
        // Items start out as if already compressed, so the test can see the resubmission reset
        // every field.
        item.progress = 1.0;
        item.state = kItemCompressed;
        item.buttonState = -1;
        item.resultText = L"1.0 KB";
        manager_.files.Add(item);
    }
    manager_.SetArgs(args_);
    EXPECT_TRUE(manager_.SubmitCompressAll(window_.hwnd));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const CaAudioItem item = manager_.files.GetAt(i);
        EXPECT_EQ(item.progress, 0.0);
        EXPECT_EQ(item.state, kItemInProgress);
        EXPECT_EQ(item.buttonState, 0);
        EXPECT_EQ(item.resultText, L" --");
        EXPECT_TRUE(manager_.HasTask(keys[i]));
    }
    manager_.CancelAll();
    ASSERT_TRUE(window_.WaitIdle());
    for (const auto& k : keys) {
        const auto reports = window_.FinishedOf(k);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].cancelled, 1);
    }
    // Exactly one report per item; the blocker, added directly rather than as a compression, sends
    // none to the window.
    EXPECT_EQ(window_.finished.size(), keys.size());
    EXPECT_FALSE(manager_.IsBusy(true));
    EXPECT_TRUE(OutputFolderIsEmpty());
}

// A task that reads the manager's list once it is let go, as a cancelled compression does
// on its way out.
class ListReadingTask : public ITask {
public:
    explicit ListReadingTask(CaFileList& list) : list_(list) {}
    // Marks itself running, waits to be let go, then reads the list.
    bool Run() override {
        running.Open();
        release.Wait();
        seen = list_.Count();
        return true;
    }
    // Releasing the gate is the whole cancel, so cancelling makes Run read the list at once.
    bool Cancel() override {
        release.Open();
        return true;
    }
    pressa::test::Gate running;
    pressa::test::Gate release;
    size_t seen = 0;

private:
    CaFileList& list_;
};

TEST(AudioTaskManager, DestructionWaitsForTheWorkersBeforeTheListGoes) {
    auto manager = std::make_unique<CaTaskManager>();
    manager->files.Add(ItemOf(L"/music/a.wav"));
    auto task = std::make_shared<ListReadingTask>(manager->files);
    manager->AddTask(kCaTaskKindCompress, L"/music/a.wav", task);
    task->running.Wait();
    manager.reset();  // cancels the task, which then reads the list
    // A count of 1 shows the list still held its item when the released task read it, so the
    // manager joined its workers before its list went.
    EXPECT_EQ(task->seen, 1u);
}

// Run and Cancel race on every task; each task reports exactly once.
TEST(AudioTaskCompress, RunAndCancelInAnyOrderGiveOneFinishedReport) {
    AudioReportWindow window;
    CaFileList list;
    constexpr int kTasks = 200;
    // Kept alive here so keys can be looked up after the runs.
    std::vector<std::shared_ptr<CaTaskCompress>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        auto task = std::make_shared<CaTaskCompress>();
        task->key = L"/music/" + std::to_wstring(i) + L".wav";  // not listed: the run ends at once
        task->list = &list;
        task->hwnd = window.hwnd;
        tasks.push_back(task);
    }
    for (int i = 0; i < kTasks; ++i) {
        auto& task = tasks[static_cast<size_t>(i)];
        // Every third task is cancelled before it runs, on one thread; the rest race Run on a new
        // thread against Cancel on this one.
        if (i % 3 == 0) {
            task->Cancel();
            task->Run();
        } else {
            // The capture by reference is sound only because join follows before the loop moves
            // on.
            std::thread runner([&] { task->Run(); });
            task->Cancel();
            runner.join();
        }
    }
    ASSERT_TRUE(window.WaitFinished(kTasks));
    // Draining the loop after the expected count lets any duplicate report arrive before the size
    // is checked.
    pressa::kit::MessageLoop::RunUntilIdle();
    EXPECT_EQ(window.finished.size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) {
        const auto reports = window.FinishedOf(tasks[static_cast<size_t>(i)]->key);
        ASSERT_EQ(reports.size(), 1u) << i;
        // Whoever reported, the unlisted file never got to a conversion.
        EXPECT_TRUE(reports[0].code == 0 || reports[0].code == -1);
    }
    EXPECT_TRUE(window.started.empty());
}

// A report whose window is gone is freed by the sender (the leak checker watches this).
TEST(AudioTaskCompress, ReportsToAMissingWindowAreFreed) {
    CaFileList list;
    CaTaskCompress task;
    task.key = L"/music/a.wav";
    task.list = &list;
    // With no window the report has nowhere to go, so the sender must free it itself.
    task.hwnd = nullptr;
    // Run fails because the file is not in the list; the Cancel that follows must not report or
    // free a second time.
    EXPECT_FALSE(task.Run());
    task.Cancel();
}

}  // namespace
