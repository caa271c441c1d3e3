// Encoders: the engine's per-codec settings, hardware option mapping and fallback, frame
// ordering and subtitle passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/encoder.h"
#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

namespace av = pressa::av;
using Context = av::CodecContextPtr;

// Builds an unopened context of the named encoder with 4:2:0 pictures. A missing encoder fails the
// EXPECT, but the helper still goes on with a null codec.
Context VideoContext(const char* encoder, int w, int h, AVRational tb) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    EXPECT_NE(codec, nullptr) << encoder;
    Context c(avcodec_alloc_context3(codec));
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = tb;
    return c;
}

// Looks up an option. An absent key reads as "(none)", so absence compares like any other string.
std::string Option(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "(none)";
}

// Bit rate is w*h*12; for 1920x1080 that is 24,883,200. The GOP is 250 at 1920x1080 and at 16x16,
// but 21 at 7680x4320.
TEST(EncoderTest, GroupOfPicturesFollowsThePictureSize) {
    struct Case {
        int w, h, gop;
    };
    for (const Case& c : {Case{1920, 1080, 250}, Case{7680, 4320, 21}, Case{16, 16, 250}}) {
        Context ctx = VideoContext("libx264", c.w, c.h, {1, 25});
        av::DictionaryPtr opts;
        // Called statically on an unopened context. The options go in by address, so it can both
        // set fields and remove or add options.
        MCEnCoderBase::SetupContext(ctx.get(), av::InOutPtr(opts));
        EXPECT_EQ(ctx->gop_size, c.gop) << c.w << "x" << c.h;
        EXPECT_EQ(ctx->bit_rate, int64_t{c.w} * c.h * 12);
    }
}

TEST(EncoderTest, PerCodecSettings) {
    {  // MPEG-2 below 24 frames per second runs at 24, without B-frames.
        Context c = VideoContext("mpeg2video", 320, 240, {1, 15});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        // 15 frames per second is raised to a time base of 1/24.
        EXPECT_EQ(av_cmp_q(c->time_base, AVRational{1, 24}), 0);
        EXPECT_EQ(c->max_b_frames, 0);
        // For MPEG-2, crf 23 becomes qmin 8 and qmax 21.
        EXPECT_EQ(c->qmin, 8);
        EXPECT_EQ(c->qmax, 21);
        EXPECT_EQ(Option(opts.get(), "crf"), "(none)");
        // The engine adds sc_threshold itself, with the value 1000000000.
        EXPECT_EQ(Option(opts.get(), "sc_threshold"), "1000000000");
        EXPECT_TRUE(c->flags & AV_CODEC_FLAG_CLOSED_GOP);
    }
    {  // Of two listed rates equally near, the higher one.
        // A time base of 2/49 is 24.5 fps, halfway between 24 and 25; the rate chosen is 25.
        Context c = VideoContext("mpeg1video", 320, 240, {2, 49});
        av::DictionaryPtr opts;
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        EXPECT_EQ(av_cmp_q(c->framerate, AVRational{25, 1}), 0);
    }
    {  // H.264: at most two B-frames.
        Context c = VideoContext("libx264", 320, 240, {1, 25});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        EXPECT_EQ(c->max_b_frames, 2);
        // has_b_frames is set to 1 next to the two-frame limit.
        EXPECT_EQ(c->has_b_frames, 1);
        EXPECT_FLOAT_EQ(c->qcompress, 0.5f);
        EXPECT_EQ(Option(opts.get(), "crf"), "23");  // x264 takes it itself
    }
    {  // MPEG-4 Part 2: quantisers from crf.
        Context c = VideoContext("mpeg4", 320, 240, {1, 25});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        // The same crf 23 gives qmin 11 for MPEG-4, against MPEG-2's 8; qmax is 21 in both.
        EXPECT_EQ(c->qmin, 11);
        EXPECT_EQ(c->qmax, 21);
        EXPECT_EQ(Option(opts.get(), "crf"), "(none)");
    }
    {  // Theora: quality scale from crf.
        Context c = VideoContext("libtheora", 320, 240, {1, 25});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        EXPECT_TRUE(c->flags & AV_CODEC_FLAG_QSCALE);
        // global_quality = (51 - crf) * 118 / 5.1. For crf 23: 28 * 118 = 3304, and 3304 / 5.1 ≈
        // 647.8, truncated to 647.
        EXPECT_EQ(c->global_quality, static_cast<int>((51 - 23) * 118 / 5.1));
    }
    {  // GIF with pal8select: 8-bit palette pictures, the option consumed.
        Context c = VideoContext("gif", 320, 240, {1, 10});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "pal8select", "1", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_PAL8);
        EXPECT_EQ(Option(opts.get(), "pal8select"), "(none)");
    }
    {  // VP8 has no "tune".
        Context c = VideoContext("libvpx", 320, 240, {1, 25});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "tune", "film", 0);
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        // The tune option is removed rather than passed to libvpx.
        EXPECT_EQ(Option(opts.get(), "tune"), "(none)");
    }
    {  // MJPEG takes full-range YUV.
        Context c = VideoContext("mjpeg", 320, 240, {1, 25});
        av::DictionaryPtr opts;
        MCEnCoderBase::SetupContext(c.get(), av::InOutPtr(opts));
        EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_YUVJ420P);
    }
}

