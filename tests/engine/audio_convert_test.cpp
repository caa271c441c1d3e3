// The sound converter between decoder and encoder: frame sizes, gap filling, many channels,
// format changes and effects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio_convert.h"
#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>

using pressa::engine::BuildAudioEffectList;
}

namespace {

using Context = pressa::av::CodecContextPtr;
using Frame = pressa::av::FramePtr;

// A context as the converter reads it (nothing is opened).
Context SoundContext(AVSampleFormat fmt, int channels, int rate, int frameSize = 0, bool unspecified = false) {
    // Only the fields the converter reads are set. A frameSize of 0 gives the encoder no fixed
    // frame size, and the first test expects 2048-sample frames in that case.
    Context c(avcodec_alloc_context3(nullptr));
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->sample_fmt = fmt;
    c->sample_rate = rate;
    c->frame_size = frameSize;
    // With an unspecified order the layout carries only a channel count, not a default layout; the
    // ten-channel test uses this.
    if (unspecified) {
        c->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        c->ch_layout.nb_channels = channels;
    } else {
        av_channel_layout_default(&c->ch_layout, channels);
    }
    return c;
}

// Builds one interleaved S16 frame of a 440 Hz sine, with every channel holding the same value.
// The sine is computed from the absolute sample index pts + i, so consecutive frames join without
// a phase jump. An amplitude of 0.5 gives peaks near 16383.
Frame Tone(int channels, int rate, int64_t pts, int samples, bool unspecified = false, double amplitude = 0.5) {
    Frame f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = rate;
    f->nb_samples = samples;
    f->pts = pts;
    if (unspecified) {
        f->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        f->ch_layout.nb_channels = channels;
    } else {
        av_channel_layout_default(&f->ch_layout, channels);
    }
    // Alignment 0 lets FFmpeg choose; format, nb_samples and layout must already be set, or no
    // buffer can be sized.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    auto* s = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < samples; ++i) {
        // pts is counted in samples here, so dividing by rate gives seconds; every test reads
        // timestamps in a 1/rate time base.
        const auto v = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * 440 * (pts + i) / rate));
        for (int c = 0; c < channels; ++c) s[i * channels + c] = v;
    }
    return f;
}

// Keeps the size and pts of each output frame in order, plus a clone of each frame, because the
// single frame in take is overwritten by the next GetFrameConvert call; total is the sum of sizes.
struct Output {
    std::vector<int> sizes;
    std::vector<int64_t> pts;
    std::vector<Frame> frames;
    int64_t total = 0;
};

// Sends the frames, takes what is ready after each, then drains.
Output Pump(MCAudioConvertBase& conv, std::vector<Frame> inputs) {
    Output out;
    // Pulls frames until GetFrameConvert returns non-zero, then checks that code. EAGAIN is
    // expected after each input, since more input is needed, and EOF after Drain, since nothing is
    // left.
    auto take = [&](int expectAtEnd) {
        Frame f(av_frame_alloc());
        int ret;
        while ((ret = conv.GetFrameConvert(f.get())) == 0) {
            out.sizes.push_back(f->nb_samples);
            out.pts.push_back(f->pts);
            out.total += f->nb_samples;
            out.frames.emplace_back(av_frame_clone(f.get()));
        }
        EXPECT_EQ(ret, expectAtEnd);
    };
    for (Frame& in : inputs) {
        EXPECT_EQ(conv.SendFrameConvert(in.get()), 0);
        take(AVERROR(EAGAIN));
    }
    // Drain comes after every send; only then may the converter emit its last, padded frame and
    // report EOF.
    conv.Drain();
    take(AVERROR_EOF);
    return out;
}

// Splits seconds*rate samples into frames of per samples, stamped from start; the last frame is
// shorter. With 1.0 s at 44100 and per 1000, that is 44 frames of 1000 samples and one of 100.
std::vector<Frame> Frames(int channels, int rate, double seconds, int per = 1000, int64_t start = 0,
                          bool unspecified = false) {
    std::vector<Frame> v;
    const int total = static_cast<int>(seconds * rate);
    for (int at = 0; at < total; at += per)
        v.push_back(Tone(channels, rate, start + at, std::min(per, total - at), unspecified));
    return v;
}

