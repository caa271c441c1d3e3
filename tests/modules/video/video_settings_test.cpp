// The video settings file: defaults, range rules, the percentage's bounds, whole folder values
// and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/ini.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The settings live in config.ini inside the module's own folder under the test data directory.
fs::path SettingsFolder() { return pressa::test::data_dir() / "module-video"; }
fs::path SettingsFile() { return SettingsFolder() / "config.ini"; }

class VideoSettingsTest : public ::testing::Test {
protected:
    // Removing the whole folder means every test starts from a missing file, as on a first run.
    void SetUp() override { fs::remove_all(SettingsFolder()); }

    // Writes raw values as another program run would have left them.
    static void Store(const wchar_t* key, const std::wstring& value) {
        // Values go as text into the PUBLIC section, where Load is shown below to read them.
        CFileIni ini;
        ini.SetFile(SettingsFile().wstring());
        ini.section = L"PUBLIC";
        ASSERT_TRUE(ini.WriteString(key, value.c_str()));
    }
};

// Constructing the object alone creates the file holding just its two leading bytes. The defaults
// then survive a Load of that otherwise empty file, and the output folder defaults to the desktop
// with a trailing slash.
TEST_F(VideoSettingsTest, AMissingFileIsCreatedAndTheDefaultsStand) {
    CVVideoOutParam param;
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_EQ(pressa::test::read_file(SettingsFile()), "\xFF\xFE");
    param.Load();
    EXPECT_EQ(param.outputType, 0);
    EXPECT_EQ(param.compresslevel, 1);
    EXPECT_EQ(param.compresspercent, 60);
    EXPECT_EQ(param.OutputFormat, 2);
    EXPECT_EQ(param.outdir, GetDesktopFolder() + L"/");
}

// A stored 2 is not seen by the constructor, which keeps the default 1, until Load is called.
TEST_F(VideoSettingsTest, TheFileIsReadOnlyByLoad) {
    fs::create_directories(SettingsFolder());
    Store(L"compresslevel", L"2");
    CVVideoOutParam param;
    EXPECT_EQ(param.compresslevel, 1);
    param.Load();
    EXPECT_EQ(param.compresslevel, 2);
}

// compresslevel outside 0..2 falls back to 1 while non-numeric text gives 0, and outputType 5
// falls back to 0. compresspercent is clamped to 10..100, with non-numeric text ending at the
// lower bound.
TEST_F(VideoSettingsTest, StoredValuesAreBroughtIntoTheirRanges) {
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;
        // A pointer to member lets one table check whichever field its key loads into.
        int32_t CVVideoOutParam::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {L"compresslevel", L"3", &CVVideoOutParam::compresslevel, 1},
        {L"compresslevel", L"-1", &CVVideoOutParam::compresslevel, 1},
        {L"compresslevel", L"2", &CVVideoOutParam::compresslevel, 2},
        {L"compresslevel", L"x", &CVVideoOutParam::compresslevel, 0},
        {L"outputType", L"5", &CVVideoOutParam::outputType, 0},
        {L"outputType", L"1", &CVVideoOutParam::outputType, 1},
        // a percentage outside 10..100 would aim at no bit rate, or at more frames than the
        // source has
        {L"compresspercent", L"250", &CVVideoOutParam::compresspercent, 100},
        {L"compresspercent", L"0", &CVVideoOutParam::compresspercent, 10},
        {L"compresspercent", L"-40", &CVVideoOutParam::compresspercent, 10},
        {L"compresspercent", L"abc", &CVVideoOutParam::compresspercent, 10},
        {L"compresspercent", L"10", &CVVideoOutParam::compresspercent, 10},
        {L"compresspercent", L"100", &CVVideoOutParam::compresspercent, 100},
        {L"compresspercent", L"75", &CVVideoOutParam::compresspercent, 75},
        {L"OutputFormat", L"1", &CVVideoOutParam::OutputFormat, 1},
        {L"OutputFormat", L"0", &CVVideoOutParam::OutputFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(c.key) << "=" << fs::path(c.stored));
        // Each case starts from a fresh folder so the value stored by the previous case cannot be
        // read here.
        fs::remove_all(SettingsFolder());
        fs::create_directories(SettingsFolder());
        Store(c.key, c.stored);
        CVVideoOutParam param;
        param.Load();
        EXPECT_EQ(param.*c.field, c.expected);
    }
}

// The folder path starts with non-ASCII text and is grown past 400 characters, yet must come back
// unchanged. The four numbers all lie inside their ranges, so no clamping applies on the reload.
TEST_F(VideoSettingsTest, SavedValuesComeBackWholeHoweverLongTheFolder) {
    std::wstring deep = L"/srv/视频输出";
    while (deep.size() < 400) deep += L"/folder-level";
    deep += L"/";
    {
        CVVideoOutParam param;
        param.outdir = deep;
        param.outputType = 1;
        param.compresslevel = 0;
        param.compresspercent = 35;
        param.OutputFormat = 0;
        param.Save();
    }
    // A separate object reads the values back, so they must have reached the file through Save.
    CVVideoOutParam again;
    again.Load();
    EXPECT_EQ(again.outdir, deep);
    EXPECT_EQ(again.outputType, 1);
    EXPECT_EQ(again.compresslevel, 0);
    EXPECT_EQ(again.compresspercent, 35);
    EXPECT_EQ(again.OutputFormat, 0);
}

}  // namespace
