// The media probe on files made with ffmpeg.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/demuxer.h"
#include "engine/engine_text.h"
#include "engine/media_probe.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::engine::CreateFmtBugfixer;
using pressa::test::MediaFixtures;
using pressa::test::TempDir;

// All tests share one set of fixture files, made once for the process.
const MediaFixtures& Files() { return pressa::test::SharedMediaFixtures(); }

// Opens one file and releases the probe straight away; the caller owns the returned info, and it
// stays usable after Release.
std::unique_ptr<MCMediaInfo> Probe(const std::filesystem::path& path) {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info(probe.Open(path.c_str()));
    probe.Release();
    return info;
}

// Compares the fields the summary audio entry must share with the first entry of audioStreams; bit
// rate and time base are not compared here.
void ExpectSameAudio(const MCAudioStreamInfo& a, const MCAudioStreamInfo& b) {
    EXPECT_EQ(a.streamIndex, b.streamIndex);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.codecName, b.codecName);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.tags, b.tags);
}

TEST(MediaProbeTest, H264AacMp4) {
    auto info = Probe(Files().mp4);
    ASSERT_NE(info, nullptr);
    // The path is kept as wide text converted from its UTF-8 spelling.
    EXPECT_EQ(info->path, EngineUtf8ToWide(Files().mp4.string()));
    EXPECT_EQ(info->fileSize, static_cast<int64_t>(std::filesystem::file_size(Files().mp4)));
    EXPECT_EQ(info->formatName, L"mov,mp4,m4a,3gp,3g2,mj2");
    // formatName is the demuxer's comma-separated list, which splits into six names, one of them
    // mp4.
    EXPECT_EQ(info->formatNames.size(), 6u);
    EXPECT_EQ(info->tags.formats.count(L"mp4"), 1u);
    EXPECT_NEAR(info->duration, 2.0, 0.1);
    EXPECT_TRUE(info->hasAudio);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_FALSE(info->hasSubtitle);
    ASSERT_EQ(info->audioStreams.size(), 1u);
    ASSERT_EQ(info->videoStreams.size(), 1u);

    const MCVideoStreamInfo& v = info->video;
    EXPECT_EQ(v.streamIndex, info->videoStreams[0].streamIndex);
    EXPECT_EQ(v.codecName, L"h264");
    EXPECT_EQ(v.codecId, AV_CODEC_ID_H264);
    EXPECT_EQ(v.sizeText, L"320x240");
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    EXPECT_EQ(v.frameRateNum, 25);
    EXPECT_EQ(v.frameRateDen, 1);
    // 25 fps for 2 s gives 50 frames.
    EXPECT_EQ(v.frameCount, 50u);
    EXPECT_NEAR(v.duration, 2.0, 0.05);
    EXPECT_GT(v.bitRateKbps, 0);
    // An unrotated clip carries no rotate tag at all, not a zero one.
    EXPECT_EQ(v.tags.count("rotate"), 0u);
    EXPECT_EQ(info->videoStreams[0].sizeText, v.sizeText);

    const MCAudioStreamInfo& a = info->audio;
    ExpectSameAudio(a, info->audioStreams[0]);
    EXPECT_EQ(a.codecName, "aac");
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.channels, 1);
    EXPECT_NEAR(a.bitRateKbps, 96, 10);
    EXPECT_NEAR(a.duration, 2.0, 0.1);
    // The audio time base follows the 44100 Hz sample rate.
    EXPECT_EQ(a.timeBaseDen, 44100);
}

TEST(MediaProbeTest, Mp3WithCoverPicture) {
    auto info = Probe(Files().mp3Cover);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->formatName, L"mp3");
    EXPECT_TRUE(info->hasAudio);
    EXPECT_TRUE(info->hasVideo);  // the cover is a video stream
    EXPECT_EQ(info->audio.codecName, "mp3");
    EXPECT_NEAR(info->audio.bitRateKbps, 128, 1);
    EXPECT_EQ(info->video.codecName, L"mjpeg");
    EXPECT_EQ(info->video.sizeText, L"64x64");
    // The ID3 title surfaces under the upper-case key TITLE.
    EXPECT_EQ(info->tags.tags.at(L"TITLE"), L"Song");
    EXPECT_NEAR(info->duration, 2.0, 0.1);
}

TEST(MediaProbeTest, RotatedStreamGetsARotateTag) {
    auto info = Probe(Files().rotated);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->video.tags.count("rotate"), 1u);
    // The fixture wrote rotate=270, yet the probe reports 90 as text with six decimals, the same
    // on the summary entry and in the stream list.
    EXPECT_EQ(info->video.tags.at("rotate"), "90.000000");
    EXPECT_EQ(info->videoStreams[0].tags.at("rotate"), "90.000000");
    EXPECT_EQ(info->video.width, 320);  // the coded size, not the displayed one
}

