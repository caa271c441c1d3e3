// The video controller driving its mission manager and the real media engine: lists, a cancel
// in the middle of a conversion, and the output-folder check with the free space a video run
// asks for. (The start operations it shares with the GIF controller are shown there.)
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "modules/video/video_controller.h"
#include "modules/video/video_mission.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "tests/modules/video/video_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pressa::mission::FinishState;
using pressa::test::FakeMessageSink;
using pressa::test::FsPath;
using pressa::test::ItemPtr;
using pressa::test::ListedVideo;
using pressa::test::Prompts;
using pressa::test::Volumes;
using pressa::test::WidePath;
using pressa::video::kVideoModeQuality;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputMp4;

// Makes missions that hold the worker at their first progress report until the test lets
// them go on.
class HeldController : public CVVideoCompressController {
public:
    using CVVideoCompressController::CVVideoCompressController;

    // Every mission this controller makes is a Held tied to it, so the test can stop its worker at
    // the first progress report.
    CPIMission* CreateMission(CPInfoItem* item) override { return new Held(item, GetParam(), *this); }

    // Blocks the test thread until a held mission reports progress; the predicate also covers a
    // report that came before the wait.
    void WaitConverting() {
        std::unique_lock<std::mutex> lock(mutex_);
        m_changed.wait(lock, [&] { return m_converting; });
    }
    // Lets every held worker go on; the flag stays set, so later reports pass without waiting.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        m_released = true;
        m_changed.notify_all();
    }

private:
    class Held : public CVVideoCompressMission {
    public:
        Held(CPInfoItem* item, const CVVideoOutParam& param, HeldController& owner)
            : CVVideoCompressMission(item, param), m_owner(owner) {}
        // This runs on the worker: it marks converting and wakes the test before waiting, and the
        // wait gives up the mutex so Release can take it.
        bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
            {
                std::unique_lock<std::mutex> lock(m_owner.mutex_);
                m_owner.m_converting = true;
                m_owner.m_changed.notify_all();
                m_owner.m_changed.wait(lock, [&] { return m_owner.m_released; });
            }
            // Once released, the base report runs, so the mission sees whatever the test did while
            // it was held.
            return CVVideoCompressMission::OnConvertProgress(name, done, total);
        }

    private:
        HeldController& m_owner;
    };

    // These fields are shared by the test thread and the workers, and are touched only under
    // mutex_.
    std::mutex mutex_;
    std::condition_variable m_changed;
    bool m_converting = false;
    bool m_released = false;
};

class VideoControllerTest : public pressa::test::VideoSuite {
protected:
    void SetUp() override {
        VideoSuite::SetUp();
        // Both controllers write MP4 files into the test's out folder.
        for (CVVideoCompressController* c :
             {static_cast<CVVideoCompressController*>(&controller), static_cast<CVVideoCompressController*>(&held)}) {
            c->GetParam().outdir = WidePath(out.path()) + L"/";
            c->GetParam().outputType = 1;
            c->GetParam().OutputFormat = kVideoOutputMp4;
        }
    }

    pressa::test::TempDir drive{"pressa-videoctl-drive"};
    std::vector<ItemPtr> items;  // outlive the controllers
    FakeMessageSink sink;
    pressa::test::MissionMessages messages{sink};
    Prompts prompts;
    Volumes volumes{drive.path()};
    // The controllers are declared after sink, prompts and volumes, so they are built after those
    // members and destroyed before them.
    CVVideoCompressController controller{&sink, &prompts, volumes};
    HeldController held{&sink, &prompts, volumes};
};

