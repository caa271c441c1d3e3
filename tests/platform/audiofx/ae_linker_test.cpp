// The effect chain of the audio-effect library on real FFmpeg: format conversion, exact frame
// sizes, continuous timestamps, end of input, and the four effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audiofx/ae_linker.h"
#include "platform/ffmpeg/av_handles.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

using pressa::test::TempDir;

using Frame = pressa::av::FramePtr;

// Owns one linker for a test and releases it when the test's scope ends; -> forwards to the
// linker.
struct Chain {
    QAE::IAELinkerFfmpeg* linker = QAE::__gnrLinkerFfmpeg();
    ~Chain() { QAE::__releaseLinker(&linker); }
    QAE::IAELinkerFfmpeg* operator->() const { return linker; }
};

// A frame whose channel c, sample i holds value(c, i) (written as a double, stored in fmt).
Frame MakeFrame(AVSampleFormat fmt, int channels, int rate, int samples, int64_t pts,
                const std::function<double(int, int)>& value, bool unspecifiedLayout = false) {
    Frame f(av_frame_alloc());
    f->format = fmt;
    f->sample_rate = rate;
    f->nb_samples = samples;
    f->pts = pts;
    if (unspecifiedLayout) {
        // Only a channel count is set, with no channel positions, which is what the format
        // effect's unknown-layout case needs.
        f->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        f->ch_layout.nb_channels = channels;
    } else {
        av_channel_layout_default(&f->ch_layout, channels);
    }
    // The format, sample count and layout must all be set before av_frame_get_buffer, which sizes
    // the planes from them; 0 picks the default alignment.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < samples; ++i) {
            // Planar frames have one plane per channel indexed by sample; packed frames interleave
            // all channels in plane 0. For stereo packed, channel 1, sample 3 is index 7.
            uint8_t* plane = f->extended_data[planar ? c : 0];
            const int idx = planar ? i : i * channels + c;
            const double v = value(c, i);
            // av_get_packed_sample_fmt maps a planar format to its packed twin, so FLTP shares the
            // FLT branch.
            switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_S16:
                    // Scaling by 32767 keeps 1.0 in range; SampleAt divides by 32768, so 0.5 reads
                    // back as 16383 / 32768 = 0.49997.
                    reinterpret_cast<int16_t*>(plane)[idx] = static_cast<int16_t>(v * 32767);
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(plane)[idx] = static_cast<int32_t>(v * 2147483647.0);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(plane)[idx] = static_cast<float>(v);
                    break;
                default:
                    ADD_FAILURE() << "format not covered by the test";
            }
        }
    }
    return f;
}

double SampleAt(const AVFrame* f, int c, int i) {
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* plane = f->extended_data[planar ? c : 0];
    const int idx = planar ? i : i * f->ch_layout.nb_channels + c;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(plane)[idx] / 32768.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const int32_t*>(plane)[idx] / 2147483648.0;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(plane)[idx];
        default:
            ADD_FAILURE() << "format not covered by the test";
            return 0;
    }
}

// A 440 Hz tone at amplitude 0.5, as a function of the sample index at the given rate.
double Sine(int rate, int i) { return 0.5 * std::sin(2 * M_PI * 440.0 * i / rate); }

