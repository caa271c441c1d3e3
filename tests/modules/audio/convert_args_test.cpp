// The audio settings file: defaults, what each stored value reads back as, what a save writes,
// the format choice and long folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/audio/ca_convert_args.h"
#include "services/global_setting.h"
#include "services/ini.h"
#include "services/text.h"

using pressa::audio::GetAudioSettingsPath;

namespace {

// Removes the settings file before and after each test, so every test starts with no file and
// leaves none behind.
class AudioSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(WStringToUtf8(GetAudioSettingsPath())); }
    void TearDown() override { std::filesystem::remove(WStringToUtf8(GetAudioSettingsPath())); }

    // Writes one key of the settings file directly.
    static void Store(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
        CFileIni ini;
        // The file's folder may not exist yet, so it is created before the write.
        std::filesystem::create_directories(std::filesystem::path(WStringToUtf8(GetAudioSettingsPath())).parent_path());
        ini.SetFile(GetAudioSettingsPath());
        ini.section = section;
        ASSERT_TRUE(ini.WriteString(key, value));
    }
    static std::wstring Stored(const wchar_t* section, const wchar_t* key) {
        CFileIni ini;
        // Sets the path directly, and the "<absent>" default marks a key that is not in the file.
        ini.path = GetAudioSettingsPath();
        ini.section = section;
        return ini.GetString(key, L"<absent>");
    }

    // The default output folder is the desktop with a trailing slash.
    static std::wstring Desktop() { return GetDesktopFolder() + L"/"; }
};

TEST_F(AudioSettingsTest, MissingFileGivesTheDefaultsAndSavesThemAsText) {
    {
        CaFileArgConvert settings;
        for (const CaConvertArgs* a : {&settings.saved, &settings.current}) {
            EXPECT_EQ(a->format.id, 0);
            EXPECT_EQ(a->type, 0);
            EXPECT_EQ(a->typeCompressLevel, 0);
            EXPECT_EQ(a->typeCompressSize, 8);
            EXPECT_EQ(a->outputType, 0);
            EXPECT_EQ(a->dir, Desktop());
            EXPECT_EQ(a->shutdown, 0);
            EXPECT_EQ(a->qualityAudio, 256.0);
        }
        EXPECT_TRUE(settings.Save());
    }
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    } expected[] = {
        {L"COMPRESS", L"format", L"0"},
        {L"COMPRESS", L"describe", L"MP3"},
        {L"COMPRESS", L"format_name", L"mp3"},
        {L"OUT", L"dir", Desktop()},
        {L"OUT", L"outputType", L"0"},
        {L"OUT", L"type", L"0"},
        {L"OUT", L"shutdown", L"0"},
        {L"OUT", L"quality_audio", L"256.000000"},
        {L"OUT", L"type_compress_level", L"0"},
        {L"OUT", L"type_compress_size", L"8"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(WStringToUtf8(e.key));
        EXPECT_EQ(Stored(e.section, e.key), e.value);
    }
}

TEST_F(AudioSettingsTest, StoredValuesReadBackUnbounded) {
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        // What the loaded arguments hold afterwards.
        int32_t formatId = 0;
        double quality = 256.0;
        int32_t shutdown = 0;
        int32_t level = 0;
        int32_t size = 8;
        int32_t type = 0;
        int32_t outputType = 0;
    } cases[] = {
        {L"COMPRESS", L"format", L"67", 67},
        {L"COMPRESS", L"format", L"99", 68},
        {L"COMPRESS", L"format", L"8", 8},
        {L"COMPRESS", L"format", L"mp3", 0},
        {L"OUT", L"quality_audio", L"", 0, 256.0},
        {L"OUT", L"quality_audio", L"abc", 0, 0.0},
        {L"OUT", L"quality_audio", L"128.5", 0, 128.5},
        {L"OUT", L"shutdown", L"2", 0, 256.0, 1},
        {L"OUT", L"shutdown", L"-1", 0, 256.0, 0},
        {L"OUT", L"type_compress_level", L"7", 0, 256.0, 0, 7},
        {L"OUT", L"type_compress_level", L"x1", 0, 256.0, 0, 0},
        {L"OUT", L"type_compress_size", L"", 0, 256.0, 0, 0, 8},
        {L"OUT", L"type_compress_size", L"12abc", 0, 256.0, 0, 0, 12},
        {L"OUT", L"type_compress_size", L"abc", 0, 256.0, 0, 0, 0},
        {L"OUT", L"type", L"3", 0, 256.0, 0, 0, 8, 3},
        {L"OUT", L"outputType", L"-5", 0, 256.0, 0, 0, 8, 0, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(std::wstring(c.key) + L"=" + c.value));
        // Only one key is in the file for each case, so every other value must equal its default.
        std::filesystem::remove(WStringToUtf8(GetAudioSettingsPath()));
        Store(c.section, c.key, c.value);
        CaFileArgConvert settings;
        const CaConvertArgs& a = settings.current;
        EXPECT_EQ(a.format.id, c.formatId);
        EXPECT_EQ(a.qualityAudio, c.quality);
        EXPECT_EQ(a.shutdown, c.shutdown);
        EXPECT_EQ(a.typeCompressLevel, c.level);
        EXPECT_EQ(a.typeCompressSize, c.size);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.outputType, c.outputType);
    }
}