TEST(MediaProbeTest, WavAndGifAndTransportStream) {
    auto wav = Probe(Files().wav);
    ASSERT_NE(wav, nullptr);
    EXPECT_TRUE(wav->hasAudio);
    EXPECT_FALSE(wav->hasVideo);
    EXPECT_EQ(wav->audio.codecName, "pcm_s16le");
    // PCM s16 mono at 44100 Hz is 44100 × 16 × 1 bits per second, which is 705.6 kbps.
    EXPECT_NEAR(wav->audio.bitRateKbps, 705.6, 0.01);
    EXPECT_NEAR(wav->duration, 1.0, 0.01);

    auto gif = Probe(Files().gif);
    ASSERT_NE(gif, nullptr);
    EXPECT_FALSE(gif->hasAudio);
    EXPECT_TRUE(gif->hasVideo);
    EXPECT_EQ(gif->formatName, L"gif");
    EXPECT_EQ(gif->video.sizeText, L"64x48");

    // Opened as MPEG-TS first because of its name.
    auto ts = Probe(Files().ts);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->formatName, L"mpegts");
    EXPECT_TRUE(ts->hasAudio);
    EXPECT_EQ(ts->video.sizeText, L"160x120");

    // An MP4 named as a transport stream: the forced MPEG-TS open fails and detection takes over.
    TempDir dir("pressa-probe-ts");
    // The upper-case M2TS extension still counts as a transport-stream name.
    const auto misnamed = dir / "clip.M2TS";
    std::filesystem::copy_file(Files().mp4, misnamed);
    auto mp4 = Probe(misnamed);
    ASSERT_NE(mp4, nullptr);
    EXPECT_EQ(mp4->formatName, L"mov,mp4,m4a,3gp,3g2,mj2");
}

TEST(MediaProbeTest, AudioStreamTagsWinOverTheContainers) {
    auto info = Probe(Files().mkvTags);
    ASSERT_NE(info, nullptr);
    // The container's own title is Container, yet the file-level TITLE comes from the audio
    // stream's title.
    EXPECT_EQ(info->tags.tags.at(L"TITLE"), L"AudioTitle");
    EXPECT_EQ(info->video.tags.at("title"), "VideoTitle");
    EXPECT_EQ(info->audio.tags.at("title"), "AudioTitle");
}

TEST(MediaProbeTest, TagTextInUtf8OrGb18030) {
    // Both files must decode to the same wide text, whichever encoding their title bytes use.
    for (const auto& path : {Files().wavGbk, Files().wavUtf8}) {
        auto info = Probe(path);
        ASSERT_NE(info, nullptr) << path;
        EXPECT_EQ(info->tags.tags.at(L"TITLE"), L"中文") << path;
    }
}

TEST(MediaProbeTest, AdtsDurationFromCountingFrames) {
    auto info = Probe(Files().adts);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->formatName, L"aac");
    // Whole frames of 1024 samples: a little more than the 2 s of sound.
    EXPECT_NEAR(info->duration, 2.0, 0.1);
    EXPECT_EQ(info->audio.duration, info->audioStreams[0].duration);
    // 0.02322 s is one frame of 1024 samples at 44100 Hz, so the duration divided by it must be a
    // whole frame count.
    const double frames = info->duration / 0.02322;
    EXPECT_NEAR(frames, std::round(frames), 1e-6);
}

TEST(MediaProbeTest, UnusableInputsGiveNull) {
    TempDir dir("pressa-probe-bad");
    // Closing the temporary stream at once leaves a zero-byte file.
    std::ofstream(dir / "empty.mp3").close();
    // Text posing as MP4, a path that does not exist, an empty file and a folder must each give
    // null.
    const std::filesystem::path cases[] = {
        Files().textMp4,
        dir / "missing.mp4",
        dir / "empty.mp3",
        dir.path(),
    };
    for (const auto& path : cases) EXPECT_EQ(Probe(path), nullptr) << path;
    MCMediaProbe probe;
    EXPECT_EQ(probe.Open(nullptr), nullptr);
}

