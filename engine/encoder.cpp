/*
 * Builds and drives FFmpeg encoders. InitEnCoder finds an encoder for the parameters, preferring
 * libxvid for MPEG-4, and makes a context with the parameters and time base. SetupContext adjusts
 * it per media type: video GOP, rate control, crf mapping, pixel format and frame rate, or audio
 * rate, layout, sample format and a bit-rate cap. InitEnCoder then keeps a copy of the options and
 * opens the encoder. SendFrame and EnCodeFrame are used in turn: frames go to FFmpeg as they are,
 * while a subtitle is kept in currentSubtitle and encoded into a shared buffer, one pass per
 * EnCodeFrame call. MCEnCoderHw tries hardware encoders by name with translated presets before
 * falling back to the base, and MCEnCoderStreamCopy keeps a context even when no encoder opens.
 */
#include "engine/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/codec_params.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace av = pressa::av;

namespace {

// Module name recorded with InitEnCoder's errors.
constexpr const char* kInitModule = "MCEnCoderBase::InitEnCoder";
// 1 << 20 is 1,048,576 bytes. The buffer is allocated once per encoder and reused by every
// subtitle packet.
constexpr int kSubtitleBufferSize = 1 << 20;

bool EndsWith(const char* name, const char* suffix) {
    // For example, "h264_qsv" ends with "qsv"; a suffix longer than the name never matches.
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    return n >= m && std::strcmp(name + n - m, suffix) == 0;
}

template <typename T, typename Pred>
bool ListHas(const T* list, T end, Pred same) {
    for (; list && !(*list == end); ++list) {
        if (same(*list)) return true;
    }
    return false;
}

void ReduceMpegTimeBase(AVCodecContext* c) {
    // Both terms are kept at or below 65535. A rate under 24 per second becomes 1/24: 1/10 gives
    // den/num 10, so 1/24 is used, while 1001/30000 gives 29 and is kept.
    av_reduce(&c->time_base.num, &c->time_base.den, c->time_base.num, c->time_base.den, 65535);
    if (c->time_base.num <= 0 || c->time_base.den / c->time_base.num < 24) c->time_base = AVRational{1, 24};
    c->framerate = av_inv_q(c->time_base);
}

// The encoder's frame rate nearest to the wanted one (equal distance: the higher one).
AVRational PickFrameRate(const AVRational* list, AVRational wanted) {
    const AVRational* above = nullptr;
    const AVRational* below = nullptr;
    // The list ends at {0, 0}. above tracks the smallest listed rate over the wanted one, below
    // the largest under it.
    for (const AVRational* r = list; r->num || r->den; ++r) {
        const int cmp = av_cmp_q(*r, wanted);
        if (cmp == 0) return *r;
        if (cmp > 0 && (!above || av_cmp_q(*r, *above) < 0)) above = r;
        if (cmp < 0 && (!below || av_cmp_q(*r, *below) > 0)) below = r;
    }
    if (above && below) {
        const double up = av_q2d(*above) - av_q2d(wanted);
        const double down = av_q2d(wanted) - av_q2d(*below);
        // On a tie, the higher rate wins. With 25 and 30 listed, 27.5 gives 30 and 26 gives 25. An
        // empty list gives {0, 1}.
        return down < up ? *below : *above;
    }
    if (above) return *above;
    if (below) return *below;
    return AVRational{0, 1};
}

void SetupVideo(AVCodecContext* c, AVDictionary** options) {
    int pictureSize = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, 32);
    if (pictureSize <= 0) pictureSize = 1;
    // The GOP is 2^30 bytes divided by the picture size, at most 250. A 1920x1080 yuv420p picture
    // of 3,110,400 bytes gives 345, capped to 250; 3840x2160 gives 86. An unknown size counts as 1
    // and gives 250. Only pictures over 2^30 bytes get 60.
    int gop = static_cast<int>((1LL << 30) / pictureSize);
    c->gop_size = gop <= 0 ? 60 : std::min(gop, 250);
    c->framerate = av_inv_q(c->time_base);
    // With no bit rate set, 12 bits per pixel are used: 1280x720 gives 11,059,200.
    if (c->bit_rate == 0) c->bit_rate = static_cast<int64_t>(c->width) * c->height * 12;