TEST(AudioConvertTest, EncoderGetsFramesOfItsOwnSizeOnly) {
    struct Case {
        int frameSize, expected;
    };
    // A frame size of 0 must still give fixed-size frames, here 2048 samples each.
    for (const Case& c : {Case{1024, 1024}, Case{1152, 1152}, Case{0, 2048}}) {
        MCAudioConvertBase conv;
        Context dec = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100);
        Context enc = SoundContext(AV_SAMPLE_FMT_FLTP, 2, 44100, c.frameSize);
        ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
        Output out = Pump(conv, Frames(1, 44100, 1.0));
        ASSERT_FALSE(out.sizes.empty());
        for (size_t i = 0; i < out.sizes.size(); ++i) {
            EXPECT_EQ(out.sizes[i], c.expected) << "frame " << i;
            // Output pts counts samples from 0, so with 1152, frame 3 starts at 3456.
            EXPECT_EQ(out.pts[i], static_cast<int64_t>(i) * c.expected) << "frame " << i;
        }
        // Everything came out; the last frame is padded up to the frame size.
        EXPECT_GE(out.total, 44100);
        // Only the last frame may be padded. With 1024, 44100 samples need 44 frames, so the total
        // is 45056.
        EXPECT_LT(out.total, 44100 + c.expected);
        const AVFrame* last = out.frames.back().get();
        // This counts the real samples in the last frame: with 1024, 44100 - (45056 - 1024) = 68.
        // Its final sample must be padding (zero) and its middle sample, index 34 of the first
        // plane, must carry tone.
        const int real = 44100 - static_cast<int>(out.total - c.expected);
        EXPECT_EQ(reinterpret_cast<const float*>(last->data[0])[c.expected - 1], 0.0f);
        EXPECT_NE(reinterpret_cast<const float*>(last->data[0])[real / 2], 0.0f);
    }
}

TEST(AudioConvertTest, GapsAreFilledWithSilenceWhenAsked) {
    struct Case {
        bool fill;
        int64_t secondStart;  // samples at 44100
        int64_t expectedTotal;
    };
    // The first block covers samples 0 to 44099. A start of 66150 leaves a 22050-sample gap, and
    // filling it gives 44100 + 22050 + 22050 = 88200. A start of 46305 leaves 2205 samples, which
    // are not filled, so only 66150 come out.
    const Case cases[] = {
        {true, 66150, 88200},   // 1.5 s: the 0.5 s jump is filled
        {true, 46305, 66150},   // 1.05 s: 0.05 s is not filled, the next frame is moved up
        {false, 66150, 66150},  // no filling: the jump is simply closed
    };
    for (const Case& c : cases) {
        MCAudioConvertBase conv;
        conv.fillGaps = c.fill;
        Context dec = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100);
        Context enc = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100, 1024);
        ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
        std::vector<Frame> in = Frames(1, 44100, 1.0, 1000, 0);
        for (Frame& f : Frames(1, 44100, 0.5, 1000, c.secondStart)) in.push_back(std::move(f));
        Output out = Pump(conv, std::move(in));
        EXPECT_GE(out.total, c.expectedTotal) << c.fill << " " << c.secondStart;
        EXPECT_LT(out.total, c.expectedTotal + 1024) << c.fill << " " << c.secondStart;
        if (c.expectedTotal == 88200) {
            // The middle of the filled half second is silent.
            const AVFrame* mid = out.frames[55000 / 1024].get();
            EXPECT_EQ(reinterpret_cast<const int16_t*>(mid->data[0])[500], 0);
        }
    }
}

