// The image pool under cancels: every submitted file gets exactly one result, whether the
// cancel or a worker wins. The sources do not exist, so the workers fail fast and no
// picture is decoded; what is tested is the hand-over between the threads.
#include <gtest/gtest.h>

#include <thread>

#include "modules/image/img_task_pool.h"
#include "services/text.h"
#include "tests/modules/image/result_sink.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

class ImagePoolTest : public ::testing::Test {
protected:
    void SetUp() override { pressa::test::InitImaging(); }
    CiFileItem Item(int i) {
        CiFileItem item;
        item.sourcePath = Utf8ToWString((dir / ("missing" + std::to_string(i) + ".jpg")).string());
        return item;
    }
    ImgConvertParam Settings() {
        ImgConvertParam p;
        p.outputFolder = Utf8ToWString((dir / "out").string());
        p.productSubFolder = false;
        return p;
    }
    pressa::test::TempDir dir{"pressa-imgpool"};
};

TEST_F(ImagePoolTest, ExactlyOneResultPerTaskUnderCancelRaces) {
    pressa::test::ResultSink sink;
    CiTaskPool pool;
    pool.SetWorkerLimit(4);
    constexpr int kRounds = 20, kTasks = 16;
    size_t expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<CiFileItem> items;
        for (int i = 0; i < kTasks; ++i) items.push_back(Item(round * kTasks + i));
        for (auto& item : items) pool.SubmitConvert(item, Settings(), sink.hwnd);
        // Cancel while the workers are claiming: some tasks have run, some not.
        if (round % 2 == 0) pool.CancelAllConvert();
        else
            for (int i = kTasks - 1; i >= 0; i -= 2) pool.CancelConvert(items[i].sourcePath);
        expected += kTasks;
        ASSERT_TRUE(sink.WaitForResults(expected));
    }
    ASSERT_TRUE(pressa::kit::MessageLoop::RunUntil([&] { return !pool.IsBusy(true) && sink.idle > 0; }));
    pressa::kit::MessageLoop::RunUntilIdle();
    EXPECT_EQ(sink.results.size(), expected);
    EXPECT_EQ(sink.perInput.size(), expected);
    for (const auto& [input, count] : sink.perInput) EXPECT_EQ(count, 1) << WStringToUtf8(input);
    for (const auto& r : sink.results) {
        EXPECT_EQ(r.state, ImgTaskState::Failed);
        if (!r.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(WStringToUtf8(r.output)));
        }
    }
}

TEST_F(ImagePoolTest, CancellingQueuedTasksReportsEachOnce) {
    pressa::test::ResultSink sink;
    CiTaskPool pool;
    pool.SetWorkerLimit(1);
    // The only worker runs the first task and then waits in SendMessage until this thread
    // serves messages, so the next three stay queued.
    pool.SubmitConvert(Item(0), Settings(), sink.hwnd);
    while (pressa::kit::PendingSentMessages() == 0) std::this_thread::yield();
    for (int i = 1; i <= 3; ++i) pool.SubmitConvert(Item(i), Settings(), sink.hwnd);
    pool.SubmitConvert(Item(2), Settings(), sink.hwnd);  // already queued: dropped
    EXPECT_EQ(pool.GetTaskCount(), 4u);
    EXPECT_TRUE(pool.HasConvert(Item(3).sourcePath));
    pool.CancelAllConvert();
    // The three queued cancels were sent on this thread and handled at once.
    ASSERT_EQ(sink.results.size(), 3u);
    for (const auto& r : sink.results) {
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.output.empty());
    }
    ASSERT_TRUE(sink.WaitForResults(4));
    ASSERT_TRUE(pressa::kit::MessageLoop::RunUntil([&] { return sink.idle > 0; }));
    EXPECT_EQ(sink.perInput.size(), 4u);
    EXPECT_EQ(sink.results[3].input, Item(0).sourcePath);
}

}  // namespace