    // crf is read with atoi, so a value that is not a number counts as 0.
    const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
    const bool hasCrf = crfEntry != nullptr;
    const int crf = hasCrf ? std::atoi(crfEntry->value) : 0;
    bool crfConsumed = false;
    switch (c->codec_id) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
            // MPEG-1/2 get a maximum rate equal to the bit rate, a buffer of the bit rate capped
            // to int, no B-frames and closed GOPs. They then fall through to the crf mapping of
            // the next group.
            ReduceMpegTimeBase(c);
            c->rc_min_rate = 0;
            c->rc_max_rate = c->bit_rate;
            c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->bit_rate, INT32_MAX));
            c->max_b_frames = 0;
            c->has_b_frames = 0;
            c->mb_decision = 2;
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
            av_dict_set(options, "sc_threshold", "1000000000", 0);
            [[fallthrough]];
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_RV20:
        case AV_CODEC_ID_FLV1:
            if (hasCrf) {
                // crf 23 gives a quantizer range of 8 to 21.
                c->qmin = crf - 15;
                c->qmax = crf - 2;
            }
            crfConsumed = true;
            break;
        case AV_CODEC_ID_MPEG4:
            if (hasCrf) {
                // crf 23 gives 11 to 21.
                c->qmin = crf - 12;
                c->qmax = crf - 2;
            }
            ReduceMpegTimeBase(c);
            crfConsumed = true;
            break;
        case AV_CODEC_ID_H264:
            // Any B-frame count outside 0 to 2 becomes 2. crf stays in the options for the encoder
            // itself.
            if (c->max_b_frames < 0 || c->max_b_frames > 2) c->max_b_frames = 2;
            c->has_b_frames = 1;
            c->qcompress = 0.5f;
            break;
        case AV_CODEC_ID_THEORA:
            if (hasCrf) {
                c->flags |= AV_CODEC_FLAG_QSCALE;
                // crf 23 gives (28 * 118) / 5.1 = 647.8, truncated to 647.
                c->global_quality = static_cast<int>((51 - crf) * 118 / 5.1);
            }
            crfConsumed = true;
            break;
        case AV_CODEC_ID_GIF: {
            const AVDictionaryEntry* pal = av_dict_get(*options, "pal8select", nullptr, 0);
            // pal8select is removed from the options in every case; a value starting with '1'
            // switches to PAL8.
            const bool pal8 = pal && pal->value[0] == '1';
            av_dict_set(options, "pal8select", nullptr, 0);
            if (pal8) c->pix_fmt = AV_PIX_FMT_PAL8;
            break;
        }
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
            av_dict_set(options, "tune", nullptr, 0);
            break;
        default:
            break;
    }

    // MJPEG is held to the full-range YUVJ formats instead of the encoder's own list.
    static const AVPixelFormat kMjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                           AV_PIX_FMT_NONE};
    const AVPixelFormat* formats = c->codec ? c->codec->pix_fmts : nullptr;
    if (c->codec && std::strcmp(c->codec->name, "mjpeg") == 0) formats = kMjpeg;
    if (formats && formats[0] != AV_PIX_FMT_NONE &&
        !ListHas(formats, AV_PIX_FMT_NONE, [c](AVPixelFormat f) { return f == c->pix_fmt; })) {
        // A pixel format the encoder does not list is replaced by the first one it lists.
        c->pix_fmt = formats[0];
    }
    if (c->codec && c->codec->supported_framerates) {
        // An encoder with a fixed set of frame rates gets the nearest one, and the time base
        // follows it.
        c->framerate = PickFrameRate(c->codec->supported_framerates, c->framerate);
        c->time_base = av_inv_q(c->framerate);
    }
    // crf is removed only where it was turned into context settings above, so avcodec_open2 does
    // not see it as well.
    if (crfConsumed) av_dict_set(options, "crf", nullptr, 0);
}

