// The audio format table: lookups by id and extension, the writable rows' options and encoder
// sample rates, the encoder names and the option texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/audio/ca_format.h"
#include "services/text.h"

using pressa::services::SetTextTranslator;

namespace {

// Both helpers keep the table's order, so whole vectors can be compared.
std::vector<double> ValuesOf(const CaFormatInfo& row) {
    std::vector<double> v;
    for (const auto& o : row.options) v.push_back(o.value);
    return v;
}

std::vector<std::wstring> TextsOf(const CaFormatInfo& row) {
    std::vector<std::wstring> v;
    for (const auto& o : row.options) v.push_back(o.text);
    return v;
}

// Any id not in the table, such as 68, -1, 21 or 30, answers the id-68 record: empty ext and label
// and both flags 0. Only writable rows with options carry sample rates. The read-only rows 7, 20
// and 27 and the keep-source row 67 carry neither. Each option carries its row's id, and the
// sample rates are ascending.
TEST(AudioFormatTable, LookupByIdAnswersTheRowOrTheUnknownRecord) {
    const struct {
        int32_t id;
        int32_t expectId;
        const wchar_t* ext;
        const wchar_t* label;
        int32_t isInput;
        int32_t isOutput;
        size_t options;
    } cases[] = {
        {0, 0, L"mp3", L"MP3", 1, 1, 18},
        {1, 1, L"wav", L"WAV", 1, 1, 1},
        {4, 4, L"mp2", L"MP2", 1, 1, 18},
        {6, 6, L"m4r", L"M4R", 1, 1, 12},
        {8, 8, L"ac3", L"AC3", 1, 1, 17},
        {9, 9, L"amr", L"AMR", 1, 1, 8},
        {10, 10, L"wma", L"WMA", 1, 1, 12},
        {7, 7, L"m4b", L"M4B", 1, 0, 0},
        {20, 20, L"aifc", L"AIFC", 1, 0, 0},
        {27, 27, L"3gpp", L"3GPP", 1, 0, 0},
        {67, 67, L"", L"", 0, 1, 0},
        // Not in the table: the id-68 record.
        {68, 68, L"", L"", 0, 0, 0},
        {-1, 68, L"", L"", 0, 0, 0},
        {21, 68, L"", L"", 0, 0, 0},
        {30, 68, L"", L"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CaFormatInfo row = GetAudioFormatInfo(c.id);
        EXPECT_EQ(row.id, c.expectId);
        EXPECT_EQ(row.ext, c.ext);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.isInput, c.isInput);
        EXPECT_EQ(row.isOutput, c.isOutput);
        EXPECT_EQ(row.options.size(), c.options);
        EXPECT_EQ(row.sampleRates.empty(), c.options == 0);
        for (const auto& o : row.options) EXPECT_EQ(o.formatId, row.id);
        EXPECT_TRUE(std::is_sorted(row.sampleRates.begin(), row.sampleRates.end()));
    }
}

// Matching ignores case but nothing else: "mp3 " with a space gives 68. The empty extension finds
// the keep-source row 67.
TEST(AudioFormatTable, LookupByExtensionIgnoresCase) {
    const struct {
        const wchar_t* ext;
        int32_t id;
    } cases[] = {
        {L"mp3", 0},
        {L"MP3", 0},
        {L"Flac", 3},
        {L"M4R", 6},
        {L"3GPP", 27},
        {L"sacd", 26},
        {L"mp4", 68},
        {L"xyz", 68},
        {L"mp3 ", 68},
        // The keep-source row's extension is empty.
        {L"", 67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ext '" << WStringToUtf8(c.ext) << "'");
        EXPECT_EQ(GetAudioFormatByExt(c.ext).id, c.id);
    }
}

// The ogg values run from 2 to 10 in steps of 2. The flac values 2, 4, 6, 8 and 12 are shown as 1
// to 5. Wav has one placeholder option of value 0. Amr lists eight bit rates. The mp3 options run
// from 8 to 320 kbps, with 112 kbps at index 10. Mp2 shares the mp3 values, m4a and m4r share
// theirs, and ac3 tops out at 512.
TEST(AudioFormatTable, OptionsOfTheWritableRows) {
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(2)), (std::vector<double>{2, 4, 6, 8, 10}));
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(3)), (std::vector<double>{2, 4, 6, 8, 12}));
    EXPECT_EQ(TextsOf(GetAudioFormatInfo(3)), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}));
    EXPECT_EQ(TextsOf(GetAudioFormatInfo(1)), std::vector<std::wstring>{L"无可设置选项"});
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(1)), std::vector<double>{0});
    EXPECT_EQ(TextsOf(GetAudioFormatInfo(9)),
              (std::vector<std::wstring>{L"4.75kbps", L"5.15kbps", L"5.90kbps", L"6.70kbps", L"7.40kbps", L"7.95kbps",
                                         L"10.20kbps", L"12.20kbps"}));
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(9)), (std::vector<double>{4.75, 5.15, 5.9, 6.7, 7.4, 7.95, 10.2, 12.2}));

    const CaFormatInfo mp3 = GetAudioFormatInfo(0);
    EXPECT_EQ(mp3.options.front().text, L"8kbps");
    EXPECT_EQ(mp3.options[10].text, L"112kbps");
    EXPECT_EQ(mp3.options.back().text, L"320kbps");
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(5)), ValuesOf(GetAudioFormatInfo(6)));
    EXPECT_EQ(ValuesOf(GetAudioFormatInfo(4)), ValuesOf(mp3));
    EXPECT_EQ(GetAudioFormatInfo(8).options.back().value, 512);
}

