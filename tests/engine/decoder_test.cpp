// Decoders: timestamps of sound and pictures, subtitles handed out one call late, failures.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/decoder.h"
#include "engine/demuxer.h"
#include "platform/ffmpeg/av_handles.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace av = pressa::av;
using pressa::engine::EngineErrorText;
using pressa::test::Clip;
using pressa::test::ClipPath;

// Opens the decoder of the file's best stream of a type.
struct Opened {
    // Declared before the decoder, so the demuxer is constructed first and destroyed last.
    MCDeMuxerBase demuxer;
    MCDeCoderBase decoder;
    // Stays -1 if the demuxer fails to open; otherwise it holds the chosen index, even when a
    // later step fails.
    int stream = -1;

    // Returns false at the first step that fails: the path doesn't open, the file has no stream of
    // that type (index below zero), or the decoder's init returns anything but 0.
    bool Open(const std::string& path, AVMediaType type) {
        if (demuxer.InitDeMuxer(path.c_str(), nullptr) < 0) return false;
        // Any type other than video or audio, subtitles included, takes the subtitle index.
        stream = type == AVMEDIA_TYPE_VIDEO   ? demuxer.videoStreamIndex
                 : type == AVMEDIA_TYPE_AUDIO ? demuxer.audioStreamIndex
                                              : demuxer.subtitleStreamIndex;
        if (stream < 0) return false;
        const AVStream* st = demuxer.formatContext->streams[stream];
        // The decoder gets the stream's own time base along with its codec parameters.
        return decoder.InitDeCoder(st->codecpar, st->time_base, nullptr) == 0;
    }
};