template <typename T>
T FirstNotBelowOrHighest(const std::vector<T>& sorted, T value) {
    for (T v : sorted) {
        if (v >= value) return v;
    }
    return sorted.empty() ? value : sorted.back();
}

void SetupAudio(AVCodecContext* c) {
    if (c->sample_rate <= 0) c->sample_rate = 44100;
    const AVCodec* codec = c->codec;
    // A layout the encoder does not list is replaced by its first listed one.
    if (codec && codec->ch_layouts && codec->ch_layouts[0].nb_channels > 0) {
        bool listed = false;
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels > 0; ++l) {
            if (av_channel_layout_compare(l, &c->ch_layout) == 0) listed = true;
        }
        if (!listed) {
            av_channel_layout_uninit(&c->ch_layout);
            av_channel_layout_copy(&c->ch_layout, &codec->ch_layouts[0]);
        }
    }
    if (codec && codec->sample_fmts && codec->sample_fmts[0] != AV_SAMPLE_FMT_NONE &&
        !ListHas(codec->sample_fmts, AV_SAMPLE_FMT_NONE, [c](AVSampleFormat f) { return f == c->sample_fmt; })) {
        c->sample_fmt = codec->sample_fmts[0];
    }
    if (codec && codec->supported_samplerates && codec->supported_samplerates[0] != 0 &&
        !ListHas(codec->supported_samplerates, 0, [c](int r) { return r == c->sample_rate; })) {
        c->sample_rate = codec->supported_samplerates[0];
    }
    const std::vector<int32_t> rates = GetAudioSampleRates(codec);
    const std::vector<int32_t> counts = GetAudioChannelCounts(codec);
    // The rate and channel count are then moved up to the first supported value at or above them,
    // and the layout is rebuilt as the default for that count, never under 1 channel.
    c->sample_rate = FirstNotBelowOrHighest<int32_t>(rates, c->sample_rate);
    const int channels = FirstNotBelowOrHighest<int32_t>(counts, c->ch_layout.nb_channels);
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, channels > 0 ? channels : 1);
    // AMR-NB is always 16-bit at 8 kHz, whatever was chosen above.
    if (c->codec_id == AV_CODEC_ID_AMR_NB) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = 8000;
    }
    const int secondBytes =
        av_samples_get_buffer_size(nullptr, c->ch_layout.nb_channels, c->sample_rate, c->sample_fmt, 1);
    // The bit rate never exceeds raw PCM: stereo 48 kHz s16 is 192,000 bytes per second, so at
    // most 1,536,000. A bit rate of 0 stays 0.
    if (secondBytes > 0) c->bit_rate = std::min<int64_t>(c->bit_rate, 8LL * secondBytes);
    // Audio counts time in samples.
    c->time_base = AVRational{1, c->sample_rate};
#if FF_API_OLD_CHANNEL_LAYOUT
    // This FFmpeg still carries the old channel fields and, when they disagree with the
    // layout, lets them win at open: they must say the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c->channels = c->ch_layout.nb_channels;
    // Only a native-order layout has a mask to copy; any other order gives 0.
    c->channel_layout = c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? c->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#endif
}

// Every NaN or infinite sample becomes 0 and every sample is kept within [-1, 1].
void SanitizeFloatSamples(AVFrame* frame) {
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    // Only float formats are touched. A frame that cannot be made writable is sent as it is.
    if (fmt != AV_SAMPLE_FMT_FLT && fmt != AV_SAMPLE_FMT_FLTP) return;
    if (av_frame_make_writable(frame) < 0) return;
    const bool planar = fmt == AV_SAMPLE_FMT_FLTP;
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    // Planar audio has one plane per channel holding nb_samples values. Interleaved audio has one
    // plane holding nb_samples * channels.
    const int perPlane = planar ? frame->nb_samples : frame->nb_samples * channels;
    for (int p = 0; p < planes; ++p) {
        float* s = reinterpret_cast<float*>(frame->extended_data[p]);
        for (int i = 0; i < perPlane; ++i) {
            if (!std::isfinite(s[i])) s[i] = 0.0f;
            else s[i] = std::clamp(s[i], -1.0f, 1.0f);
        }
    }
}

