// The last-in, first-out frame store of reversed output.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/reverse_queue.h"
#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

namespace av = pressa::av;

// Builds a sound frame whose buffers are allocated but not filled. The rate is fixed at 8000 and
// the layout is the default for the channel count. A failed allocation is only recorded through
// EXPECT, so the frame is still returned.
av::FramePtr Sound(AVSampleFormat fmt, int channels, int samples, int64_t pts) {
    av::FramePtr f(av_frame_alloc());
    f->format = fmt;
    f->nb_samples = samples;
    f->sample_rate = 8000;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

TEST(ReverseQueueTest, NewestFirstWithMirroredTimestamps) {
    MCReverseFrameQueue q;
    for (int64_t pts : {0, 1024, 2048}) {
        av::FramePtr f = Sound(AV_SAMPLE_FMT_S16, 1, 4, pts);
        // Push takes the frame's buffers, so f can be freed at the end of each pass while the
        // queue keeps its data.
        ASSERT_EQ(q.Push(f.get()), 0);
        EXPECT_EQ(f->buf[0], nullptr);  // taken over
    }
    av::FramePtr out(av_frame_alloc());
    std::vector<int64_t> pts;
    while (q.Pop(out.get()) == 0) pts.push_back(out->pts);
    EXPECT_EQ(pts, (std::vector<int64_t>{0, 1024, 2048}));  // of the frames pushed at 2048, 1024, 0
    // Once every frame has been handed out, Pop reports AVERROR_EOF instead of filling out again.
    EXPECT_EQ(q.Pop(out.get()), AVERROR_EOF);
}

TEST(ReverseQueueTest, SamplesInsideASoundFrameRunBackwards) {
    struct Case {
        AVSampleFormat fmt;
        int channels;
    };
    // The cases cover packed and planar layouts, sample widths of 1, 2, 4 and 8 bytes, and one to
    // three channels.
    for (const Case& c : {Case{AV_SAMPLE_FMT_S16, 2}, Case{AV_SAMPLE_FMT_S16P, 2}, Case{AV_SAMPLE_FMT_FLT, 3},
                          Case{AV_SAMPLE_FMT_DBLP, 1}, Case{AV_SAMPLE_FMT_U8, 2}, Case{AV_SAMPLE_FMT_S32P, 2}}) {
        const int n = 3;
        av::FramePtr f = Sound(c.fmt, c.channels, n, 0);
        const bool planar = av_sample_fmt_is_planar(c.fmt);
        const int bytes = av_get_bytes_per_sample(c.fmt);
        // Sample i of channel ch holds the byte pattern 10 * i + ch.
        auto cell = [&](AVFrame* fr, int i, int ch) {
            // Planar formats keep each channel in its own plane, so sample i sits at i * bytes.
            // Packed formats interleave channels, so for S16 stereo, sample 1 of channel 1 sits at
            // (1 * 2 + 1) * 2 = byte 6.
            return planar ? fr->extended_data[ch] + i * bytes : fr->extended_data[0] + (i * c.channels + ch) * bytes;
        };
        for (int i = 0; i < n; ++i) {
            // Every byte of a sample gets the same value, so the check can read just its first
            // byte at any width. The largest value is 10 * 2 + 2 = 22, which fits in a byte.
            for (int ch = 0; ch < c.channels; ++ch) std::memset(cell(f.get(), i, ch), 10 * i + ch, bytes);
        }
        MCReverseFrameQueue q;
        ASSERT_EQ(q.Push(f.get()), 0);
        av::FramePtr out(av_frame_alloc());
        ASSERT_EQ(q.Pop(out.get()), 0);
        for (int i = 0; i < n; ++i) {
            for (int ch = 0; ch < c.channels; ++ch) {
                // Reversal swaps sample positions but keeps channels apart: with n = 3, sample 0
                // of channel 1 must now read 21.
                EXPECT_EQ(*cell(out.get(), i, ch), 10 * (n - 1 - i) + ch) << av_get_sample_fmt_name(c.fmt) << " " << i;
            }
        }
    }
}

TEST(ReverseQueueTest, PicturesAreStoredUnchangedAndClearEmpties) {
    MCReverseFrameQueue q;
    av::FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_GRAY8;
    picture->width = 4;
    picture->height = 2;
    picture->pts = 7;
    // A gray picture of 4x2 takes one byte per pixel; only two bytes are marked, enough to see
    // they are not moved the way sound samples are.
    ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
    picture->data[0][0] = 1;
    picture->data[0][3] = 4;
    ASSERT_EQ(q.Push(picture.get()), 0);
    av::FramePtr out(av_frame_alloc());
    ASSERT_EQ(q.Pop(out.get()), 0);
    // A lone picture pushed at 7 comes out at 0, so output timestamps start from zero rather than
    // from the first one pushed.
    EXPECT_EQ(out->pts, 0);
    EXPECT_EQ(out->data[0][0], 1);
    EXPECT_EQ(out->data[0][3], 4);
    for (int i = 0; i < 3; ++i) {
        av::FramePtr f = Sound(AV_SAMPLE_FMT_S16, 1, 4, i);
        ASSERT_EQ(q.Push(f.get()), 0);
    }
    // Clear must free the vector's storage as well as its frames; the capacity check tells a real
    // release from a plain resize.
    q.Clear();
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.frames.capacity(), 0u);
    EXPECT_EQ(q.Pop(out.get()), AVERROR_EOF);
}

}  // namespace
