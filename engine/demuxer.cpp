/*
 * Opens a media input through FFmpeg and keeps the state the rest of the engine reads from.
 * InitDeMuxer builds a context with an interrupt callback and, when asked, an I/O guard. Names
 * that look like transport streams are opened with the MPEG-TS demuxer first, with a detecting
 * retry. Missing video codec ids are filled in from their tags, stream info is read, and the best
 * video, audio and subtitle streams are chosen. A fixer picked by demuxer name may then rewrite
 * durations: for AAC by walking ADTS frames in the file, for SWF from MediaInfo. GetStreamPacket,
 * GetAttachedPic, DiscardStream and SeekStream all work on the context that call produced.
 */
#include "engine/demuxer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "engine/engine_text.h"
#include "engine/mediainfo_binding.h"
#include "services/text.h"

using pressa::engine::CreateFmtBugfixer;

namespace av = pressa::av;

namespace {

// Module name recorded with InitDeMuxer's errors.
constexpr const char* kInitModule = "MCDeMuxerBase::InitDeMuxer";

bool IsForcedMpegTs(const std::string& path) {
    std::string ext = EngineFileExtension(path);
    // "ykv" is compared before lowering, so only that exact spelling matches. The other names
    // match in any case: "clip.M2TS" gives "m2ts" and is forced.
    if (ext == "ykv") return true;
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == "ts" || ext == "m2t" || ext == "m2ts" || ext == "mts" || ext == "mpegts";
}

void RepairCodecTags(AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        // Only video streams that FFmpeg left without a codec id but with a tag are looked at.
        // Other tags are left alone, and the stream stays without a decoder.
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->codec_id != AV_CODEC_ID_NONE || par->codec_tag == 0) continue;
        uint32_t tag = par->codec_tag;
        if (tag == MKTAG('H', '2', '6', '4')) {
            par->codec_id = AV_CODEC_ID_H264;
        } else if (tag == MKTAG('H', '2', '6', '5') || tag == MKTAG('X', '2', '6', '5') ||
                   tag == MKTAG('x', '2', '6', '5') || tag == MKTAG('H', 'E', 'V', 'C')) {
            par->codec_id = AV_CODEC_ID_HEVC;
        }
    }
}

// Sets the container duration in microseconds and rescales it into each stream's own time base.
// For example, 10,000,000 µs at 1/44100 gives 441000. With audioOnly set, streams that are not
// audio keep their duration.
void SetDuration(AVFormatContext* ctx, int64_t durationUs, bool audioOnly) {
    ctx->duration = durationUs;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (audioOnly && st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        st->duration = av_rescale_q(durationUs, AV_TIME_BASE_Q, st->time_base);
    }
}

}  // namespace

MCDeMuxerBase::~MCDeMuxerBase() = default;

int MCDeMuxerBase::InterruptCallback(void* opaque) {
    auto* self = static_cast<MCDeMuxerBase*>(opaque);
    // A nonzero return makes FFmpeg give up the blocking call. Abort sets abortRequested;
    // runningFlag dropping to 0 has the same effect.
    if (self->abortRequested) return 1;
    return (self->runningFlag && self->runningFlag->load() == 0) ? 1 : 0;
}

int MCDeMuxerBase::OpenOwnFileOnly(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                                   AVDictionary** options) {
    // Nested contexts (playlists) share the opaque value of the context we opened.
    auto* self = static_cast<MCDeMuxerBase*>(s->opaque);
    // Every open request goes through here, the input itself included. Only a URL equal to path is
    // passed on to FFmpeg's saved opener; any other URL gets EPERM.
    if (!self || !url || self->path != url) return AVERROR(EPERM);
    return self->defaultIoOpen_(s, pb, url, flags, options);
}

bool MCDeMuxerBase::NewContext() {
    // Replacing the handle frees any earlier context.
    formatContext.reset(avformat_alloc_context());
    if (!formatContext) return false;
    formatContext->interrupt_callback.callback = &MCDeMuxerBase::InterruptCallback;
    // Both callbacks find this object through opaque values, so the object must outlive the
    // context.
    formatContext->interrupt_callback.opaque = this;
    formatContext->opaque = this;
    if (ownFileOnly) {
        // The default opener is saved before it is replaced, so the guard can delegate to it.
        defaultIoOpen_ = formatContext->io_open;
        formatContext->io_open = &MCDeMuxerBase::OpenOwnFileOnly;
    }
    return true;
}