TEST(EncoderTest, AudioSettingsFitTheEncoder) {
    struct Case {
        const char* encoder;
        int channels, rate;
        int64_t bitRate;
        int outChannels, outRate;
        int64_t outBitRate;
    };
    // Opus turns 3 channels into 5 and 9 into 8. AAC raises 11025 Hz to 16000. AMR-NB ends at mono
    // 8000 Hz. Every row keeps its bit rate.
    const Case cases[] = {
        {"libopus", 3, 48000, 96000, 5, 48000, 96000},
        {"libopus", 9, 48000, 96000, 8, 48000, 96000},
        {"aac", 2, 11025, 64000, 2, 16000, 64000},
        {"libmp3lame", 6, 0, 128000, 1, 44100, 128000},  // an unlisted layout: the encoder's first
        {"ac3", 2, 22050, 192000, 2, 48000, 192000},     // not listed: the encoder's first rate
        {"libopencore_amrnb", 2, 48000, 12200, 1, 8000, 12200},
    };
    for (const Case& c : cases) {
        const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
        ASSERT_NE(codec, nullptr) << c.encoder;
        // The parameters as the set-up builds them: the input's channels and rate.
        av::CodecParametersPtr par(avcodec_parameters_alloc());
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = codec->id;
        par->sample_rate = c.rate;
        // The encoder's first listed sample format, or S16 when it lists none.
        par->format = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        par->bit_rate = c.bitRate;
        av_channel_layout_default(&par->ch_layout, c.channels);
        // The time base passed is 1/rate, or 1/44100 when the rate is 0. The opened context must
        // end on 1/outRate.
        MCEnCoderBase encoder;
        // Opened for real: the encoder must accept what the settings made of it.
        ASSERT_EQ(encoder.InitEnCoder(par.get(), {1, c.rate > 0 ? c.rate : 44100}, nullptr, nullptr), 0)
            << c.encoder << " " << c.channels << ": " << encoder.error.text;
        const AVCodecContext* ctx = encoder.codecContext.get();
        EXPECT_EQ(ctx->ch_layout.nb_channels, c.outChannels) << c.encoder << " " << c.channels;
        EXPECT_EQ(ctx->sample_rate, c.outRate) << c.encoder;
        EXPECT_EQ(ctx->bit_rate, c.outBitRate) << c.encoder;
        // The time base follows the output rate, not the input rate.
        EXPECT_EQ(av_cmp_q(ctx->time_base, AVRational{1, c.outRate}), 0);
    }
}

// With the AMF runtime reported unusable, H.264 and HEVC list NVENC then QSV, VP9 lists only QSV,
// and MPEG-4 lists nothing.
TEST(EncoderTest, HardwareEncoderCandidates) {
    EXPECT_FALSE(IsAmfRuntimeUsable());
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_H264), (std::vector<std::string>{"h264_nvenc", "h264_qsv"}));
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_HEVC), (std::vector<std::string>{"hevc_nvenc", "hevc_qsv"}));
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_VP9), std::vector<std::string>{"vp9_qsv"});
    EXPECT_TRUE(GetHwEncoderNames(AV_CODEC_ID_MPEG4).empty());
}