// Feeds `seconds` of a 440 Hz tone in frames of 1000 samples, then ends the input; returns
// every frame handed out.
std::vector<Frame> Feed(Chain& chain, AVSampleFormat fmt, int channels, int rate, double seconds, int frameSize,
                        int64_t firstPts = 0) {
    std::vector<Frame> out;
    const int total = static_cast<int>(seconds * rate);
    // Input timestamps count input samples from firstPts; the last frame is shorter, e.g. 0.5 s at
    // 44100 Hz is 22 frames of 1000 plus one of 50.
    for (int start = 0; start < total; start += 1000) {
        const int n = std::min(1000, total - start);
        Frame in =
            MakeFrame(fmt, channels, rate, n, firstPts + start, [&](int, int i) { return Sine(rate, start + i); });
        EXPECT_EQ(chain->SendFrame(0, in.get()), 0);
        while (AVFrame* f = chain->ReceiveFrame(frameSize, false)) out.emplace_back(f);
    }
    // Start(false) ends the input, after which the flushing calls below drain what is buffered.
    EXPECT_EQ(chain->Start(false), 0);
    while (chain->GetBufferedSamples() > 0) {
        AVFrame* f = chain->ReceiveFrame(frameSize, true);
        EXPECT_NE(f, nullptr);
        if (!f) break;
        out.emplace_back(f);
    }
    // Once the buffer is empty, even a flushing call has nothing left to give.
    EXPECT_EQ(chain->ReceiveFrame(frameSize, true), nullptr);
    return out;
}

void AddEffect(Chain& chain, QAE::AEEffectType type, const std::function<void(QAE::IAEArg*)>& set) {
    QAE::IAEEffect* e = QAE::__gnrEffect(type);
    ASSERT_NE(e, nullptr);
    set(e->GetArg());
    ASSERT_EQ(chain->AddEffect(0, e), 0);
}

int64_t TotalSamples(const std::vector<Frame>& frames) {
    int64_t n = 0;
    for (const auto& f : frames) n += f->nb_samples;
    return n;
}

// Looks at channel 0 only, over frames [from, to).
double Peak(const std::vector<Frame>& frames, size_t from = 0, size_t to = SIZE_MAX) {
    double peak = 0;
    for (size_t k = from; k < frames.size() && k < to; ++k) {
        for (int i = 0; i < frames[k]->nb_samples; ++i)
            peak = std::max(peak, std::fabs(SampleAt(frames[k].get(), 0, i)));
    }
    return peak;
}

struct FormatCase {
    AVSampleFormat inFmt;
    int inChannels, inRate;
    AVSampleFormat outFmt;
    int outChannels, outRate, frameSize;
};

class LinkerFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LinkerFormatTest, ConvertsToExactFramesWithContinuousTimestamps) {
    const FormatCase c = GetParam();
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::__FffmtToAefmt(c.inFmt), c.inChannels, c.inRate, QAE::__FffmtToAefmt(c.outFmt),
                                c.outChannels, c.outRate),
              0);
    ASSERT_EQ(chain->Start(true), 0);
    std::vector<Frame> frames = Feed(chain, c.inFmt, c.inChannels, c.inRate, 1.0, c.frameSize);
    ASSERT_FALSE(frames.empty());
    for (size_t k = 0; k < frames.size(); ++k) {
        const AVFrame* f = frames[k].get();
        ASSERT_EQ(f->nb_samples, c.frameSize) << "frame " << k;
        EXPECT_EQ(f->format, c.outFmt);
        EXPECT_EQ(f->sample_rate, c.outRate);
        EXPECT_EQ(f->ch_layout.nb_channels, c.outChannels);
        // Output timestamps count output samples, so frame k starts at k * frameSize.
        EXPECT_EQ(f->pts, static_cast<int64_t>(k) * c.frameSize) << "frame " << k;
    }
    // One second of output, give or take the resampler's delay and the padded last frame.
    EXPECT_NEAR(static_cast<double>(TotalSamples(frames)), c.outRate, c.frameSize + 64);
    // The tone survives the conversion (a mono source is spread over two channels at -3 dB).
    EXPECT_NEAR(Peak(frames, 1, frames.size() - 1), c.inChannels == 1 && c.outChannels == 2 ? 0.3536 : 0.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, LinkerFormatTest,
                         ::testing::Values(FormatCase{AV_SAMPLE_FMT_S16, 1, 44100, AV_SAMPLE_FMT_FLTP, 2, 48000, 1024},
                                           FormatCase{AV_SAMPLE_FMT_FLTP, 6, 48000, AV_SAMPLE_FMT_S16, 2, 44100, 1152},
                                           FormatCase{AV_SAMPLE_FMT_S32, 2, 22050, AV_SAMPLE_FMT_S16P, 1, 8000, 160},
                                           FormatCase{AV_SAMPLE_FMT_S16, 2, 44100, AV_SAMPLE_FMT_S16, 2, 44100, 2048}));

