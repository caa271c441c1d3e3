/*
 * Turns the option record into FFmpeg encoder settings for one output stream, using what it knows
 * about each codec. BuildEncoderParameters picks the codec, where a per-media-type id in the
 * record beats the default. It fills the video and subtitle fields itself and hands audio to
 * BuildAudioEncoderParameters. That function either fits a requested bit rate with
 * FixAudioEncoderParams or derives one with DefaultAudioBitRate, and both rely on the MPEG
 * bit-rate tables. After the caller opens the encoder, ApplyEncoderToStream copies its settings
 * onto the output stream, and CopyMetadataToOutput fills the container's and the audio stream's
 * tags.
 */
#include "engine/codec_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "engine/demuxer.h"
#include "engine/engine_text.h"
#include "services/text.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>

using pressa::engine::DefaultAudioBitRate;
using pressa::engine::kMCMediaTypeCount;
}

namespace {

// Bit rates in kbit/s, ascending. SmallestNotBelow and the rounding branch of FixMp2 both take the
// first entry not below a target, so the order matters.
const int kMp2Mpeg1[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kMp3Mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// MPEG-2 lower sampling frequencies share one table for Layers II and III.
const int kMpeg2Lsf[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Every rate the engine offers. Its first eight entries, 8000 to 96000, are the fallback for
// encoders that list no rates of their own.
const std::vector<int32_t> kFullRates = {8000,  11025, 16000,  22050,  44100,  48000,
                                         88200, 96000, 176400, 192000, 352800, 384000};

// A contiguous range of 35 ids starting at AV_CODEC_ID_PCM_S16LE, plus FLAC. These encoders are
// offered every rate in kFullRates and 1 to 8 channels.
bool IsPcmOrFlac(int codecId) {
    return (codecId >= AV_CODEC_ID_PCM_S16LE && codecId < AV_CODEC_ID_PCM_S16LE + 35) || codecId == AV_CODEC_ID_FLAC;
}

// Codecs for which a videoQuality above 0 is passed to the encoder as a crf option. Any other
// codec gets no quality option from the record.
bool UsesCrf(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_RV20:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_THEORA:
        case AV_CODEC_ID_VP8:
        case AV_CODEC_ID_VP9:
        case AV_CODEC_ID_HEVC:
            return true;
        default:
            return false;
    }
}

// Returns the first table entry at or above kbps, or the largest entry when none is. For example,
// in kMp3Mpeg1 a target of 100 gives 112 and 352 gives 320.
template <size_t N>
int SmallestNotBelow(const int (&table)[N], int64_t kbps) {
    for (int v : table) {
        if (v >= kbps) return v;
    }
    return table[N - 1];
}

// A usable frame rate or time base has both parts positive, so 0/0, 0/1 and negative values are
// rejected.
bool ValidRate(AVRational r) { return r.num > 0 && r.den > 0; }

// Fits an MP2 bit rate to a table that holds it and moves the sample rate into that MPEG version's
// range: 32000-48000 Hz for MPEG-1, 16000-24000 Hz for MPEG-2. The version the current sample rate
// belongs to is tried first.
void FixMp2(int64_t& bitRate, int& sampleRate) {
    struct List {
        const int* v;
        int n;
        int lo, hi;
    };
    const List mpeg1{kMp2Mpeg1, 14, 32000, 48000};
    const List mpeg2{kMpeg2Lsf, 14, 16000, 24000};
    auto contains = [](const List& l, int64_t kbps) { return std::find(l.v, l.v + l.n, kbps) != l.v + l.n; };
    auto moveInto = [&sampleRate](const List& l) {
        if (sampleRate < l.lo || sampleRate > l.hi) sampleRate = l.hi;
    };
    // Capped at 384 kbit/s, the largest MPEG-1 rate. kbps truncates, so 127999 bit/s is looked up
    // as 127.
    bitRate = std::min<int64_t>(bitRate, 384000);
    int64_t kbps = bitRate / 1000;
    const List& current = sampleRate >= 32000 ? mpeg1 : mpeg2;
    const List& other = sampleRate >= 32000 ? mpeg2 : mpeg1;
    // Example: 144000 bit/s at 44100 Hz is not an MPEG-1 rate but is an MPEG-2 one. The bit rate
    // stays and the sample rate drops to 24000.
    if (contains(current, kbps)) {
        moveInto(current);
    } else if (contains(other, kbps)) {
        moveInto(other);
    } else {
        // Neither table holds the rate, so it is rounded up in the other version's table and the
        // sample rate switches to that version. For example, 100000 bit/s at 44100 Hz becomes
        // 112000 bit/s at 24000 Hz, and 170 kbit/s becomes 160000.
        int chosen = other.v[other.n - 1];
        for (int i = 0; i < other.n; ++i) {
            if (other.v[i] >= kbps) {
                chosen = other.v[i];
                break;
            }
        }
        bitRate = 1000LL * chosen;
        moveInto(other);
    }
}

}  // namespace

// Uses hard-coded lists for some encoders by name and the full list for PCM and FLAC. Otherwise it
// takes the encoder's zero-terminated supported_samplerates, or failing that the first eight
// kFullRates. Whichever source is used, the result is sorted and deduplicated.
std::vector<int32_t> GetAudioSampleRates(const AVCodec* encoder) {
    if (!encoder) return {};
    const std::string name = encoder->name ? encoder->name : "";
    std::vector<int32_t> rates;
    if (name == "libopencore_amrnb") rates = {8000};
    else if (name == "ac3") rates = {32000, 44100, 48000};
    else if (name == "wmav2") rates = {8000, 11025, 16000, 22050, 44100, 48000};
    else if (name == "mp2") rates = {16000, 22050, 24000, 32000, 44100, 48000};
    else if (name == "aac") rates = {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    else if (name == "libvorbis")
        rates = {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000};
    else if (IsPcmOrFlac(encoder->id)) rates = kFullRates;
    else if (encoder->supported_samplerates) {
        for (const int* r = encoder->supported_samplerates; *r; ++r) rates.push_back(*r);
    } else {
        rates.assign(kFullRates.begin(), kFullRates.begin() + 8);
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

std::vector<int32_t> GetAudioSampleRates(const char* encoderName) {
    return GetAudioSampleRates(encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr);
}

// Checks named encoders first, then PCM/FLAC, then the distinct counts in the encoder's layout
// list, which ends at a layout with 0 channels. Counts above 8 are dropped, and a list that yields
// nothing falls back to mono and stereo.
std::vector<int32_t> GetAudioChannelCounts(const AVCodec* encoder) {
    if (!encoder) return {};
    const std::string name = encoder->name ? encoder->name : "";
    if (name == "libopencore_amrnb") return {1};
    if (name == "libopus") return {1, 2, 5, 6, 7, 8};
    if (IsPcmOrFlac(encoder->id)) return {1, 2, 3, 4, 5, 6, 7, 8};
    if (encoder->ch_layouts && encoder->ch_layouts[0].nb_channels > 0) {
        std::set<int32_t> counts;
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels > 0; ++l) {
            if (l->nb_channels <= 8) counts.insert(l->nb_channels);
        }
        if (!counts.empty()) return {counts.begin(), counts.end()};
    }
    return {1, 2};
}

std::vector<int32_t> GetAudioChannelCounts(const char* encoderName) {
    return GetAudioChannelCounts(encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr);
}

void FixAudioEncoderParams(int codecId, int64_t& bitRate, int& sampleRate, int& channels) {
    // Only AMR-NB, MP2, MP3 and AC-3 are adjusted; every other codec keeps the values as
    // requested.
    switch (codecId) {
        case AV_CODEC_ID_AMR_NB:
            channels = 1;
            sampleRate = 8000;
            break;
        case AV_CODEC_ID_MP2:
            FixMp2(bitRate, sampleRate);
            break;
        case AV_CODEC_ID_MP3:
            // For MP3 the sample rate is clamped by the bit rate. 144000 or 32000 bit/s caps it at
            // 24000 or 32000, 128000 bit/s raises it to at least 32000, and exactly 64000 leaves
            // it alone.
            if (bitRate == 144000) sampleRate = std::min(sampleRate, 24000);
            else if (bitRate < 32000) sampleRate = std::min(sampleRate, 8000);
            else if (bitRate < 64000) sampleRate = std::min(sampleRate, 32000);
            else if (bitRate > 64000) sampleRate = std::max(sampleRate, 32000);
            break;
        case AV_CODEC_ID_AC3:
            // A bit rate no higher than the sample-rate number moves the sample rate to the lowest
            // AC-3 rate. The literal fallback equals that entry, so the result is 32000 either
            // way.
            if (bitRate <= sampleRate) {
                std::vector<int32_t> rates = GetAudioSampleRates("ac3");
                sampleRate = rates.empty() ? 32000 : rates.front();
            }
            // At 32 kbit/s or less, at most 4 channels are kept.
            if (bitRate <= 32000) channels = std::min(channels, 4);
            break;
        default:
            break;
    }
}

namespace pressa::engine {

// d is 16000 bit/s for each whole 2000 Hz, using integer division: 44100 Hz gives 22 * 16000 =
// 352000. MP2/MP3 round d up in their version's table, capped at its largest entry. Vorbis takes a
// third of d, Opus half, and all other codecs d itself.
int64_t DefaultAudioBitRate(int codecId, int& sampleRate) {
    if (sampleRate < 8000) sampleRate = 8000;
    const int64_t d = static_cast<int64_t>(sampleRate / 2000) * 16000;
    if (codecId == AV_CODEC_ID_MP2 || codecId == AV_CODEC_ID_MP3) {
        bool mpeg1 = true;
        if (sampleRate == 22050 || sampleRate == 24000 || sampleRate == 16000) mpeg1 = false;
        else if (sampleRate != 44100 && sampleRate != 48000 && sampleRate != 32000) sampleRate = 44100;
        int kbps;
        // Example: MP3 at 44100 Hz asks for 352 kbit/s and gets 320000. At 22050 Hz d is 176000,
        // and the MPEG-2 table yields 160000.
        if (!mpeg1) kbps = SmallestNotBelow(kMpeg2Lsf, d / 1000);
        else if (codecId == AV_CODEC_ID_MP2) kbps = SmallestNotBelow(kMp2Mpeg1, d / 1000);
        else kbps = SmallestNotBelow(kMp3Mpeg1, d / 1000);
        return 1000LL * kbps;
    }
    if (codecId == AV_CODEC_ID_VORBIS) return d / 3;
    if (codecId == AV_CODEC_ID_OPUS) return d / 2;
    return d;
}

}  // namespace pressa::engine

// Sample rate and channels come from the record when positive, else from the input. A requested
// bit rate is truncated after scaling (128.5 kbit/s gives 128500) and fitted to the codec. Without
// one the default is used, and only the sample rate can change.
void BuildAudioEncoderParameters(const MCConvertParam& param, AVCodecParameters* params, const AVCodecParameters* input,
                                 AVRational* outTimeBase, AVDictionary** options) {
    params->format = input->format;
    int sampleRate = param.sampleRate > 0 ? param.sampleRate : input->sample_rate;
    int channels = param.channels > 0 ? param.channels : input->ch_layout.nb_channels;
    int64_t bitRate;
    if (param.audioBitRateKbps > 0) {
        bitRate = static_cast<int64_t>(param.audioBitRateKbps * 1000);
        FixAudioEncoderParams(params->codec_id, bitRate, sampleRate, channels);
    } else {
        bitRate = DefaultAudioBitRate(params->codec_id, sampleRate);
    }
    params->sample_rate = sampleRate;
    params->bit_rate = bitRate;
    // The old layout is released before the default layout for the count is written; a count of 0
    // or less becomes mono.
    av_channel_layout_uninit(&params->ch_layout);
    av_channel_layout_default(&params->ch_layout, channels > 0 ? channels : 1);

    // Only one of the FLAC and Vorbis options applies, chosen by codec, and a level or quality of
    // 0 sets nothing.
    if (params->codec_id == AV_CODEC_ID_FLAC && param.flacCompressionLevel != 0) {
        av_dict_set_int(options, "compression_level", param.flacCompressionLevel, 0);
    } else if (params->codec_id == AV_CODEC_ID_VORBIS && param.vorbisQuality != 0) {
        av_dict_set_int(options, "global_quality", static_cast<int64_t>(param.vorbisQuality) * 118, 0);
        av_dict_set(options, "flags", "+qscale", AV_DICT_APPEND);
    }
    *outTimeBase = AVRational{1, sampleRate > 0 ? sampleRate : 1};
    // Caller options are set last with flag 0, so a key given there replaces any value set above.
    for (const auto& [key, value] : param.audioEncoderOptions) av_dict_set(options, key.c_str(), value.c_str(), 0);
}

int BuildEncoderParameters(const MCConvertParam& param, AVCodecID defaultCodecId, const AVStream* input,
                           AVCodecParameters** outParams, AVDictionary** outOptions, AVRational* outTimeBase) {
    // Every error return happens before the parameters are allocated, so on failure *outParams is
    // unchanged and nothing needs freeing.
    if (!input || !outParams || !outOptions || !outTimeBase) return AVERROR(EINVAL);
    const AVCodecParameters* in = input->codecpar;
    const AVMediaType type = in->codec_type;
    AVCodecID codecId = defaultCodecId;
    // The type is range-checked because it indexes encoderCodecId; an entry of 0 keeps
    // defaultCodecId.
    if (type >= 0 && type < kMCMediaTypeCount && param.encoderCodecId[type] != 0) {
        codecId = static_cast<AVCodecID>(param.encoderCodecId[type]);
    }
    const AVCodec* codec = avcodec_find_encoder(codecId);
    // A copied stream of a codec FFmpeg cannot encode is described by its decoder.
    if (!codec && codecId == in->codec_id) codec = avcodec_find_decoder(codecId);
    // Also rejects a codec whose media type differs from the input stream's, such as an audio
    // codec id for a video stream.
    if (!codec || codec->type != type) return AVERROR(EINVAL);

    AVCodecParameters* params = avcodec_parameters_alloc();
    if (!params) return AVERROR(ENOMEM);
    params->codec_id = codecId;
    params->codec_type = type;

    if (type == AVMEDIA_TYPE_VIDEO) {
        params->bit_rate = param.videoBitRate > 0 ? param.videoBitRate : 0;
        params->width = param.width > 0 ? param.width : in->width;
        params->height = param.height > 0 ? param.height : in->height;
        // Sizes are rounded down to even, so 1919x1081 becomes 1918x1080; GIF keeps odd sizes.
        if (codecId != AV_CODEC_ID_GIF) {
            params->width &= ~1;
            params->height &= ~1;
        }
        params->chroma_location = in->chroma_location;
        params->format = AV_PIX_FMT_YUV420P;

        AVRational rate =
            NormalizeFrameRate(input, av_guess_frame_rate(nullptr, const_cast<AVStream*>(input), nullptr));
        // A stream without a usable rate (0/0, 0/1) would give an invalid time base.
        if (!ValidRate(rate)) rate = AVRational{25, 1};
        // The time base is the inverse rate, e.g. 30000/1001 gives 1001/30000. An attached picture
        // gets 1/25, and an explicit frame rate in the record overrides both.
        AVRational timeBase = av_inv_q(rate);
        if (input->disposition & AV_DISPOSITION_ATTACHED_PIC) timeBase = AVRational{1, 25};
        if (param.frameRateNum > 0 && param.frameRateDen > 0)
            timeBase = AVRational{param.frameRateDen, param.frameRateNum};
        *outTimeBase = timeBase;

        if (param.videoQuality > 0 && UsesCrf(codecId)) {
            // A videoQuality of 1 maps to crf 17, 2 to 23, and anything higher to 29.
            const char* crf = param.videoQuality == 1 ? "17" : param.videoQuality == 2 ? "23" : "29";
            av_dict_set(outOptions, "crf", crf, 0);
        }
        if (codecId == AV_CODEC_ID_GIF && param.filter.gifPal8Select) av_dict_set(outOptions, "pal8select", "1", 0);
        for (const auto& [key, value] : param.videoEncoderOptions)
            av_dict_set(outOptions, key.c_str(), value.c_str(), 0);
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        BuildAudioEncoderParameters(param, params, in, outTimeBase, outOptions);
    } else if (type == AVMEDIA_TYPE_SUBTITLE) {
        params->width = in->width;
        params->height = in->height;
        *outTimeBase = input->time_base;
    }
    *outParams = params;
    // Reached for every media type. Data and attachment streams get only the codec id and type,
    // and *outTimeBase is left untouched for them.
    return 0;
}

// b is the given rate and c the stream's r_frame_rate. For example, a time base of 1/25 passed
// against an r_frame_rate of 25/1 has b below 1 and c above, so it is inverted to 25/1.
AVRational NormalizeFrameRate(const AVStream* stream, AVRational rate) {
    if (!ValidRate(rate)) return rate;  // nothing to normalise; callers choose their fallback
    const double b = av_q2d(rate);
    AVRational result = rate;
    if (stream && ValidRate(stream->r_frame_rate)) {
        // Without a known real rate there is nothing to compare with: keep the rate as given.
        const double c = av_q2d(stream->r_frame_rate);
        // A rate of exactly 1 counts as neither below nor above, so it is inverted whenever the
        // stream's rate is valid; 2/2 inverts to itself.
        const bool same = (b < 1 && c < 1) || (b > 1 && c > 1);
        if (!same) result = AVRational{rate.den, rate.num};
    }
    // Both the given and the resulting rate are checked, so 1/1000 inverted to 1000/1 also ends as
    // 30/1.
    if (b > 240 || av_q2d(result) > 240) return AVRational{30, 1};
    return result;
}

// Reads the nine int32 values of the display matrix and negates FFmpeg's counterclockwise angle to
// get a clockwise one.
double GetStreamRotation(const AVStream* stream) {
    if (!stream) return 0;
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle)) return 0;
    const double fullTurn = 4 * 90.0;
    // Wraps the angle into [0, 360): -90 gives -90 - 360 * floor(-0.2475) = 270.
    angle -= fullTurn * std::floor(angle / fullTurn + 0.0025);
    // Angles more than 2 degrees from a multiple of 90, such as 45, are logged but still returned.
    if (std::fabs(angle - 90 * std::rint(angle / 90)) > 2) {
        av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle.\n");
    }
    return angle;
}

void ApplyEncoderToStream(AVStream* stream, const AVCodecContext* encoder) {
    if (!stream || !encoder) return;
    // The encoder's coded side data is copied first; copying stops at the first allocation failure
    // and the remaining entries are skipped.
    for (int i = 0; i < encoder->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = encoder->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(stream, sd.type, sd.size);
        if (!dst) break;
        std::memcpy(dst, sd.data, sd.size);
    }
    // For video, the frame rate is the inverse time base, so 1/25 gives 25/1 for both the average
    // and the real rate.
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = av_inv_q(encoder->time_base);
        stream->r_frame_rate = stream->avg_frame_rate;
    }
}