// One row per x264 preset: refs, and the QSV, NVENC and other (AMF) presets.
struct PresetRow {
    // The x264-style preset name put into the options before mapping.
    const char* x264;
    // The refs value expected to be added for that preset, or "(none)".
    const char* refs;
    const char* qsv;
    const char* nvenc;
    // Expected preset when the context is libx264, the one encoder not in the QSV or NVENC
    // families.
    const char* amf;
};

class HwPresetTest : public ::testing::TestWithParam<PresetRow> {};

TEST_P(HwPresetTest, MapsPresetRefsAndQuality) {
    const PresetRow row = GetParam();
    struct Family {
        const char* encoder;  // a context of this encoder stands for the family
        const char* preset;
        // Whether the mapping keeps refs and tune for this family; NVENC drops both.
        bool keepsRefs, keepsTune;
    };
    const Family families[] = {
        {"h264_qsv", row.qsv, true, true}, {"h264_nvenc", row.nvenc, false, false}, {"libx264", row.amf, true, true}};
    for (const Family& f : families) {
        Context c = VideoContext(f.encoder, 320, 240, {1, 25});
        av::DictionaryPtr opts;
        av_dict_set(av::InOutPtr(opts), "preset", row.x264, 0);
        av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
        av_dict_set(av::InOutPtr(opts), "tune", "film", 0);
        // Rewrites preset, crf and tune in place for the context's encoder family; crf is always
        // removed.
        MapHwEncoderOptions(c.get(), av::InOutPtr(opts));
        EXPECT_EQ(Option(opts.get(), "preset"), f.preset) << f.encoder << " " << row.x264;
        EXPECT_EQ(Option(opts.get(), "refs"), f.keepsRefs ? row.refs : "(none)") << f.encoder << " " << row.x264;
        EXPECT_EQ(Option(opts.get(), "tune"), f.keepsTune ? "film" : "(none)") << f.encoder;
        EXPECT_EQ(Option(opts.get(), "crf"), "(none)") << f.encoder;
        // QSV takes crf 23 as global_quality 23 without QSCALE. The other families get QSCALE with
        // qmin 21 and qmax 26 for the same crf.
        if (std::string(f.encoder) == "h264_qsv") {
            EXPECT_EQ(c->global_quality, 23);
            EXPECT_FALSE(c->flags & AV_CODEC_FLAG_QSCALE);
        } else {
            EXPECT_TRUE(c->flags & AV_CODEC_FLAG_QSCALE) << f.encoder;
            EXPECT_EQ(c->qmin, 21) << f.encoder;
            EXPECT_EQ(c->qmax, 26) << f.encoder;
        }
    }
}

// Fast x264 presets fold together. For QSV, ultrafast to veryfast all become veryfast and placebo
// becomes veryslow. NVENC's two fastest become lossless presets. refs grows from 1 to 16 as
// presets slow down.
INSTANTIATE_TEST_SUITE_P(X264Presets, HwPresetTest,
                         ::testing::Values(PresetRow{"ultrafast", "1", "veryfast", "losslesshp", "speed"},
                                           PresetRow{"superfast", "1", "veryfast", "lossless", "speed"},
                                           PresetRow{"veryfast", "1", "veryfast", "fast", "speed"},
                                           PresetRow{"faster", "2", "faster", "fast", "speed"},
                                           PresetRow{"fast", "2", "fast", "fast", "speed"},
                                           PresetRow{"medium", "2", "medium", "medium", "balanced"},
                                           PresetRow{"slow", "5", "slow", "medium", "balanced"},
                                           PresetRow{"slower", "8", "slower", "medium", "balanced"},
                                           PresetRow{"veryslow", "16", "veryslow", "slow", "quality"},
                                           PresetRow{"placebo", "16", "veryslow", "slow", "quality"},
                                           // A name x264 does not know: no preset and no refs in any family.
                                           PresetRow{"turbo", "(none)", "(none)", "(none)", "(none)"}));

