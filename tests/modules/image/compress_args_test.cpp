// The compression arguments: loading and saving the settings file, the setters and the
// conversion settings of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "modules/image/compress_args.h"
#include "modules/image/file_list.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

namespace {

namespace fs = std::filesystem;

// Each test starts without the settings file because SetUp removes it. Store and Read open that
// same path in the IMGPARAM section, so they see exactly the keys that CiFileArgCmps is expected
// to load and save.
class CompressArgsTest : public ::testing::Test {
protected:
    // Without this removal, a value saved by an earlier test would be loaded as if it were stored,
    // and default cases would fail or pass by accident.
    void SetUp() override { fs::remove(Ini()); }
    // Gives the same settings path as UTF-8 so that std::filesystem can check for the file and
    // remove it.
    static std::string Ini() { return WStringToUtf8(GetImageIniPath()); }
    // Writes the settings file as the program does (through the profile functions).
    static void Store(const std::vector<std::pair<const wchar_t*, std::wstring>>& values) {
        CFileIni ini;
        // The folder is made first because SetUp may have left no file. The write then has a place
        // to land even on a fresh machine.
        CreateFolderPath(GetFolderOfPath(GetImageIniPath()));
        ini.SetFile(GetImageIniPath());
        ini.section = L"IMGPARAM";
        for (const auto& [key, value] : values) ini.WriteString(key, value.c_str());
    }
    static std::wstring Read(const wchar_t* key) {
        CFileIni ini;
        ini.SetFile(GetImageIniPath());
        ini.section = L"IMGPARAM";
        // The "<missing>" fallback lets a test tell a key that was never written apart from one
        // stored with an empty value.
        return ini.GetString(key, L"<missing>");
    }
};

// With no file at all, constructing CiFileArgCmps both creates the file and fills savedArgs with
// defaults. The working copy starts equal to it.
TEST_F(CompressArgsTest, MissingFileGivesTheDefaults) {
    CiFileArgCmps args;
    const CiCompressArgs& a = args.savedArgs;
    EXPECT_TRUE(fs::exists(Ini()));  // created for later writes
    EXPECT_EQ(a.mode, 0);
    EXPECT_EQ(a.formatExt, L"jpg");
    EXPECT_EQ(a.formatUpper, L"JPG");
    EXPECT_EQ(a.formatId, 32);
    EXPECT_EQ(a.outputType, 0);
    // The default folder is the desktop folder with a "/" appended. ImgConvertParam's own default
    // folder has no trailing slash.
    EXPECT_EQ(a.dir, GetDesktopFolder() + L"/");
    EXPECT_EQ(a.fastLevel, 0);
    EXPECT_EQ(a.ratioQuality, 30);
    EXPECT_DOUBLE_EQ(a.ratioSize, 1.0);
    EXPECT_EQ(a.pixelWidth, 100);
    EXPECT_EQ(a.pixelHeight, 100);
    EXPECT_EQ(a.fileSize, 204800);
    EXPECT_EQ(args.workArgs.formatExt, L"jpg");
    ASSERT_TRUE(args.Save());
    // ratioSize is held as a fraction but written as a whole percent, so 1.0 is saved as "100".
    // The target size is written in bytes as loaded.
    EXPECT_EQ(Read(L"ratio_size"), L"100");
    EXPECT_EQ(Read(L"filesize"), L"204800");
    EXPECT_EQ(Read(L"format"), L"jpg");
}

// One row of LoadTable: the keys written before loading and the fields expected afterwards. Any
// key a row does not store must come back as its default.
struct LoadCase {
    const char* name;
    std::vector<std::pair<const wchar_t*, std::wstring>> stored;
    int32_t formatId;
    const wchar_t* formatUpper;
    const wchar_t* formatExt;
    int32_t width, height;
    double ratio;
    int64_t target;
};

// The rows cover three cases. Format lookup by stored text: "PNG" in capitals and "gif" keep their
// text in formatExt but take JPG's id 32 and name. Clamping: width 0 becomes 1, height 70000
// becomes 49999, and ratio 0 becomes 0.01, while ratio 250 falls back to 1.0. Target size: "abc"
// and "-5" give 204800, 4294967396 is cut to the range maximum, and 3221225472 survives intact, so
// the value is not squeezed into 32 bits.
TEST_F(CompressArgsTest, LoadTable) {
    const LoadCase cases[] = {
        {"webp", {{L"format", L"webp"}}, 86, L"WEBP", L"webp", 100, 100, 1.0, 204800},
        {"upper-case PNG is not a row", {{L"format", L"PNG"}}, 32, L"JPG", L"PNG", 100, 100, 1.0, 204800},
        {"gif is not writable", {{L"format", L"gif"}}, 32, L"JPG", L"gif", 100, 100, 1.0, 204800},
        {"ratio 29", {{L"ratio_size", L"29"}}, 32, L"JPG", L"jpg", 100, 100, 0.29, 204800},
        {"pixels out of range",
         {{L"pixel_width", L"0"}, {L"pixel_height", L"70000"}},
         32,
         L"JPG",
         L"jpg",
         1,
         49999,
         1.0,
         204800},
        {"ratio out of range", {{L"ratio_size", L"250"}}, 32, L"JPG", L"jpg", 100, 100, 1.0, 204800},
        {"ratio zero", {{L"ratio_size", L"0"}}, 32, L"JPG", L"jpg", 100, 100, 0.01, 204800},
        {"target not a number", {{L"filesize", L"abc"}}, 32, L"JPG", L"jpg", 100, 100, 1.0, 204800},
        {"target negative", {{L"filesize", L"-5"}}, 32, L"JPG", L"jpg", 100, 100, 1.0, 204800},
        {"target above 4 GiB keeps 64 bits",
         {{L"filesize", L"4294967396"}},
         32,
         L"JPG",
         L"jpg",
         100,
         100,
         1.0,
         CiFileArgCmps::RangeOf(&CiCompressArgs::fileSize).max},
        {"target of 3 GB", {{L"filesize", L"3221225472"}}, 32, L"JPG", L"jpg", 100, 100, 1.0, 3221225472LL},
        {"plain numbers",
         {{L"pixel_width", L"800"}, {L"pixel_height", L"600"}, {L"filesize", L"102400"}},
         32,
         L"JPG",
         L"jpg",
         800,
         600,
         1.0,
         102400},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // SetUp runs once per test, not per row, so each row removes the file itself and sees only
        // its own keys.
        fs::remove(Ini());
        Store(tc.stored);
        CiFileArgCmps args;
        const CiCompressArgs& a = args.savedArgs;
        EXPECT_EQ(a.formatId, tc.formatId);
        EXPECT_EQ(a.formatUpper, tc.formatUpper);
        EXPECT_EQ(a.formatExt, tc.formatExt);
        EXPECT_EQ(a.pixelWidth, tc.width);
        EXPECT_EQ(a.pixelHeight, tc.height);
        EXPECT_DOUBLE_EQ(a.ratioSize, tc.ratio);
        EXPECT_EQ(a.fileSize, tc.target);
    }
}

// Each key alone: in its range, at its edges, outside it, missing, and not a number. What it
// loads as, and what the next save writes back.
TEST_F(CompressArgsTest, EachSettingLoadsByItsRule) {
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;  // null: not in the file
        const wchar_t* loaded;  // the field afterwards, as the file would store it
    };
    // Two groups of rows. outputType, mode, fast_quality and ratio_quality are kept as stored even
    // when outside the panel ranges (-5, 7, 5, 0, 150); a non-number gives 0, and only a missing
    // key gives the default (30 for quality). ratio_size, pixel_width, pixel_height and filesize
    // are held to their ranges; for example, ratio_size "-20" or "abc" gives 1, "101" gives 100,
    // and filesize "0" or "abc" gives the default 204800 rather than the minimum 1.
    const Case cases[] = {
        {L"outputType", L"1", L"1"},
        {L"outputType", L"-5", L"-5"},
        {L"outputType", nullptr, L"0"},
        {L"outputType", L"abc", L"0"},
        {L"mode", L"3", L"3"},
        {L"mode", L"0", L"0"},
        {L"mode", L"7", L"7"},
        {L"mode", L"-1", L"-1"},
        {L"mode", nullptr, L"0"},
        {L"mode", L"x", L"0"},
        {L"fast_quality", L"2", L"2"},
        {L"fast_quality", L"5", L"5"},
        {L"fast_quality", nullptr, L"0"},
        {L"fast_quality", L"abc", L"0"},
        {L"ratio_quality", L"1", L"1"},
        {L"ratio_quality", L"100", L"100"},
        {L"ratio_quality", L"0", L"0"},
        {L"ratio_quality", L"150", L"150"},
        {L"ratio_quality", nullptr, L"30"},
        {L"ratio_quality", L"abc", L"0"},
        {L"ratio_size", L"1", L"1"},
        {L"ratio_size", L"100", L"100"},
        {L"ratio_size", L"0", L"1"},
        {L"ratio_size", L"-20", L"1"},
        {L"ratio_size", L"101", L"100"},
        {L"ratio_size", nullptr, L"100"},
        {L"ratio_size", L"abc", L"1"},
        {L"pixel_width", L"1", L"1"},
        {L"pixel_width", L"49999", L"49999"},
        {L"pixel_width", L"50000", L"49999"},
        {L"pixel_width", L"-3", L"1"},
        {L"pixel_width", nullptr, L"100"},
        {L"pixel_width", L"abc", L"1"},
        {L"pixel_height", L"640", L"640"},
        {L"pixel_height", L"0", L"1"},
        {L"pixel_height", L"99999999999", L"49999"},
        {L"pixel_height", nullptr, L"100"},
        {L"pixel_height", L"x", L"1"},
        {L"filesize", L"1", L"1"},
        {L"filesize", L"4293918720", L"4293918720"},
        {L"filesize", L"4293918721", L"4293918720"},
        {L"filesize", L"0", L"204800"},
        {L"filesize", L"-1", L"204800"},
        {L"filesize", nullptr, L"204800"},
        {L"filesize", L"", L"204800"},
        {L"filesize", L"abc", L"204800"},
        {L"format", L"png", L"png"},
        {L"format", nullptr, L"jpg"},
        {L"format", L"", L"jpg"},
        {L"dir", L"/tmp/图片输出/", L"/tmp/图片输出/"},
        {L"dir", nullptr, nullptr},  // the desktop folder
    };
    for (const Case& c : cases) {
        // Labels each failure as key=value, with "<missing>" for rows that store nothing.
        SCOPED_TRACE(WStringToUtf8(std::wstring(c.key) + L"=" + (c.stored ? c.stored : L"<missing>")));
        fs::remove(Ini());
        // A null stored value leaves the key out entirely, which is the missing-key case rather
        // than an empty string. An empty string is covered by its own rows.
        if (c.stored) Store({{c.key, c.stored}});
        CiFileArgCmps args;
        // Right after loading, the working copy must match the saved copy; formatExt is the field
        // sampled.
        EXPECT_EQ(args.workArgs.formatExt, args.savedArgs.formatExt);
        ASSERT_TRUE(args.Save());
        // The check goes through a save and a read-back, so each expected value is in file form,
        // such as a ratio of 0.29 read as "29". A null expected value stands for the desktop
        // folder plus "/".
        EXPECT_EQ(Read(c.key), c.loaded ? c.loaded : GetDesktopFolder() + L"/");
    }
}

