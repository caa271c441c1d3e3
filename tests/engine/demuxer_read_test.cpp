// The demuxer's reading side: packets, the cover picture, discarded streams, seeking and
// interruption.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "engine/demuxer.h"
#include "platform/ffmpeg/av_handles.h"
#include "tests/engine/transcode_fixtures.h"

namespace {

using pressa::test::Clip;
using pressa::test::ClipPath;

// Reads to the end. Every packet has a pts, two streams appear and there are more than 50 packets.
// The final AVERROR_EOF is stored as the code, but text and module stay empty.
TEST(DemuxerReadTest, PacketsThenAnUnrecordedEnd) {
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), 0);
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    int count = 0;
    std::set<int> streams;
    int ret;
    while ((ret = d.GetStreamPacket(pkt.get())) == 0) {
        EXPECT_NE(pkt->pts, AV_NOPTS_VALUE);
        streams.insert(pkt->stream_index);
        ++count;
    }
    EXPECT_EQ(ret, AVERROR_EOF);
    EXPECT_EQ(d.error.code, AVERROR_EOF);
    EXPECT_TRUE(d.error.text.empty());  // the end is a result, not an error
    EXPECT_TRUE(d.error.module.empty());
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_GT(count, 50);
    // Closed: nothing to read, nothing recorded.
    MCDeMuxerBase closed;
    // An uninitialised demuxer returns 0 and leaves the packet empty. The return value alone
    // doesn't tell it apart from a real packet; the size of 0 does.
    EXPECT_EQ(closed.GetStreamPacket(pkt.get()), 0);
    EXPECT_EQ(pkt->size, 0);
}

// For an MP3 with a cover, the packet shares the stream's attached_pic buffer. For a file without
// one, the call still returns 0, with an empty packet and no error text.
TEST(DemuxerReadTest, CoverPicture) {
    MCDeMuxerBase mp3;
    ASSERT_EQ(mp3.InitDeMuxer(ClipPath(Clip::CoverMp3).c_str(), nullptr), 0);
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    ASSERT_EQ(mp3.GetAttachedPic(pkt.get()), 0);
    ASSERT_GT(pkt->size, 0);
    const AVStream* cover = mp3.formatContext->streams[mp3.videoStreamIndex];
    EXPECT_EQ(pkt->size, cover->attached_pic.size);
    EXPECT_EQ(pkt->buf->buffer, cover->attached_pic.buf->buffer);  // a reference, not a copy

    MCDeMuxerBase mp4;
    ASSERT_EQ(mp4.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), 0);
    EXPECT_EQ(mp4.GetAttachedPic(pkt.get()), 0);
    EXPECT_EQ(pkt->size, 0);
    EXPECT_TRUE(mp4.error.text.empty());
}

// With audio discarded, all 50 video packets still arrive.
TEST(DemuxerReadTest, DiscardedStreamsAreNotRead) {
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), 0);
    d.DiscardStream(d.audioStreamIndex);
    d.DiscardStream(-1);  // ignored
    d.DiscardStream(99);  // ignored
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    int video = 0, audio = 0;
    while (d.GetStreamPacket(pkt.get()) == 0) (pkt->stream_index == d.videoStreamIndex ? video : audio)++;
    EXPECT_EQ(video, 50);
    // The container reader may let one slip through; the other 87 stay unread.
    EXPECT_LE(audio, 1);
}

// 1,500,000 is 1.5 s in AV_TIME_BASE units. The first packet after the seek must be a key packet
// whose dts, rescaled to microseconds, is at or before that time.
TEST(DemuxerReadTest, SeekGoesToAKeyPictureAtOrBeforeTheTime) {
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), 0);
    d.DiscardStream(d.audioStreamIndex);
    ASSERT_EQ(d.SeekStream(-1, 1500000, false), 0);
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    ASSERT_EQ(d.GetStreamPacket(pkt.get()), 0);
    const AVStream* st = d.formatContext->streams[d.videoStreamIndex];
    const int64_t at = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
    EXPECT_LE(at, 1500000);
    EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY);
}

// Twenty packets are read first, so the seek has to go backwards to pass.
TEST(DemuxerReadTest, SeekToStartInAStreamWithTimestampJumps) {
    const auto& ts = ClipPath(Clip::TransportStream);
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(ts.c_str(), nullptr), 0);
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(d.GetStreamPacket(pkt.get()), 0);
    // The time given is ignored: a transport stream goes back to its start.
    ASSERT_EQ(d.SeekStream(-1, 900000, true), 0);
    ASSERT_EQ(d.GetStreamPacket(pkt.get()), 0);
    const AVStream* st = d.formatContext->streams[pkt->stream_index];
    const int64_t at = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
    // Measured from start_time because a transport stream's timestamps need not begin at zero. The
    // first packet must fall within 100,000 µs (0.1 s) of the start.
    EXPECT_LT(at - d.formatContext->start_time, 100000);
}

// Abort doesn't stop packets already buffered. The loop reads until a non-zero result, which must
// be AVERROR_EXIT recorded under GetStreamPacket.
TEST(DemuxerReadTest, AbortAndCancelInterruptReading) {
    const pressa::av::PacketPtr pkt(av_packet_alloc());
    MCDeMuxerBase aborted;
    ASSERT_EQ(aborted.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), 0);
    aborted.Abort();
    // The file's buffer may still hold packets; reading past it is interrupted.
    int ret;
    // The 10000 cap keeps the loop finite if no interruption ever arrives.
    for (int i = 0; (ret = aborted.GetStreamPacket(pkt.get())) == 0 && i < 10000; ++i) {}
    EXPECT_EQ(ret, AVERROR_EXIT);
    EXPECT_EQ(aborted.error.module, "MCDeMuxerBase::GetStreamPacket");

    // A running flag of 0 set before InitDeMuxer makes the open itself return AVERROR_EXIT,
    // recorded under InitDeMuxer, and no format context is kept.
    std::atomic<uint8_t> running{0};
    MCDeMuxerBase cancelled;
    // Only the address is stored, so running has to outlive the demuxer.
    cancelled.runningFlag = &running;
    EXPECT_EQ(cancelled.InitDeMuxer(ClipPath(Clip::H264AacMp4).c_str(), nullptr), AVERROR_EXIT);
    EXPECT_EQ(cancelled.error.module, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_EQ(cancelled.formatContext, nullptr);
}

}  // namespace