int32_t MCDeMuxerBase::InitDeMuxer(const char* filePath, AVDictionary* options) {
    // The dictionary is owned from here on and freed on every return path.
    av::DictionaryPtr opts(options);
    if (!filePath) {
        SetEngineError(error, AVERROR(EINVAL), kInitModule);
        return error.code;
    }
    formatContext.reset();
    path = filePath;
    if (!NewContext()) {
        SetEngineError(error, AVERROR(ENOMEM), kInitModule);
        return error.code;
    }

    // These defaults are added only when the caller has not set the keys; a caller's value wins.
    if (!av_dict_get(opts.get(), "scan_all_pmts", nullptr, 0)) av_dict_set(av::InOutPtr(opts), "scan_all_pmts", "1", 0);
    if (!av_dict_get(opts.get(), "probesize", nullptr, 0)) av_dict_set(av::InOutPtr(opts), "probesize", "100M", 0);

    // Opens the file with a format (null: detected) and reads its streams.
    auto openAndFind = [this](const AVInputFormat* format, av::DictionaryPtr& openOptions) {
        // On failure the context is freed and the handle left empty.
        int r = avformat_open_input(av::InOutPtr(formatContext), path.c_str(), format, av::InOutPtr(openOptions));
        if (r < 0) return r;
        RepairCodecTags(formatContext.get());
        return avformat_find_stream_info(formatContext.get(), nullptr);
    };

    int ret;
    if (IsForcedMpegTs(path)) {
        // A file named like a transport stream that does not read as one (no stream found) is
        // opened again with detection, on a new context with a copy of the options.
        av::DictionaryPtr retry;
        // avformat_open_input replaces the dictionary it is given with its unused entries. The
        // copy is taken first, so the retry starts from the caller's full options.
        av_dict_copy(av::InOutPtr(retry), opts.get(), 0);
        ret = openAndFind(av_find_input_format("mpegts"), opts);
        // A forced open that fails, or that finds no stream, is thrown away, and detection runs on
        // a fresh context.
        if (ret < 0 || formatContext->nb_streams == 0) {
            formatContext.reset();
            if (!NewContext()) {
                SetEngineError(error, AVERROR(ENOMEM), kInitModule);
                return error.code;
            }
            ret = openAndFind(nullptr, retry);
        }
    } else {
        ret = openAndFind(nullptr, opts);
    }
    if (ret < 0) {
        formatContext.reset();
        SetEngineError(error, ret, kInitModule);
        return ret;
    }
    // Stream probing may have read to the end of a short input; the flag is cleared so reading
    // starts fresh.
    if (formatContext->pb) formatContext->pb->eof_reached = 0;

    // Indices already set act as the wanted stream; -1 lets FFmpeg choose. Audio is chosen
    // relative to video, and subtitles relative to audio or else video. A kind with no stream gets
    // a negative index.
    videoStreamIndex = av_find_best_stream(formatContext.get(), AVMEDIA_TYPE_VIDEO, videoStreamIndex, -1, nullptr, 0);
    audioStreamIndex = av_find_best_stream(formatContext.get(), AVMEDIA_TYPE_AUDIO, audioStreamIndex,
                                           videoStreamIndex >= 0 ? videoStreamIndex : -1, nullptr, 0);
    int related = audioStreamIndex >= 0 ? audioStreamIndex : (videoStreamIndex >= 0 ? videoStreamIndex : -1);
    subtitleStreamIndex =
        av_find_best_stream(formatContext.get(), AVMEDIA_TYPE_SUBTITLE, subtitleStreamIndex, related, nullptr, 0);

    if (formatContext->iformat && formatContext->iformat->name) {
        // The fixer is looked up by the exact demuxer name, and the result of Fix is not used.
        if (auto fixer = CreateFmtBugfixer(formatContext->iformat->name)) fixer->Fix(formatContext.get());
    }
    return 0;
}

void MCDeMuxerBase::Abort() { abortRequested = 1; }

int32_t MCDeMuxerBase::GetStreamPacket(AVPacket* packet) {
    av_packet_unref(packet);
    // Without a context, the packet is empty and 0 is returned.
    if (!formatContext) return 0;
    int ret = av_read_frame(formatContext.get(), packet);
    if (ret >= 0) {
        // A packet without pts borrows its dts, which may itself be unset.
        if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
        return 0;
    }
    if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) {
        // End of file and EAGAIN replace the error code but clear its text and module, so they are
        // not reported as failures.
        error.code = ret;
        error.text.clear();
        error.module.clear();
        return ret;
    }
    SetEngineError(error, ret, "MCDeMuxerBase::GetStreamPacket");
    return ret;
}

