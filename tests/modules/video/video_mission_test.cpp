// Video missions run through the real media engine on clips made at test time: the three
// modes, output names and containers, the copy of a source the engine cannot shrink, engine
// failures, stops from another thread and output folders.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/engine_error.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/video/video_fixtures.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using pressa::engine::EngineErrorText;
using pressa::services::kProductDisplayName;
using pressa::test::FsPath;
using pressa::test::ItemPtr;
using pressa::test::ListedVideo;
using pressa::test::UnprobedVideo;
using pressa::test::VideoFixtures;
using pressa::test::WidePath;
using pressa::video::kVideoErrorCancelled;
using pressa::video::kVideoErrorOutputPath;
using pressa::video::kVideoModeBalance;
using pressa::video::kVideoModeQuality;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputMp4;
using pressa::video::kVideoOutputSourceFormat;

class VideoMissionTest : public pressa::test::VideoSuite {
protected:
    void SetUp() override {
        VideoSuite::SetUp();
        param.outdir = WidePath(out.path()) + L"/";
        param.outputType = 1;
        param.OutputFormat = kVideoOutputMp4;
    }

    // Each call makes a fresh mission on the shared param and runs it on the calling thread,
    // returning its result code.
    int32_t Run(CPInfoItem* item) { return CVVideoCompressMission(item, param).Run(); }
    size_t FilesInOut() const { return pressa::test::FilesIn(out.path()); }

    CVVideoOutParam param;
};

// A mission that, at its first progress report, waits on the worker until the test thread
// says so, and may act there before the engine goes on.
class HeldMission : public CVVideoCompressMission {
public:
    using CVVideoCompressMission::CVVideoCompressMission;
    // This is called on the worker inside the engine's first progress report, before the base
    // handling; m_reported makes it fire only once per mission.
    std::function<void()> atFirstProgress;

    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
        if (!m_reported && atFirstProgress) atFirstProgress();
        m_reported = true;
        return CVVideoCompressMission::OnConvertProgress(name, done, total);
    }

private:
    bool m_reported = false;
};

// One-shot signal between two threads.
class Signal {
public:
    // A Raise that comes before Wait is kept by the flag, so Wait then returns at once; the
    // predicate also guards against spurious wakeups.
    void Raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        m_raised = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        m_changed.wait(lock, [&] { return m_raised; });
    }

private:
    std::mutex mutex_;
    std::condition_variable m_changed;
    bool m_raised = false;
};

TEST_F(VideoMissionTest, EachModeGivesASmallerPlayableH264Output) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t percent;
        double fps;     // 30 fps source: 15 plus the percentage of the 15 above
        bool hardware;  // hardware encoders tried first (none here: x264 takes over)
    };
    // Worked: speed at 60 gives 15 + 9 = 24 fps, balanced at 40 gives 15 + 6 = 21, and quality
    // keeps 30.
    const Case cases[] = {
        {"speed", kVideoModeSpeed, 60, 24, true},
        {"balanced", kVideoModeBalance, 40, 21, false},
        {"quality", kVideoModeQuality, 100, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the speed case turns hardware on; the suite's TearDown sets it back to true.
        GlobalSetting::Instance().videoHw = c.hardware;
        ItemPtr item = ListedVideo(fixtures->mov, c.mode, c.percent);
        ASSERT_TRUE(item->infoLoaded);
        EXPECT_EQ(Run(item.get()), 0);
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
        EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
        EXPECT_EQ(item->progress.load(), 100);
        EXPECT_EQ(item->errorText, L"");
        ASSERT_FALSE(item->outputPath.empty());
        const fs::path output = FsPath(item->outputPath);
        EXPECT_EQ(output, out.path() / "clip.mp4");
        const uint64_t size = fs::file_size(output);
        // Being smaller than the source shows an encode rather than a copy of the source.
        EXPECT_LT(size, static_cast<uint64_t>(item->fileSize));
        EXPECT_EQ(item->resultSizeText, FormatFileSize(size));

        auto probed = pressa::test::ProbeFile(output);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->video.codecId, AV_CODEC_ID_H264);
        EXPECT_EQ(probed->video.width, 320);
        EXPECT_EQ(probed->video.height, 240);
        // The duration must agree within 5 percent, so a 2 s clip allows 0.1 s.
        EXPECT_NEAR(probed->duration, item->duration, item->duration * 0.05);
        ASSERT_GT(probed->video.frameRateDen, 0);
        EXPECT_NEAR(static_cast<double>(probed->video.frameRateNum) / probed->video.frameRateDen, c.fps, 0.5);
        EXPECT_TRUE(probed->hasAudio);
        // The 48,000 Hz source comes out at 44,100 Hz.
        EXPECT_EQ(probed->audio.sampleRate, 44100);
        // the 320 kbit/s source is encoded at no more than 128 (with some container slack)
        EXPECT_LE(probed->audio.bitRateKbps, 140);
        EXPECT_TRUE(pressa::test::Plays(output));
        // The output is removed so the next case again gets clip.mp4 rather than clip_1.mp4.
        fs::remove(output);
    }
}

