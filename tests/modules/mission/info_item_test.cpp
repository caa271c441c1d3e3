// The GIF and video list record: the bit-rate estimate and acceptance rule, probing real
// generated files, and that a record holds no descriptor of its source.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/media_info.h"
#include "modules/mission/info_item.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::mission::FinishState;
using pressa::test::ItemPtr;
constexpr auto kAccepted = CPInfoItem::LoadResult::Accepted;
constexpr auto kRefused = CPInfoItem::LoadResult::Refused;

// Wraps a new record in ItemPtr, so it is freed through Release when the pointer goes.
ItemPtr MakeItem(const std::filesystem::path& path) { return ItemPtr(new CPInfoItem(path.wstring())); }

// Counts this process's open descriptors by listing /proc/self/fd; the listing's own descriptor is
// in every count, so two counts still compare.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Expected rates follow from size and duration: 10 000 000 bytes over 10 s is 8000 kbit/s, all of
// it video when there is no audio. In the refused mp3 case, 1 000 bytes over 100 s is 80 bit/s,
// under one kbit/s, so once 64 is taken for audio the estimate is not above 0. A GIF is accepted
// with no rate or duration, and its format name matches in any case.
TEST(InfoItemTest, EstimatesMissingBitRatesAndDecidesAcceptance) {
    struct Case {
        const char* name;
        const wchar_t* format;
        int64_t fileSize;
        double duration;
        bool hasAudio;
        double audioKbps;
        int64_t videoKbps;
        CPInfoItem::LoadResult expectResult;
        int64_t expectVideoKbps;
        double expectAudioKbps;
    };
    const Case cases[] = {
        // size 10 000 000 over 10 s is 8000 kbit/s; audio of unset rate counts as 64 there
        // and keeps that value
        {"estimate with unset audio", L"mov,mp4,m4a", 10'000'000, 10, true, 0, 0, kAccepted, 7936, 64},
        {"estimate without audio", L"matroska,webm", 10'000'000, 10, false, 0, 0, kAccepted, 8000, 128},
        {"known rate, audio rate 0", L"mov,mp4,m4a", 10'000'000, 10, true, 0, 900, kAccepted, 900, 128},
        {"known rates kept", L"mov,mp4,m4a", 10'000'000, 10, true, 96, 900, kAccepted, 900, 96},
        {"estimate not above 0", L"mp3", 1'000, 100, true, 0, 0, kRefused, 0, 0},
        {"no duration, not a GIF", L"mpeg", 5'000, 0, false, 0, 0, kRefused, 0, 0},
        {"GIF without any rate", L"gif", 5'000, 0, false, 0, 0, kAccepted, 0, 128},
        {"GIF named in capitals", L"GIF", 5'000, 0, false, 0, 0, kAccepted, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path does not exist; size and probe fields are set by hand, so only the arithmetic
        // and verdict of LoadFromProbe are checked.
        ItemPtr item = MakeItem("/nonexistent/clip.bin");
        item->fileSize = c.fileSize;
        MCMediaInfo info;
        info.formatName = c.format;
        info.duration = c.duration;
        info.hasVideo = 1;
        info.hasAudio = c.hasAudio;
        info.audio.bitRateKbps = c.audioKbps;
        info.video.bitRateKbps = c.videoKbps;
        info.video.width = 320;
        info.video.height = 240;
        EXPECT_EQ(item->LoadFromProbe(info), c.expectResult);
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_EQ(item->infoLoaded, c.expectResult == kAccepted);
        if (c.expectResult != kAccepted) {
            // A refused record keeps the placeholder resolution text, and infoLoaded stays false.
            EXPECT_EQ(item->resolutionText, L"Loading...");
            continue;
        }
        EXPECT_EQ(item->videoKbps, c.expectVideoKbps);
        EXPECT_EQ(item->audioKbps, c.expectAudioKbps);
        // An accepted resolution joins width and height with U+00D7.
        EXPECT_EQ(item->resolutionText, L"320\u00D7240");
    }
}

class InfoItemProbeTest : public ::testing::Test {
protected:
    // The fixtures are made once for the suite with ffmpeg; the directory lives on the heap until
    // TearDownTestSuite deletes it, and ok records whether both encodes succeeded.
    static void SetUpTestSuite() {
        dir = new pressa::test::TempDir("pressa-info-item");
        ok = pressa::test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                      "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                      (*dir / "clip.mp4").string()}) &&
             pressa::test::RunFfmpeg(
                 {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", (*dir / "anim.gif").string()});
        dir->write("notes.txt", "just some words, not a media file\n");
    }
    static void TearDownTestSuite() { delete dir; }
    // Each test stops here with a clear message when the fixtures could not be made, instead of
    // probing files that are not there.
    void SetUp() override { ASSERT_TRUE(ok) << "ffmpeg could not make the fixtures"; }

    static inline pressa::test::TempDir* dir = nullptr;
    static inline bool ok = false;
};

TEST_F(InfoItemProbeTest, ProbesGeneratedFiles) {
    struct Case {
        const char* file;
        CPInfoItem::LoadResult result;
        int32_t width, height;
        const wchar_t* durationText;
    };
    const Case cases[] = {
        {"clip.mp4", kAccepted, 160, 120, L"00:00:02"},
        {"anim.gif", kAccepted, 64, 48, L"00:00:01"},
        {"notes.txt", kRefused, 0, 0, L"Loading..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ItemPtr item = MakeItem(*dir / c.file);
        // Before LoadInfo, the constructor has already set the title from the stem, the file name,
        // a size read from disk and the placeholder texts.
        EXPECT_EQ(item->resolutionText, L"Loading...");
        EXPECT_EQ(item->resultSizeText, L"--");
        EXPECT_EQ(item->title, std::filesystem::path(c.file).stem().wstring());
        EXPECT_EQ(item->fileName, std::filesystem::path(c.file).wstring());
        EXPECT_GT(item->fileSize, 0);
        EXPECT_EQ(item->LoadInfo(), c.result);
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_EQ(item->width, c.width);
        EXPECT_EQ(item->height, c.height);
        // The duration shows as hours, minutes and seconds; a refused file keeps the placeholder.
        EXPECT_EQ(item->durationText, c.durationText);
    }
}

TEST_F(InfoItemProbeTest, AnEmptyPathIsRefusedWithoutProbing) {
    ItemPtr item(new CPInfoItem(L""));
    // An empty path gives NoPath rather than Refused and leaves infoLoaded false.
    EXPECT_EQ(item->LoadInfo(), CPInfoItem::LoadResult::NoPath);
    EXPECT_FALSE(item->infoLoaded);
}

TEST_F(InfoItemProbeTest, RecordsHoldNoDescriptorOfTheirSource) {
    const int before = OpenDescriptors();
    for (const char* file : {"clip.mp4", "anim.gif", "notes.txt"}) MakeItem(*dir / file)->LoadInfo();
    // Three probes leave the count unchanged, so LoadInfo closes whatever it opens.
    EXPECT_EQ(OpenDescriptors(), before);

    // Many listed files under a small descriptor limit: every one of them still probes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit small = saved;
    // Only 40 descriptors above the current count are allowed; 120 kept records would pass that if
    // each held its source open, so all 120 being accepted shows that none does.
    small.rlim_cur = static_cast<rlim_t>(before + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    std::vector<ItemPtr> listed;
    int accepted = 0;
    for (int i = 0; i < 120; ++i) {
        listed.push_back(MakeItem(*dir / "anim.gif"));
        accepted += listed.back()->LoadInfo() == CPInfoItem::LoadResult::Accepted;
    }
    // Restores the saved limit so later tests in the process run under it.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(accepted, 120);
}

TEST(InfoItemResetTest, ResetClearsEveryMissionFieldIncludingTheOutputPath) {
    ItemPtr item = MakeItem("/nonexistent/a.gif");
    item->runState = CPInfoItem::RunState::Finished;
    item->resultState = CPInfoItem::ResultState::Failed;
    item->progress = 100;
    item->resultSizeText = L"1.0 KB";
    item->finishState = FinishState::Failed;
    item->errorCode = -3;
    item->errorText = L"输出路径错误";
    item->outputPath = L"/out/a.gif";
    // Every mission field was set away from its default above, outputPath included.
    item->ResetForRun();
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::None);
    EXPECT_EQ(item->progress.load(), 0);
    EXPECT_EQ(item->resultSizeText, L"--");
    EXPECT_EQ(item->finishState, FinishState::NotFinished);
    EXPECT_EQ(item->errorCode, 0);
    EXPECT_EQ(item->errorText, L"");
    EXPECT_EQ(item->outputPath, L"");
}

// A well-formed GIF of one 1 x 1 frame on a canvas of the given size.
std::string GifWithCanvas(uint16_t w, uint16_t h) {
    std::string g = "GIF89a";
    // Width and then height are written low byte first.
    g += static_cast<char>(w & 0xFF);
    g += static_cast<char>(w >> 8);
    g += static_cast<char>(h & 0xFF);
    g += static_cast<char>(h >> 8);
    g += std::string("\x80\x00\x00", 3);  // a global table of two colours
    g += std::string("\x00\x00\x00\xff\xff\xff", 6);
    g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // one pixel at 0,0
    g += std::string("\x02\x02\x44\x01\x00", 5);                       // its LZW data
    g += ';';
    return g;
}

// RefusalText gives a reason without a prior LoadInfo; a valid GIF with a 2 x 2 canvas gets the
// format text, so the size text depends on the large canvas, not on the GIF format.
TEST(InfoItemTest, ARefusedFileSaysWhy) {
    pressa::test::TempDir dir("pressa-refusal");
    const auto huge = dir.write("huge.gif", GifWithCanvas(65535, 65535));
    const auto small = dir.write("small-canvas.gif", GifWithCanvas(2, 2));
    const auto text = dir.write("notes.mp4", "not a video");
    struct Case {
        std::filesystem::path path;
        const wchar_t* text;
    } cases[] = {
        {huge, L"图片尺寸过大，无法压缩"},
        {dir / "gone.mp4", L"文件不存在；文件可能被删除/重命名或被移动到其他路径"},
        {text, L"不支持该文件格式"},
        {small, L"不支持该文件格式"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        ItemPtr item(new CPInfoItem(Utf8ToWString(c.path.string())));
        EXPECT_EQ(item->RefusalText(), c.text);
    }
    // The canvas is the reason, not the format: the probe refuses the huge one.
    ItemPtr refused(new CPInfoItem(Utf8ToWString(huge.string())));
    EXPECT_NE(refused->LoadInfo(), CPInfoItem::LoadResult::Accepted);
}

}  // namespace
