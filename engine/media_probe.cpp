/*
 * Probes one local file through the demuxer and builds a heap media record from its format
 * context. The record holds the container name and tags, then one entry per audio, video and
 * subtitle stream; the demuxer's chosen audio and video streams are also copied into the record's
 * main slots. Open must succeed before Fill, since Fill reads the demuxer's format context.
 * Durations and bit rates that FFmpeg leaves unknown or implausible are taken from MediaInfoLib
 * queries on the same path. Release, which the destructor also calls, drops the demuxer.
 */
#include "engine/media_probe.h"

#include <cstdio>

#include "engine/av_devices.h"
#include "engine/codec_params.h"
#include "engine/engine_text.h"
#include "engine/mediainfo_binding.h"
#include "services/text.h"

namespace {

double StreamSeconds(const AVStream* st) {
    // The stream duration is rescaled to milliseconds. A negative result, such as an unknown
    // duration, becomes 0 seconds.
    double ms = static_cast<double>(av_rescale_q(st->duration, st->time_base, AVRational{1, 1000}));
    double seconds = ms / 1000.0;
    return seconds >= 0 ? seconds : 0;
}

std::map<std::string, std::string> StreamTags(const AVDictionary* dict) {
    std::map<std::string, std::string> tags;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) tags[e->key] = e->value ? e->value : "";
    return tags;
}

}  // namespace

MCMediaInfo* MCMediaProbe::Open(const char* filePath) {
    pressa::engine::RegisterAvDevices();
    demuxer = std::make_unique<MCDeMuxerBase>();
    // The demuxer is handed the address of the probe's interrupt flag. The probe owns the demuxer,
    // so the flag lives at least as long as the demuxer does.
    demuxer->runningFlag = &running;
    if (!filePath) return nullptr;
    path = PathFromOs(filePath);
    // Only local files, and only this one: a crafted playlist must not make the probe reach
    // the network or read other files.
    demuxer->ownFileOnly = 1;
    AVDictionary* options = nullptr;
    // The whitelist limits FFmpeg to the file protocol, so URLs of any other protocol inside the
    // file are refused.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (demuxer->InitDeMuxer(filePath, options) < 0) return nullptr;
    return Fill();
}