// Each key of "OUT" alone: inside what the page offers, at its edges, outside it, missing, and
// not a number. What it loads as, written back by the next save.
TEST_F(AudioSettingsTest, EachSettingLoadsByItsRule) {
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;  // null: not in the file
        const wchar_t* saved;   // null: the desktop folder
    };
    const Case cases[] = {
        {L"type", L"0", L"0"},
        {L"type", L"1", L"1"},
        {L"type", L"2", L"2"},
        {L"type", L"-1", L"-1"},
        {L"type", nullptr, L"0"},
        {L"type", L"abc", L"0"},
        {L"type_compress_level", L"2", L"2"},
        {L"type_compress_level", L"3", L"3"},
        {L"type_compress_level", nullptr, L"0"},
        {L"type_compress_level", L"x", L"0"},
        {L"type_compress_size", L"0", L"0"},
        {L"type_compress_size", L"8", L"8"},
        {L"type_compress_size", L"9", L"9"},
        {L"type_compress_size", L"-4", L"-4"},
        {L"type_compress_size", nullptr, L"8"},
        {L"type_compress_size", L"abc", L"0"},
        {L"shutdown", L"1", L"1"},
        {L"shutdown", L"7", L"1"},
        {L"shutdown", L"-1", L"0"},
        {L"shutdown", nullptr, L"0"},
        {L"shutdown", L"yes", L"0"},
        {L"outputType", L"1", L"1"},
        {L"outputType", L"-5", L"-5"},
        {L"outputType", nullptr, L"0"},
        {L"quality_audio", L"128.5", L"128.500000"},
        {L"quality_audio", L"-3", L"-3.000000"},
        {L"quality_audio", nullptr, L"256.000000"},
        {L"quality_audio", L"abc", L"0.000000"},
        {L"dir", L"/tmp/音频/", L"/tmp/音频/"},
        {L"dir", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(std::wstring(c.key) + L"=" + (c.stored ? c.stored : L"<missing>")));
        std::filesystem::remove(WStringToUtf8(GetAudioSettingsPath()));
        if (c.stored) Store(L"OUT", c.key, c.stored);
        {
            CaFileArgConvert settings;
            ASSERT_TRUE(settings.Save());
        }
        // The save writes back what was loaded, so the file shows the rule of the load: for
        // example a shutdown of 7 is saved as 1, while a size of 9 is kept although the page
        // offers at most 8.
        EXPECT_EQ(Stored(L"OUT", c.key), c.saved ? c.saved : Desktop());
    }
}

TEST_F(AudioSettingsTest, RangesThePageOffers) {
    const struct {
        const char* name;
        pressa::services::SettingRange range;
        int32_t min, max;
    } cases[] = {
        {"mode", CaFileArgConvert::RangeOf(&CaConvertArgs::type), 0, 1},
        {"level", CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressLevel), 0, 2},
        {"size step", CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressSize), 0, 8},
        {"shutdown", CaFileArgConvert::RangeOf(&CaConvertArgs::shutdown), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.min, c.min);
        EXPECT_EQ(c.range.max, c.max);
    }
}

TEST_F(AudioSettingsTest, FormatIsReadByIdAlone) {
    Store(L"COMPRESS", L"format", L"3");
    // The stored name and description disagree with id 3, yet the extension comes from id 3 alone.
    Store(L"COMPRESS", L"format_name", L"mp3");
    Store(L"COMPRESS", L"describe", L"MP3");
    CaFileArgConvert settings;
    EXPECT_EQ(settings.current.format.id, 3);
    EXPECT_EQ(settings.current.format.ext, L"flac");
}

TEST_F(AudioSettingsTest, LongFolderIsKeptWhole) {
    // Grows past 400 characters of multi-byte text.
    std::wstring dir = L"/tmp/";
    while (dir.size() < 400) dir += L"音频输出文件夹/";
    {
        // No Save here: the destructor is expected to write `current`, and a new object then reads
        // the whole folder back.
        CaFileArgConvert settings;
        settings.current.dir = dir;
        settings.current.outputType = 1;
    }  // the destructor keeps `current`
    CaFileArgConvert again;
    EXPECT_EQ(again.current.dir, dir);
    EXPECT_EQ(again.current.outputType, 1);
}

TEST_F(AudioSettingsTest, SetFormatTakesOnlyRowsOfTheTable) {
    CaFileArgConvert settings;
    settings.current.typeCompressLevel = 2;
    // 42 is not a row: the call returns 68 and leaves the current format and the saved arguments
    // unchanged, and passing 68 itself also returns 68.
    EXPECT_EQ(settings.SetFormat(42), 68);
    EXPECT_EQ(settings.current.format.id, 0);
    EXPECT_EQ(settings.saved.typeCompressLevel, 0);
    EXPECT_EQ(settings.SetFormat(68), 68);

    // An accepted row sets the current format and copies all of `current` into `saved`, including
    // the level of 2 set above.
    EXPECT_EQ(settings.SetFormat(8), 8);
    EXPECT_EQ(settings.current.format.ext, L"ac3");
    EXPECT_EQ(settings.saved.format.id, 8);
    EXPECT_EQ(settings.saved.typeCompressLevel, 2);

    EXPECT_EQ(settings.SetFormat(67), 67);
    EXPECT_EQ(settings.saved.format.id, 67);
    // The accepted id must reach the file at the next save.
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(Stored(L"COMPRESS", L"format"), L"67");
}

TEST_F(AudioSettingsTest, SaveWithoutAFileWritesNothing) {
    CaFileArgConvert settings;
    // Without a path, Save fails and the file keeps no size key.
    settings.path.clear();
    settings.saved.typeCompressSize = 3;
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(Stored(L"OUT", L"type_compress_size"), L"<absent>");
}

}  // namespace