TEST_F(VideoControllerTest, ListsRunInOrderAndSameNamesGetNumbered) {
    EXPECT_FALSE(controller.StartList({}));
    EXPECT_EQ(sink.Waiting(), 0u);

    pressa::test::TempDir other("pressa-videoctl-other");
    // Both files want clip.mp4, so the second in list order becomes clip_1.mp4.
    const fs::path second = other / "clip.MOV";
    fs::copy_file(fixtures->mov, second);
    items.push_back(ListedVideo(fixtures->mov, kVideoModeSpeed));
    items.push_back(ListedVideo(second, kVideoModeSpeed));
    ASSERT_TRUE(controller.StartList({items[0].get(), items[1].get()}));
    messages.ExpectFinished(items[0].get(), FinishState::Succeeded);
    messages.ExpectFinished(items[1].get(), FinishState::Succeeded);
    messages.ExpectEnd();
    EXPECT_EQ(FsPath(items[0]->outputPath), out.path() / "clip.mp4");
    EXPECT_EQ(FsPath(items[1]->outputPath), out.path() / "clip_1.mp4");
}

TEST_F(VideoControllerTest, CancellingARunningFileStopsTheEngineAndLeavesNoFile) {
    items.push_back(ListedVideo(fixtures->mov, kVideoModeQuality));
    items.push_back(ListedVideo(fixtures->avi, kVideoModeSpeed));
    CPInfoItem* running = items[0].get();
    CPInfoItem* waiting = items[1].get();
    ASSERT_TRUE(held.StartList({running, waiting}));
    // The stop is issued only once the running file is inside the engine, so it cancels a live
    // conversion.
    held.WaitConverting();
    // the page's stop: the waiting file is dropped at once, the running one is asked to end
    held.GetManager().StopAll();
    EXPECT_EQ(waiting->runState.load(), CPInfoItem::RunState::Idle);
    // Releasing lets the worker return to the engine, which then ends the run on the stop.
    held.Release();
    messages.ExpectFinished(running, FinishState::Cancelled);
    messages.ExpectEnd();

    EXPECT_EQ(running->runState.load(), CPInfoItem::RunState::Idle);
    // A cancel counts as no result: the result state returns to None, the code is -1 and the stop
    // text is set, with no output path and no leftover file.
    EXPECT_EQ(running->resultState.load(), CPInfoItem::ResultState::None);
    EXPECT_EQ(running->errorCode, -1);
    EXPECT_EQ(running->errorText, L"用户停止");
    EXPECT_EQ(running->outputPath, L"");
    EXPECT_EQ(pressa::test::FilesIn(out.path()), 0u);
    EXPECT_EQ(sink.Waiting(), 0u);
}

TEST_F(VideoControllerTest, AFolderWithoutAGibibyteFreeIsRefusedAndNothingIsQueued) {
    struct Case {
        const char* name;
        uint64_t free;
        bool blocked;  // a file where the folder should be
    };
    // 512 << 20 bytes is 512 MiB, half of a gibibyte; 1 << 40 is ample, so the second case is
    // refused only by the folder.
    const Case cases[] = {
        {"512 MiB free is too little for a video run", uint64_t{512} << 20, false},
        {"a folder that cannot be made", uint64_t{1} << 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        volumes.free = c.free;
        std::wstring folder = WidePath(out.path()) + L"/";
        // A file named file stands where the folder should be, so sub cannot be made.
        if (c.blocked) folder = WidePath(out.write("file", "in the way") / "sub") + L"/";
        controller.GetParam().outdir = folder;
        items.push_back(ListedVideo(fixtures->mov));
        CPInfoItem* item = items.back().get();
        item->resultSizeText = L"1.0 MB";

        // Both the list start and the single start are refused with one prompt each, hence two
        // prompts asked.
        EXPECT_FALSE(controller.StartList({item}));
        controller.Start(item, CPInfoItem::RunState::Idle);
        EXPECT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
        // A refused start changes neither the row's size text nor the controller's folder.
        EXPECT_EQ(item->resultSizeText, L"1.0 MB");
        EXPECT_FALSE(controller.GetManager().HasMission(item));
        EXPECT_EQ(controller.GetParam().outdir, folder);
        EXPECT_EQ(sink.Waiting(), 0u);
        // The blocker is removed before the next case; when there is no blocker, the call does
        // nothing.
        fs::remove(out.path() / "file");
    }
}

}  // namespace