MCMediaInfo* MCMediaProbe::Fill() {
    // The record is held in a unique_ptr so that every early return frees it. Ownership passes to
    // the caller only at the final release.
    auto info = std::make_unique<MCMediaInfo>();
    info->path = path;
    info->fileSize = GetFileSize64(path);
    AVFormatContext* ctx = demuxer ? demuxer->formatContext.get() : nullptr;
    if (!ctx) return nullptr;

    // ctx->duration is in microseconds. An unknown duration is negative and triggers the MediaInfo
    // fallback below.
    info->duration = static_cast<double>(ctx->duration) / 1000000.0;
    if (ctx->iformat && ctx->iformat->name) {
        std::wstring name = EngineUtf8ToWide(ctx->iformat->name);
        for (wchar_t& c : name) {
            if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
        }
        info->formatName = name;
        info->formatNames = EngineSplitW(name, L",");
        // The formats map keeps the original case of each comma-separated part, while formatName
        // and formatNames are lower-cased.
        for (const std::wstring& part : EngineSplitW(EngineUtf8ToWide(ctx->iformat->name), L",")) {
            info->tags.formats.insert_or_assign(part, part);
        }
    }
    ReadMediaTags(info->tags.tags, ctx->metadata, true);

    const int bestVideo = demuxer->videoStreamIndex;
    const int bestAudio = demuxer->audioStreamIndex;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info->hasAudio = 1;
            MCAudioStreamInfo a;
            a.streamIndex = i;
            a.channels = par->ch_layout.nb_channels;
            a.sampleRate = par->sample_rate;
            a.bitsPerSample = par->bits_per_raw_sample;
            a.bitRateKbps = static_cast<double>(par->bit_rate) / 1000.0;
            a.codecId = par->codec_id;
            a.codecName = avcodec_get_name(par->codec_id);
            a.timeBaseNum = st->time_base.num;
            a.timeBaseDen = st->time_base.den;
            a.duration = StreamSeconds(st);
            a.tags = StreamTags(st->metadata);
            // Audio stream tags are merged over the container's with overwrite on, so a later
            // audio stream wins for a shared key. Video and subtitle tags go only to their own
            // stream records.
            ReadMediaTags(info->tags.tags, st->metadata, true);
            // The demuxer's chosen audio stream becomes the main audio entry. If no stream index
            // matches, info->audio keeps its defaults.
            if (static_cast<int>(i) == bestAudio) info->audio = a;
            info->audioStreams.push_back(std::move(a));
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            info->hasVideo = 1;
            MCVideoStreamInfo v;
            v.streamIndex = static_cast<int32_t>(i);
            v.codecName = EngineUtf8ToWide(avcodec_get_name(par->codec_id));
            v.width = par->width;
            v.height = par->height;
            v.sampleAspectNum = par->sample_aspect_ratio.num;
            v.sampleAspectDen = par->sample_aspect_ratio.den;
            v.sizeText = std::to_wstring(par->width) + L"x" + std::to_wstring(par->height);
            v.duration = StreamSeconds(st);
            AVRational rate = NormalizeFrameRate(st, av_guess_frame_rate(ctx, const_cast<AVStream*>(st), nullptr));
            v.frameRateNum = rate.num;
            v.frameRateDen = rate.den;
            // A stream without a real frame rate (0/0, as cover pictures have) has no frame count.
            if (st->r_frame_rate.den != 0 && st->r_frame_rate.num > 0) {
                // For example, 10 s at 30000/1001 gives 10 / 1001 * 30000 = 299.7, which is
                // truncated to 299 frames.
                double frames = v.duration / st->r_frame_rate.den * st->r_frame_rate.num;
                v.frameCount = frames > 0 ? static_cast<uint64_t>(frames) : 0;
            }
            v.bitRateKbps = par->bit_rate / 1000;
            v.timeBaseNum = st->time_base.num;
            v.timeBaseDen = st->time_base.den;
            v.codecId = par->codec_id;
            v.tags = StreamTags(st->metadata);
            double rotation = GetStreamRotation(st);
            if (rotation != 0) {
                char text[64];
                std::snprintf(text, sizeof(text), "%lf", rotation);
                // Only a non-zero rotation is recorded, as text such as "90.000000".
                v.tags["rotate"] = text;
            }
            if (static_cast<int>(i) == bestVideo) info->video = v;
            info->videoStreams.push_back(std::move(v));
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            info->hasSubtitle = 1;
            MCSubtitleStreamInfo s;
            s.codecId = par->codec_id;
            s.streamIndex = static_cast<int32_t>(i);
            s.codecName = avcodec_get_name(par->codec_id);
            s.tags = StreamTags(st->metadata);
            info->subtitleStreams.push_back(std::move(s));
        }
    }

    const int64_t containerBitRate = ctx->bit_rate;
    // MediaInfo is asked when the audio rate is unknown or exceeds the whole container's rate, for
    // example when the container rate is 0. A MediaInfo answer of 0 keeps the FFmpeg value.
    if (info->audio.bitRateKbps <= 0 || containerBitRate < static_cast<int64_t>(info->audio.bitRateKbps * 1000)) {
        double rate = GetAudioBitRateByMediaInfo(path);
        if (rate > 0) info->audio.bitRateKbps = rate;
        if (info->audio.bitRateKbps < 0) info->audio.bitRateKbps = 0;
    }
    // Video uses the same test, but the MediaInfo answer replaces the value outright. If that
    // answer is below 1 kbit/s, the container rate is used instead: a stream rate of 0, a
    // MediaInfo answer of 0 and a container rate of 5,000,000 give 5000.
    if (info->video.bitRateKbps < 1 || containerBitRate < info->video.bitRateKbps * 1000) {
        info->video.bitRateKbps = GetVideoBitRateByMediaInfo(path);
        if (info->video.bitRateKbps < 1) info->video.bitRateKbps = containerBitRate / 1000;
    }
    // The MediaInfo duration also replaces both main stream durations, even when those were
    // already known.
    if (info->duration <= 0) {
        double seconds = GetDurationByMediaInfo(path);
        info->duration = seconds;
        info->audio.duration = seconds;
        info->video.duration = seconds;
    }

    // A record without a usable stream is freed here, and null is returned.
    if (!info->IsValid()) return nullptr;
    return info.release();
}

void MCMediaProbe::Release() {
    demuxer.reset();
    path.clear();
}
