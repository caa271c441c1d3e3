// Conversions that change the timeline: frame-rate factor, speed, merge and reverse.
#include <cmath>

#include "tests/engine/converter_fixture.h"
#include "tests/engine/media_fixtures.h"

namespace {

using namespace pressa::test;

// Which source picture each picture of `file` shows, for a source whose pictures are flat grey
// levels that rise picture by picture.
std::vector<int> SourcePictures(const fs::path& file, const std::vector<std::string>& source) {
    auto mean = [](const std::string& frame) {
        double sum = 0;
        for (char c : frame) sum += static_cast<uint8_t>(c);
        return sum / static_cast<double>(frame.size());
    };
    std::vector<int> shown;
    for (const auto& frame : DecodeGrayFrames(file, 16, 16)) {
        const double level = mean(frame);
        int best = 0;
        for (size_t i = 1; i < source.size(); ++i) {
            if (std::abs(mean(source[i]) - level) < std::abs(mean(source[best]) - level)) best = static_cast<int>(i);
        }
        shown.push_back(best);
    }
    return shown;
}

TEST_F(ConverterTest, FrameRateFactorKeepsEvenlySpreadPictures) {
    const fs::path ramp = Out("ramp.mp4");
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=30:d=2,geq=lum='16+3*N':cb=128:cr=128", "-c:v",
                           "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", ramp.string()}));
    const auto source = DecodeGrayFrames(ramp, 16, 16);
    ASSERT_EQ(source.size(), 60u);
    struct Case {
        double factor;
        const char* rate;
        size_t pictures;
    } cases[] = {{0.5, "15/1\n", 30}, {0.7, "21/1\n", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        const fs::path out = Out("slower" + std::to_string(c.pictures) + ".mp4");
        MCConvertParam p = Reencode();
        p.frameRateFactor = c.factor;
        MCConverter converter;  // a converter that has run once would run that job again
        ASSERT_EQ(converter.Convert(ramp.string(), out.string(), p), 0) << converter.stateMachine->error.text;
        EXPECT_EQ(pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=avg_frame_rate", "-of", "csv=p=0", out.string()}),
                  c.rate);
        EXPECT_NEAR(DurationSeconds(out), 2.0, 0.1);
        // No source picture is shown twice (a repeat would stand where a kept picture belongs),
        // and the kept ones are spread over the whole clip.
        const std::vector<int> shown = SourcePictures(out, source);
        EXPECT_EQ(shown.size(), c.pictures);
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << "picture " << i;
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], i / c.factor, 1.0) << "picture " << i;
    }
}

TEST_F(ConverterTest, SpeedTwoHalvesPictureAndSound) {
    const fs::path out = Out("fast.mp4");
    MCConvertParam p = Reencode();
    p.filter.speed = 2.0;
    ASSERT_EQ(Run(ClipPath(Clip::H264AacMp4), out, p), 0) << Machine().error.text;
    EXPECT_NEAR(DurationSeconds(out), 1.0, 0.1);
    const std::string audio =
        pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=duration", "-of", "csv=p=0", out.string()});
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

TEST_F(ConverterTest, TimestampJumpInATransportStreamIsClosed) {
    struct Case {
        uint8_t fix;
        double seconds;
    };
    // Corrected, the second half follows the first; uncorrected, the 18 s between them are
    // filled with the last picture, and so are the 1.4 s a transport stream starts with.
    for (const Case& c : {Case{1, 4.0}, Case{0, 23.4}}) {
        const fs::path out = Out(c.fix ? "closed.mp4" : "open.mp4");
        MCConvertParam p = Reencode();
        p.fixTimestamps = c.fix;
        p.keepAudio = 0;
        ASSERT_EQ(Run(ClipPath(Clip::JumpingTs), out, p), 0) << Machine().error.text;
        converter_.Stop();
        EXPECT_NEAR(DurationSeconds(out), c.seconds, 0.3) << "fix " << int{c.fix};
    }
}

}  // namespace