TEST(LinkerTest, LastFrameIsPaddedWithSilence) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_S16, 1, 8000, QAE::AE_SMPL_FMT_S16, 1, 8000), 0);
    ASSERT_EQ(chain->Start(true), 0);
    Frame in = MakeFrame(AV_SAMPLE_FMT_S16, 1, 8000, 1500, 0, [](int, int) { return 0.5; });
    ASSERT_EQ(chain->SendFrame(0, in.get()), 0);
    Frame first(chain->ReceiveFrame(1024, false));
    ASSERT_NE(first, nullptr);
    // 1500 - 1024 = 476 samples remain.
    EXPECT_EQ(chain->ReceiveFrame(1024, false), nullptr);  // 476 left: not enough without the end
    ASSERT_EQ(chain->Start(false), 0);
    Frame last(chain->ReceiveFrame(1024, true));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->nb_samples, 1024);
    EXPECT_EQ(last->pts, 1024);
    // Samples 0 to 475 hold the input's 0.5 and from 476 on the frame is padded with zeros; its
    // timestamp, 1024, follows the first frame's samples.
    EXPECT_NEAR(SampleAt(last.get(), 0, 475), 0.5, 0.001);
    EXPECT_EQ(SampleAt(last.get(), 0, 476), 0.0);
    EXPECT_EQ(SampleAt(last.get(), 0, 1023), 0.0);
    EXPECT_EQ(chain->GetBufferedSamples(), 0);
}

TEST(LinkerTest, OutputTimestampsStartAtTheFirstInputTimestamp) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_S16, 1, 44100, QAE::AE_SMPL_FMT_FLTP, 1, 48000), 0);
    ASSERT_EQ(chain->Start(true), 0);
    std::vector<Frame> frames = Feed(chain, AV_SAMPLE_FMT_S16, 1, 44100, 0.5, 1024, 44100);
    ASSERT_GE(frames.size(), 2u);
    // The first input timestamp, 44100 at 44100 Hz, is one second, which is 48000 at the output
    // rate.
    EXPECT_EQ(frames[0]->pts, 48000);
    EXPECT_EQ(frames[1]->pts, 48000 + 1024);
}

TEST(LinkerTest, KeepsItsOwnReferenceOfInputFrames) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_FLT, 1, 8000, QAE::AE_SMPL_FMT_FLT, 1, 8000), 0);
    AddEffect(chain, QAE::AE_EFFECT_VOLUME, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.5f); });
    ASSERT_EQ(chain->Start(true), 0);
    {
        Frame in = MakeFrame(AV_SAMPLE_FMT_FLT, 1, 8000, 4000, 0, [](int, int) { return 0.8; });
        ASSERT_EQ(chain->SendFrame(0, in.get()), 0);
    }  // the caller's frame is gone before the chain hands anything out
    ASSERT_EQ(chain->Start(false), 0);
    Frame out(chain->ReceiveFrame(1000, true));
    ASSERT_NE(out, nullptr);
    // The input frame was freed before this call, yet 0.8 × 0.5 = 0.4 still comes out, so the
    // chain kept its own reference.
    EXPECT_NEAR(SampleAt(out.get(), 0, 500), 0.4, 0.001);
}

