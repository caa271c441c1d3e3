// The MediaInfo binding: parsing, the real library, a missing library and concurrent first use.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/engine_text.h"
#include "engine/mediainfo_binding.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::engine::SetMediaInfoLibraryName;
using pressa::test::RunFfmpeg;
using pressa::test::RunProgram;
using pressa::test::TempDir;

TEST(MediaInfoBindingTest, ParseDurationText) {
    const std::pair<std::wstring, double> cases[] = {
        {L"01:02:03.500", 3723.5}, {L"00:00:07.040", 7.04},
        {L"12.5", 12.5},           {L"", 0},
        {L"05:30", 18030},         /* one colon: hours, then seconds */ {L"abc", 0},
        {L"1:2:3", 3723},          {L"00:01:00.250 ", 60.25},
    };
    for (const auto& [text, seconds] : cases) EXPECT_DOUBLE_EQ(ParseDurationText(text), seconds) << text;
}

TEST(MediaInfoBindingTest, NumbersAreReadInTheCLocale) {
    // A program running in a locale whose decimal separator is a comma (as a German desktop
    // does) must still read "07.040" as 7.04. The locale is compiled here into a temporary
    // folder, so the test needs no installed locales.
    TempDir dir("pressa-locale");
    ASSERT_TRUE(RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", (dir.path() / "de_DE.UTF-8").string()}).Ok());
    setenv("LOCPATH", dir.str().c_str(), 1);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    ASSERT_DOUBLE_EQ(std::wcstod(L"7,5", nullptr), 7.5);  // the locale is in force
    const double seconds = ParseDurationText(L"00:00:07.040");
    const double hours = ParseDurationText(L"1.5:00:00");
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    EXPECT_DOUBLE_EQ(seconds, 7.04);
    EXPECT_DOUBLE_EQ(hours, 5400);
}

class MediaInfoLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("pressa-mediainfo");
        wav_ = EngineUtf8ToWide((dir_->path() / "tone.wav").string());
        mp4_ = EngineUtf8ToWide((dir_->path() / "clip.mp4").string());
        made_ = RunFfmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=3", "-c:a", "pcm_s16le",
                           EngineWideToUtf8(wav_)}) &&
                RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset",
                           "ultrafast", "-b:v", "300k", EngineWideToUtf8(mp4_)});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_); }
    void TearDown() override { SetMediaInfoLibraryName("libmediainfo.so.0"); }

    static TempDir* dir_;
    static std::wstring wav_, mp4_;
    static bool made_;
};
TempDir* MediaInfoLibraryTest::dir_ = nullptr;
std::wstring MediaInfoLibraryTest::wav_;
std::wstring MediaInfoLibraryTest::mp4_;
bool MediaInfoLibraryTest::made_ = false;

TEST_F(MediaInfoLibraryTest, AnswersFromTheLibrary) {
    EXPECT_NEAR(GetDurationByMediaInfo(wav_), 3.0, 0.01);
    EXPECT_DOUBLE_EQ(GetAudioBitRateByMediaInfo(wav_), 705.6);
    EXPECT_EQ(GetVideoBitRateByMediaInfo(wav_), 0);  // no video stream
    EXPECT_NEAR(GetDurationByMediaInfo(mp4_), 2.0, 0.05);
    EXPECT_GT(GetVideoBitRateByMediaInfo(mp4_), 50);
    EXPECT_EQ(GetAudioBitRateByMediaInfo(mp4_), 0.0);
    EXPECT_EQ(GetDurationByMediaInfo(L"/nonexistent/clip.mp4"), 0.0);
    // A non-ASCII name opens even though this process runs in the "C" locale.
    const std::filesystem::path chinese = dir_->path() / "音频 文件.wav";
    std::filesystem::copy_file(EngineWideToUtf8(wav_), chinese, std::filesystem::copy_options::overwrite_existing);
    EXPECT_NEAR(GetDurationByMediaInfo(EngineUtf8ToWide(chinese.string())), 3.0, 0.01);
    EXPECT_EQ(GetDurationByMediaInfo(L""), 0.0);
}

TEST_F(MediaInfoLibraryTest, MissingLibraryAnswersZeroAndIsRetried) {
    SetMediaInfoLibraryName("libmediainfo-not-here.so.0");
    EXPECT_EQ(GetDurationByMediaInfo(wav_), 0.0);
    EXPECT_EQ(GetAudioBitRateByMediaInfo(wav_), 0.0);
    EXPECT_EQ(GetVideoBitRateByMediaInfo(mp4_), 0);
    // A library that is not MediaInfo binds nothing either.
    SetMediaInfoLibraryName("libz.so.1");
    EXPECT_EQ(GetDurationByMediaInfo(wav_), 0.0);
    // A failed load is not remembered.
    SetMediaInfoLibraryName("libmediainfo.so.0");
    EXPECT_NEAR(GetDurationByMediaInfo(wav_), 3.0, 0.01);
}

TEST_F(MediaInfoLibraryTest, ConcurrentFirstQueries) {
    SetMediaInfoLibraryName("libmediainfo.so.0");  // unbound: the threads race to load it
    std::vector<double> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = GetDurationByMediaInfo(wav_); });
    }
    for (auto& t : threads) t.join();
    for (double r : results) EXPECT_NEAR(r, 3.0, 0.01);
}

}  // namespace
