// GIF missions run through the real gifsicle on animations made at test time: sizes and colour
// tables of the outputs, the copy of a source gifsicle cannot shrink, unusable sources, stops,
// output folders and names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "modules/gif/gif_mission.h"
#include "modules/gif/gif_settings.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/gif/gif_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pressa::gif::BuildGifsicleArguments;
using pressa::gif::GifArguments;
using pressa::gif::GifColourCount;
using pressa::gif::GifMayUnoptimize;
using pressa::gif::GifScaledSize;
using pressa::gif::kGifErrorCancelled;
using pressa::gif::kGifErrorOutputPath;
using pressa::services::kProductDisplayName;
using pressa::test::FsPath;
using pressa::test::GifFixtures;
using pressa::test::ItemPtr;
using pressa::test::ProbedItem;
using pressa::test::ReadGifHeader;
using pressa::test::UnprobedItem;
using pressa::test::WidePath;

// Runs CGGifCompressMission directly, without a manager, on files from GifSuite. SetUp points
// outputs at out with a trailing slash and chooses the output folder, level 1 and half size. Each
// test changes param before Run.
class GifMissionTest : public pressa::test::GifSuite {
protected:
    void SetUp() override {
        FileSuite::SetUp();
        param.outdir = WidePath(out.path()) + L"/";
        param.outputType = 1;
        param.compresslevel = 1;
        param.pixratio = 50;
    }

    // Builds a temporary mission over the record and the current param and runs it on this thread,
    // so the record holds its final state once Run returns.
    int32_t Run(CPInfoItem* item) { return CGGifCompressMission(item, param).Run(); }
    size_t FilesInOut() const { return pressa::test::FilesIn(out.path()); }

    CGGifOutParam param;
};

TEST(GifArgumentsTest, ColourCountsUnoptimiseThresholdAndSizeFloor) {
    struct Colours {
        int32_t bits, level, expected;
    };
    // The cases expect 0 (no colour option) below 5 bits or at level 3. Otherwise level 2 gives
    // 2^bits, level 1 2^(bits−1) and level 0 2^(bits−2), never under 32: 7 bits gives 128, 64 and
    // 32, and 6 bits at level 0 would be 16, raised to 32.
    for (const Colours& c : std::initializer_list<Colours>{{5, 0, 32},
                                                           {5, 1, 32},
                                                           {5, 2, 32},
                                                           {6, 0, 32},
                                                           {6, 1, 32},
                                                           {6, 2, 64},
                                                           {7, 0, 32},
                                                           {7, 1, 64},
                                                           {7, 2, 128},
                                                           {7, 3, 0},
                                                           {4, 0, 0},
                                                           {4, 2, 0},
                                                           {0, 1, 0}}) {
        EXPECT_EQ(GifColourCount(c.level, c.bits), c.expected) << "bits " << c.bits << " level " << c.level;
    }

    struct Frames {
        int32_t width, height;
        int64_t frames;
        bool unoptimize;
    };
    // Unoptimising is allowed only while width × height × frames stays under 2^28. 512 × 512 ×
    // 1000 is 262,144,000 and passes, while 1024 frames reach exactly 268,435,456 and fail. 64 ×
    // 48 × 10 is 30,720 and passes, and a 1 × 1 picture with about 2^30 frames is refused.
    for (const Frames& f : std::initializer_list<Frames>{{512, 512, 1000, true},
                                                         {512, 512, 1100, false},
                                                         {512, 512, 1024, false},
                                                         {1, 1, (int64_t{1} << 30) - 1, false},
                                                         {1, 1, int64_t{1} << 30, false},
                                                         {64, 48, 10, true}}) {
        EXPECT_EQ(GifMayUnoptimize(f.width, f.height, f.frames), f.unoptimize)
            << f.width << "x" << f.height << " x " << f.frames;
    }

    struct Scale {
        int32_t size, ratio, expected;
    };
    // Size × ratio / 100 is truncated and floored at 1: 65 at 50 is 32.5, giving 32; 50 at 1 is
    // 0.5 and 0 at 50 is 0, both raised to 1.
    for (const Scale& s :
         std::initializer_list<Scale>{{50, 1, 1}, {0, 50, 1}, {64, 50, 32}, {65, 50, 32}, {640, 100, 640}}) {
        EXPECT_EQ(GifScaledSize(s.size, s.ratio), s.expected) << s.size << " at " << s.ratio;
    }

    using Args = std::vector<std::string>;
    GifArguments a;
    a.outWidth = 320;
    a.outHeight = 240;
    a.input = "/in/a.gif";
    a.output = "/out/a.gif";
    // Without -U or a colour count, the command is the program, the resize, the input, -O3 and
    // then -o with the output.
    EXPECT_EQ(BuildGifsicleArguments(a),
              (Args{"gifsicle", "--resize", "320x240", "/in/a.gif", "-O3", "-o", "/out/a.gif"}));
    a.unoptimize = true;
    a.colours = 64;
    // -U goes right after the program name and --colors=N right after the input, before -O3.
    EXPECT_EQ(BuildGifsicleArguments(a),
              (Args{"gifsicle", "-U", "--resize", "320x240", "/in/a.gif", "--colors=64", "-O3", "-o", "/out/a.gif"}));
}