// An encode-only codec id. InitDeCoder returns the not-found code, records it in error with its
// module name and the engine's text, and keeps no codec context.
TEST(DecoderTest, CodecWithoutDecoderIsRecorded) {
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_A64_MULTI;  // FFmpeg can only encode it
    MCDeCoderBase decoder;
    EXPECT_EQ(decoder.InitDeCoder(par.get(), {1, 25}, nullptr), AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(decoder.error.code, AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(decoder.error.module, "MCDeCoderBase::InitDeCoder");
    EXPECT_EQ(decoder.error.text, EngineErrorText(AVERROR_DECODER_NOT_FOUND));
    EXPECT_EQ(decoder.codecContext, nullptr);
}

// These cases mark the boundary. 8192x8192 opens and 8193x8192 is refused, so that exact size
// still passes. Sound given the same large numbers is never refused.
TEST(DecoderTest, VideoFramesBeyondThePixelLimitAreRefusedBeforeOpening) {
    struct Case {
        AVMediaType type;
        int width, height;
        bool refused;
    } cases[] = {
        {AVMEDIA_TYPE_VIDEO, 8192, 8192, false},  {AVMEDIA_TYPE_VIDEO, 8193, 8192, true},
        {AVMEDIA_TYPE_VIDEO, 16000, 8000, true},  {AVMEDIA_TYPE_VIDEO, 65535, 65535, true},
        {AVMEDIA_TYPE_AUDIO, 16000, 8000, false},  // sound is never measured so
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        av::CodecParametersPtr par(avcodec_parameters_alloc());
        par->codec_type = c.type;
        // H.264 for pictures and 16-bit PCM for sound, so only the size decides the outcome.
        par->codec_id = c.type == AVMEDIA_TYPE_VIDEO ? AV_CODEC_ID_H264 : AV_CODEC_ID_PCM_S16LE;
        par->width = c.width;
        par->height = c.height;
        if (c.type == AVMEDIA_TYPE_AUDIO) {
            // Gives the PCM case a rate and a mono layout so that its open can succeed.
            par->sample_rate = 8000;
            av_channel_layout_default(&par->ch_layout, 1);
        }
        MCDeCoderBase decoder;
        const int ret = decoder.InitDeCoder(par.get(), {1, 25}, nullptr);
        if (c.refused) {
            // Refusal returns the engine's own code and text, and no codec context is made.
            EXPECT_EQ(ret, pressa::engine::kEngineErrorFrameTooLarge);
            EXPECT_EQ(decoder.error.text, "视频画面尺寸过大，无法解码");
            EXPECT_EQ(decoder.codecContext, nullptr);
        } else {
            EXPECT_EQ(ret, 0);
        }
    }
}

TEST(DecoderTest, VideoDecodesOnSeveralThreads) {
    Opened v;
    ASSERT_TRUE(v.Open(ClipPath(Clip::H264AacMp4).string(), AVMEDIA_TYPE_VIDEO));
    // Asked for "as many as fit" rather than FFmpeg's single thread.
    EXPECT_TRUE(v.decoder.codecContext->thread_count > 1 || std::thread::hardware_concurrency() <= 1);
}

// The WAV's packets lose their timestamps, so the decoder has to number frames by samples from 0.
// Each frame's pts is the sum of the nb_samples before it, and the clip adds up to 44100 samples.
TEST(DecoderTest, SoundWithoutTimestampsGetsGapFreeOnes) {
    Opened a;
    ASSERT_TRUE(a.Open(ClipPath(Clip::Wav).string(), AVMEDIA_TYPE_AUDIO));
    av::PacketPtr pkt(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    int64_t expected = 0;
    int frames = 0;
    // Pulls every ready frame and returns the code that stopped the loop: EAGAIN while more input
    // is wanted, EOF after the end packet.
    auto take = [&] {
        int ret;
        while ((ret = a.decoder.ReceiveFrame(frame.get(), nullptr)) == 0) {
            EXPECT_EQ(frame->pts, expected) << "frame " << frames;
            EXPECT_EQ(frame->best_effort_timestamp, expected);
            expected += frame->nb_samples;
            ++frames;
            av_frame_unref(frame.get());
        }
        return ret;
    };
    while (a.demuxer.GetStreamPacket(pkt.get()) == 0) {
        // Both timestamps are cleared, so any pts on the frames comes from the decoder.
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
        a.decoder.SendPacket(pkt.get());
        // After each packet the decoder has handed out everything it can and asks for more.
        EXPECT_EQ(take(), AVERROR(EAGAIN));
    }
    av_packet_unref(pkt.get());
    a.decoder.SendPacket(pkt.get());  // end of input
    EXPECT_EQ(take(), AVERROR_EOF);
    EXPECT_GT(frames, 1);
    EXPECT_EQ(expected, 44100);
    EXPECT_EQ(a.decoder.draining, 0);  // flushed itself: usable again
}

// Fifty frames come out. Rescaled from the stream's time base to 1/25 s, their pts read 0, 1, 2 …
// 49, which proves display order even with reordered input.
TEST(DecoderTest, VideoFramesCarryTheirBestEffortTimestamp) {
    Opened v;
    ASSERT_TRUE(v.Open(ClipPath(Clip::H264AacMp4).string(), AVMEDIA_TYPE_VIDEO));
    av::PacketPtr pkt(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    std::vector<int64_t> pts;
    auto take = [&] {
        while (v.decoder.ReceiveFrame(frame.get(), nullptr) == 0) {
            pts.push_back(frame->pts);
            av_frame_unref(frame.get());
        }
    };
    while (v.demuxer.GetStreamPacket(pkt.get()) == 0) {
        // GetStreamPacket also yields the audio packets; only the chosen stream's packets reach
        // the decoder.
        if (pkt->stream_index != v.stream) continue;
        v.decoder.SendPacket(pkt.get());
        take();
    }
    av_packet_unref(pkt.get());
    // An empty packet after unref signals end of input and releases the frames still held for
    // reordering.
    v.decoder.SendPacket(pkt.get());
    take();
    ASSERT_EQ(pts.size(), 50u);
    const AVRational tb = v.demuxer.formatContext->streams[v.stream]->time_base;
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(av_rescale_q(pts[i], tb, {1, 25}), static_cast<int64_t>(i));  // in display order
    }
}

// Three cues at 1, 2 and 3 s, each shown for 500 ms.
TEST(DecoderTest, SubtitlesComeOutOneCallLate) {
    pressa::test::TempDir dir("pressa-subs");
    const auto srt = dir.write("three.srt",
                               "1\n00:00:01,000 --> 00:00:01,500\nOne\n\n"
                               "2\n00:00:02,000 --> 00:00:02,500\nTwo\n\n"
                               "3\n00:00:03,000 --> 00:00:03,500\nThree\n\n");
    Opened s;
    ASSERT_TRUE(s.Open(srt.string(), AVMEDIA_TYPE_SUBTITLE));
    av::PacketPtr pkt(av_packet_alloc());
    AVSubtitle sub{};
    std::vector<int64_t> out;
    std::vector<uint32_t> ends;
    std::vector<int> answers;
    // The first one is held back: an end-of-stream answer, after which the decoder goes on.
    while (s.demuxer.GetStreamPacket(pkt.get()) == 0) {
        s.decoder.SendPacket(pkt.get());
        // Subtitles come back through the AVSubtitle argument, so no frame is passed.
        const int ret = s.decoder.ReceiveFrame(nullptr, &sub);
        answers.push_back(ret);
        if (ret == 0) {
            out.push_back(sub.pts);
            ends.push_back(sub.end_display_time);
            avsubtitle_free(&sub);
        }
    }
    // The first call answers EOF with nothing to give. The next two hand out the first and second
    // cues, each one packet behind.
    EXPECT_EQ(answers, (std::vector<int>{AVERROR_EOF, 0, 0}));
    av_packet_unref(pkt.get());
    s.decoder.SendPacket(pkt.get());
    // The end-of-input packet releases the third cue, and the call after it reports EOF.
    ASSERT_EQ(s.decoder.ReceiveFrame(nullptr, &sub), 0);
    out.push_back(sub.pts);
    avsubtitle_free(&sub);
    EXPECT_EQ(s.decoder.ReceiveFrame(nullptr, &sub), AVERROR_EOF);
    // pts is in microseconds, so 1 s is 1,000,000. end_display_time is in milliseconds counted
    // from the cue's start, so each is 500.
    EXPECT_EQ(out, (std::vector<int64_t>{1000000, 2000000, 3000000}));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], 500u);
    EXPECT_EQ(ends[1], 500u);
}

// Abort sets the flag to 1, Flush leaves it unchanged, and only ResetAbort clears it to 0.
TEST(DecoderTest, AbortFlagIsChangedByExchange) {
    MCDeCoderBase decoder;
    decoder.Abort();
    EXPECT_EQ(decoder.abortFlag.load(), 1);
    decoder.Flush();  // the flag outlives flushes
    EXPECT_EQ(decoder.abortFlag.load(), 1);
    decoder.ResetAbort();
    EXPECT_EQ(decoder.abortFlag.load(), 0);
}

}  // namespace