TEST_F(VideoMissionTest, OutputsKeepAWritableSourceContainerOnlyWhenAsked) {
    struct Case {
        const char* name;
        // A pointer to a fixture member picks which clip each case lists.
        fs::path VideoFixtures::*source;
        int32_t outputFormat;
        const char* first;
        const char* second;  // the same file once more
        const wchar_t* container;
    };
    const Case cases[] = {
        {"MOV kept", &VideoFixtures::mov, kVideoOutputSourceFormat, "clip.MOV", "clip_1.MOV", L"mov"},
        {"AVI to MP4", &VideoFixtures::avi, kVideoOutputMp4, "clip.mp4", "clip_1.mp4", L"mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so numbering starts from the plain name every time.
        pressa::test::TempDir own("pressa-video-names");
        param.outdir = WidePath(own.path()) + L"/";
        param.OutputFormat = c.outputFormat;
        for (const char* expected : {c.first, c.second}) {
            ItemPtr item = ListedVideo(fixtures->*c.source);
            // Both clips are in writable containers; the AVI case still ends as MP4 because the
            // format asks for MP4.
            ASSERT_TRUE(item->sourceFormatWritable);
            ASSERT_EQ(Run(item.get()), 0);
            EXPECT_EQ(FsPath(item->outputPath), own.path() / expected);
            auto probed = pressa::test::ProbeFile(FsPath(item->outputPath));
            ASSERT_TRUE(probed);
            EXPECT_NE(probed->formatName.find(c.container), std::wstring::npos) << WStringToUtf8(probed->formatName);
            EXPECT_EQ(probed->video.codecId, AV_CODEC_ID_H264);
        }
    }
}

TEST_F(VideoMissionTest, AnOutputNotSmallerThanItsSourceIsACopyUnderTheSourcesExtension) {
    // A 30 kbit/s source asked for 5 Mbit/s: the MP4 comes out larger.
    ItemPtr item = ListedVideo(fixtures->tiny);
    ASSERT_TRUE(item->infoLoaded);
    // 5,000,000 bit/s against a 30 kbit/s source forces an output larger than the source.
    item->targetVideoBitRate = 5000000;
    EXPECT_EQ(Run(item.get()), 0);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
    EXPECT_EQ(item->progress.load(), 100);
    EXPECT_EQ(item->errorText, L"");
    EXPECT_EQ(FsPath(item->outputPath), out.path() / "tiny.mkv");
    // The output is the source byte for byte, under its .mkv name.
    EXPECT_EQ(pressa::test::read_file(FsPath(item->outputPath)), pressa::test::read_file(fixtures->tiny));
    EXPECT_EQ(item->resultSizeText, FormatFileSize(static_cast<uint64_t>(item->fileSize)));
    EXPECT_EQ(FilesInOut(), 1u);  // the larger MP4 is gone
}

TEST_F(VideoMissionTest, AFailedCopyOfTheSourceFailsTheFile) {
    pressa::test::TempDir own("pressa-video-vanishing");
    const fs::path source = own / "tiny.mkv";
    fs::copy_file(fixtures->tiny, source);
    ItemPtr item = ListedVideo(source);
    ASSERT_TRUE(item->infoLoaded);
    item->targetVideoBitRate = 5000000;
    HeldMission mission(item.get(), param);
    // The engine holds the source open and converts it whole; the copy afterwards finds no file.
    mission.atFirstProgress = [&] { fs::remove(source); };
    // The copy finds no source, and the mission returns AVERROR(ENOENT) as its code.
    EXPECT_EQ(mission.Run(), AVERROR(ENOENT));
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorCode, AVERROR(ENOENT));
    EXPECT_EQ(item->errorText, L"未找到对应文件或文件夹");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(FilesInOut(), 0u);
}