// The index of a preset name here selects the same row of kHwPresets.
const char* const kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};
struct HwPresetRow {
    const char* refs;
    const char* qsv;
    const char* nvenc;
    const char* amf;
};
// Ten rows, one per name in kX264Presets, in the same order.
const HwPresetRow kHwPresets[] = {
    {"1", "veryfast", "losslesshp", "speed"}, {"1", "veryfast", "lossless", "speed"},
    {"1", "veryfast", "fast", "speed"},       {"2", "faster", "fast", "speed"},
    {"2", "fast", "fast", "speed"},           {"2", "medium", "medium", "balanced"},
    {"5", "slow", "medium", "balanced"},      {"8", "slower", "medium", "balanced"},
    {"16", "veryslow", "slow", "quality"},    {"16", "veryslow", "slow", "quality"},
};

}  // namespace

// Releases a subtitle that was sent but not yet freed by a later SendFrame, and the shared buffer.
MCEnCoderBase::~MCEnCoderBase() {
    avsubtitle_free(&currentSubtitle);
    av_freep(&subtitleBuffer);
}

av::CodecContextPtr MCEnCoderBase::NewContext(const AVCodec* codec, const AVCodecParameters* parameters,
                                              AVRational timeBase, const AVCodecContext* decoder) {
    av::CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), parameters) < 0) return nullptr;
    c->framerate = av_inv_q(timeBase);
    c->time_base = timeBase;
    if (decoder) c->chroma_sample_location = decoder->chroma_sample_location;
    return c;
}