// RangeOf maps a member pointer to that field's SettingRange. The scale's range is in whole
// percent even though the field holds a fraction.
TEST_F(CompressArgsTest, RangesOfTheOptionPanel) {
    const struct {
        const char* name;
        pressa::services::SettingRange range;
        int32_t min, max;
    } cases[] = {
        {"mode", CiFileArgCmps::RangeOf(&CiCompressArgs::mode), 0, 3},
        {"fast level", CiFileArgCmps::RangeOf(&CiCompressArgs::fastLevel), 0, 2},
        {"quality", CiFileArgCmps::RangeOf(&CiCompressArgs::ratioQuality), 1, 100},
        {"scale in percent", CiFileArgCmps::RangeOf(&CiCompressArgs::ratioSize), 1, 100},
        {"width", CiFileArgCmps::RangeOf(&CiCompressArgs::pixelWidth), 1, 49999},
        {"height", CiFileArgCmps::RangeOf(&CiCompressArgs::pixelHeight), 1, 49999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.min, c.min);
        EXPECT_EQ(c.range.max, c.max);
    }
    EXPECT_EQ(CiFileArgCmps::RangeOf(&CiCompressArgs::fileSize).min, 1);
    // 4095 × 1024 × 1024 = 4293918720, the value filesize is clamped to in the load tables. It
    // does not fit a 32-bit int, so the arithmetic uses long long.
    EXPECT_EQ(CiFileArgCmps::RangeOf(&CiCompressArgs::fileSize).max, 4095LL * 1024 * 1024);
}