TEST(LinkerTest, RefusesToStartWithoutFormats) {
    Chain chain;
    // Without SetFormats, or with AE_SMPL_FMT_NONE as the input format, Start fails with
    // AVERROR(EINVAL).
    EXPECT_EQ(chain->Start(true), AVERROR(EINVAL));
    Chain other;
    ASSERT_EQ(other->SetFormats(0, QAE::AE_SMPL_FMT_NONE, 2, 44100, QAE::AE_SMPL_FMT_S16, 2, 44100), 0);
    EXPECT_EQ(other->Start(true), AVERROR(EINVAL));
    // An effect type value the factory does not know gives null, and AV_SAMPLE_FMT_NB maps to
    // AE_SMPL_FMT_NONE.
    EXPECT_EQ(QAE::__gnrEffect(static_cast<QAE::AEEffectType>(3)), nullptr);
    EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_NB), QAE::AE_SMPL_FMT_NONE);
    EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_FLTP), QAE::AE_SMPL_FMT_FLTP);
}

struct SpeedCase {
    float ratio;
    double lengthFactor;
};

class LinkerSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(LinkerSpeedTest, ChangesTheLength) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_S16, 1, 16000, QAE::AE_SMPL_FMT_S16, 1, 16000), 0);
    AddEffect(chain, QAE::AE_EFFECT_SPEED, [&](QAE::IAEArg* a) { a->SetFloat("sox_ratio", GetParam().ratio); });
    ASSERT_EQ(chain->Start(true), 0);
    std::vector<Frame> frames = Feed(chain, AV_SAMPLE_FMT_S16, 1, 16000, 2.0, 512);
    // Two seconds at 16000 Hz is 32000 samples, so a ratio of 2 should give about 16000; the
    // tolerance is 3% plus one 512-sample frame.
    EXPECT_NEAR(static_cast<double>(TotalSamples(frames)), 32000 * GetParam().lengthFactor,
                32000 * GetParam().lengthFactor * 0.03 + 512);
}

INSTANTIATE_TEST_SUITE_P(Ratios, LinkerSpeedTest,
                         ::testing::Values(SpeedCase{2.0f, 0.5}, SpeedCase{0.8f, 1.25}, SpeedCase{0.25f, 4.0}));

TEST(LinkerTest, VolumeScalesTheAmplitude) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_FLT, 1, 16000, QAE::AE_SMPL_FMT_FLT, 1, 16000), 0);
    AddEffect(chain, QAE::AE_EFFECT_VOLUME, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.5f); });
    ASSERT_EQ(chain->Start(true), 0);
    std::vector<Frame> frames = Feed(chain, AV_SAMPLE_FMT_FLT, 1, 16000, 1.0, 1000);
    // The tone's 0.5 peak times 0.5 gives 0.25.
    EXPECT_NEAR(Peak(frames), 0.25, 0.01);
}

TEST(LinkerTest, FormatEffectKeepsTheFirstChannelsOfAnUnknownLayout) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_S16, 10, 8000, QAE::AE_SMPL_FMT_S16, 8, 8000), 0);
    AddEffect(chain, QAE::AE_EFFECT_FORMAT, [](QAE::IAEArg* a) {
        a->SetInt("chnl_out", 8);
        a->SetInt("smplr_out", -1);
        a->SetInt("fmt_out", -1);
    });
    ASSERT_EQ(chain->Start(true), 0);
    Frame in = MakeFrame(
        AV_SAMPLE_FMT_S16, 10, 8000, 800, 0, [](int c, int) { return c / 16.0; }, true);
    ASSERT_EQ(chain->SendFrame(0, in.get()), 0);
    ASSERT_EQ(chain->Start(false), 0);
    Frame out(chain->ReceiveFrame(800, true));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->ch_layout.nb_channels, 8);
    // The first eight channels come through unchanged: channel 7 still reads 7 / 16 = 0.4375.
    for (int c = 0; c < 8; ++c) EXPECT_NEAR(SampleAt(out.get(), c, 400), c / 16.0, 0.001) << "channel " << c;
}

TEST(LinkerTest, FormatEffectDownmixesAKnownLayout) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_FLTP, 6, 48000, QAE::AE_SMPL_FMT_FLTP, 2, 48000), 0);
    AddEffect(chain, QAE::AE_EFFECT_FORMAT, [](QAE::IAEArg* a) { a->SetInt("chnl_out", 2); });
    ASSERT_EQ(chain->Start(true), 0);
    // Six channels with the default layout are downmixed to two, and the tone must still be heard.
    std::vector<Frame> frames = Feed(chain, AV_SAMPLE_FMT_FLTP, 6, 48000, 0.5, 1024);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0]->ch_layout.nb_channels, 2);
    EXPECT_GT(Peak(frames), 0.1);
}