TEST_F(GifMissionTest, ResizesAndReducesColoursThroughGifsicle) {
    struct Case {
        const char* name;
        fs::path GifFixtures::*source;
        int32_t level, pixratio;
        int width, height, colourTable;
    };
    // Each 64 × 48 source at ratio 50 becomes 32 × 24, except in the last case.
    const Case cases[] = {
        {"256 colours, level 1", &GifFixtures::colours256, 1, 50, 32, 24, 64},
        {"256 colours, keep colours", &GifFixtures::colours256, 3, 50, 32, 24, 256},
        {"128 colours, level 0", &GifFixtures::colours128, 0, 50, 32, 24, 32},
        {"64 colours, level 0", &GifFixtures::colours64, 0, 50, 32, 24, 32},
        {"32 colours get no colour option", &GifFixtures::colours32, 2, 50, 32, 24, 32},
        {"ratio 1 is one pixel", &GifFixtures::colours256, 1, 1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemPtr item = ProbedItem(fixtures->*c.source);
        ASSERT_TRUE(item->infoLoaded);
        param.compresslevel = c.level;
        param.pixratio = c.pixratio;
        EXPECT_EQ(Run(item.get()), 0);
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
        EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
        EXPECT_EQ(item->progress.load(), 100);
        EXPECT_EQ(item->errorText, L"");
        ASSERT_FALSE(item->outputPath.empty());
        auto header = ReadGifHeader(FsPath(item->outputPath));
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        if (c.colourTable > 0) {
            EXPECT_EQ(header.colourTableEntries, c.colourTable);
        }
        // Every kept output must be strictly smaller than its source.
        EXPECT_LT(fs::file_size(FsPath(item->outputPath)), static_cast<uintmax_t>(item->fileSize));
        fs::remove(FsPath(item->outputPath));
    }
}

TEST_F(GifMissionTest, AnOutputNotSmallerThanItsSourceIsAnIdenticalCopy) {
    // optimised already went through the same gifsicle command at full size, so level 3 at ratio
    // 100 cannot shrink it. The mission keeps a byte-for-byte copy instead.
    ItemPtr item = ProbedItem(fixtures->optimised);
    param.compresslevel = 3;
    param.pixratio = 100;
    EXPECT_EQ(Run(item.get()), 0);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
    EXPECT_EQ(item->progress.load(), 100);
    EXPECT_EQ(item->errorText, L"");
    EXPECT_EQ(pressa::test::read_file(FsPath(item->outputPath)), pressa::test::read_file(fixtures->optimised));
    // The size text shown is the source's, since the output is its copy.
    EXPECT_EQ(item->resultSizeText, FormatFileSize(static_cast<uint64_t>(item->fileSize)));
}

TEST_F(GifMissionTest, SourcesGifsicleCannotUseFailAndLeaveNoFile) {
    struct Case {
        const char* name;
        fs::path GifFixtures::*source;
        const wchar_t* text;
    };
    // A file cut short (or a header followed by junk) is read only in part by gifsicle, which
    // writes the frames it read: the row says the file is damaged rather than blaming the
    // compressor.
    const Case cases[] = {
        {"not a picture", &GifFixtures::junk, L"GIF文件已损坏，无法完整读取"},
        {"cut short", &GifFixtures::truncated, L"GIF文件已损坏，无法完整读取"},
        {"header without images", &GifFixtures::headerOnly, L"GIF压缩内部错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemPtr item = UnprobedItem(fixtures->*c.source);
        EXPECT_NE(Run(item.get()), 0);
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
        EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
        EXPECT_EQ(item->errorText, c.text);
        EXPECT_NE(item->errorCode, 0);
        EXPECT_EQ(item->outputPath, L"");
        EXPECT_EQ(FilesInOut(), 0u);
    }
}

TEST_F(GifMissionTest, AFailedRunIsAFailureWhateverItsPartialOutput) {
    // A gifsicle that writes an output larger than the source and then fails: the result is
    // read before the size, so the partial output is neither kept nor replaced by a copy.
    pressa::test::TempDir bin("fake-gifsicle");
    // The fake takes the argument after -o as its output, writes 200000 zero bytes there, prints
    // an error and exits 1.
    const fs::path fake = bin.write("gifsicle",
                                    "#!/bin/sh\n"
                                    "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                    "head -c 200000 /dev/zero > \"$out\"\n"
                                    "echo 'gifsicle: out of luck' >&2\n"
                                    "exit 1\n");
    // owner_all gives the owner execute permission, which running the script by name needs.
    fs::permissions(fake, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Putting the fake's folder first on PATH makes the mission's gifsicle lookup find it before
    // the real one.
    setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
    ItemPtr item = ProbedItem(fixtures->colours256);
    const int32_t rc = Run(item.get());
    // PATH is restored right after the run, so later tests get the real gifsicle again.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorCode, 1);
    EXPECT_EQ(item->errorText, L"GIF压缩内部错误");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(FilesInOut(), 0u);
}

TEST_F(GifMissionTest, AFailedCopyOfTheSourceFailsTheFile) {
    // A source that vanished after it was listed as empty: gifsicle fails, the reserved empty
    // output is "not smaller", and the copy that should replace it cannot be made.
    ItemPtr item = UnprobedItem(sources->path() / "vanished.gif");
    // vanished.gif is never created. The size is set by hand to 0 because nothing was probed.
    item->fileSize = 0;
    EXPECT_NE(Run(item.get()), 0);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorText, L"GIF压缩内部错误");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(FilesInOut(), 0u);
}

TEST_F(GifMissionTest, AStopBeforeTheRunEndsItAtOnceAndSparesEarlierOutputs) {
    ItemPtr item = ProbedItem(fixtures->colours256);
    // A first, complete run leaves one output in out, which the stopped mission must not delete.
    ASSERT_EQ(Run(item.get()), 0);
    const std::wstring earlier = item->outputPath;

    // The record still names the earlier output: only what this mission reserved is its own.
    CGGifCompressMission mission(item.get(), param);
    // Stop reaches a mission that has not run yet.
    mission.Stop();
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::QueuedOrRunning);  // only the flag: the run settles itself
    // Run sees the earlier Stop and returns kGifErrorCancelled, and the record goes back to idle
    // with no result, code -1 and no output path.
    EXPECT_EQ(mission.Run(), kGifErrorCancelled);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::None);
    EXPECT_EQ(item->errorCode, -1);
    EXPECT_EQ(item->errorText, L"用户停止");
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_TRUE(fs::exists(FsPath(earlier)));
    // Only the first run's file remains.
    EXPECT_EQ(FilesInOut(), 1u);
}