TEST(MediaProbeTest, OneProbeServesFilesInTurn) {
    MCMediaProbe probe;
    // Both infos come from one probe with no Release between the two Opens, and each must still
    // describe its own file.
    std::unique_ptr<MCMediaInfo> first(probe.Open(Files().wav.c_str()));
    std::unique_ptr<MCMediaInfo> second(probe.Open(Files().gif.c_str()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->hasAudio);
    EXPECT_TRUE(second->hasVideo);
    probe.Release();
    // Release drops the demuxer and leaves the pointer null.
    EXPECT_EQ(probe.demuxer, nullptr);
}

TEST(MediaProbeTest, APlaylistCannotLeadToOtherFiles) {
    TempDir dir("pressa-probe-hls");
    // The playlist's single segment is the fixture TS file, named by its full path.
    const auto playlist = dir.write(
        "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + Files().ts.string() + "\n#EXT-X-ENDLIST\n");
    // The playlist itself is sound: a demuxer that may follow it finds the clip's streams.
    MCDeMuxerBase open;
    ASSERT_EQ(open.InitDeMuxer(playlist.c_str(), nullptr), 0);
    EXPECT_GE(open.videoStreamIndex, 0);

    // The probe must refuse that same playlist and return null, so probing does not follow it into
    // the file it lists.
    EXPECT_EQ(Probe(playlist), nullptr);
}

TEST(MediaProbeTest, ClearedRunningFlagInterruptsTheOpen) {
    MCMediaProbe probe;
    // With running cleared, the open is interrupted, yet the demuxer stays in place with
    // AVERROR_EXIT as its recorded error.
    probe.running = 0;
    EXPECT_EQ(probe.Open(Files().mp4.c_str()), nullptr);
    EXPECT_EQ(probe.demuxer->error.code, AVERROR_EXIT);
}

// Writes the junk bytes, then the given number of ADTS frames of frameLength bytes each (header
// plus zero bytes), and returns the new file's path.
std::filesystem::path WriteAdts(const TempDir& dir, const std::string& name, int frames, int frameLength,
                                const std::string& junk) {
    std::string bytes = junk;
    for (int i = 0; i < frames; ++i) {
        // MPEG-4 AAC LC, 44100 Hz (index 4), 2 channels, no CRC.
        unsigned char h[7] = {0xFF, 0xF1, static_cast<unsigned char>((1 << 6) | (4 << 2)), 0x80, 0, 0x1F, 0xFC};
        // The 13-bit frame length is spread over three bytes: its top two bits end byte 3, the
        // next eight fill byte 4, and its low three start byte 5; for 32 that gives 0x80, 0x04 and
        // 0x1F.
        h[3] = static_cast<unsigned char>(0x80 | ((frameLength >> 11) & 3));
        h[4] = static_cast<unsigned char>((frameLength >> 3) & 0xFF);
        h[5] = static_cast<unsigned char>(((frameLength & 7) << 5) | 0x1F);
        bytes.append(reinterpret_cast<const char*>(h), 7);
        // A length of seven or less writes the header alone, so zero-length frames sit back to
        // back.
        if (frameLength > 7) bytes.append(static_cast<size_t>(frameLength - 7), '\0');
    }
    return dir.write(name, bytes);
}

TEST(AdtsFixerTest, CountsFramesAndStopsOnBrokenLengths) {
    TempDir dir("pressa-adts");
    struct Case {
        const char* what;
        int frames, length;
        std::string junk;
        bool fixed;
        int64_t duration;
    };
    // 23220 is one frame's duration in AV_TIME_BASE microseconds (1024 samples at 44100 Hz), so
    // each expected duration is frames × 23220.
    const Case cases[] = {
        {"1000 frames", 1000, 32, "", true, 1000 * 23220LL},
        {"leading junk", 10, 32, std::string(2000, 'x') + "\xFF", true, 10 * 23220LL},
        // A zero length would never advance: the first frame counts and the walk ends.
        {"zero length", 3, 0, "", true, 23220LL},
        {"no header at all", 0, 32, std::string(5000, '\x01'), false, 0},
    };
    for (const auto& c : cases) {
        auto path = WriteAdts(dir, std::string(c.what) + ".aac", c.frames, c.length, c.junk);
        // The context is built by hand rather than opened: the aac input format is set, the URL is
        // copied with av_strdup so avformat_free_context can free it, and the duration starts
        // unknown so only the fixer can fill it.
        AVFormatContext* ctx = avformat_alloc_context();
        ctx->iformat = av_find_input_format("aac");
        ctx->url = av_strdup(path.c_str());
        ctx->duration = AV_NOPTS_VALUE;
        MCaacFmtBugfixer fixer;
        // Fix returns false when it finds no frame header; the duration is checked only on
        // success.
        EXPECT_EQ(fixer.Fix(ctx), c.fixed) << c.what;
        if (c.fixed) {
            EXPECT_EQ(ctx->duration, c.duration) << c.what;
        }
        avformat_free_context(ctx);
    }
    // Fixers exist for aac and swf, while mp4 has none and gives null.
    EXPECT_EQ(CreateFmtBugfixer("aac")->Name(), "aac");
    EXPECT_EQ(CreateFmtBugfixer("swf")->Name(), "swf");
    EXPECT_EQ(CreateFmtBugfixer("mp4"), nullptr);
}

}  // namespace
