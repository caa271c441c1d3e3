// The encoding choice: the output row, and the bit rate, quality, sample rate and channels per
// mode, worked through on the cases that show each rule.
#include <gtest/gtest.h>

#include "modules/audio/ca_encode_params.h"
#include "modules/audio/ca_file_list.h"

namespace {

constexpr int32_t kQuick = 0;
constexpr int32_t kBySize = 1;

struct Case {
    const char* name;
    int32_t type;
    int32_t key;  // strength level (quick) or size step (by size)
    int32_t outputFormat;
    int32_t sourceFormat;
    int32_t sourceRate;
    int32_t sourceChannels;
    double sourceKbps;
    // Expected outputs.
    int32_t formatId;
    double value;
    int32_t rate;
    int32_t channels;
};

constexpr double kPreset = -7.0;  // the value the caller preset (stays when nothing is chosen)

TEST(AudioEncodeParams, ChoicesPerModeAndFormat) {
    const Case cases[] = {
        // Quick mode, bit-rate formats: the strength scales the source's place in the options.
        {"mp3 320k level 0", kQuick, 0, 0, 0, 44100, 2, 320, 0, 112, 44100, 2},
        {"mp3 320k level 1", kQuick, 1, 0, 0, 44100, 2, 320, 0, 48, 44100, 2},
        {"mp3 320k level 2", kQuick, 2, 0, 0, 44100, 2, 320, 0, 8, 44100, 2},
        {"mp3 128k level 0", kQuick, 0, 0, 0, 44100, 2, 128, 0, 56, 44100, 2},
        {"mp3 1000k level 0", kQuick, 0, 0, 1, 44100, 2, 1000, 0, 112, 44100, 2},
        {"mp3 no bit rate", kQuick, 0, 0, 0, 44100, 2, 0, 0, 8, 44100, 2},
        {"mp3 level 5 is the source's own", kQuick, 5, 0, 0, 44100, 2, 128, 0, 128, 44100, 2},
        {"m4a 200k level 0", kQuick, 0, 5, 1, 48000, 2, 200, 5, 56, 48000, 2},
        // Quick mode, wav / ogg / flac: the sample rate and channels move instead.
        {"wav level 1", kQuick, 1, 1, 1, 44100, 2, 1411, 1, kPreset, 11025, 2},
        {"wav level 2", kQuick, 2, 1, 1, 44100, 2, 1411, 1, kPreset, 8000, 1},
        {"wav level 0", kQuick, 0, 1, 1, 44100, 2, 1411, 1, kPreset, 16000, 2},
        {"wav 8000 Hz level 0 goes mono", kQuick, 0, 1, 1, 8000, 2, 256, 1, kPreset, 8000, 1},
        {"ogg level 0 keeps rate and channels", kQuick, 0, 2, 1, 44100, 2, 1411, 2, 2, 44100, 2},
        {"ogg level 1", kQuick, 1, 2, 1, 44100, 2, 1411, 2, 2, 11025, 2},
        {"flac level 0", kQuick, 0, 3, 1, 96000, 6, 1411, 3, 12, 96000, 6},
        // By size: the largest option not above the source nor above f times it.
        {"mp3 320k step 4", kBySize, 4, 0, 0, 44100, 2, 320, 0, 160, 44100, 2},
        {"mp3 320k step 8", kBySize, 8, 0, 0, 44100, 2, 320, 0, 256, 44100, 2},
        {"mp3 320k step 0", kBySize, 0, 0, 0, 44100, 2, 320, 0, 32, 44100, 2},
        {"mp3 5k: the smallest option", kBySize, 4, 0, 0, 44100, 2, 5, 0, 8, 44100, 2},
        {"mp3 no bit rate", kBySize, 4, 0, 0, 44100, 2, 0, 0, 8, 44100, 2},
        {"amr 128k step 8", kBySize, 8, 9, 0, 44100, 2, 128, 9, 12.2, 44100, 2},
        // By size, wav / ogg / flac: the rate x channel pair nearest below f.
        {"wav step 4: mono first", kBySize, 4, 1, 1, 44100, 2, 1411, 1, kPreset, 44100, 1},
        {"wav step 0", kBySize, 0, 1, 1, 44100, 2, 1411, 1, kPreset, 8000, 1},
        {"wav step 8", kBySize, 8, 1, 1, 44100, 2, 1411, 1, kPreset, 44100, 1},
        {"wav below every rate", kBySize, 4, 1, 1, 4000, 2, 64, 1, kPreset, 8000, 1},
        {"ogg step 4", kBySize, 4, 2, 1, 48000, 2, 1536, 2, 2, 48000, 1},
        {"ogg step 8 keeps the source", kBySize, 8, 2, 1, 48000, 2, 1536, 2, 2, 48000, 2},
        {"flac step 8 keeps the source", kBySize, 8, 3, 1, 48000, 2, 1536, 3, 12, 48000, 2},
        {"flac step 2", kBySize, 2, 3, 1, 44100, 2, 1411, 3, 12, 22050, 1},
        // The output row: keep-source falls back to mp3 for rows that cannot be written.
        {"keep aac source", kQuick, 0, 67, 14, 44100, 2, 128, 0, 56, 44100, 2},
        {"keep ogg source", kQuick, 0, 67, 2, 44100, 2, 1411, 2, 2, 44100, 2},
        {"keep unknown source", kQuick, 0, 67, 68, 44100, 2, 128, 0, 56, 44100, 2},
        {"stored unknown format", kQuick, 0, 68, 1, 44100, 2, 128, 0, 56, 44100, 2},
        // Another mode chooses only the format.
        {"mode 2", 2, 0, 5, 0, 44100, 2, 320, 5, kPreset, 44100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaConvertArgs args;
        args.type = c.type;
        args.typeCompressLevel = c.type == kQuick ? c.key : 0;
        args.typeCompressSize = c.type == kBySize ? c.key : 8;
        args.format = GetAudioFormatInfo(c.outputFormat);
        if (c.outputFormat == 68) args.format = CaFormatInfo{};

        CaAudioItem item;
        item.media.audio.sampleRate = c.sourceRate;
        item.media.audio.channels = c.sourceChannels;
        item.media.audio.bitRateKbps = c.sourceKbps;
        item.sourceFormatId = c.sourceFormat;

        int32_t channels = c.sourceChannels, rate = c.sourceRate, formatId = -3;
        double value = kPreset;
        ChooseAudioEncodeParams(item, args, &channels, &rate, &value, &formatId);
        EXPECT_EQ(formatId, c.formatId);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
    }
}

TEST(AudioEncodeParams, OutputRowIsAlwaysWritable) {
    CaConvertArgs args;
    args.format = GetAudioFormatInfo(67);
    for (const CaFormatInfo& row : GetAudioFormatTable()) {
        SCOPED_TRACE(row.id);
        const CaFormatInfo out = GetOutputFormatInfo(args, row.id);
        EXPECT_EQ(out.isOutput, 1);
        EXPECT_NE(out.id, 67);
        EXPECT_EQ(out.id, row.isOutput && row.id != 67 ? row.id : 0);
    }
}

}  // namespace