int CopyMetadataToOutput(MCConvertParam& param, const MCDeMuxerBase& demuxer, AVFormatContext* output) {
    const AVFormatContext* input = demuxer.formatContext.get();
    if (!input || !output) return AVERROR(EINVAL);
    const AVStream* inAudio = nullptr;
    // The demuxer's audio index is bounds-checked; a negative or too large index means there is no
    // input audio stream.
    if (demuxer.audioStreamIndex >= 0 && static_cast<unsigned>(demuxer.audioStreamIndex) < input->nb_streams) {
        inAudio = input->streams[demuxer.audioStreamIndex];
    }
    AVStream* outAudio = nullptr;
    // Only the first audio stream of the output receives stream tags.
    for (unsigned i = 0; i < output->nb_streams && !outAudio; ++i) {
        if (output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) outAudio = output->streams[i];
    }
    const bool ogg = input->iformat && input->iformat->name && std::strcmp(input->iformat->name, "ogg") == 0;
    // For an ogg input with an audio stream, the tags are read from that stream; otherwise they
    // come from the container.
    const AVDictionary* source = (ogg && inAudio) ? inAudio->metadata : input->metadata;
    ReadMediaTags(param.metadata.tags, source, false);

    const pressa::av::DictionaryPtr tags(
        WriteMediaTagsForOutput(param.metadata.tags, PathFromOs(output->url ? output->url : "")));
    // The same tag set goes to the container and, for an ogg input, also to the output audio
    // stream.
    int ret = av_dict_copy(&output->metadata, tags.get(), 0);
    if (ogg && outAudio) ret = av_dict_copy(&outAudio->metadata, tags.get(), 0);
    // The input audio stream's own tags then fill in only the keys the output stream does not have
    // yet.
    if (inAudio && outAudio) ret = av_dict_copy(&outAudio->metadata, inAudio->metadata, AV_DICT_DONT_OVERWRITE);
    return ret;
}