// With neither preset nor crf present, other options stay, no preset is added and QSCALE stays
// off.
TEST(EncoderTest, OptionsWithoutPresetOrCrfAreLeftAlone) {
    Context c = VideoContext("h264_nvenc", 320, 240, {1, 25});
    av::DictionaryPtr opts;
    av_dict_set(av::InOutPtr(opts), "b", "1000000", 0);
    MapHwEncoderOptions(c.get(), av::InOutPtr(opts));
    EXPECT_EQ(Option(opts.get(), "b"), "1000000");
    EXPECT_EQ(Option(opts.get(), "preset"), "(none)");
    EXPECT_FALSE(c->flags & AV_CODEC_FLAG_QSCALE);
}

// Video parameters with 4:2:0 pictures, as an encoder's InitEnCoder takes them.
av::CodecParametersPtr VideoParameters(AVCodecID id, int w, int h) {
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = id;
    par->width = w;
    par->height = h;
    par->format = AV_PIX_FMT_YUV420P;
    return par;
}

// Here no hardware encoder opens, so MCEnCoderHw ends on libx264. Its saved options are the
// caller's three, without the refs value the QSV mapping would add.
TEST(EncoderTest, HardwareAttemptsFallBackToTheSoftwareEncoder) {
    av::CodecParametersPtr par = VideoParameters(AV_CODEC_ID_H264, 320, 240);
    av::DictionaryPtr opts;
    av_dict_set(av::InOutPtr(opts), "preset", "slow", 0);
    av_dict_set(av::InOutPtr(opts), "crf", "23", 0);
    av_dict_set(av::InOutPtr(opts), "tune", "film", 0);
    MCEnCoderHw encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.get(), {1, 25}, av::InOutPtr(opts), nullptr), 0);
    EXPECT_STREQ(encoder.codecContext->codec->name, "libx264");
    // The software encoder got the caller's options, not a hardware family's.
    EXPECT_EQ(Option(encoder.savedOptions.get(), "preset"), "slow");
    EXPECT_EQ(Option(encoder.savedOptions.get(), "crf"), "23");
    EXPECT_EQ(Option(encoder.savedOptions.get(), "tune"), "film");
    EXPECT_EQ(Option(encoder.savedOptions.get(), "refs"), "(none)");
    // The failed hardware attempts leave no error text behind.
    EXPECT_TRUE(encoder.error.text.empty());
}

// MPEG-4 opens with libxvid when it is available, otherwise with FFmpeg's mpeg4.
TEST(EncoderTest, Mpeg4IsMadeByXvid) {
    av::CodecParametersPtr par = VideoParameters(AV_CODEC_ID_MPEG4, 320, 240);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.get(), {1, 25}, nullptr, nullptr), 0);
    EXPECT_STREQ(encoder.codecContext->codec->name, avcodec_find_encoder_by_name("libxvid") ? "libxvid" : "mpeg4");
}

TEST(EncoderTest, OpenFailuresAreRecorded) {
    const av::CodecParametersPtr par = VideoParameters(AV_CODEC_ID_VP6, 320, 240);  // FFmpeg decodes VP6 only
    MCEnCoderBase encoder;
    // VP6 has no encoder, so the call returns AVERROR_ENCODER_NOT_FOUND with module and text set
    // and no context kept.
    EXPECT_EQ(encoder.InitEnCoder(par.get(), {1, 25}, nullptr, nullptr), AVERROR_ENCODER_NOT_FOUND);
    EXPECT_EQ(encoder.error.module, "MCEnCoderBase::InitEnCoder");
    EXPECT_FALSE(encoder.error.text.empty());
    EXPECT_EQ(encoder.codecContext, nullptr);
    // A copied stream needs no encoder: its context only carries the parameters.
    MCEnCoderStreamCopy copy;
    EXPECT_EQ(copy.InitEnCoder(par.get(), {1, 25}, nullptr, nullptr), 0);
    ASSERT_NE(copy.codecContext, nullptr);
    EXPECT_EQ(copy.codecContext->codec_id, AV_CODEC_ID_VP6);
    EXPECT_EQ(copy.codecContext->width, 320);
}