// A 16-bit mono WAV file holding a constant value.
void WriteWav(const std::filesystem::path& path, int rate, int samples, int16_t value) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size is the 36 header bytes after it plus 2 bytes per sample.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Mono 16-bit PCM: the byte rate is rate × 2 and each block is 2 bytes.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (int i = 0; i < samples; ++i) u16(static_cast<uint16_t>(value));
}

TEST(LinkerTest, MixAddsTheBackgroundFileFromItsStart) {
    TempDir dir("pressa-audiofx");
    // A name that would be filter syntax if it ever reached a filter text.
    const auto background = dir / "bg 'x'[1];:,b.wav";
    // 8192 / 32768 = 0.25 of full scale, 4000 samples at 8000 Hz.
    WriteWav(background, 8000, 4000, 8192);  // 0.5 s at a quarter of full scale
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_FLT, 1, 8000, QAE::AE_SMPL_FMT_FLT, 1, 8000), 0);
    AddEffect(chain, QAE::AE_EFFECT_MIX, [&](QAE::IAEArg* a) {
        a->SetBool("mix_repeat", true);
        a->SetString("mix_file_name", background.c_str());
        // 500000 and 1000000 give the range the test expects, starting at 0.5 s and lasting 1 s.
        a->SetInt64("mix_start", 500000);
        a->SetInt64("mix_nmb", 1000000);
        a->SetInt("mix_volume_dst", 100);
        a->SetInt("mix_volume_src", 100);
    });
    ASSERT_EQ(chain->Start(true), 0);
    // Two seconds of silence: only the background is heard, from 0.5 s to 1.5 s, repeated.
    std::vector<Frame> frames;
    for (int k = 0; k < 20; ++k) {
        Frame in = MakeFrame(AV_SAMPLE_FMT_FLT, 1, 8000, 800, k * 800, [](int, int) { return 0.0; });
        ASSERT_EQ(chain->SendFrame(0, in.get()), 0);
        while (AVFrame* f = chain->ReceiveFrame(800, false)) frames.emplace_back(f);
    }
    ASSERT_EQ(chain->Start(false), 0);
    while (AVFrame* f = chain->ReceiveFrame(800, true)) frames.emplace_back(f);
    // Twenty frames of 800 samples at 8000 Hz are exactly two seconds, 0.1 s each, so no padded
    // frame is added.
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_EQ(Peak(frames, 0, 5), 0.0);            // 0 - 0.5 s
    // Frames 5 to 14 cover 0.5 s to 1.5 s; the 0.5 s file fills that second twice because
    // mix_repeat is set.
    EXPECT_NEAR(Peak(frames, 5, 15), 0.25, 0.01);  // 0.5 - 1.5 s, the file played twice
    // Frame 12 starts at 1.2 s, 0.7 s into the range, inside the file's second pass.
    EXPECT_NEAR(SampleAt(frames[12].get(), 0, 0), 0.25, 0.01);
    EXPECT_EQ(Peak(frames, 16, 20), 0.0);  // after the range
}

TEST(LinkerTest, MixOfAMissingFileFailsToStart) {
    Chain chain;
    ASSERT_EQ(chain->SetFormats(0, QAE::AE_SMPL_FMT_FLT, 1, 8000, QAE::AE_SMPL_FMT_FLT, 1, 8000), 0);
    AddEffect(chain, QAE::AE_EFFECT_MIX, [](QAE::IAEArg* a) { a->SetString("mix_file_name", "/nonexistent/bg.wav"); });
    // A background file that does not exist makes Start return a negative code.
    EXPECT_LT(chain->Start(true), 0);
}

}  // namespace