TEST_F(VideoMissionTest, AnUnreadableInputFailsWithTheEnginesTextAndNoInternalName) {
    struct Case {
        const char* name;
        int64_t listedSize;  // 0: even an empty output is "not smaller"
    };
    // A listedSize of -1 leaves fileSize as the constructor set it; 0 makes any partial output
    // count as not smaller.
    for (const Case& c : {Case{"text named .mp4", -1}, Case{"partial output not smaller", 0}}) {
        SCOPED_TRACE(c.name);
        ItemPtr item = UnprobedVideo(fixtures->notes);
        if (c.listedSize >= 0) item->fileSize = c.listedSize;
        CVVideoCompressMission mission(item.get(), param);
        const int32_t result = mission.Run();
        EXPECT_LT(result, 0);
        // -22 is what the output-folder failure below returns, so the text file must fail some
        // other way.
        EXPECT_NE(result, -22);
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
        EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
        EXPECT_EQ(item->errorCode, result);
        // Where in the engine it failed is for the trace, not for the user.
        EXPECT_EQ(item->errorText.find(L"错误模块"), std::wstring::npos) << WStringToUtf8(item->errorText);
        EXPECT_EQ(item->errorText.find(L"::"), std::wstring::npos) << WStringToUtf8(item->errorText);
        // The text shown is exactly the engine's text for the returned code.
        EXPECT_EQ(item->errorText, Utf8ToWString(EngineErrorText(result)));
        EXPECT_EQ(item->outputPath, L"");
        EXPECT_EQ(FilesInOut(), 0u);
    }
}

TEST_F(VideoMissionTest, AStopFromAnotherThreadEndsTheRunAndLeavesNoFile) {
    ItemPtr item = ListedVideo(fixtures->mov, kVideoModeQuality);
    HeldMission mission(item.get(), param);
    Signal converting, stopped;
    mission.atFirstProgress = [&] {
        converting.Raise();
        stopped.Wait();
    };
    int32_t result = 0;
    // The run goes on its own thread; the hook blocks it inside the engine until stopped is
    // raised.
    std::thread worker([&] { result = mission.Run(); });
    converting.Wait();
    // Stop returns true while the run is live.
    EXPECT_TRUE(mission.Stop());
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::QueuedOrRunning);  // only the flag: the run settles itself
    // Once released, the worker resumes and the engine ends on the stop, giving the cancelled
    // code.
    stopped.Raise();
    worker.join();

    EXPECT_EQ(result, kVideoErrorCancelled);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::None);
    EXPECT_EQ(item->errorCode, -1);
    EXPECT_EQ(item->errorText, L"用户停止");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(FilesInOut(), 0u);
    // Progress stayed below 100, so the run ended partway through the conversion.
    EXPECT_LT(item->progress.load(), 100);
}

TEST_F(VideoMissionTest, AStopBeforeTheRunEndsItAtOnceAndSparesEarlierOutputs) {
    ItemPtr item = ListedVideo(fixtures->mov, kVideoModeSpeed);
    // A first run leaves clip.mp4 and records it as the row's output.
    ASSERT_EQ(Run(item.get()), 0);
    const std::wstring earlier = item->outputPath;

    // The record still names the earlier output: only what this mission reserved is its own.
    CVVideoCompressMission mission(item.get(), param);
    // After this Stop the row reads as queued or running, and Run then returns the cancelled code.
    mission.Stop();
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::QueuedOrRunning);
    EXPECT_EQ(mission.Run(), kVideoErrorCancelled);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(item->errorText, L"用户停止");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_TRUE(fs::exists(FsPath(earlier)));
    // Only the earlier output stands, so the cancel removed nothing it had not reserved.
    EXPECT_EQ(FilesInOut(), 1u);
}

TEST_F(VideoMissionTest, StopAfterTheRunChangesNothing) {
    ItemPtr item = ListedVideo(fixtures->mov, kVideoModeSpeed);
    CVVideoCompressMission mission(item.get(), param);
    ASSERT_EQ(mission.Run(), 0);
    // Stop after the end still returns true and leaves the finished row as it was.
    EXPECT_TRUE(mission.Stop());
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
    EXPECT_EQ(item->errorText, L"");
    EXPECT_TRUE(fs::exists(FsPath(item->outputPath)));
}