void MCEnCoderBase::SetupContext(AVCodecContext* context, AVDictionary** options) {
    // Without a context or an options pointer nothing is set. Other media types are left as the
    // parameters made them.
    if (!context || !options) return;
    switch (context->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            SetupVideo(context, options);
            break;
        case AVMEDIA_TYPE_AUDIO:
            SetupAudio(context);
            break;
        default:
            break;
    }
}

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                               const AVCodecContext* decoder) {
    // With no options from the caller, a local dictionary is used and freed on return. Otherwise
    // the options FFmpeg does not use are left in the caller's dictionary.
    av::DictionaryPtr own;  // the options when the caller gave none
    av::InOutPtr ownAddress(own);
    AVDictionary** dict = options ? options : ownAddress;
    int ret = 0;
    av::CodecContextPtr c;
    const AVCodec* codec = parameters ? avcodec_find_encoder(parameters->codec_id) : nullptr;
    // MPEG-4 Part 2 is made by Xvid when FFmpeg has it, else by FFmpeg's own encoder.
    if (codec && codec->id == AV_CODEC_ID_MPEG4) {
        if (const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid")) codec = xvid;
    }
    const bool subtitle = parameters && parameters->codec_type == AVMEDIA_TYPE_SUBTITLE;
    // The buffer is allocated on the first subtitle init and kept through later inits.
    if (subtitle && !subtitleBuffer) {
        subtitleBuffer = static_cast<uint8_t*>(av_malloc(kSubtitleBufferSize));
        subtitleBufferSize = subtitleBuffer ? kSubtitleBufferSize : 0;
    }
    if (subtitle && !subtitleBuffer) {
        ret = AVERROR(ENOMEM);
    } else if (!codec) {
        ret = AVERROR_ENCODER_NOT_FOUND;
    } else if (!(c = NewContext(codec, parameters, timeBase, decoder))) {
        ret = AVERROR(ENOMEM);
    } else {
        if (subtitle && decoder && decoder->subtitle_header && decoder->subtitle_header_size > 0) {
            // One extra zeroed byte is allocated, so the copied header always ends in a zero.
            c->subtitle_header = static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
            if (!c->subtitle_header) ret = AVERROR(ENOMEM);
            else {
                std::memcpy(c->subtitle_header, decoder->subtitle_header, decoder->subtitle_header_size);
                c->subtitle_header_size = decoder->subtitle_header_size;
            }
        }
        if (ret >= 0) {
            // DVB subtitles take two passes per subtitle, a display packet and a clearing packet.
            if (subtitle) subtitlePasses = c->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
            SetupContext(c.get(), dict);
            savedOptions.reset();
            // The copy is taken after SetupContext has edited the options, just before open.
            av_dict_copy(av::InOutPtr(savedOptions), *dict, 0);
            ret = avcodec_open2(c.get(), codec, dict);
        }
    }
    // On failure the new context is freed and the current codecContext is kept.
    if (ret < 0) {
        SetEngineError(error, ret, kInitModule);
        return ret;
    }
    codecContext = std::move(c);
    return 0;
}

int MCEnCoderBase::SendFrame(AVFrame* frame, AVSubtitle* subtitle) {
    // Each call first frees the previous subtitle, so currentSubtitle only ever holds the latest
    // one.
    avsubtitle_free(&currentSubtitle);
    if (!codecContext) {
        if (frame) av_frame_unref(frame);
        return AVERROR(EINVAL);
    }
    // A frame without data, or a subtitle without rects, skips the timestamp check below and acts
    // as a flush.
    const bool hasPicture = frame && (frame->buf[0] || frame->data[0]);
    const bool hasRects = subtitle && subtitle->num_rects > 0;
    if (hasPicture || hasRects) {
        const int64_t pts = hasPicture ? frame->pts : subtitle->pts;
        // Missing or non-increasing timestamps are refused with EAGAIN and the frame is released.
        // With lastPts 100, a frame at 100 is dropped and one at 101 goes on.
        if (pts == AV_NOPTS_VALUE || (lastPts != AV_NOPTS_VALUE && pts <= lastPts)) {
            if (frame) av_frame_unref(frame);
            return AVERROR(EAGAIN);
        }
    }
    // Resetting the pass makes EnCodeFrame start from the first pass of the new subtitle.
    subtitlePass = 0;
    int ret = 0;
    const AVMediaType type = codecContext->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        if (hasPicture) {
            // A cleared picture type leaves the choice of frame type to the encoder.
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            lastPts = frame->pts;
            if (type == AVMEDIA_TYPE_AUDIO) SanitizeFloatSamples(frame);
            ret = avcodec_send_frame(codecContext.get(), frame);
            av_frame_remove_side_data(frame, AV_FRAME_DATA_A53_CC);
        } else {
            // A null frame puts FFmpeg into drain mode.
            ret = avcodec_send_frame(codecContext.get(), nullptr);
        }
    } else if (type == AVMEDIA_TYPE_SUBTITLE && subtitle) {
        // The subtitle's rects now belong to currentSubtitle. The caller's struct is emptied with
        // no pts, so freeing it later frees nothing twice.
        currentSubtitle = *subtitle;
        *subtitle = AVSubtitle{};
        subtitle->pts = AV_NOPTS_VALUE;
        lastPts = currentSubtitle.pts;
    }
    if (frame) av_frame_unref(frame);
    // EAGAIN and AVERROR_EOF are normal flow and are not recorded.
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) SetEngineError(error, ret, "MCEnCoderBase::SendFrame");
    return ret;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet) {
    av_packet_unref(packet);
    if (!codecContext) return AVERROR(EINVAL);
    const AVMediaType type = codecContext->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        int ret = avcodec_receive_packet(codecContext.get(), packet);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            SetEngineError(error, ret, "MCEnCoderBase::EnCodeFrame");
        }
        return ret;
    }
    // EAGAIN tells the caller this subtitle's passes are done and the next one can be sent.
    if (type != AVMEDIA_TYPE_SUBTITLE || subtitlePass >= subtitlePasses || !subtitleBuffer) return AVERROR(EAGAIN);

    AVSubtitle& s = currentSubtitle;
    // An open-ended subtitle is shown for 500 ms. For example, pts 10,000,000 µs with start 200
    // and no end gives end 700. Then pts becomes 10,200,000 with start 0 and end 500. Running this
    // again on the second pass changes nothing, since start is then 0.
    if (s.end_display_time == UINT32_MAX) s.end_display_time = s.start_display_time + 500;
    if (s.pts != AV_NOPTS_VALUE) s.pts += av_rescale_q(s.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    s.end_display_time -= s.start_display_time;
    s.start_display_time = 0;
    // The second pass of a DVB subtitle is the empty one that clears it from the screen.
    const unsigned rects = s.num_rects;
    // The clearing pass encodes with no rects; the real count is put back right after.
    if (subtitlePass == 1) s.num_rects = 0;
    const int size = avcodec_encode_subtitle(codecContext.get(), subtitleBuffer, subtitleBufferSize, &s);
    s.num_rects = rects;
    if (size < 0) return AVERROR(EAGAIN);

    // The packet points into the shared buffer without a reference, so the next subtitle encode
    // overwrites it; it must be used before then.
    packet->data = subtitleBuffer;
    packet->size = size;
    packet->pts = av_rescale_q(s.pts, AV_TIME_BASE_Q, codecContext->time_base);
    packet->duration = av_rescale_q(s.end_display_time, AVRational{1, 1000}, codecContext->time_base);
    if (codecContext->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
        const uint32_t shift = subtitlePass == 0 ? s.start_display_time : s.end_display_time;
        // For DVB the first packet keeps the start (now 0), and the clearing packet is moved to
        // the end of display: 500 ms later in the example above.
        packet->pts += av_rescale_q(shift, AVRational{1, 1000}, codecContext->time_base);
    }
    packet->dts = packet->pts;
    ++subtitlePass;
    return 0;
}

