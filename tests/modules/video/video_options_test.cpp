// The option record a video mission hands the engine, built from a listed file's settings and
// facts: frame-rate reduction, audio cap, encoder presets, output extension and container, and
// fixed fields.
#include <gtest/gtest.h>

#include <map>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "modules/video/video_options.h"
#include "modules/video/video_settings.h"
#include "services/text.h"

using pressa::video::BuildVideoConvertParam;
using pressa::video::kVideoModeBalance;
using pressa::video::kVideoModeQuality;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputMp4;
using pressa::video::kVideoOutputSourceFormat;
using pressa::video::VideoEncoderOptions;
using pressa::video::VideoFrameRateFactor;
using pressa::video::VideoJob;
using pressa::video::VideoOutputExtension;

namespace {

// Above 15 fps the expected factor is (percent/100 × (fps − 15) + 15) / fps. For example, 25/1 at
// 70% keeps 0.7 × 10 + 15 = 22 of 25 frames, giving 0.88, and 60/1 at 60% keeps 42 of 60, giving
// 0.7.
TEST(VideoOptionsTest, FrameRateKeepsFifteenFramesPlusTheShareAboveThem) {
    struct Case {
        int32_t num, den, percent;
        double factor;
    };
    // Rates at or below 15 fps, a zero denominator, a zero rate and a negative rate all yield 1.0.
    // The 30000/1001 case (about 29.97 fps) is checked against the same formula written out in
    // doubles, hence the 1e-12 tolerance below.
    const Case cases[] = {
        {25, 1, 70, 0.88}, {30, 1, 60, 0.8},   // 24 fps
        {30, 1, 100, 1.0}, {30, 1, 10, 0.55},  // 16.5 fps
        {15, 1, 60, 1.0},                      // 15 fps and slower keep every frame
        {10, 1, 60, 1.0},  {30000, 1001, 50, (0.5 * (30000.0 / 1001 - 15) + 15) / (30000.0 / 1001)},
        {60, 1, 60, 0.7},  // 42 fps
        {25, 0, 60, 1.0},  // an unknown rate keeps every frame
        {0, 0, 60, 1.0},   {-25, 1, 60, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VideoFrameRateFactor(c.num, c.den, c.percent), c.factor, 1e-12)
            << c.num << "/" << c.den << " fps at " << c.percent << "%";
    }
}

// Each mode is checked both directly and through the record built from a job, so the two must
// agree. Values outside the three named modes, such as 3 or -1, give an empty option map.
TEST(VideoOptionsTest, EncoderOptionsFollowTheMode) {
    using Options = std::map<std::string, std::string>;
    struct Case {
        int32_t mode;
        Options options;
    };
    const Case cases[] = {
        {kVideoModeSpeed, {{"preset", "veryfast"}, {"tune", "zerolatency"}}},
        {kVideoModeBalance, {{"preset", "medium"}}},
        {kVideoModeQuality, {{"preset", "veryslow"}, {"tune", "film"}}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoEncoderOptions(c.mode), c.options) << "mode " << c.mode;
        VideoJob job;
        job.mode = c.mode;
        EXPECT_EQ(BuildVideoConvertParam(job).videoEncoderOptions, c.options) << "mode " << c.mode;
    }
}

// The source's extension is kept, in its own letter case, only when the format asks for the source
// container, the container is writable and the file name itself has an extension. The dot in the
// folder name v1.2 does not count, so that case falls back to mp4.
TEST(VideoOptionsTest, OutputExtensionKeepsAWritableSourceContainerOnlyWhenAsked) {
    struct Case {
        int32_t outputFormat;
        bool writable;
        const wchar_t* source;
        const wchar_t* extension;
    };
    const Case cases[] = {
        {kVideoOutputSourceFormat, true, L"/in/clip.MOV", L"MOV"},  // as written
        {kVideoOutputSourceFormat, true, L"/in/clip.avi", L"avi"},
        {kVideoOutputMp4, true, L"/in/clip.avi", L"mp4"},
        {kVideoOutputMp4, true, L"/in/clip.MOV", L"mp4"},
        {kVideoOutputSourceFormat, false, L"/in/clip.wmv", L"mp4"},
        {1, true, L"/in/clip.mkv", L"mp4"},                          // any other value is MP4
        {kVideoOutputSourceFormat, true, L"/in/v1.2/clip", L"mp4"},  // no extension of its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoOutputExtension(c.outputFormat, c.writable, c.source), c.extension)
            << "format " << c.outputFormat << " writable " << c.writable;
    }
}

// Only 3gpp, in any letter case, is mapped to the 3gp muxer. Every other extension, the empty one
// included, leaves the container name empty so the muxer is chosen from the extension.
TEST(VideoOptionsTest, TheContainerIsNamedOnlyForExtensionsFFmpegCannotTell) {
    struct Case {
        const wchar_t* extension;
        const char* muxer;
    };
    const Case cases[] = {
        {L"3gpp", "3gp"}, {L"3GPP", "3gp"}, {L"3gp", ""}, {L"mp4", ""}, {L"MOV", ""}, {L"m2t", ""}, {L"", ""},
    };
    for (const Case& c : cases) {
        VideoJob job;
        job.outputExtension = c.extension;
        EXPECT_EQ(BuildVideoConvertParam(job).outputFormat, c.muxer) << WStringToUtf8(c.extension);
    }
}

// Audio above 128 kbit/s is capped at 128 and lower rates pass through unchanged, e.g. 320 becomes
// 128 while 96 stays 96.
TEST(VideoOptionsTest, TheRecordCarriesTheFilesSettingsAndTheModulesFixedChoices) {
    struct Case {
        double audioKbps;
        double expectedAudio;
    };
    const Case audio[] = {{320, 128}, {128, 128}, {96, 96}, {64, 64}};
    for (const Case& c : audio) {
        VideoJob job;
        job.audioKbps = c.audioKbps;
        EXPECT_EQ(BuildVideoConvertParam(job).audioBitRateKbps, c.expectedAudio) << c.audioKbps << " kbit/s";
    }

    VideoJob job;
    job.mode = kVideoModeSpeed;
    job.percent = 60;
    job.targetVideoBitRate = 1500000;
    job.frameRateNum = 30;
    job.frameRateDen = 1;
    job.hasSubtitles = true;
    job.audioKbps = 96;
    job.useHwEncoder = true;
    // The checks below mix values taken or derived from this job, such as the 0.8 factor from 30
    // fps at 60% (0.6 × 15 + 15 = 24 of 30), with values the job does not set at all.
    MCConvertParam p = BuildVideoConvertParam(job);
    EXPECT_EQ(p.outputFormat, "");
    EXPECT_EQ(p.useHwEncoder, 1);
    EXPECT_EQ(p.keepSubtitle, 1);
    EXPECT_EQ(p.allowStreamCopy, 0);
    EXPECT_EQ(p.videoBitRate, 1500000);
    EXPECT_EQ(p.videoQuality, 0);
    EXPECT_EQ(p.width, -1);
    EXPECT_EQ(p.height, -1);
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_NEAR(p.frameRateFactor, 0.8, 1e-12);
    EXPECT_EQ(p.progressStep, 10);
    EXPECT_EQ(p.failOnCopyWriteError, 1);
    EXPECT_EQ(p.encoderCodecId[AVMEDIA_TYPE_VIDEO], AV_CODEC_ID_H264);
    EXPECT_EQ(p.encoderCodecId[AVMEDIA_TYPE_AUDIO], 0);
    // untouched defaults
    EXPECT_EQ(p.keepVideo, 1);
    EXPECT_EQ(p.keepAudio, 1);
    EXPECT_EQ(p.channels, -1);
    EXPECT_EQ(p.filter.reverse, 0);

    // Flipping both flags shows that keepSubtitle and useHwEncoder follow the job rather than
    // being fixed.
    job.hasSubtitles = false;
    job.useHwEncoder = false;
    p = BuildVideoConvertParam(job);
    EXPECT_EQ(p.keepSubtitle, 0);
    EXPECT_EQ(p.useHwEncoder, 0);
}

}  // namespace