// Wav and flac share the twelve-rate PCM list. Ac3 has three rates and amr only 8000. M4a and m4r
// match, wma has six, mp3 includes 44100, and keep-source has none.
TEST(AudioFormatTable, SampleRatesComeFromTheEncoders) {
    const std::vector<int32_t> pcm = {8000,  11025, 16000,  22050,  44100,  48000,
                                      88200, 96000, 176400, 192000, 352800, 384000};
    EXPECT_EQ(GetAudioFormatInfo(1).sampleRates, pcm);
    EXPECT_EQ(GetAudioFormatInfo(3).sampleRates, pcm);
    EXPECT_EQ(GetAudioFormatInfo(8).sampleRates, (std::vector<int32_t>{32000, 44100, 48000}));
    EXPECT_EQ(GetAudioFormatInfo(9).sampleRates, std::vector<int32_t>{8000});
    EXPECT_EQ(GetAudioFormatInfo(5).sampleRates, GetAudioFormatInfo(6).sampleRates);
    EXPECT_EQ(GetAudioFormatInfo(10).sampleRates, (std::vector<int32_t>{8000, 11025, 16000, 22050, 44100, 48000}));
    // The MP3 encoder's own list.
    const auto mp3 = GetAudioFormatInfo(0).sampleRates;
    EXPECT_NE(std::find(mp3.begin(), mp3.end(), 44100), mp3.end());
    EXPECT_TRUE(GetAudioFormatInfo(67).sampleRates.empty());
}

TEST(AudioFormatTable, InputRowsAndExtensions) {
    const auto inputs = GetInputAudioFormats();
    // The table holds 28 rows; every row but keep-source 67, whose isInput is 0, is an input,
    // giving 27 inputs and 27 distinct non-empty extensions.
    ASSERT_EQ(inputs.size(), 27u);
    EXPECT_EQ(inputs.front().id, 0);
    EXPECT_EQ(inputs[10].id, 11);  // mka follows the writable rows; the keep-source row is skipped
    EXPECT_EQ(inputs.back().id, 26);
    const auto exts = GetInputAudioExtensions();
    EXPECT_EQ(exts.size(), 27u);
    EXPECT_TRUE(exts.count(L"mp3") && exts.count(L"ape") && exts.count(L"3gpp"));
    EXPECT_FALSE(exts.count(L""));
    // One table for every caller.
    EXPECT_EQ(&GetAudioFormatTable(), &GetAudioFormatTable());
    EXPECT_EQ(GetAudioFormatTable().size(), 28u);
}

// Writable rows have fixed encoder names. The read-only m4b row takes the fallback when one is
// given. Rows 67 and 11 and the absent id -1 answer null, and row 11 does so even with "aac"
// offered.
TEST(AudioFormatTable, EncoderNames) {
    const struct {
        int32_t id;
        const char* fallback;
        const char* name;  // null: none
    } cases[] = {
        {0, nullptr, "libmp3lame"}, {1, nullptr, "pcm_s16le"}, {2, nullptr, "libvorbis"},
        {3, nullptr, "flac"},       {4, nullptr, "mp2"},       {5, nullptr, "aac"},
        {6, nullptr, "aac"},        {8, nullptr, "ac3"},       {9, nullptr, "libopencore_amrnb"},
        {10, nullptr, "wmav2"},     {7, nullptr, nullptr},     {7, "aac", "aac"},
        {67, nullptr, nullptr},     {11, "aac", nullptr},      {-1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const char* name = GetAudioEncoderName(c.fallback, c.id);
        if (!c.name) EXPECT_EQ(name, nullptr);
        else EXPECT_STREQ(name, c.name);
    }
}

// The texts are translated once, when first asked for.
TEST(AudioFormatTable, OptionTextsPassThroughTheTranslator) {
    // The translator is reset to null after the first text. Every later text, modes and levels
    // included, still carries "T:", so the whole group was translated by that first call.
    // Out-of-range indexes answer empty text.
    SetTextTranslator([](const wchar_t*, const wchar_t* text) { return std::wstring(L"T:") + text; });
    EXPECT_EQ(GetAudioSizeStepText(8), L"T:原大小90%");
    SetTextTranslator(nullptr);
    EXPECT_EQ(GetAudioSizeStepText(0), L"T:原大小10%");
    EXPECT_EQ(GetAudioModeText(0), L"T:快速压缩");
    EXPECT_EQ(GetAudioModeText(1), L"T:按大小压缩");
    EXPECT_EQ(GetAudioLevelText(2), L"T:极限压缩");
    EXPECT_EQ(GetAudioLevelText(3), L"");
    EXPECT_EQ(GetAudioSizeStepText(9), L"");
    EXPECT_EQ(GetAudioModeText(-1), L"");
}

}  // namespace