std::vector<std::string> GetHwEncoderNames(AVCodecID codecId) {
    const bool amf = IsAmfRuntimeUsable();
    switch (codecId) {
        // Candidates are tried in this order: NVENC first, AMF only when usable, QSV last.
        case AV_CODEC_ID_H264:
            return amf ? std::vector<std::string>{"h264_nvenc", "h264_amf", "h264_qsv"}
                       : std::vector<std::string>{"h264_nvenc", "h264_qsv"};
        case AV_CODEC_ID_HEVC:
            return amf ? std::vector<std::string>{"hevc_nvenc", "hevc_amf", "hevc_qsv"}
                       : std::vector<std::string>{"hevc_nvenc", "hevc_qsv"};
        case AV_CODEC_ID_VP9:
            return {"vp9_qsv"};
        default:
            return {};
    }
}

// Always false here, so no AMF encoder is ever listed.
bool IsAmfRuntimeUsable() {
    // The AMF runtime is a Windows component; FFmpeg's AMF encoders cannot run here.
    return false;
}

void MapHwEncoderOptions(AVCodecContext* context, AVDictionary** options) {
    if (!context || !context->codec || !options) return;
    const AVDictionaryEntry* presetEntry = av_dict_get(*options, "preset", nullptr, 0);
    const bool hasPreset = presetEntry != nullptr;
    // Index 10 means no known preset: no row of kHwPresets is used and the preset and refs keys
    // are removed.
    int index = 10;
    for (int i = 0; hasPreset && i < 10; ++i) {
        if (std::strcmp(presetEntry->value, kX264Presets[i]) == 0) index = i;
    }
    const AVDictionaryEntry* crfEntry = av_dict_get(*options, "crf", nullptr, 0);
    const bool hasCrf = crfEntry != nullptr;
    const int crf = hasCrf ? std::atoi(crfEntry->value) : 0;
    // crf is always removed and turned into context settings below.
    if (hasCrf) av_dict_set(options, "crf", nullptr, 0);
    if (hasPreset) av_dict_set(options, "refs", index < 10 ? kHwPresets[index].refs : nullptr, 0);

    const char* name = context->codec->name;
    const char* preset = nullptr;
    if (EndsWith(name, "qsv")) {
        if (index < 10) preset = kHwPresets[index].qsv;
        // QSV takes crf as global_quality without qscale mode.
        if (hasCrf) {
            context->global_quality = crf;
            context->flags &= ~AV_CODEC_FLAG_QSCALE;
        }
    } else {
        preset = index < 10 ? (EndsWith(name, "nvenc") ? kHwPresets[index].nvenc : kHwPresets[index].amf) : nullptr;
        if (hasCrf) {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            // Other encoders get qscale mode with a range around crf: 23 gives 21 to 26.
            context->qmin = crf - 2;
            context->qmax = crf + 3;
        }
    }
    if (hasPreset) av_dict_set(options, "preset", preset, 0);
    // NVENC gets no refs and no tune options at all.
    if (EndsWith(name, "nvenc")) {
        av_dict_set(options, "refs", nullptr, 0);
        av_dict_set(options, "tune", nullptr, 0);
    }
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                             const AVCodecContext* decoder) {
    // Only video with known hardware candidates takes the hardware path; everything else goes to
    // the base init.
    if (!parameters || parameters->codec_type != AVMEDIA_TYPE_VIDEO) {
        return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoder);
    }
    const std::vector<std::string> candidates = GetHwEncoderNames(parameters->codec_id);
    if (candidates.empty()) return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoder);

    av::DictionaryPtr own;  // the options when the caller gave none
    av::InOutPtr ownAddress(own);
    AVDictionary** dict = options ? options : ownAddress;
    for (const std::string& name : candidates) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec) continue;
        av::CodecContextPtr c = NewContext(codec, parameters, timeBase, decoder);
        if (!c) continue;
        c->pix_fmt =
            parameters->format < 0 ? static_cast<AVPixelFormat>(0) : static_cast<AVPixelFormat>(parameters->format);
        savedOptions.reset();
        // The copy is taken before SetupContext and the option mapping, so it holds the caller's
        // own options.
        av_dict_copy(av::InOutPtr(savedOptions), *dict, 0);
        SetupContext(c.get(), dict);
        MapHwEncoderOptions(c.get(), dict);
        // QSV encoders get no B-frames.
        if (EndsWith(codec->name, "qsv")) {
            c->has_b_frames = 0;
            c->max_b_frames = 0;
        }
        // The first candidate that opens is kept, and InitEnCoder returns 0.
        if (avcodec_open2(c.get(), codec, dict) >= 0) {
            codecContext = std::move(c);
            return 0;
        }
        // The next candidate starts from the caller's options again; nothing is recorded.
        av_dict_free(dict);
        av_dict_copy(dict, savedOptions.get(), 0);
    }
    // When every candidate fails, the base init runs with the caller's options restored.
    return MCEnCoderBase::InitEnCoder(parameters, timeBase, options, decoder);
}

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                                     const AVCodecContext* decoder) {
    if (!parameters) {
        SetEngineError(error, AVERROR(EINVAL), "MCEnCoderStreamCopy::InitEnCoder");
        return error.code;
    }
    const AVCodec* codec = avcodec_find_encoder(parameters->codec_id);
    av::CodecContextPtr c = NewContext(codec, parameters, timeBase, decoder);
    if (!c) {
        SetEngineError(error, AVERROR(ENOMEM), "MCEnCoderStreamCopy::InitEnCoder");
        return error.code;
    }
    // The encoder is opened only if FFmpeg has one for the codec id. A failed open is replaced by
    // a context built from the parameters alone, with no codec.
    if (codec && avcodec_open2(c.get(), codec, options) < 0) {
        // A copied stream needs no working encoder: the parameters alone describe it.
        c = NewContext(nullptr, parameters, timeBase, decoder);
    }
    if (!c) {
        SetEngineError(error, AVERROR(ENOMEM), "MCEnCoderStreamCopy::InitEnCoder");
        return error.code;
    }
    codecContext = std::move(c);
    return 0;
}
