// Whole conversions through the engine facade on clips made with ffmpeg, checked with
// ffprobe and by decoding the outputs.
#include "tests/engine/converter_fixture.h"

namespace {

using namespace pressa::test;

// A container to write and the codec names, in stream order, that StreamCodecs should find in it.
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
    // Re-encoding keeps the picture count: the 2-second source clip has 50 pictures.
    EXPECT_EQ(CountPackets(out, "v"), 50);
    // Reencode sets allowStreamCopy to 0, so neither stream may be copied.
    EXPECT_FALSE(Machine().streamCopy[0]);
    EXPECT_FALSE(Machine().streamCopy[1]);
    // The pictures survive: the middle one looks like the source's.
    auto src = DecodeGrayFrames(ClipPath(Clip::H264AacMp4), 64, 48);
    auto dst = DecodeGrayFrames(out, 64, 48);
    ASSERT_EQ(src.size(), dst.size());
    // A lossy re-encode changes pixel values a little, so the check allows a mean difference below
    // 4.
    EXPECT_LT(MeanDifference(src[25], dst[25]), 4.0);
    // Progress ends at 100/100 and never falls.
    ASSERT_FALSE(progress_.converts.empty());
    double last = -1;
    for (const auto& r : progress_.converts) {
        ASSERT_GT(r.total, 0);
        // Ratios are compared rather than raw numbers, because totals may differ between reports.
        const double ratio = static_cast<double>(r.done) / r.total;
        EXPECT_GE(ratio, last);
        last = ratio;
        // No displayName is set, so the reported name is the input path converted from UTF-8 to
        // wide.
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
    // Only the audio encoder is named, and the default parameters allow copying. Both streams are
    // therefore copied, and the video passes through a bitstream filter because a transport stream
    // needs Annex B H.264.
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
    // With default parameters the video is copied, but the sound is re-encoded to MP2 for the
    // transport stream.
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, MCConvertParam{}), 0) << Machine().error.text;
    EXPECT_TRUE(Machine().streamCopy[0]);
    EXPECT_FALSE(Machine().streamCopy[1]);
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "mp2"}));
}

TEST_F(ConverterTest, Mp3WithCoverKeepsOneCoverAndCopiesTheSound) {
    const fs::path out = Out("out.mp3");
    // Stream 1 is the sound and is copied; the cover stays a single PNG packet, and the title tag
    // survives.
    ASSERT_EQ(Run(ClipPath(Clip::CoverMp3), out, MCConvertParam{}), 0) << Machine().error.text;
    EXPECT_TRUE(Machine().streamCopy[1]);
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"mp3", "png"}));
    EXPECT_EQ(CountPackets(out, "v"), 1);
    EXPECT_EQ(pressa::test::CaptureProgram(
                  {"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "csv=p=0", out.string()}),
              "Song\n");
    EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
}

TEST_F(ConverterTest, RotatedInputIsTurnedUpright) {
    const fs::path out = Out("upright.mp4");
    ASSERT_EQ(Run(ClipPath(Clip::RotatedMp4), out, Reencode()), 0) << Machine().error.text;
    const std::string size =
        pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height", "-of", "csv=p=0", out.string()});
    // Width and height are swapped relative to the stored picture, which shows the turn was
    // applied to the pixels.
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

TEST_F(ConverterTest, UndecodableDataStreamIsLeftOut) {
    const fs::path out = Out("no-data.mp4");
    ASSERT_EQ(Run(ClipPath(Clip::DataStreamMov), out, Reencode()), 0) << Machine().error.text;
    EXPECT_EQ(StreamCodecs(out), (std::vector<std::string>{"h264", "aac"}));
}

TEST_F(ConverterTest, UndecodableMainVideoFailsTheRun) {
    const fs::path out = Out("unknown.mp4");
    const int ret = Run(ClipPath(Clip::UnknownVideoAvi), out, Reencode());
    // The decoder's error code is returned and also kept with the name of the module that failed.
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
    // No progress report goes out, and the output file is never created.
    EXPECT_TRUE(progress_.converts.empty());  // no final 100/100 for a failed run
    EXPECT_FALSE(fs::exists(out));            // nothing was opened for writing
}

TEST_F(ConverterTest, OutputEqualToInputIsRefused) {
    const fs::path copy = Out("same.mp4");
    fs::copy_file(ClipPath(Clip::H264AacMp4), copy);
    const auto before = fs::file_size(copy);
    // The path goes through "." so it differs as text but names the input. The run is refused with
    // EINVAL, and the input keeps its size.
    const std::string twisted = (dir_.path() / "." / "same.mp4").string();
    EXPECT_EQ(Run(copy, twisted, Reencode()), AVERROR(EINVAL));
    EXPECT_EQ(Machine().error.module, "MCMuxerBase::InitOutputFmt");
    EXPECT_EQ(fs::file_size(copy), before);
}

TEST_F(ConverterTest, HardwareEncodersFallBackToSoftware) {
    MCConvertParam p = Reencode();
    // Hardware encoding is requested, but libx264 is used. Its saved options keep the caller's
    // preset and also hold a crf entry the caller never set.
    p.useHwEncoder = 1;
    p.videoEncoderOptions["preset"] = "veryfast";
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), Out("hw.mp4"), p), 0) << Machine().error.text;
    const MCEnCoderBase* encoder = Machine().encoders[0].get();
    ASSERT_NE(encoder, nullptr);
    EXPECT_STREQ(encoder->codecContext->codec->name, "libx264");
    // The caller's options reach the software encoder unchanged.
    const AVDictionaryEntry* preset = av_dict_get(encoder->savedOptions.get(), "preset", nullptr, 0);
    ASSERT_NE(preset, nullptr);
    EXPECT_STREQ(preset->value, "veryfast");
    EXPECT_NE(av_dict_get(encoder->savedOptions.get(), "crf", nullptr, 0), nullptr);
    EXPECT_TRUE(Machine().error.text.empty());
}

TEST_F(ConverterTest, SecondConvertWithoutStopReturnsTheFirstResult) {
    ASSERT_EQ(Run(ClipPath(Clip::Wav), Out("a.mp3"), MCConvertParam{}), 0);
    // Without Stop the second call returns 0 but writes nothing.
    EXPECT_EQ(Run(ClipPath(Clip::Wav), Out("b.mp3"), MCConvertParam{}), 0);
    EXPECT_FALSE(fs::exists(Out("b.mp3")));
    converter_.Stop();
    EXPECT_EQ(converter_.stateMachine, nullptr);
    // Stop clears the state machine and sets running back to 1, so the next Convert actually runs.
    EXPECT_EQ(converter_.running, 1);
    EXPECT_EQ(Run(ClipPath(Clip::Wav), Out("b.mp3"), MCConvertParam{}), 0);
    EXPECT_TRUE(fs::exists(Out("b.mp3")));
}

TEST_F(ConverterTest, CancelledBeforeStartOpensNothing) {
    // Cancelling before the start makes Convert return AVERROR_EXIT without opening the output or
    // reporting progress.
    converter_.running = 0;
    const fs::path out = Out("never.mp4");
    EXPECT_EQ(Run(ClipPath(Clip::H264AacMp4), out, Reencode()), AVERROR_EXIT);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(progress_.converts.empty());
}

}  // namespace