TEST_F(GifMissionTest, StopAfterTheRunChangesNothing) {
    ItemPtr item = ProbedItem(fixtures->colours256);
    CGGifCompressMission mission(item.get(), param);
    ASSERT_EQ(mission.Run(), 0);
    // Stop after Run has returned leaves the finished record and its output untouched.
    mission.Stop();
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Done);
    EXPECT_TRUE(fs::exists(FsPath(item->outputPath)));
}

TEST_F(GifMissionTest, OutputsGoBesideTheSourceOrIntoTheProductFolder) {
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
        pressa::test::TempDir own("pressa-gif-beside");
        fs::path source = own / "beside.gif";
        fs::copy_file(fixtures->colours256, source);
        ItemPtr item = ProbedItem(source);
        param.outputType = c.outputType;
        // doneCreatDir is process-wide and keeps whatever the last case set, so each case sets it
        // itself.
        GlobalSetting::Instance().doneCreatDir = c.productFolder;
        ASSERT_EQ(Run(item.get()), 0);
        // outputType 0 puts the output beside the source, and 1 puts it in out.
        fs::path folder = c.outputType == 0 ? own.path() : out.path();
        if (c.productFolder) folder /= FsPath(kProductDisplayName);
        // the source's own name is taken when it lies in the same folder
        fs::path expected = folder / (c.outputType == 0 ? "beside_1.gif" : "beside.gif");
        EXPECT_EQ(FsPath(item->outputPath), expected);
        EXPECT_TRUE(fs::exists(expected));
    }
}

TEST_F(GifMissionTest, AnOutputFolderThatCannotBeMadeFailsWithThePathError) {
    pressa::test::TempDir own("pressa-gif-blocked");
    fs::path blocker = own.write("file", "a file where a folder should be");
    // A regular file stands where sub's parent folder should be, so the output folder cannot be
    // made.
    param.outdir = WidePath(blocker / "sub") + L"/";
    ItemPtr item = ProbedItem(fixtures->colours256);
    // The run returns -22, while the record's own code is kGifErrorOutputPath.
    EXPECT_EQ(Run(item.get()), -22);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Finished);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::Failed);
    EXPECT_EQ(item->errorCode, kGifErrorOutputPath);
    EXPECT_EQ(item->errorText, L"输出路径错误");
}

}  // namespace