TEST(AudioConvertTest, MoreThanEightChannelsAreReducedFirst) {
    MCAudioConvertBase conv;
    // Ten channels with an unspecified order go to stereo. The check is that output appears with
    // two channels, at least 24000 samples (0.5 s at 48000), and no error text is recorded.
    Context dec = SoundContext(AV_SAMPLE_FMT_S16, 10, 48000, 0, true);
    Context enc = SoundContext(AV_SAMPLE_FMT_FLTP, 2, 48000, 1024);
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    Output out = Pump(conv, Frames(10, 48000, 0.5, 1000, 0, true));
    EXPECT_GE(out.total, 24000);
    ASSERT_FALSE(out.frames.empty());
    EXPECT_EQ(out.frames[0]->ch_layout.nb_channels, 2);
    EXPECT_TRUE(conv.error.text.empty());
}

TEST(AudioConvertTest, RateChangeInTheMiddleRebuildsTheChain) {
    MCAudioConvertBase conv;
    Context dec = SoundContext(AV_SAMPLE_FMT_S16, 2, 44100);
    Context enc = SoundContext(AV_SAMPLE_FMT_FLTP, 2, 48000, 1024);
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    // This is 0.5 s at 44100, stamped 0 to 22049, then 0.5 s at 48000 stamped from 24000.
    // Afterwards inputRate must follow the new rate, and pts must keep rising across the rebuild.
    std::vector<Frame> in = Frames(2, 44100, 0.5);
    for (Frame& f : Frames(2, 48000, 0.5, 1000, 24000)) in.push_back(std::move(f));
    Output out = Pump(conv, std::move(in));
    EXPECT_EQ(conv.inputRate, 48000);
    // The first chain's last samples go with it; the rest comes out at the encoder's rate.
    EXPECT_GT(out.total, 40000);
    for (size_t i = 1; i < out.pts.size(); ++i) EXPECT_GT(out.pts[i], out.pts[i - 1]);
}

TEST(AudioConvertTest, EffectsOfTheRunAreApplied) {
    MCFilterParam filter;
    filter.speed = 2.0;
    filter.volume = 0.5;
    MCAudioConvertBase conv;
    // Speed 2 halves 2 s (88200 samples) to about 44100, within two 1024-sample frames. Volume 0.5
    // on a tone of amplitude 0.5 gives a float peak near 0.25.
    conv.effects = BuildAudioEffectList(filter);
    Context dec = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100);
    Context enc = SoundContext(AV_SAMPLE_FMT_FLTP, 1, 44100, 1024);
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    Output out = Pump(conv, Frames(1, 44100, 2.0));
    EXPECT_NEAR(static_cast<double>(out.total), 44100, 2048);
    float peak = 0;
    for (const Frame& f : out.frames) {
        for (int i = 0; i < f->nb_samples; ++i)
            peak = std::max(peak, std::fabs(reinterpret_cast<float*>(f->data[0])[i]));
    }
    EXPECT_NEAR(peak, 0.25, 0.02);
}

TEST(AudioConvertTest, StartTimestampPlacesTheOutput) {
    MCAudioConvertBase conv;
    // 441000 is 10 s at 44100. Input stamped from 0 must come out with its first pts at exactly
    // that value.
    conv.fillGaps = 1;
    Context dec = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100);
    Context enc = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100, 1024);
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), 441000), 0);
    // Input stamped from 0 is moved to the start given.
    Output out = Pump(conv, Frames(1, 44100, 0.5));
    ASSERT_FALSE(out.pts.empty());
    EXPECT_EQ(out.pts[0], 441000);
}

TEST(AudioConvertTest, ChainThatCannotStartIsRecorded) {
    MCAudioConvertBase conv;
    // A decoder with no sample format makes Configure fail with AVERROR(EIO), and the error names
    // the method that failed.
    Context dec = SoundContext(AV_SAMPLE_FMT_NONE, 1, 44100);
    Context enc = SoundContext(AV_SAMPLE_FMT_S16, 1, 44100, 1024);
    EXPECT_EQ(conv.Configure(dec.get(), enc.get(), -1), AVERROR(EIO));
    EXPECT_EQ(conv.error.module, "MCAudioConvertBase::ConfigureFilter");
}

}  // namespace
