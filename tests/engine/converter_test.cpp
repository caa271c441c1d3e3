// Whole conversions through the engine facade on clips made with ffmpeg, checked with
// ffprobe and by decoding the outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/converter.h"
#include "engine/engine_text.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::test::Clip;
using pressa::test::ClipPath;
using pressa::test::CountPackets;
using pressa::test::DecodeGrayFrames;
using pressa::test::DurationSeconds;
using pressa::test::MeanDifference;
using pressa::test::StreamCodecs;
using pressa::test::TempDir;

// Records every forwarded report.
class Progress : public IProgressHandler {
public:
    struct Report {
        std::wstring name;
        int64_t done, total;
    };
    bool OnReadProgress(const std::wstring& name, int64_t done, int64_t total) override {
        reads.push_back({name, done, total});
        return true;
    }
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
        converts.push_back({name, done, total});
        return true;
    }
    std::vector<Report> reads, converts;
};

MCConvertParam Reencode() {
    MCConvertParam p;
    p.allowStreamCopy = 0;
    p.videoEncoderOptions["preset"] = "ultrafast";
    return p;
}

class ConverterTest : public ::testing::Test {
protected:
    fs::path Out(const std::string& name) { return dir_ / name; }
    int Run(const fs::path& in, const fs::path& out, const MCConvertParam& p) {
        converter_.handler = &progress_;
        return converter_.Convert(in.string(), out.string(), p);
    }
    const MCStateMachine& Machine() { return *converter_.stateMachine; }

    TempDir dir_{"pressa-convert"};
    MCConverter converter_;
    Progress progress_;
};

struct ReencodeCase {
    const char* output;
    std::vector<std::string> codecs;
};

class ConverterReencodeTest : public ConverterTest, public ::testing::WithParamInterface<ReencodeCase> {};

TEST_P(ConverterReencodeTest, H264AacClipIsReencoded) {
    const fs::path out = Out(GetParam().output);
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, Reencode()), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(out), GetParam().codecs);
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
    EXPECT_EQ(CountPackets(out, "v"), 50);
    EXPECT_FALSE(Machine().streamCopy[0]);
    EXPECT_FALSE(Machine().streamCopy[1]);
    // The pictures survive: the middle one looks like the source's.
    auto src = DecodeGrayFrames(ClipPath(Clip::H264AacMp4), 64, 48);
    auto dst = DecodeGrayFrames(out, 64, 48);
    ASSERT_EQ(src.size(), dst.size());
    EXPECT_LT(MeanDifference(src[25], dst[25]), 4.0);
    // Progress ends at 100/100 and never falls.
    ASSERT_FALSE(progress_.converts.empty());
    double last = -1;
    for (const auto& r : progress_.converts) {
        ASSERT_GT(r.total, 0);
        const double ratio = static_cast<double>(r.done) / r.total;
        EXPECT_GE(ratio, last);
        last = ratio;
        EXPECT_EQ(r.name, EngineUtf8ToWide(ClipPath(Clip::H264AacMp4).string()));
    }
    EXPECT_EQ(progress_.converts.back().done, 100);
    EXPECT_EQ(progress_.converts.back().total, 100);
}

INSTANTIATE_TEST_SUITE_P(Containers, ConverterReencodeTest,
                         ::testing::Values(ReencodeCase{"out.mp4", {"h264", "aac"}},
                                           ReencodeCase{"out.mkv", {"h264", "aac"}}));

TEST_F(ConverterTest, Mp4ToTransportStreamCopiesVideoThroughAnnexB) {
    const fs::path out = Out("out.ts");
    MCConvertParam p;
    p.encoderCodecId[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, p), 0) << Machine().error.text;
    EXPECT_TRUE(Machine().streamCopy[0]);
    EXPECT_TRUE(Machine().streamCopy[1]);
    ASSERT_NE(Machine().bsfs[0], nullptr);
    EXPECT_TRUE(Machine().bsfActive[0]);
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "aac"}));
    // Copied, not re-encoded: every picture decodes exactly as the source's.
    EXPECT_EQ(DecodeGrayFrames(out, 64, 48), DecodeGrayFrames(ClipPath(Clip::H264AacMp4), 64, 48));
}

TEST_F(ConverterTest, TransportStreamGetsMp2SoundByDefault) {
    const fs::path out = Out("default.ts");
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, MCConvertParam{}), 0) << Machine().error.text;
    EXPECT_TRUE(Machine().streamCopy[0]);
    EXPECT_FALSE(Machine().streamCopy[1]);
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "mp2"}));
}

TEST_F(ConverterTest, Mp3WithCoverKeepsOneCoverAndCopiesTheSound) {
    const fs::path out = Out("out.mp3");
    ASSERT_EQ(Run(ClipPath(Clip::CoverMp3), out, MCConvertParam{}), 0) << Machine().error.text;
    EXPECT_TRUE(Machine().streamCopy[1]);
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"mp3", "png"}));
    EXPECT_EQ(CountPackets(out, "v"), 1);
    EXPECT_EQ(pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                                            "csv=p=0", out.string()}),
              "Song\n");
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
}

