// The option record: defaults, deep copies of effect argument sets, the derived effect list.
#include <gtest/gtest.h>

#include <memory>

#include "engine/convert_param.h"

using pressa::engine::BuildAudioEffectList;
using pressa::engine::kMCMediaTypeCount;

namespace {

// A frame rate of 0/1 counts as no caller rate, so the stream's rate is used, as the time-base
// test shows. Every media type starts with no forced encoder (0) and no chosen stream (-1).
TEST(ConvertParamTest, DefaultsAsTheEngineExpectsThem) {
    MCConvertParam p;
    EXPECT_TRUE(p.outputFormat.empty());
    EXPECT_EQ(p.useHwEncoder, 1);
    EXPECT_EQ(p.keepVideo, 1);
    EXPECT_EQ(p.keepAudio, 1);
    EXPECT_EQ(p.keepSubtitle, 1);
    EXPECT_EQ(p.burnSubtitles, 0);
    EXPECT_EQ(p.allowStreamCopy, 1);
    EXPECT_EQ(p.videoQuality, 2);
    EXPECT_EQ(p.width, -1);
    EXPECT_EQ(p.height, -1);
    EXPECT_EQ(p.flacCompressionLevel, -1);
    EXPECT_EQ(p.audioBitRateKbps, -1.0);
    EXPECT_EQ(p.sampleRate, -1);
    EXPECT_EQ(p.channels, -1);
    EXPECT_EQ(p.frameRateFactor, 1.0);
    EXPECT_EQ(p.progressStep, 1);
    EXPECT_EQ(p.failOnCopyWriteError, 1);
    EXPECT_EQ(p.fixTimestamps, 1);
    for (int i = 0; i < kMCMediaTypeCount; ++i) {
        EXPECT_EQ(p.encoderCodecId[i], 0);
        EXPECT_EQ(p.streamIndex[i], -1);
    }
    EXPECT_EQ(p.frameRateNum, 0);
    EXPECT_EQ(p.frameRateDen, 1);
    EXPECT_EQ(p.filter.speed, 1.0);
    // INT64_MAX leaves the mix range open-ended.
    EXPECT_EQ(p.filter.mixEnd, INT64_MAX);
    EXPECT_EQ(p.filter.cropX, -1);
    EXPECT_EQ(p.filter.padToAspect, 1);
    EXPECT_EQ(p.filter.gifPal8Select, 1);
}

// Builds an effect item from a new argument set holding one float under the given key.
MCEffectItem Item(QAE::AEEffectType type, const char* key, float value) {
    QAE::IAEArg* arg = QAE::__gnrArg();
    arg->SetFloat(key, value);
    return MCEffectItem(type, arg);
}

// The source is changed to 3.0 and destroyed after both copies are made. Each copy must still hold
// 0.5 in its own argument set, at a different address, so copy construction and assignment both
// duplicate the sets. Assignment also drops the speed item that assigned held before.
TEST(ConvertParamTest, CopiesOwnTheirArgumentSets) {
    auto source = std::make_unique<MCConvertParam>();
    source->filter.extraEffects.push_back(Item(QAE::AE_EFFECT_VOLUME, "volume_ratio", 0.5f));
    source->metadata.tags[L"TITLE"] = L"标题";
    MCConvertParam copy = *source;
    MCConvertParam assigned;
    assigned.filter.extraEffects.push_back(Item(QAE::AE_EFFECT_SPEED, "sox_ratio", 2.0f));
    assigned = *source;
    source->filter.extraEffects[0].arg->SetFloat("volume_ratio", 3.0f);
    // This pointer is only compared after the reset, never read.
    const QAE::IAEArg* original = source->filter.extraEffects[0].arg;
    source.reset();  // the copies must not refer to anything of the source

    for (const MCConvertParam* p : {&copy, &assigned}) {
        ASSERT_EQ(p->filter.extraEffects.size(), 1u);
        const MCEffectItem& item = p->filter.extraEffects[0];
        EXPECT_EQ(item.type, QAE::AE_EFFECT_VOLUME);
        ASSERT_NE(item.arg, nullptr);
        EXPECT_NE(item.arg, original);
        EXPECT_FLOAT_EQ(item.arg->GetFloat("volume_ratio"), 0.5f);
        EXPECT_EQ(p->metadata.tags.at(L"TITLE"), L"标题");
    }
    MCEffectItem self = Item(QAE::AE_EFFECT_SPEED, "sox_ratio", 1.5f);
    // Self-assignment must keep the argument set alive and unchanged.
    self = self;
    ASSERT_NE(self.arg, nullptr);
    EXPECT_FLOAT_EQ(self.arg->GetFloat("sox_ratio"), 1.5f);
}

TEST(ConvertParamTest, EffectListFollowsTheFilterSettings) {
    struct Case {
        const char* what;
        double speed, volume;
        const char* mixFile;
        bool extraSpeed;
        std::vector<QAE::AEEffectType> types;
    };
    using T = QAE::AEEffectType;
    // Items come in the order speed, volume, mix. Speed and volume of 1.0 and an empty mix file
    // add nothing, and an extra speed effect stands in for the built-in one, keeping its own ratio
    // of 3.0.
    const Case cases[] = {
        {"nothing to do", 1.0, 1.0, "", false, {}},
        {"speed", 2.0, 1.0, "", false, {T::AE_EFFECT_SPEED}},
        {"speed already an extra effect", 2.0, 1.0, "", true, {T::AE_EFFECT_SPEED}},
        {"volume and mix", 1.0, 0.5, "/music/bg.mp3", false, {T::AE_EFFECT_VOLUME, T::AE_EFFECT_MIX}},
        {"all, extra first", 0.5, 2.0, "/m.wav", true, {T::AE_EFFECT_SPEED, T::AE_EFFECT_VOLUME, T::AE_EFFECT_MIX}},
    };
    for (const auto& c : cases) {
        MCFilterParam f;
        f.speed = c.speed;
        f.volume = c.volume;
        f.mixFile = c.mixFile;
        if (c.extraSpeed) f.extraEffects.push_back(Item(QAE::AE_EFFECT_SPEED, "sox_ratio", 3.0f));
        std::vector<MCEffectItem> list = BuildAudioEffectList(f);
        std::vector<QAE::AEEffectType> types;
        for (const auto& item : list) types.push_back(item.type);
        EXPECT_EQ(types, c.types) << c.what;
        if (c.extraSpeed) {
            EXPECT_FLOAT_EQ(list[0].arg->GetFloat("sox_ratio"), 3.0f) << c.what;
        }
    }

    // mix_nmb is the range length, 3500000 - 1000000 = 2500000. mix_volume_dst expects 45 from
    // 0.456 (0.456 x 100 = 45.6), mix_volume_src expects 100, and repeat is on.
    MCFilterParam f;
    f.speed = 1.25;
    f.volume = 0.75;
    f.mixFile = "/背景.mp3";
    f.mixStart = 1000000;
    f.mixEnd = 3500000;
    f.mixVolume = 0.456;
    std::vector<MCEffectItem> list = BuildAudioEffectList(f);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FLOAT_EQ(list[0].arg->GetFloat("sox_ratio"), 1.25f);
    EXPECT_FLOAT_EQ(list[1].arg->GetFloat("volume_ratio"), 0.75f);
    const QAE::IAEArg* mix = list[2].arg;
    EXPECT_TRUE(mix->GetBool("mix_repeat"));
    EXPECT_EQ(mix->GetString("mix_file_name"), "/背景.mp3");
    EXPECT_EQ(mix->GetInt64("mix_start"), 1000000);
    EXPECT_EQ(mix->GetInt64("mix_nmb"), 2500000);
    EXPECT_EQ(mix->GetInt("mix_volume_dst"), 45);
    EXPECT_EQ(mix->GetInt("mix_volume_src"), 100);

    // The open-ended default range with a negative start must not wrap around.
    MCFilterParam open;
    // Only a mix file is set, so the mix item is the only item, at index 0.
    open.mixFile = "/m.wav";
    open.mixStart = -5;
    // INT64_MAX minus a start of -5 would exceed int64; the length must stay INT64_MAX.
    EXPECT_EQ(BuildAudioEffectList(open)[0].arg->GetInt64("mix_nmb"), INT64_MAX);
}

}  // namespace
