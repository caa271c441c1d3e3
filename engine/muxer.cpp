/*
 * Wraps an FFmpeg output context for writing one file. InitOutputFmt picks the muxer and refuses
 * to target the input file. AddStream creates each stream and adjusts the parameters some
 * containers require. WriteHead then opens the file and writes the header, WritePacket writes
 * interleaved packets, and WriteTrailer finishes the file. Each method records a failure in error
 * under its own module name and returns the negative code. GetDefaultCodecs reports the codecs for
 * the chosen muxer, with a table overriding FFmpeg's defaults for some formats.
 */
#include "engine/muxer.h"

#include <sys/stat.h>
#include <cstring>
#include <filesystem>

#include "engine/engine_text.h"

extern "C" {
#include <libavcodec/avcodec.h>

using pressa::engine::IsSameFilePath;
}

namespace av = pressa::av;

namespace {

// A zero (AV_CODEC_ID_NONE) field keeps FFmpeg's default for that kind of stream.
struct DefaultCodecRow {
    const char* extensions;
    AVCodecID video, audio, textSubtitle, pictureSubtitle;
};

// Where the engine's default differs from FFmpeg's, keyed by the muxer's extension list.
const DefaultCodecRow kDefaultCodecs[] = {
    {"avi", AV_CODEC_ID_H264, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"flv", AV_CODEC_ID_H264, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"wtv", AV_CODEC_ID_H264, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"rm,ra", AV_CODEC_ID_RV20, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"webm", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_NONE},
    {"ogv", AV_CODEC_ID_VP8, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"asf,wmv,wma", AV_CODEC_ID_MPEG4, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"ts,m2t,m2ts,mts", AV_CODEC_ID_H264, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    {"mp4", AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
    {"mkv", AV_CODEC_ID_NONE, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
    {"mov", AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
    {"3gp", AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_NONE},
};

// This is 1 GiB: larger packets are refused with ENOSPC before they reach the muxer.
constexpr int64_t kMaxPacketSize = 1LL << 30;

bool IsNamed(const AVFormatContext* ctx, const char* name) {
    return ctx && ctx->oformat && ctx->oformat->name && std::strcmp(ctx->oformat->name, name) == 0;
}

}  // namespace

namespace pressa::engine {

bool IsSameFilePath(const std::string& a, const std::string& b) {
    // An empty path never matches.
    if (a.empty() || b.empty()) return false;
    struct stat sa {
    }, sb{};
    // When both paths exist, device and inode decide, so hard links, symbolic links and different
    // spellings of one file compare equal.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    std::error_code ec;
    // Otherwise, for example when the output does not exist yet, the paths are compared as text
    // after being made absolute and having "." and ".." parts removed. So "out/../in.mp4" equals
    // "in.mp4" in the same directory.
    const auto na = std::filesystem::absolute(a, ec).lexically_normal();
    const auto nb = std::filesystem::absolute(b, ec).lexically_normal();
    return na == nb;
}

}  // namespace pressa::engine

MCMuxerBase::~MCMuxerBase() = default;

int32_t MCMuxerBase::InitOutputFmt(const char* outputPath, const char* formatName, const char* inputPath) {
    constexpr const char* kModule = "MCMuxerBase::InitOutputFmt";
    if (!outputPath || !*outputPath) {
        SetEngineError(error, AVERROR(EINVAL), kModule);
        return error.code;
    }
    // Writing over the input would truncate the file that is still being read, so the same file is
    // refused.
    if (inputPath && IsSameFilePath(outputPath, inputPath)) {
        SetEngineError(error, AVERROR(EINVAL), kModule);
        return error.code;
    }
    av::OutputFormatPtr ctx;
    // An empty format name is passed as null, which lets FFmpeg guess the muxer from the output
    // path.
    const char* name = formatName && *formatName ? formatName : nullptr;
    int ret = avformat_alloc_output_context2(av::InOutPtr(ctx), nullptr, name, outputPath);
    if (ret < 0 || !ctx) {
        SetEngineError(error, ret < 0 ? ret : AVERROR_UNKNOWN, kModule);
        return error.code;
    }
    // formatContext and path change only on success. A failure leaves any earlier context in
    // place.
    formatContext = std::move(ctx);
    path = outputPath;
    return 0;
}

void MCMuxerBase::GetDefaultCodecs(int* video, int* audio, int* textSubtitle, int* pictureSubtitle) const {
    int v = 0, a = 0, t = 0, p = 0;
    const AVOutputFormat* fmt = formatContext ? formatContext->oformat : nullptr;
    if (fmt) {
        v = fmt->video_codec;
        a = fmt->audio_codec;
        if (fmt->subtitle_codec != AV_CODEC_ID_NONE) {
            // The muxer's single default subtitle codec is filed as text or picture by its
            // descriptor's text-subtitle property.
            const AVCodecDescriptor* d = avcodec_descriptor_get(fmt->subtitle_codec);
            if (d && (d->props & AV_CODEC_PROP_TEXT_SUB)) t = fmt->subtitle_codec;
            else p = fmt->subtitle_codec;
        }
        if (fmt->extensions) {
            for (const DefaultCodecRow& row : kDefaultCodecs) {
                // The whole extension list must match as one string. The "rm,ra" row applies only
                // to a muxer whose list is exactly "rm,ra", not to each extension separately.
                if (std::strcmp(row.extensions, fmt->extensions) != 0) continue;
                if (row.video) v = row.video;
                if (row.audio) a = row.audio;
                if (row.textSubtitle) t = row.textSubtitle;
                if (row.pictureSubtitle) p = row.pictureSubtitle;
            }
        }
    }
    if (video) *video = v;
    if (audio) *audio = a;
    if (textSubtitle) *textSubtitle = t;
    if (pictureSubtitle) *pictureSubtitle = p;
}

int32_t MCMuxerBase::AddStream(AVCodecParameters* parameters, AVRational* timeBase) {
    constexpr const char* kModule = "MCMuxerBase::AddStream";
    if (!formatContext || !parameters || !timeBase) {
        SetEngineError(error, AVERROR(EINVAL), kModule);
        return error.code;
    }
    AVStream* st = avformat_new_stream(formatContext.get(), avcodec_find_encoder(parameters->codec_id));
    if (!st) {
        SetEngineError(error, AVERROR(ENOMEM), kModule);
        return error.code;
    }
    int ret = avcodec_parameters_copy(st->codecpar, parameters);
    if (ret < 0) {
        SetEngineError(error, ret, kModule);
        return ret;
    }
    // The tag copied from the source is cleared so the muxer picks its own tag for the codec.
    st->codecpar->codec_tag = 0;
    st->time_base = *timeBase;
    AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (IsNamed(formatContext.get(), "mxf")) {
            // MXF video gets 1/30 up to 30 fps and 1/60 above. A 1/25 time base gives fps 25 and
            // so 1/30, and 1/50 gives 1/60. A zero numerator counts as 0 fps.
            const int fps = st->time_base.num ? st->time_base.den / st->time_base.num : 0;
            st->time_base = AVRational{1, fps <= 30 ? 30 : 60};
        } else if (IsNamed(formatContext.get(), "mp3") || IsNamed(formatContext.get(), "flac") ||
                   (IsNamed(formatContext.get(), "asf") && EngineFileExtension(path) == "wma")) {
            // Video in these audio containers is written as an attached picture, such as cover
            // art.
            st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        } else if (IsNamed(formatContext.get(), "gif")) {
            // Time bases finer than 1/100 are coarsened: 1/1000 compares below 1/100 and is
            // replaced by it.
            if (st->time_base.num != 0 && av_cmp_q(st->time_base, AVRational{1, 100}) < 0) {
                st->time_base = AVRational{1, 100};
            }
        }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (IsNamed(formatContext.get(), "flv") || IsNamed(formatContext.get(), "swf")) {
            // Any other rate becomes 44100, so 48000 turns into 44100. More than two channels
            // become the default stereo layout.
            if (par->sample_rate != 11025 && par->sample_rate != 22050 && par->sample_rate != 44100) {
                par->sample_rate = 44100;
            }
            if (par->ch_layout.nb_channels > 2) {
                av_channel_layout_uninit(&par->ch_layout);
                av_channel_layout_default(&par->ch_layout, 2);
            }
        } else if (IsNamed(formatContext.get(), "mxf")) {
            par->sample_rate = 48000;
        } else if (IsNamed(formatContext.get(), "wtv")) {
            if (par->sample_rate < 44100) par->sample_rate = 44100;
        }
    }
    *timeBase = st->time_base;
    ret = avcodec_parameters_copy(parameters, par);
    if (ret < 0) {
        SetEngineError(error, ret, kModule);
        return ret;
    }
    return st->index;
}

int32_t MCMuxerBase::WritePacket(AVPacket* packet) {
    constexpr const char* kModule = "MCMuxerBase::WritePacket";
    if (!formatContext || !packet) {
        SetEngineError(error, AVERROR(EINVAL), kModule);
        return error.code;
    }
    if (packet->size > kMaxPacketSize) {
        SetEngineError(error, AVERROR(ENOSPC), kModule);
        return error.code;
    }
    // The interleaving call takes over the packet's reference whether it succeeds or fails.
    // packetsWritten counts only successful writes.
    int ret = av_interleaved_write_frame(formatContext.get(), packet);
    if (ret < 0) SetEngineError(error, ret, kModule);
    else ++packetsWritten;
    return ret;
}

int32_t MCMuxerBase::WriteHead(AVDictionary* options) {
    constexpr const char* kModule = "MCMuxerBase::WriteHead";
    // Ownership of options is taken so they are freed on every return, including the early error.
    av::DictionaryPtr opts(options);
    if (!formatContext) {
        SetEngineError(error, AVERROR(EINVAL), kModule);
        return error.code;
    }
    // MP3 output always gets an ID3v2.3 tag header.
    if (IsNamed(formatContext.get(), "mp3")) av_dict_set(av::InOutPtr(opts), "id3v2_version", "3", 0);
    int ret = 0;
    // The file is opened only for muxers that need one, and only when no I/O context was set
    // beforehand.
    if (!(formatContext->oformat->flags & AVFMT_NOFILE) && !formatContext->pb) {
        ret = avio_open(&formatContext->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    if (ret >= 0) ret = avformat_write_header(formatContext.get(), av::InOutPtr(opts));
    if (ret < 0) SetEngineError(error, ret, kModule);
    // Positive results from the header write are reported as 0.
    return ret < 0 ? ret : 0;
}

int32_t MCMuxerBase::WriteTrailer() {
    if (!formatContext) {
        SetEngineError(error, AVERROR(EINVAL), "MCMuxerBase::WriteTrailer");
        return error.code;
    }
    int ret = av_write_trailer(formatContext.get());
    if (ret < 0) SetEngineError(error, ret, "MCMuxerBase::WriteTrailer");
    return ret;
}
