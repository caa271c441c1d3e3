// Encoder parameters and the per-codec tables.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/codec_params.h"
#include "engine/demuxer.h"
#include "platform/ffmpeg/av_handles.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavutil/display.h>

using pressa::engine::DefaultAudioBitRate;
}

namespace {

namespace av = pressa::av;
using Rates = std::vector<int32_t>;

// Each encoder name maps to a sorted list of rates. Some encoders have fixed lists, PCM and flac
// get the full list, and others use the encoder's own list. wavpack gets the first eight of the
// full list, 8000 to 96000, and an unknown name gives an empty list.
TEST(CodecTablesTest, SampleRatesPerEncoder) {
    const Rates full = {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    const std::pair<const char*, Rates> cases[] = {
        {"libopencore_amrnb", {8000}},
        {"ac3", {32000, 44100, 48000}},
        {"wmav2", {8000, 11025, 16000, 22050, 44100, 48000}},
        {"mp2", {16000, 22050, 24000, 32000, 44100, 48000}},
        {"aac", {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}},
        {"libvorbis", {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000}},
        {"pcm_s16le", full},
        {"pcm_u8", full},
        {"flac", full},
        // The encoder's own list, sorted.
        {"libmp3lame", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {"libopus", {8000, 12000, 16000, 24000, 48000}},
        // No list of its own: the first eight of the full list.
        {"wavpack", Rates(full.begin(), full.begin() + 8)},
        {"dca", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {"no_such_encoder", {}},
    };
    for (const auto& [name, rates] : cases) EXPECT_EQ(GetAudioSampleRates(name), rates) << name;
    // The overload taking an AVCodec pointer returns an empty list for null.
    EXPECT_TRUE(GetAudioSampleRates(static_cast<const AVCodec*>(nullptr)).empty());
}

// PCM and flac allow 1 to 8 channels; dca gives no 3 because none of its layouts has three
// channels. wavpack, with no layouts of its own, falls back to mono and stereo.
TEST(CodecTablesTest, ChannelCountsPerEncoder) {
    const std::pair<const char*, Rates> cases[] = {
        {"libopencore_amrnb", {1}},
        {"libopus", {1, 2, 5, 6, 7, 8}},
        {"pcm_s16le", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"flac", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"libmp3lame", {1, 2}},
        {"ac3", {1, 2, 3, 4, 5, 6}},
        {"dca", {1, 2, 4, 5, 6}},  // the counts of its layouts
        {"wavpack", {1, 2}},       // no layouts of its own
        {"no_such_encoder", {}},
    };
    for (const auto& [name, counts] : cases) EXPECT_EQ(GetAudioChannelCounts(name), counts) << name;
}

// One call of FixAudioEncoderParams: the requested bit rate, rate and channel count, then the
// values expected after it adjusts them in place.
struct FixCase {
    const char* what;
    int codec;
    int64_t bitRate;
    int sampleRate;
    int channels;
    int64_t wantBitRate;
    int wantSampleRate;
    int wantChannels;
};

TEST(CodecTablesTest, FitRequestedAudioParameters) {
    // For mp2, a bit rate in only the MPEG-1 list moves the rate to 48000, and one in only the
    // MPEG-2 list moves it to 24000. 150k, in neither list, becomes 160000 at 24000, and anything
    // above 384k is capped. AC3 at 32k drops to 32000 Hz and 4 channels, AMR-NB becomes 8000 Hz
    // mono, and AAC is left alone even at 1000 bps.
    const FixCase cases[] = {
        {"mp2 150k@44100: neither list", AV_CODEC_ID_MP2, 150000, 44100, 2, 160000, 24000, 2},
        {"mp2 192k@22050: MPEG-1 only", AV_CODEC_ID_MP2, 192000, 22050, 2, 192000, 48000, 2},
        {"mp2 128k@44100: fits", AV_CODEC_ID_MP2, 128000, 44100, 2, 128000, 44100, 2},
        {"mp2 144k@44100: MPEG-2 only", AV_CODEC_ID_MP2, 144000, 44100, 2, 144000, 24000, 2},
        {"mp2 capped at 384k", AV_CODEC_ID_MP2, 500000, 48000, 2, 384000, 48000, 2},
        {"mp2 500k@22050", AV_CODEC_ID_MP2, 500000, 22050, 2, 384000, 48000, 2},
        {"mp3 144k", AV_CODEC_ID_MP3, 144000, 44100, 2, 144000, 24000, 2},
        {"mp3 24k", AV_CODEC_ID_MP3, 24000, 44100, 2, 24000, 8000, 2},
        {"mp3 48k", AV_CODEC_ID_MP3, 48000, 44100, 2, 48000, 32000, 2},
        {"mp3 64k", AV_CODEC_ID_MP3, 64000, 11025, 2, 64000, 11025, 2},
        {"mp3 128k", AV_CODEC_ID_MP3, 128000, 22050, 2, 128000, 32000, 2},
        {"ac3 low rate", AV_CODEC_ID_AC3, 32000, 48000, 6, 32000, 32000, 4},
        {"ac3 normal", AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
        {"amr-nb", AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
        {"aac untouched", AV_CODEC_ID_AAC, 1000, 44100, 2, 1000, 44100, 2},
    };
    // The three values are copied first, because the call rewrites them through references.
    for (const auto& c : cases) {
        int64_t bitRate = c.bitRate;
        int sampleRate = c.sampleRate, channels = c.channels;
        FixAudioEncoderParams(c.codec, bitRate, sampleRate, channels);
        EXPECT_EQ(bitRate, c.wantBitRate) << c.what;
        EXPECT_EQ(sampleRate, c.wantSampleRate) << c.what;
        EXPECT_EQ(channels, c.wantChannels) << c.what;
    }
}

// DefaultAudioBitRate returns a bit rate and may also rewrite the rate passed to it. MP3 gives
// 320000 at 44100 and half that, 160000, at 22050; 11025 is moved to 44100 with 80000. AAC at
// 44100 expects 352000, Vorbis a third of that, and Opus at 48000 expects 192000.
TEST(CodecTablesTest, DefaultAudioBitRates) {
    struct Case {
        int codec, sampleRate;
        int64_t bitRate;
        int outRate;
    };
    const Case cases[] = {
        {AV_CODEC_ID_MP3, 44100, 320000, 44100},
        {AV_CODEC_ID_MP3, 22050, 160000, 22050},
        {AV_CODEC_ID_MP3, 11025, 80000, 44100},  // not an MPEG rate: MPEG-1 at 44100
        {AV_CODEC_ID_MP3, 32000, 256000, 32000},
        {AV_CODEC_ID_MP2, 44100, 384000, 44100},
        {AV_CODEC_ID_MP2, 16000, 128000, 16000},
        {AV_CODEC_ID_AAC, 44100, 22 * 16000, 44100},
        {AV_CODEC_ID_VORBIS, 44100, 22 * 16000 / 3, 44100},
        {AV_CODEC_ID_OPUS, 48000, 24 * 16000 / 2, 48000},
        {AV_CODEC_ID_AAC, 4000, 4 * 16000, 8000},  // below 8000 Hz counts as 8000
    };
    for (const auto& c : cases) {
        int rate = c.sampleRate;
        // The rate is passed by reference, so it is checked after the call as well.
        EXPECT_EQ(DefaultAudioBitRate(c.codec, rate), c.bitRate) << c.codec << "@" << c.sampleRate;
        EXPECT_EQ(rate, c.outRate);
    }
}

// A stream of a format context made here, with what the tests set on it.
class StreamFixture : public ::testing::Test {
protected:
    // Each test gets a fresh format context. Streams from Video and Audio belong to it and are
    // freed with it in TearDown, so their pointers are valid only within one test.
    void SetUp() override {
        ctx_ = avformat_alloc_context();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { avformat_free_context(ctx_); }

    // Both frame rates get the same value and the time base is 1/90000, so any rate-based result
    // can only come from the rate argument.
    AVStream* Video(AVCodecID codec, int width, int height, AVRational rate) {
        AVStream* st = avformat_new_stream(ctx_, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = codec;
        st->codecpar->width = width;
        st->codecpar->height = height;
        st->r_frame_rate = rate;
        st->avg_frame_rate = rate;
        st->time_base = AVRational{1, 90000};
        return st;
    }
    // The stream is FLTP with the default layout for its channel count and a 1/sampleRate time
    // base; the audio cases expect FLTP to carry through.
    AVStream* Audio(AVCodecID codec, int sampleRate, int channels) {
        AVStream* st = avformat_new_stream(ctx_, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = codec;
        st->codecpar->sample_rate = sampleRate;
        st->codecpar->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&st->codecpar->ch_layout, channels);
        st->time_base = AVRational{1, sampleRate};
        return st;
    }

    // Holds the results of one BuildEncoderParameters call: params and options are owning handles
    // filled through InOutPtr. timeBase starts at 0/1, so a time base the call never writes fails
    // the positive checks.
    struct Built {
        int ret = 0;
        av::CodecParametersPtr params;
        av::DictionaryPtr options;
        AVRational timeBase{0, 1};
        std::string Option(const char* key) const {
            const AVDictionaryEntry* e = av_dict_get(options.get(), key, nullptr, 0);
            return e ? e->value : "<none>";
        }
    };
    void Build(const MCConvertParam& param, AVCodecID codec, const AVStream* st, Built& out) {
        out.ret = BuildEncoderParameters(param, codec, st, av::InOutPtr(out.params), av::InOutPtr(out.options),
                                         &out.timeBase);
    }

    AVFormatContext* ctx_ = nullptr;
};

using EncoderParametersTest = StreamFixture;

// videoQuality 1, 2 and 5 give crf 17, 23 and 29, while 0 and -1 set no crf. The caller's options
// are merged after this, so crf 30 replaces the 29 from quality 5.
TEST_F(EncoderParametersTest, QualityGivesCrfAndCallerOptionsWin) {
    const AVStream* st = Video(AV_CODEC_ID_H264, 640, 480, AVRational{25, 1});
    const std::pair<int, const char*> cases[] = {{1, "17"}, {2, "23"}, {5, "29"}, {0, "<none>"}, {-1, "<none>"}};
    for (const auto& [quality, crf] : cases) {
        MCConvertParam param;
        param.videoQuality = quality;
        Built b;
        Build(param, AV_CODEC_ID_H264, st, b);
        ASSERT_EQ(b.ret, 0);
        EXPECT_EQ(b.Option("crf"), crf) << quality;
    }
    MCConvertParam param;
    param.videoQuality = 5;
    param.videoEncoderOptions = {{"crf", "30"}, {"preset", "slow"}};
    Built b;
    Build(param, AV_CODEC_ID_H264, st, b);
    EXPECT_EQ(b.Option("crf"), "30");
    EXPECT_EQ(b.Option("preset"), "slow");

    // GIF gets no crf but does get pal8select set to 1.
    Built gif;
    MCConvertParam gifParam;
    Build(gifParam, AV_CODEC_ID_GIF, st, gif);
    EXPECT_EQ(gif.Option("crf"), "<none>");
    EXPECT_EQ(gif.Option("pal8select"), "1");
}

// The requested 853x481 becomes 852x480 for H.264, with the requested bit rate and yuv420p, while
// GIF keeps the odd size.
TEST_F(EncoderParametersTest, SizeIsEvenExceptForGif) {
    const AVStream* st = Video(AV_CODEC_ID_H264, 1920, 1080, AVRational{30, 1});
    MCConvertParam param;
    param.width = 853;
    param.height = 481;
    param.videoBitRate = 1500000;
    Built h264, gif, input;
    Build(param, AV_CODEC_ID_H264, st, h264);
    Build(param, AV_CODEC_ID_GIF, st, gif);
    EXPECT_EQ(h264.params->width, 852);
    EXPECT_EQ(h264.params->height, 480);
    EXPECT_EQ(h264.params->bit_rate, 1500000);
    EXPECT_EQ(h264.params->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(gif.params->width, 853);
    EXPECT_EQ(gif.params->height, 481);
    // With the defaults (width -1, no bit rate) the input's 1920 width is kept, the bit rate stays
    // 0, and the time base is the inverse of the stream's 30/1.
    MCConvertParam defaults;
    Build(defaults, AV_CODEC_ID_H264, st, input);
    EXPECT_EQ(input.params->width, 1920);
    EXPECT_EQ(input.params->bit_rate, 0);
    EXPECT_EQ(av_cmp_q(input.timeBase, AVRational{1, 30}), 0);
}

TEST_F(EncoderParametersTest, TimeBaseIsAlwaysUsable) {
    struct Case {
        const char* what;
        AVRational streamRate;
        int num, den;
        AVRational want;
    };
    // A caller rate is used only when both parts are set, so 30000/1001 gives 1001/30000. With 0/0
    // or 0/1 the stream rate is used, and a missing or zero stream rate falls back to 1/25.
    const Case cases[] = {
        {"stream rate", {25, 1}, 0, 1, {1, 25}},        {"no rate at all", {0, 0}, 0, 1, {1, 25}},
        {"zero rate", {0, 1}, 0, 1, {1, 25}},           {"caller rate", {25, 1}, 30000, 1001, {1001, 30000}},
        {"half a caller rate", {25, 1}, 0, 0, {1, 25}},
    };
    for (const auto& c : cases) {
        const AVStream* st = Video(AV_CODEC_ID_H264, 320, 240, c.streamRate);
        MCConvertParam param;
        param.frameRateNum = c.num;
        param.frameRateDen = c.den;
        Built b;
        Build(param, AV_CODEC_ID_H264, st, b);
        ASSERT_EQ(b.ret, 0) << c.what;
        // Both parts must be positive, whatever the input's rate looked like.
        EXPECT_GT(b.timeBase.num, 0) << c.what;
        EXPECT_GT(b.timeBase.den, 0) << c.what;
        EXPECT_EQ(av_cmp_q(b.timeBase, c.want), 0) << c.what << " " << b.timeBase.num << "/" << b.timeBase.den;
    }
}

TEST_F(EncoderParametersTest, CodecMustExistAndMatchTheStream) {
    const AVStream* video = Video(AV_CODEC_ID_H264, 320, 240, AVRational{25, 1});
    MCConvertParam param;
    Built audioForVideo;
    // An audio codec for a video stream fails with EINVAL and leaves params null.
    Build(param, AV_CODEC_ID_AAC, video, audioForVideo);
    EXPECT_EQ(audioForVideo.ret, AVERROR(EINVAL));
    EXPECT_EQ(audioForVideo.params, nullptr);

    // A codec FFmpeg only decodes may still describe a copy of the input's own stream.
    const AVStream* vp6 = Video(AV_CODEC_ID_VP6, 320, 240, AVRational{25, 1});
    Built copy, other;
    // VP6 is accepted here only because the stream itself is VP6; the same codec for an H.264
    // stream fails.
    Build(param, AV_CODEC_ID_VP6, vp6, copy);
    EXPECT_EQ(copy.ret, 0);
    Build(param, AV_CODEC_ID_VP6, video, other);
    EXPECT_EQ(other.ret, AVERROR(EINVAL));

    // A codec set per media type in the parameters overrides the codec argument: H.264 is asked
    // for and MPEG-4 is built.
    param.encoderCodecId[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_MPEG4;
    Built chosen;
    Build(param, AV_CODEC_ID_H264, video, chosen);
    ASSERT_EQ(chosen.ret, 0);
    EXPECT_EQ(chosen.params->codec_id, AV_CODEC_ID_MPEG4);
}

TEST_F(EncoderParametersTest, AudioParameters) {
    const AVStream* st = Audio(AV_CODEC_ID_AAC, 44100, 2);
    struct Case {
        const char* what;
        AVCodecID codec;
        double kbps;
        int sampleRate, channels;
        int64_t wantBitRate;
        int wantRate, wantChannels;
    };
    // kbps -1 or 0 picks the default bit rate, so 11025 mono becomes 80000 at 44100, as
    // DefaultAudioBitRate does. 150 kbps for mp2 is fitted to 160000 at 24000, as
    // FixAudioEncoderParams does, and 96.5 kbps becomes 96500 bits per second.
    const Case cases[] = {
        {"mp3 default at input rate", AV_CODEC_ID_MP3, -1, -1, -1, 320000, 44100, 2},
        {"mp3 11025 default", AV_CODEC_ID_MP3, 0, 11025, 1, 80000, 44100, 1},
        {"mp2 fitted", AV_CODEC_ID_MP2, 150, -1, -1, 160000, 24000, 2},
        {"aac requested", AV_CODEC_ID_AAC, 96.5, 48000, 1, 96500, 48000, 1},
        {"amr-nb fitted", AV_CODEC_ID_AMR_NB, 12.2, -1, -1, 12200, 8000, 1},
    };
    for (const auto& c : cases) {
        MCConvertParam param;
        param.audioBitRateKbps = c.kbps;
        param.sampleRate = c.sampleRate;
        param.channels = c.channels;
        Built b;
        Build(param, c.codec, st, b);
        ASSERT_EQ(b.ret, 0) << c.what;
        EXPECT_EQ(b.params->bit_rate, c.wantBitRate) << c.what;
        EXPECT_EQ(b.params->sample_rate, c.wantRate) << c.what;
        EXPECT_EQ(b.params->ch_layout.nb_channels, c.wantChannels) << c.what;
        EXPECT_EQ(b.params->format, AV_SAMPLE_FMT_FLTP) << c.what;
        // The time base follows the final, possibly fitted rate, for example 1/24000 in the mp2
        // case.
        EXPECT_EQ(av_cmp_q(b.timeBase, AVRational{1, c.wantRate}), 0) << c.what;
    }

    using Options = std::map<std::string, std::string>;
    struct OptionCase {
        const char* what;
        AVCodecID codec;
        int flacLevel, vorbisQuality;
        Options caller, want;
    };
    // Flac level 8 is written as compression_level "8" next to the caller's options; -1 is written
    // as "-1", while 0 writes nothing. Vorbis quality 3 expects global_quality "354" with flags
    // "+qscale", and caller flags replace those flags. MP3 gets neither option.
    const OptionCase optionCases[] = {
        {"flac level",
         AV_CODEC_ID_FLAC,
         8,
         0,
         {{"lpc_type", "cholesky"}},
         {{"compression_level", "8"}, {"lpc_type", "cholesky"}}},
        {"flac default level", AV_CODEC_ID_FLAC, -1, 0, {}, {{"compression_level", "-1"}}},
        {"flac level 0", AV_CODEC_ID_FLAC, 0, 0, {}, {{"compression_level", "<none>"}}},
        {"vorbis quality", AV_CODEC_ID_VORBIS, -1, 3, {}, {{"global_quality", "354"}, {"flags", "+qscale"}}},
        {"caller flags win", AV_CODEC_ID_VORBIS, -1, 3, {{"flags", "+bitexact"}}, {{"flags", "+bitexact"}}},
        {"no quality for mp3",
         AV_CODEC_ID_MP3,
         8,
         3,
         {},
         {{"global_quality", "<none>"}, {"compression_level", "<none>"}}},
    };
    // Only the keys listed in want are checked; other options may also be present.
    for (const auto& c : optionCases) {
        MCConvertParam param;
        param.flacCompressionLevel = c.flacLevel;
        param.vorbisQuality = c.vorbisQuality;
        param.audioEncoderOptions = c.caller;
        Built b;
        Build(param, c.codec, st, b);
        for (const auto& [key, value] : c.want) EXPECT_EQ(b.Option(key.c_str()), value) << c.what << " " << key;
    }
}

using FrameRateTest = StreamFixture;

TEST_F(FrameRateTest, NormalizeAgainstTheRealRate) {
    struct Case {
        AVRational rate, real, want;
    };
    // A rate below 1 is inverted when the real rate is above 1, and a result above 240 becomes
    // 30/1. A rate and real rate both below 1 are kept, an unknown real rate keeps the rate, and
    // 0/0 comes back unchanged.
    const Case cases[] = {
        {{1, 25}, {25, 1}, {25, 1}},                                     // inverted
        {{25, 1}, {25, 1}, {25, 1}},   {{1000, 1}, {1000, 1}, {30, 1}},  // above 240
        {{1, 1000}, {25, 1}, {30, 1}},                                   // inverted to 1000/1, above 240
        {{1, 2}, {1, 2}, {1, 2}},                                        // both below 1
        {{25, 1}, {0, 0}, {25, 1}},                                      // unknown real rate: kept
        {{0, 0}, {25, 1}, {0, 0}},                                       // nothing to normalise
    };
    for (const auto& c : cases) {
        AVStream* st = Video(AV_CODEC_ID_H264, 320, 240, c.real);
        AVRational got = NormalizeFrameRate(st, c.rate);
        EXPECT_EQ(got.num, c.want.num) << c.rate.num << "/" << c.rate.den;
        EXPECT_EQ(got.den, c.want.den) << c.rate.num << "/" << c.rate.den;
    }
}

TEST_F(FrameRateTest, RotationFromTheDisplayMatrix) {
    // What FFmpeg reports (counter-clockwise degrees) and the clockwise angle the engine uses.
    const std::pair<double, double> cases[] = {{-90, 90}, {90, 270}, {180, 180}, {0, 0}, {270, 90}, {45, 315}};
    // The expected angle is (360 - reported) mod 360: -90 gives 90, 270 gives 90, and 45 gives
    // 315.
    for (const auto& [reported, want] : cases) {
        AVStream* st = Video(AV_CODEC_ID_H264, 320, 240, AVRational{25, 1});
        auto* matrix =
            reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ASSERT_NE(matrix, nullptr);
        av_display_rotation_set(matrix, -reported);  // takes the clockwise angle
        EXPECT_NEAR(GetStreamRotation(st), want, 1e-6) << reported;
    }
    // A stream with no display matrix reports 0.
    EXPECT_EQ(GetStreamRotation(Video(AV_CODEC_ID_H264, 320, 240, AVRational{25, 1})), 0.0);
}

TEST(OutputStreamTest, OpenedEncoderDescribesItsStream) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    ASSERT_NE(codec, nullptr);
    av::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = 320;
    enc->height = 240;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{1, 30};
    // With a global header the opened encoder fills its extradata, which the stream must then
    // carry (extradata_size above 0).
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_EQ(avcodec_open2(enc.get(), codec, nullptr), 0);
    const av::OutputFormatPtr out(avformat_alloc_context());
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    // The stream takes the codec, size, extradata and the encoder's 1/30 time base, and both frame
    // rates become its inverse, 30/1.
    ApplyEncoderToStream(st, enc.get());
    EXPECT_EQ(st->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(st->codecpar->width, 320);
    EXPECT_GT(st->codecpar->extradata_size, 0);
    EXPECT_EQ(av_cmp_q(st->time_base, AVRational{1, 30}), 0);
    EXPECT_EQ(av_cmp_q(st->avg_frame_rate, AVRational{30, 1}), 0);
    EXPECT_EQ(av_cmp_q(st->r_frame_rate, AVRational{30, 1}), 0);
}

// This is the same absent-key convention as Built::Option, applied to output dictionaries.
std::string OutputTag(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "<none>";
}

TEST(OutputStreamTest, MetadataGoesToTheOutputInItsEncoding) {
    const auto& files = pressa::test::SharedMediaFixtures();
    pressa::test::TempDir dir("pressa-metadata");
    MCDeMuxerBase input;
    ASSERT_EQ(input.InitDeMuxer(files.mkvTags.c_str(), nullptr), 0);
    struct Case {
        const char* name;
        const wchar_t* callerTitle;
        const char* title;
    };
    const Case cases[] = {
        {"plain.mp3", nullptr, "Container"},                  // the input's container tags
        {"caller.mp3", L"中文", "\xE4\xB8\xAD\xE6\x96\x87"},  // the caller's entry wins, as UTF-8
        {"caller.wav", L"中文", "\xD6\xD0\xCE\xC4"},          // into a wav output as GB18030
    };
    // The output format is guessed from the file name's extension, so .mp3 and .wav pick different
    // muxers.
    for (const auto& c : cases) {
        av::OutputFormatPtr out;
        ASSERT_GE(avformat_alloc_output_context2(av::InOutPtr(out), nullptr, nullptr, (dir.path() / c.name).c_str()),
                  0);
        AVStream* audio = avformat_new_stream(out.get(), nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        av_dict_set(&audio->metadata, "title", "kept", 0);
        MCConvertParam param;
        // Tags are keyed by wide strings; only the caller cases set one.
        if (c.callerTitle) param.metadata.tags[L"TITLE"] = c.callerTitle;
        EXPECT_GE(CopyMetadataToOutput(param, input, out.get()), 0) << c.name;
        EXPECT_EQ(OutputTag(out->metadata, "TITLE"), c.title) << c.name;
        // Copying must leave the caller's tag in the parameters, not consume it.
        EXPECT_EQ(param.metadata.tags.count(L"TITLE"), 1u);
        // The input audio stream's tags join the output's without replacing what is there.
        EXPECT_EQ(OutputTag(audio->metadata, "title"), "kept") << c.name;
        EXPECT_NE(OutputTag(audio->metadata, "DURATION"), "<none>") << c.name;
    }
}

}  // namespace