TEST_F(ConverterTest, RotatedInputIsTurnedUpright) {
    const fs::path out = Out("upright.mp4");
    ASSERT_EQ(Run(ClipPath(Clip::RotatedMp4), out, Reencode()), 0) << Machine().error.text;
    const std::string size = pressa::test::CaptureProgram(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
         out.string()});
    EXPECT_EQ(size, "240,320\n");
    // The picture itself is turned, so the output needs no rotation of its own.
    EXPECT_EQ(pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream_side_data=rotation", "-of", "csv=p=0", out.string()}),
              "\n");
}

TEST_F(ConverterTest, WavToMp3) {
    const fs::path out = Out("tone.mp3");
    MCConvertParam p;
    p.audioBitRateKbps = 192;
    ASSERT_EQ(Run(ClipPath(Clip::Wav), out, p), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(out), std::vector<std::string>{"mp3"});
    EXPECT_NEAR(DurationSeconds(out), 1.0, 0.1);
}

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

TEST_F(ConverterTest, UndecodableDataStreamIsLeftOut) {
    const fs::path out = Out("no-data.mp4");
    ASSERT_EQ(Run(ClipPath(Clip::DataStreamMov), out, Reencode()), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "aac"}));
}

TEST_F(ConverterTest, UndecodableMainVideoFailsTheRun) {
    const fs::path out = Out("unknown.mp4");
    const int ret = Run(ClipPath(Clip::UnknownVideoAvi), out, Reencode());
    EXPECT_EQ(ret, AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(Machine().error.code, ret);
    EXPECT_EQ(Machine().error.module, "MCDeCoderBase::InitDeCoder");
    EXPECT_FALSE(Machine().error.text.empty());
    // Without the picture the sound alone converts.
    converter_.Stop();
    MCConvertParam p = Reencode();
    p.keepVideo = 0;
    EXPECT_EQ(Run(ClipPath(Clip::UnknownVideoAvi), Out("sound.mp4"), p), 0) << Machine().error.text;
}

TEST_F(ConverterTest, TruncatedInputFailsCleanly) {
    const fs::path out = Out("truncated-out.mp4");
    const int ret = Run(ClipPath(Clip::TruncatedMp4), out, Reencode());
    EXPECT_LT(ret, 0);
    EXPECT_EQ(Machine().error.module, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_FALSE(Machine().error.text.empty());
    EXPECT_TRUE(progress_.converts.empty());  // no final 100/100 for a failed run
    EXPECT_FALSE(fs::exists(out));            // nothing was opened for writing
}

TEST_F(ConverterTest, OutputEqualToInputIsRefused) {
    const fs::path copy = Out("same.mp4");
    fs::copy_file(ClipPath(Clip::H264AacMp4), copy);
    const auto before = fs::file_size(copy);
    const std::string twisted = (dir_.path() / "." / "same.mp4").string();
    EXPECT_EQ(Run(copy, twisted, Reencode()), AVERROR(EINVAL));
    EXPECT_EQ(Machine().error.module, "MCMuxerBase::InitOutputFmt");
    EXPECT_EQ(fs::file_size(copy), before);
}

TEST_F(ConverterTest, FrameRateFactorLowersTheOutputRate) {
    const fs::path out = Out("half.mp4");
    MCConvertParam p = Reencode();
    p.frameRateFactor = 0.5;
    ASSERT_EQ(Run(ClipPath(Clip::H264Aac30Mp4), out, p), 0) << Machine().error.text;
    EXPECT_EQ(pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=avg_frame_rate", "-of", "csv=p=0", out.string()}),
              "15/1\n");
    EXPECT_EQ(CountPackets(out, "v"), 30);
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
}

TEST_F(ConverterTest, SpeedTwoHalvesPictureAndSound) {
    const fs::path out = Out("fast.mp4");
    MCConvertParam p = Reencode();
    p.filter.speed = 2.0;
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, p), 0) << Machine().error.text;
    EXPECT_NEAR(DurationSeconds(out), 1.0, 0.1);
    const std::string audio = pressa::test::CaptureProgram(
        {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration", "-of", "csv=p=0",
         out.string()});
    EXPECT_NEAR(std::atof(audio.c_str()), 1.0, 0.1);
}

TEST_F(ConverterTest, SpeedBlocksCopyingTheSound) {
    MCConvertParam p;
    p.encoderCodecId[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
    p.filter.speed = 2.0;
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), Out("fast.ts"), p), 0) << Machine().error.text;
    EXPECT_FALSE(Machine().streamCopy[0]);
    EXPECT_FALSE(Machine().streamCopy[1]);
}