TEST_F(VideoMissionTest, OutputsGoBesideTheSourceOrIntoTheProductFolder) {
    struct Case {
        const char* name;
        int32_t outputType;
        bool productFolder;
    };
    const Case cases[] = {
        {"beside the source", 0, false},
        {"into the output folder's product sub-folder", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressa::test::TempDir own("pressa-video-beside");
        const fs::path source = own / "beside.mp4";
        fs::copy_file(fixtures->mov, source);
        ItemPtr item = ListedVideo(source, kVideoModeSpeed);
        param.outputType = c.outputType;
        // doneCreatDir decides whether outputs go into a sub-folder named after the product.
        GlobalSetting::Instance().doneCreatDir = c.productFolder;
        ASSERT_EQ(Run(item.get()), 0);
        // Type 0 writes beside the source and type 1 into the out folder; in the out folder
        // beside.mp4 is free, but beside the source that name is the source itself.
        fs::path folder = c.outputType == 0 ? own.path() : out.path();
        if (c.productFolder) folder /= FsPath(kProductDisplayName);
        // the source's own name is taken when it lies in the same folder
        const fs::path expected = folder / (c.outputType == 0 ? "beside_1.mp4" : "beside.mp4");
        EXPECT_EQ(FsPath(item->outputPath), expected);
        EXPECT_TRUE(fs::exists(expected));
    }
}

TEST_F(VideoMissionTest, AnOutputFolderThatCannotBeMadeFailsWithThePathError) {
    pressa::test::TempDir own("pressa-video-blocked");
    const fs::path blocker = own.write("file", "a file where a folder should be");
    // The output folder lies under a regular file, so it cannot be created.
    param.outdir = WidePath(blocker / "sub") + L"/";
    ItemPtr item = ListedVideo(fixtures->mov);
    CVVideoCompressMission mission(item.get(), param);
    // The return value is -22 while the row's code is kVideoErrorOutputPath, and the mission keeps
    // no error text of its own.
    EXPECT_EQ(mission.Run(), -22);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorCode, kVideoErrorOutputPath);
    EXPECT_EQ(item->errorText, L"输出路径错误");
    EXPECT_EQ(mission.GetErrorText(), L"");
}

TEST_F(VideoMissionTest, AnOutputFolderRemovedDuringTheRunFailsTheFileWithItsReason) {
    ItemPtr item = ListedVideo(fixtures->mov, kVideoModeSpeed);
    HeldMission mission(item.get(), param);
    // The folder disappears while the engine is converting into it.
    mission.atFirstProgress = [&] { fs::remove_all(out.path()); };
    EXPECT_NE(mission.Run(), 0);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorText, L"该输出目录不存在！");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_FALSE(fs::exists(out.path()));
    // The next file makes the folder again and succeeds.
    ItemPtr next = ListedVideo(fixtures->mov, kVideoModeSpeed);
    // A later mission creates the folder again and takes the plain name.
    EXPECT_EQ(Run(next.get()), 0);
    EXPECT_EQ(FsPath(next->outputPath), out.path() / "clip.mp4");
}

TEST_F(VideoMissionTest, NoFileStandsUnderTheFinalNameBeforeTheOutputIsComplete) {
    ItemPtr item = ListedVideo(fixtures->mov, kVideoModeSpeed);
    HeldMission mission(item.get(), param);
    std::vector<std::string> seen;
    // The folder is listed at the first progress report, while the engine is writing.
    mission.atFirstProgress = [&] {
        for (const auto& e : fs::directory_iterator(out.path())) seen.push_back(e.path().filename().string());
    };
    ASSERT_EQ(mission.Run(), 0);
    ASSERT_EQ(seen.size(), 1u);
    // The only file present then has the .pressa- prefix; the final name appears only once the run
    // completes.
    EXPECT_EQ(seen[0].rfind(".pressa-", 0), 0u) << seen[0];
    EXPECT_EQ(FsPath(item->outputPath), out.path() / "clip.mp4");
    EXPECT_EQ(FilesInOut(), 1u);
}

TEST_F(VideoMissionTest, FramesBeyondTheEnginesPixelLimitAreRefusedBeforeDecoding) {
    // 8200 x 8200 pixels: just beyond 8192 x 8192.
    pressa::test::TempDir work("pressa-video-big");
    const fs::path big = work / "big-frames.mp4";
    // Two frames at 8200 square are enough for the size to show without a long encode.
    ASSERT_TRUE(pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "color=c=blue:s=8200x8200:d=0.08:r=25", "-frames:v", "2", "-c:v", "libx264",
                                          "-preset", "ultrafast", big.string()})
                    .Ok());
    ItemPtr item = ListedVideo(big, kVideoModeSpeed);
    ASSERT_TRUE(item->infoLoaded);
    // The run is refused with kEngineErrorFrameTooLarge and leaves no file in the out folder.
    EXPECT_EQ(Run(item.get()), pressa::engine::kEngineErrorFrameTooLarge);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorText, L"视频画面尺寸过大，无法压缩");
    EXPECT_EQ(FilesInOut(), 0u);
}

}  // namespace
