// Subtitles through whole conversions: muxed, and burnt in from files and from the input.
#include "tests/engine/converter_fixture.h"

namespace {

using namespace pressa::test;

TEST_F(ConverterTest, TextSubtitlesAreMuxed) {
    const fs::path out = Out("subs.mkv");
    ASSERT_EQ(Run(ClipPath(Clip::TextSubMkv), out, Reencode()), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "aac", "ass"}));
    // The only subtitle comes out although the decoder holds each one back until the next.
    EXPECT_EQ(CountPackets(out, "s"), 1);
}

// The same clip converted with and without burning; the lower part of the pictures differs
// while the subtitle is shown (0.5 s to 1.5 s) and only then.
void ExpectBurntBetween(const fs::path& plain, const fs::path& burnt) {
    auto a = DecodeGrayFrames(plain, 320, 240);
    auto b = DecodeGrayFrames(burnt, 320, 240);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 48u);
    const size_t from = 175 * 320, to = 235 * 320;
    EXPECT_LT(MeanDifference(a[5], b[5], from, to), 2.0);    // 0.2 s: nothing shown yet
    EXPECT_GT(MeanDifference(a[25], b[25], from, to), 3.0);  // 1.0 s: the subtitle is in the picture
    EXPECT_LT(MeanDifference(a[45], b[45], from, to), 2.0);  // 1.8 s: gone again
}

TEST_F(ConverterTest, SubtitleFileIsBurntInWhateverItsName) {
    const fs::path plain = Out("plain.mp4");
    const fs::path burnt = Out("burnt.mp4");
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), plain, Reencode()), 0);
    converter_.Stop();
    MCConvertParam p = Reencode();
    p.filter.subtitleFile = ClipPath(Clip::SrtQuoted).string();  // a quote, a colon and brackets
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), burnt, p), 0) << Machine().error.module << " " << Machine().error.text;
    ExpectBurntBetween(plain, burnt);
}

// The reference: the same input converted without its subtitles.
void ConvertWithoutSubtitles(MCConverter& converter, Clip clip, const fs::path& out) {
    MCConvertParam p = Reencode();
    p.keepSubtitle = 0;
    ASSERT_EQ(converter.Convert(ClipPath(clip).string(), out.string(), p), 0);
    converter.Stop();
}

TEST_F(ConverterTest, OwnTextSubtitlesAreBurntWhenAsked) {
    const fs::path plain = Out("plain.mp4");
    const fs::path burnt = Out("burnt.mp4");
    ConvertWithoutSubtitles(converter_, Clip::TextSubMkv, plain);
    MCConvertParam p = Reencode();
    p.burnSubtitles = 1;
    ASSERT_EQ(Run(ClipPath(Clip::TextSubMkv), burnt, p), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(burnt), (std::vector<std::string>{"h264", "aac"}));
    ExpectBurntBetween(plain, burnt);
}

TEST_F(ConverterTest, BitmapSubtitlesAreBurntIn) {
    const fs::path plain = Out("plain.mp4");
    const fs::path burnt = Out("burnt.mp4");
    ConvertWithoutSubtitles(converter_, Clip::BitmapSubMkv, plain);
    MCConvertParam p = Reencode();
    p.burnSubtitles = 1;
    ASSERT_EQ(Run(ClipPath(Clip::BitmapSubMkv), burnt, p), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(burnt), (std::vector<std::string>{"h264", "aac"}));
    ExpectBurntBetween(plain, burnt);
    // The bar is white where it was drawn.
    auto frames = DecodeGrayFrames(burnt, 320, 240);
    ASSERT_GT(frames.size(), 25u);
    EXPECT_GT(static_cast<uint8_t>(frames[25][190 * 320 + 160]), 230);
}

}  // namespace