TEST_F(CompressArgsTest, SaveWritesBackWhatWasLoaded) {
    // These stored values are all ones the loader keeps unchanged: a capital "PNG", mode 7, ratio
    // 29 and level 5.
    Store({{L"format", L"PNG"}, {L"mode", L"7"}, {L"ratio_size", L"29"}, {L"fast_quality", L"5"}});
    CiFileArgCmps args;
    ASSERT_TRUE(args.Save());
    EXPECT_EQ(Read(L"format"), L"PNG");
    EXPECT_EQ(Read(L"mode"), L"7");
    EXPECT_EQ(Read(L"ratio_size"), L"29");
    EXPECT_EQ(Read(L"fast_quality"), L"5");
    // Mode 7 converts like mode 0; level 5 like level 0.
    ImgConvertParam p = args.ToConvertParam();
    // Quality 35 is the level-0 quality in ConvertParamByMode. "JPG" comes from the capital "PNG"
    // loading with JPG's name. Scale 100 follows because only mode 1 uses the ratio.
    EXPECT_EQ(p.quality, 35);
    EXPECT_EQ(p.formatName, L"JPG");
    EXPECT_EQ(p.scalePercent, 100);
}

// Each setter returns true when the value is unchanged and false when it changes. Only a change
// copies the whole working copy into savedArgs, which the pixelHeight checks below show.
TEST_F(CompressArgsTest, Setters) {
    CiFileArgCmps args;
    EXPECT_TRUE(args.SetPixelWidth(100));  // unchanged
    args.savedArgs.pixelHeight = 1;        // shows that nothing was copied
    EXPECT_TRUE(args.SetPixelWidth(100));
    EXPECT_EQ(args.savedArgs.pixelHeight, 1);
    EXPECT_FALSE(args.SetPixelWidth(640));
    EXPECT_EQ(args.savedArgs.pixelWidth, 640);
    // pixelHeight was set to 1 only in savedArgs. After the change it is 100 again, taken from
    // workArgs.
    EXPECT_EQ(args.savedArgs.pixelHeight, 100);          // the whole working copy
    // Compared in whole percent, 1.004 gives 100.4 and so matches the current 100; the call
    // reports no change.
    EXPECT_TRUE(args.SetRatioSize(1.004));               // the same whole percent
    // 0.29f widens to about 0.28999999. A scale of 29 rather than 28 at the check below means the
    // percent is not simply truncated.
    EXPECT_FALSE(args.SetRatioSize(0.29f));              // single precision from the page
    EXPECT_EQ(args.ToConvertParam().scalePercent, 100);  // mode is still 0
    // Set directly on the working copy, bypassing the setters, so only ToConvertParam sees mode 1.
    args.workArgs.mode = 1;
    EXPECT_EQ(args.ToConvertParam().scalePercent, 29);
    // The setter takes 5,000,000,000 as given, above the 4293918720 maximum that loading clamps
    // to.
    EXPECT_FALSE(args.SetFileSize(5'000'000'000LL));
    EXPECT_EQ(args.savedArgs.fileSize, 5'000'000'000LL);
    EXPECT_FALSE(args.SetRatioQuality(40));

    struct Case {
        const wchar_t* ext;
        int id;
        const wchar_t* lower;
        const wchar_t* upper;
    };
    // SetFormat matches the extension regardless of case ("PNG" gives png/PNG/62), and an unknown
    // "tif" falls back to jpg/JPG/32. Each row changes the format from the previous one (jpg, png,
    // bmp, jpg), so each returns false and updates savedArgs.
    for (const Case& tc :
         {Case{L"PNG", 62, L"png", L"PNG"}, Case{L"bmp", 6, L"bmp", L"BMP"}, Case{L"tif", 32, L"jpg", L"JPG"}}) {
        EXPECT_FALSE(args.SetFormat(tc.ext));
        EXPECT_EQ(args.workArgs.formatId, tc.id);
        EXPECT_EQ(args.workArgs.formatExt, tc.lower);
        EXPECT_EQ(args.workArgs.formatUpper, tc.upper);
        EXPECT_EQ(args.savedArgs.formatId, tc.id);
    }
}

// Mode chooses the field that feeds the conversion. Mode 0 takes quality from the fast level
// (0→35, 1→21, 2→49, anything else→35). Mode 1 uses scale = 0.5 × 100 = 50, mode 2 uses 800 × 600,
// and mode 3 uses the 102400-byte target. Modes 1 to 3 use quality 35 whatever the level, and mode
// 7 converts like mode 0. A value of -1 or 0 marks an unused width, height or target.
TEST_F(CompressArgsTest, ConvertParamByMode) {
    struct Case {
        int mode, level;
        int quality, width, height, scale;
        int64_t target;
    };
    const Case cases[] = {
        {0, 0, 35, -1, -1, 100, 0},      {0, 1, 21, -1, -1, 100, 0}, {0, 2, 49, -1, -1, 100, 0},
        {0, 5, 35, -1, -1, 100, 0},      {1, 1, 35, -1, -1, 50, 0},  {2, 1, 35, 800, 600, 100, 0},
        {3, 2, 35, -1, -1, 100, 102400}, {7, 1, 21, -1, -1, 100, 0},
    };
    CiFileArgCmps args;
    // All mode-specific fields are set once, so each row shows which of them its mode reads.
    args.workArgs.ratioSize = 0.5;
    args.workArgs.pixelWidth = 800;
    args.workArgs.pixelHeight = 600;
    args.workArgs.fileSize = 102400;
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << tc.mode << " level " << tc.level);
        args.workArgs.mode = tc.mode;
        args.workArgs.fastLevel = tc.level;
        ImgConvertParam p = args.ToConvertParam();
        EXPECT_EQ(p.quality, tc.quality);
        EXPECT_EQ(p.width, tc.width);
        EXPECT_EQ(p.height, tc.height);
        EXPECT_EQ(p.scalePercent, tc.scale);
        EXPECT_EQ(p.targetSize, tc.target);
    }
    args.workArgs.outputType = 1;
    args.workArgs.dir = L"/chosen/";
    // outputType 1 becomes outputMode 2 with the chosen folder, and 0 becomes outputMode 1. In
    // MakeOutputPath, mode 1 writes beside the source and mode 2 into the folder.
    EXPECT_EQ(args.ToConvertParam().outputMode, 2);
    EXPECT_EQ(args.ToConvertParam().outputFolder, L"/chosen/");
    args.workArgs.outputType = 0;
    EXPECT_EQ(args.ToConvertParam().outputMode, 1);
    // productSubFolder is copied from the process-wide doneCreatDir flag when ToConvertParam runs,
    // so the test sets the flag both ways and leaves it true.
    GlobalSetting::Instance().doneCreatDir = false;
    EXPECT_FALSE(args.ToConvertParam().productSubFolder);
    GlobalSetting::Instance().doneCreatDir = true;
    EXPECT_TRUE(args.ToConvertParam().productSubFolder);
}

}  // namespace