// Mono PCM at 8000 Hz; each frame holds 100 silent samples with the given pts.
TEST(EncoderTest, FramesMustMoveForward) {
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = 8000;
    av_channel_layout_default(&par->ch_layout, 1);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.get(), {1, 8000}, nullptr, nullptr), 0);
    auto frame = [](int64_t pts) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = 8000;
        f->nb_samples = 100;
        f->pts = pts;
        av_channel_layout_default(&f->ch_layout, 1);
        // Allocates the sample buffers for 100 samples; they are then filled with silence so the
        // data is defined.
        EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
        av_samples_set_silence(f->extended_data, 0, 100, 1, AV_SAMPLE_FMT_S16);
        return f;
    };
    av::PacketPtr pkt(av_packet_alloc());
    struct Step {
        int64_t pts;
        int result;
    };
    // Accepted, then refused: the same time, an earlier one, none; then a later one again.
    const Step steps[] = {
        {100, 0}, {100, AVERROR(EAGAIN)}, {50, AVERROR(EAGAIN)}, {AV_NOPTS_VALUE, AVERROR(EAGAIN)}, {200, 0}};
    // SendFrame returns 0 only for a pts above the last accepted one. An equal, earlier or missing
    // pts gets EAGAIN, and the frame's buffers are released either way.
    for (const Step& step : steps) {
        av::FramePtr f(frame(step.pts));
        EXPECT_EQ(encoder.SendFrame(f.get(), nullptr), step.result) << step.pts;
        EXPECT_EQ(f->buf[0], nullptr);  // always released
        if (step.result == 0) {
            // One packet is read after each accepted frame.
            EXPECT_EQ(encoder.EnCodeFrame(pkt.get()), 0);
        }
    }
    // lastPts holds the last accepted value, 200. Refused frames don't change it and record no
    // error text.
    EXPECT_EQ(encoder.lastPts, 200);
    EXPECT_TRUE(encoder.error.text.empty());
    // Draining.
    EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    EXPECT_EQ(encoder.EnCodeFrame(pkt.get()), AVERROR_EOF);
}

// DVB subtitles take two passes: one packet that shows the subtitle and one that clears it.
TEST(EncoderTest, DvbSubtitleGivesTheSubtitleAndItsClearing) {
    av::CodecParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_SUBTITLE;
    par->codec_id = AV_CODEC_ID_DVB_SUBTITLE;
    par->width = 320;
    par->height = 240;
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(par.get(), {1, 90000}, nullptr, nullptr), 0);
    EXPECT_EQ(encoder.subtitlePasses, 2);

    AVSubtitle sub{};
    sub.pts = 2000000;  // 2 s
    sub.start_display_time = 0;
    // 1500 ms after the start offset of 0.
    sub.end_display_time = 1500;
    sub.num_rects = 1;
    // Allocated with av_mallocz because SendFrame takes the rects over, which drops num_rects to
    // 0.
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* r = sub.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    r->type = SUBTITLE_BITMAP;
    r->x = 10;
    r->y = 10;
    r->w = 16;
    r->h = 8;
    r->nb_colors = 4;
    // A 16x8 bitmap of zeroed indices in data[0] and a 4-entry palette in data[1].
    r->data[0] = static_cast<uint8_t*>(av_mallocz(16 * 8));
    r->linesize[0] = 16;
    r->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 4));
    reinterpret_cast<uint32_t*>(r->data[1])[1] = 0xFFFFFFFF;
    ASSERT_EQ(encoder.SendFrame(nullptr, &sub), 0);
    EXPECT_EQ(sub.num_rects, 0u);  // taken over

    av::PacketPtr pkt(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(pkt.get()), 0);
    // 2,000,000 µs in the 1/90000 time base is 2 * 90000 = 180000.
    EXPECT_EQ(pkt->pts, 180000);
    EXPECT_GT(pkt->size, 0);
    ASSERT_EQ(encoder.EnCodeFrame(pkt.get()), 0);
    EXPECT_EQ(pkt->pts, 180000 + 135000);  // the clearing one, at the end
    // After both passes the encoder has nothing left to give.
    EXPECT_EQ(encoder.EnCodeFrame(pkt.get()), AVERROR(EAGAIN));
}

}  // namespace