TEST_F(ConverterTest, HardwareEncodersFallBackToSoftware) {
    MCConvertParam p = Reencode();
    p.useHwEncoder = 1;
    p.videoEncoderOptions["preset"] = "veryfast";
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), Out("hw.mp4"), p), 0) << Machine().error.text;
    const MCEnCoderBase* encoder = Machine().encoders[0].get();
    ASSERT_NE(encoder, nullptr);
    EXPECT_STREQ(encoder->codecContext->codec->name, "libx264");
    // The caller's options reach the software encoder unchanged.
    const AVDictionaryEntry* preset = av_dict_get(encoder->savedOptions, "preset", nullptr, 0);
    ASSERT_NE(preset, nullptr);
    EXPECT_STREQ(preset->value, "veryfast");
    EXPECT_NE(av_dict_get(encoder->savedOptions, "crf", nullptr, 0), nullptr);
    EXPECT_TRUE(Machine().error.text.empty());
}

TEST_F(ConverterTest, SecondConvertWithoutStopReturnsTheFirstResult) {
    ASSERT_EQ(Run(ClipPath(Clip::Wav), Out("a.mp3"), MCConvertParam{}), 0);
    EXPECT_EQ(Run(ClipPath(Clip::Wav), Out("b.mp3"), MCConvertParam{}), 0);
    EXPECT_FALSE(fs::exists(Out("b.mp3")));
    converter_.Stop();
    EXPECT_EQ(converter_.stateMachine, nullptr);
    EXPECT_EQ(converter_.running, 1);
    EXPECT_EQ(Run(ClipPath(Clip::Wav), Out("b.mp3"), MCConvertParam{}), 0);
    EXPECT_TRUE(fs::exists(Out("b.mp3")));
}

TEST_F(ConverterTest, CancelledBeforeStartOpensNothing) {
    converter_.running = 0;
    const fs::path out = Out("never.mp4");
    EXPECT_EQ(Run(ClipPath(Clip::H264AacMp4), out, Reencode()), AVERROR_EXIT);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(progress_.converts.empty());
}

TEST_F(ConverterTest, MergePlaysTheInputsOneAfterAnother) {
    const fs::path out = Out("merged.mp4");
    converter_.handler = &progress_;
    const std::string clip = ClipPath(Clip::H264AacMp4).string();
    ASSERT_EQ(converter_.Merge({clip, clip}, out.string(), Reencode()), 0) << Machine().error.text;
    // Two 2-second inputs with the default pause of 0.1 s between them.
    EXPECT_NEAR(DurationSeconds(out), 4.1, 0.15);
    auto frames = DecodeGrayFrames(out, 64, 48);
    auto source = DecodeGrayFrames(ClipPath(Clip::H264AacMp4), 64, 48);
    ASSERT_GE(frames.size(), 100u);
    // The second input starts over: its first picture follows the pause.
    EXPECT_LT(MeanDifference(frames[53], source[0]), 4.0);
    EXPECT_GT(MeanDifference(frames[49], source[0]), 4.0);
}

TEST_F(ConverterTest, MergeEndsAtTheFirstTimeRange) {
    const fs::path out = Out("limited.mp4");
    MCConvertParam p = Reencode();
    p.timeRanges.push_back({0, 3000000});
    const std::string clip = ClipPath(Clip::H264AacMp4).string();
    ASSERT_EQ(converter_.Merge({clip, clip}, out.string(), p), 0) << Machine().error.text;
    EXPECT_NEAR(DurationSeconds(out), 3.0, 0.15);
}

TEST_F(ConverterTest, MergeOfOneOrNoInput) {
    EXPECT_EQ(converter_.Merge({}, Out("none.mp4").string(), Reencode()), 0);
    EXPECT_FALSE(fs::exists(Out("none.mp4")));
    EXPECT_EQ(converter_.stateMachine, nullptr);
    const fs::path out = Out("single.mp4");
    ASSERT_EQ(converter_.Merge({ClipPath(Clip::H264AacMp4).string()}, out.string(), Reencode()), 0)
        << Machine().error.text;
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
}

TEST_F(ConverterTest, ReverseEmitsTheLastPictureFirst) {
    const fs::path out = Out("reversed.mp4");
    MCConvertParam p = Reencode();
    p.filter.reverse = 1;
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, p), 0) << Machine().error.text;
    auto source = DecodeGrayFrames(ClipPath(Clip::H264AacMp4), 64, 48);
    auto frames = DecodeGrayFrames(out, 64, 48);
    ASSERT_EQ(source.size(), 50u);
    ASSERT_GE(frames.size(), 49u);
    EXPECT_LT(MeanDifference(frames[0], source[49]), 4.0);
    EXPECT_LT(MeanDifference(frames[25], source[24]), 4.0);
    EXPECT_LT(MeanDifference(frames.back(), source[0]), 4.0);
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.15);
}

}  // namespace
