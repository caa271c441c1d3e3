// The output side: default codecs per container, stream adjustments, refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/muxer.h"
#include "platform/ffmpeg/av_handles.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

namespace av = pressa::av;
using pressa::engine::IsSameFilePath;
using pressa::test::TempDir;

// One container's expected default codec ids per kind; zero is AV_CODEC_ID_NONE, meaning no
// default for that kind.
struct DefaultCase {
    const char* file;
    const char* format;  // null: from the name
    int video, audio, text, picture;
};

class MuxerDefaultCodecTest : public ::testing::TestWithParam<DefaultCase> {};

// The four outputs start at -1, so one that GetDefaultCodecs leaves untouched fails its check.
TEST_P(MuxerDefaultCodecTest, DefaultCodecs) {
    const DefaultCase c = GetParam();
    TempDir dir("pressa-mux");
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt((dir / c.file).c_str(), c.format), 0);
    int v = -1, a = -1, t = -1, p = -1;
    muxer.GetDefaultCodecs(&v, &a, &t, &p);
    EXPECT_EQ(v, c.video);
    EXPECT_EQ(a, c.audio);
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(p, c.picture);
}

// The m4r case forces the ipod muxer by name, and MP3 reports PNG as its video default with no
// picture codec.
INSTANTIATE_TEST_SUITE_P(Containers, MuxerDefaultCodecTest,
                         ::testing::Values(DefaultCase{"a.avi", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_MP3, 0, 0},
                                           DefaultCase{"a.webm", nullptr, AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS,
                                                       AV_CODEC_ID_WEBVTT, 0},
                                           DefaultCase{"a.mkv", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_AAC,
                                                       AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
                                           DefaultCase{"a.mp4", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_AAC,
                                                       AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
                                           DefaultCase{"a.ts", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_MP2, 0, 0},
                                           DefaultCase{"a.wmv", nullptr, AV_CODEC_ID_MPEG4, AV_CODEC_ID_WMAV2, 0, 0},
                                           DefaultCase{"a.flv", nullptr, AV_CODEC_ID_H264, AV_CODEC_ID_MP3, 0, 0},
                                           DefaultCase{"a.m4r", "ipod", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 0, 0},
                                           DefaultCase{"a.mp3", nullptr, AV_CODEC_ID_PNG, AV_CODEC_ID_MP3, 0, 0}));

// Adds one stream and returns what the container made of it.
struct Added {
    AVRational timeBase;
    int sampleRate;
    int channels;
    bool cover;
};

// Opens a muxer for a file in a fresh folder and adds one stream: 64x48 MPEG-2 video, or PCM s16le
// audio at the given rate and channel count.
Added AddTo(const char* file, const char* format, AVMediaType type, AVRational timeBase, int rate = 0,
            int channels = 0) {
    TempDir dir("pressa-mux");
    MCMuxerBase muxer;
    EXPECT_EQ(muxer.InitOutputFmt((dir / file).c_str(), format), 0);
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = type;
    if (type == AVMEDIA_TYPE_VIDEO) {
        par->codec_id = AV_CODEC_ID_MPEG2VIDEO;
        par->width = 64;
        par->height = 48;
    } else {
        par->codec_id = AV_CODEC_ID_PCM_S16LE;
        par->sample_rate = rate;
        av_channel_layout_default(&par->ch_layout, channels);
    }
    // AddStream may rewrite the time base through the pointer, so it gets a copy that is read back
    // afterwards.
    AVRational tb = timeBase;
    const int index = muxer.AddStream(par.get(), &tb);
    EXPECT_EQ(index, 0);
    // Sample rate and channels are read back from par, since AddStream adjusts the caller's
    // parameters in place; cover is read only when the add succeeded.
    Added a{tb, par->sample_rate, par->ch_layout.nb_channels,
            index >= 0 && (muxer.formatContext->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0};
    // The added stream must leave its codec tag at zero for the container to choose.
    EXPECT_EQ(muxer.formatContext->streams[0]->codecpar->codec_tag, 0u);
    return a;
}

TEST(MuxerTest, VideoStreamsAreAdjustedPerContainer) {
    struct Case {
        const char* file;
        const char* format;
        AVRational in, out;
        bool cover;
    };
    // MXF raises 1/25 to 1/30 and 1/50 to 1/60, GIF caps 1/120 at 1/100 but keeps 1/25, and a
    // video stream in MP3, FLAC or WMA becomes a cover picture while WMV keeps it as video.
    const Case cases[] = {
        {"a.mxf", nullptr, {1, 25}, {1, 30}, false}, {"a.mxf", nullptr, {1, 50}, {1, 60}, false},
        {"a.gif", nullptr, {1, 25}, {1, 25}, false}, {"a.gif", nullptr, {1, 120}, {1, 100}, false},
        {"a.mp3", nullptr, {1, 25}, {1, 25}, true},  {"a.flac", nullptr, {1, 25}, {1, 25}, true},
        {"a.wma", nullptr, {1, 25}, {1, 25}, true},  {"a.wmv", nullptr, {1, 25}, {1, 25}, false},
    };
    for (const Case& c : cases) {
        Added a = AddTo(c.file, c.format, AVMEDIA_TYPE_VIDEO, c.in);
        EXPECT_EQ(av_cmp_q(a.timeBase, c.out), 0) << c.file << " " << c.in.den;
        EXPECT_EQ(a.cover, c.cover) << c.file;
    }
}

TEST(MuxerTest, AudioStreamsAreAdjustedPerContainer) {
    struct Case {
        const char* file;
        int rate, channels, outRate, outChannels;
    };
    // FLV turns 48000 Hz 6 channels into 44100 Hz stereo but keeps 22050 Hz mono; MXF moves 44100
    // to 48000; WTV raises 22050 to 44100 and keeps 48000; MKV keeps 48000 Hz 6 channels.
    const Case cases[] = {
        {"a.flv", 48000, 6, 44100, 2}, {"a.flv", 22050, 1, 22050, 1}, {"a.mxf", 44100, 2, 48000, 2},
        {"a.wtv", 22050, 2, 44100, 2}, {"a.wtv", 48000, 2, 48000, 2}, {"a.mkv", 48000, 6, 48000, 6},
    };
    for (const Case& c : cases) {
        Added a = AddTo(c.file, nullptr, AVMEDIA_TYPE_AUDIO, {1, c.rate}, c.rate, c.channels);
        EXPECT_EQ(a.sampleRate, c.outRate) << c.file << " " << c.rate;
        EXPECT_EQ(a.channels, c.outChannels) << c.file << " " << c.rate;
    }
}

TEST(MuxerTest, PacketOverOneGigabyteIsRefusedUnwritten) {
    TempDir dir("pressa-mux");
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt((dir / "big.mkv").c_str(), nullptr), 0);
    uint8_t byte = 0;
    AVPacket packet{};
    packet.data = &byte;  // never read: the size alone decides
    // (1 << 30) + 1 is 1073741825 bytes, one past a gigabyte.
    packet.size = (1 << 30) + 1;
    // The refusal is ENOSPC with the module recorded, and the output file is not created because
    // nothing was written to it.
    EXPECT_EQ(muxer.WritePacket(&packet), AVERROR(ENOSPC));
    EXPECT_EQ(muxer.error.module, "MCMuxerBase::WritePacket");
    EXPECT_FALSE(std::filesystem::exists(dir / "big.mkv"));
}

TEST(MuxerTest, RefusalsAreRecorded) {
    TempDir dir("pressa-mux");
    MCMuxerBase empty;
    // A muxer with no output context refuses each call with EINVAL and records which method
    // refused.
    EXPECT_EQ(empty.InitOutputFmt(nullptr, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(empty.error.module, "MCMuxerBase::InitOutputFmt");
    EXPECT_EQ(empty.WriteHead(nullptr), AVERROR(EINVAL));
    EXPECT_EQ(empty.WriteTrailer(), AVERROR(EINVAL));
    AVRational tb{1, 25};
    EXPECT_EQ(empty.AddStream(nullptr, &tb), AVERROR(EINVAL));
    EXPECT_EQ(empty.error.module, "MCMuxerBase::AddStream");

    MCMuxerBase unknown;
    // An extension no muxer claims and an unknown muxer name both fail with a negative code and
    // leave an error text.
    EXPECT_LT(unknown.InitOutputFmt((dir / "a.nosuchformat").c_str(), nullptr), 0);
    EXPECT_LT(unknown.InitOutputFmt((dir / "a.mp4").c_str(), "nosuchmuxer"), 0);
    EXPECT_FALSE(unknown.error.text.empty());

    // The source is never the output, however the path is spelled.
    const auto source = dir.write("sub/src.mp4", "not really");
    MCMuxerBase same;
    // The third argument names the source; a path that reaches it through sub/.. is still refused,
    // and no format context is left behind.
    EXPECT_EQ(same.InitOutputFmt((dir / "sub" / ".." / "sub" / "src.mp4").c_str(), nullptr, source.c_str()),
              AVERROR(EINVAL));
    EXPECT_EQ(same.formatContext, nullptr);
    // IsSameFilePath compares resolved spellings: a different file differs, and x/.. collapses
    // even though neither file exists.
    EXPECT_FALSE(IsSameFilePath((dir / "other.mp4").string(), source.string()));
    EXPECT_TRUE(IsSameFilePath((dir / "x" / ".." / "new.mp4").string(), (dir / "new.mp4").string()));
}

TEST(MuxerTest, Mp3HeaderCarriesId3v23) {
    TempDir dir("pressa-mux");
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt((dir / "a.mp3").c_str(), nullptr), 0);
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_MP3;
    par->sample_rate = 44100;
    av_channel_layout_default(&par->ch_layout, 2);
    AVRational tb{1, 44100};
    ASSERT_EQ(muxer.AddStream(par.get(), &tb), 0);
    // A title is set so the MP3 header has a tag to write.
    av_dict_set(&muxer.formatContext->metadata, "title", "T", 0);
    ASSERT_EQ(muxer.WriteHead(nullptr), 0);
    ASSERT_EQ(muxer.WriteTrailer(), 0);
    const std::string bytes = pressa::test::read_file(dir / "a.mp3");
    ASSERT_GE(bytes.size(), 4u);
    // The file must start with an ID3 tag whose major version byte is 3.
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    EXPECT_EQ(bytes[3], 3);
}

}  // namespace