int32_t MCDeMuxerBase::GetAttachedPic(AVPacket* packet) {
    av_packet_unref(packet);
    if (!formatContext) return 0;
    AVStream* pic = nullptr;
    // The chosen video stream is preferred when it is itself a cover picture; otherwise the first
    // stream flagged as one is used.
    if (videoStreamIndex >= 0 &&
        (formatContext->streams[videoStreamIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        pic = formatContext->streams[videoStreamIndex];
    } else {
        for (unsigned i = 0; i < formatContext->nb_streams && !pic; ++i) {
            if (formatContext->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) pic = formatContext->streams[i];
        }
    }
    // A cover stream without picture data counts as none: the packet stays empty and 0 is
    // returned.
    if (!pic || !pic->attached_pic.data) return 0;
    int ret = av_packet_ref(packet, &pic->attached_pic);
    if (ret < 0) SetEngineError(error, ret, "MCDeMuxerBase::GetAttachedPic");
    return ret;
}

void MCDeMuxerBase::DiscardStream(int streamIndex) {
    // Indices out of range are ignored. A discarded stream's packets are no longer returned by
    // av_read_frame.
    if (formatContext && streamIndex >= 0 && static_cast<unsigned>(streamIndex) < formatContext->nb_streams) {
        formatContext->streams[streamIndex]->discard = AVDISCARD_ALL;
    }
}

int32_t MCDeMuxerBase::SeekStream(int streamIndex, int64_t timestamp, bool seekToStart) {
    if (!formatContext) return 0;
    // For formats with timestamp discontinuities other than Ogg, a seek to the start goes to the
    // container's start_time. It uses stream -1, so the time is read in AV_TIME_BASE units.
    if (seekToStart && formatContext->iformat && (formatContext->iformat->flags & AVFMT_TS_DISCONT) &&
        std::strcmp(formatContext->iformat->name, "ogg") != 0) {
        timestamp = formatContext->start_time;
        streamIndex = -1;
    }
    // The target lies at or before timestamp: the window runs from INT64_MIN up to timestamp,
    // seeking backward.
    int ret =
        avformat_seek_file(formatContext.get(), streamIndex, INT64_MIN, timestamp, timestamp, AVSEEK_FLAG_BACKWARD);
    if (ret != 0) SetEngineError(error, ret, "MCDeMuxerBase::SeekStream");
    return ret;
}

bool MCaacFmtBugfixer::Fix(AVFormatContext* context) {
    static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    if (!context || !context->iformat || !context->url) return false;
    // The file is read again by its URL, apart from FFmpeg's own reading.
    std::FILE* f = std::fopen(context->url, "rb");
    if (!f) return false;

    // First ADTS sync word; the last byte of a chunk is kept so a sync across chunks is seen.
    long header = -1;
    unsigned char buf[1025];
    size_t carried = 0;
    long base = 0;  // file offset of buf[0]
    for (;;) {
        // Each chunk is read after the byte carried from the previous one, so buf holds up to 1025
        // bytes.
        size_t got = std::fread(buf + carried, 1, 1024, f);
        size_t n = carried + got;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (buf[i] == 0xFF && (buf[i + 1] & 0xF6) == 0xF0) {
                header = base + static_cast<long>(i);
                break;
            }
        }
        if (header >= 0 || got == 0) break;
        // Here n is at least 1, because an empty read has already left the loop. The last byte
        // moves to buf[0], and base keeps its file offset right, so 0xFF at a chunk's end and its
        // partner at the next chunk's start are still found.
        buf[0] = buf[n - 1];
        base += static_cast<long>(n) - 1;
        carried = 1;
    }
    if (header < 0) {
        std::fclose(f);
        return false;
    }

    unsigned char h[7];
    long pos = header;
    std::fseek(f, pos, SEEK_SET);
    if (std::fread(h, 1, 7, f) < 7) {
        std::fclose(f);
        return false;
    }
    int64_t frames = 0;
    int rate = 0;
    while (h[0] == 0xFF && (h[1] & 0xF6) == 0xF0) {
        // The 4-bit sampling index of each frame picks the rate; the last frame read decides the
        // rate used.
        rate = kRates[(h[2] >> 2) & 0xF];
        ++frames;
        // The 13-bit frame length spans header bytes 3 to 5 and includes the header itself.
        long length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        // A frame is at least its own header long; a shorter length would never advance.
        if (length < 7) break;
        pos += length;
        // The walk ends at the first position without a sync, or where the file ends.
        if (std::fseek(f, pos, SEEK_SET) != 0 || std::fread(h, 1, 7, f) < 7) break;
    }
    std::fclose(f);
    // An index with no rate in the table leaves rate 0, and the duration is not touched.
    if (rate == 0) return false;
    // Microseconds per 1024-sample frame, rounded up. At 44100 Hz this is 23220, so 1000 frames
    // give 23,220,000 µs.
    int64_t perFrame = (1024000000LL + rate - 1) / rate;
    int64_t duration = frames * perFrame;
    if (duration < 0) return false;
    // Only audio streams and the container get the new duration.
    SetDuration(context, duration, true);
    return true;
}

bool MCswfFmtBugfixer::Fix(AVFormatContext* context) {
    if (!context || !context->iformat || !context->url) return false;
    double seconds = GetDurationByMediaInfo(PathFromOs(context->url));
    // MediaInfo's 0 means "not known": keep FFmpeg's own reading then.
    if (!(seconds > 0)) return false;
    // The seconds are truncated before scaling: 12.7 s becomes 12,000,000 µs, set on every stream.
    SetDuration(context, static_cast<int64_t>(seconds) * 1000000LL, false);
    return true;
}

namespace pressa::engine {

std::shared_ptr<IFmtBugfixer> CreateFmtBugfixer(const std::string& formatName) {
    // The registry is built once. Each lookup makes a new fixer, and a name that is not listed
    // gives null.
    static const std::map<std::string, std::function<std::shared_ptr<IFmtBugfixer>()>> registry = {
        {"aac", [] { return std::make_shared<MCaacFmtBugfixer>(); }},
        {"swf", [] { return std::make_shared<MCswfFmtBugfixer>(); }},
    };
    auto it = registry.find(formatName);
    return it == registry.end() ? nullptr : it->second();
}

}  // namespace pressa::engine
