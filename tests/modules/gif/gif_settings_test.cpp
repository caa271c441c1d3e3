// The GIF settings file: defaults, range rules, whole folder values and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/gif/gif_settings.h"
#include "services/global_setting.h"
#include "services/ini.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The one settings file every test here reads and writes, either through CGGifOutParam or through
// Store below.
fs::path SettingsFile() { return pressa::test::data_dir() / "module-gif" / "config.ini"; }

class GifSettingsTest : public ::testing::Test {
protected:
    // Removing the whole module folder gives each test a start with no stored settings, so values
    // left by an earlier test cannot leak into the constructor's reads.
    void SetUp() override { fs::remove_all(pressa::test::data_dir() / "module-gif"); }

    // Writes raw values as another program run would have left them.
    static void Store(const wchar_t* key, const std::wstring& value) {
        // ASSERT_TRUE in a void helper ends only Store when the write fails, not the calling test,
        // so the test goes on and then fails on the value it expected.
        CFileIni ini;
        ini.SetFile(SettingsFile().wstring());
        ini.section = L"PUBLIC";
        ASSERT_TRUE(ini.WriteString(key, value.c_str()));
    }
};

TEST_F(GifSettingsTest, AMissingFileIsCreatedAndTheDefaultsStand) {
    CGGifOutParam param;
    EXPECT_TRUE(fs::exists(SettingsFile()));
    // Constructing the object alone creates the file, and its first two bytes are the UTF-16
    // little-endian byte order mark.
    EXPECT_EQ(pressa::test::read_file(SettingsFile()).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(param.outputType, 0);
    EXPECT_EQ(param.compresslevel, 1);
    EXPECT_EQ(param.pixratio, 50);
    EXPECT_EQ(param.outdir, GetDesktopFolder() + L"/");
}

TEST_F(GifSettingsTest, ValuesOutsideTheirRangesFallBackToTheDefaults) {
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;
        // A pointer to member lets one loop check whichever field a case names.
        int32_t CGGifOutParam::*field;
        int32_t expected;
    };
    // The rules differ per key: pixratio keeps 1 but turns 0, 150 and "abc" into 50. compresslevel
    // keeps 3 but turns 4 and -1 into 1. A non-number "x" gives 0, because it parses as 0, which
    // lies inside that range; for pixratio the same 0 is outside the range and falls back to 50.
    const Case cases[] = {
        {L"pixratio", L"0", &CGGifOutParam::pixratio, 50},
        {L"pixratio", L"150", &CGGifOutParam::pixratio, 50},
        {L"pixratio", L"1", &CGGifOutParam::pixratio, 1},
        {L"pixratio", L"abc", &CGGifOutParam::pixratio, 50},
        {L"compresslevel", L"4", &CGGifOutParam::compresslevel, 1},
        {L"compresslevel", L"-1", &CGGifOutParam::compresslevel, 1},
        {L"compresslevel", L"3", &CGGifOutParam::compresslevel, 3},
        {L"compresslevel", L"x", &CGGifOutParam::compresslevel, 0},
        {L"outputType", L"2", &CGGifOutParam::outputType, 0},
        {L"outputType", L"1", &CGGifOutParam::outputType, 1},
    };
    for (const Case& c : cases) {
        // The keys and values are wide strings, so they go through fs::path to be printed in the
        // trace.
        SCOPED_TRACE(testing::Message() << fs::path(c.key) << "=" << fs::path(c.stored));
        // Each case starts from an emptied and recreated folder, so the file holds only the one
        // key under test.
        fs::remove_all(pressa::test::data_dir() / "module-gif");
        fs::create_directories(pressa::test::data_dir() / "module-gif");
        Store(c.key, c.stored);
        CGGifOutParam param;
        EXPECT_EQ(param.*c.field, c.expected);
    }
}

// The folder path is over 400 wide characters and has non-ASCII parts, so a read limited to a
// fixed-size buffer would cut it short.
TEST_F(GifSettingsTest, AnOutputFolderIsReadWholeHoweverLong) {
    std::wstring deep = L"/srv/输出";
    while (deep.size() < 400) deep += L"/folder-level";
    deep += L"/";
    {
        CGGifOutParam param;
        param.outdir = deep;
        param.outputType = 1;
        param.compresslevel = 2;
        param.pixratio = 77;
        param.Save();
    }
    CGGifOutParam again;
    EXPECT_EQ(again.outdir, deep);
    EXPECT_EQ(again.outputType, 1);
    EXPECT_EQ(again.compresslevel, 2);
    EXPECT_EQ(again.pixratio, 77);
}

}  // namespace
