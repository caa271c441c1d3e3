/*
 * Runs one conversion as a state machine whose handlers pass a shared MCStateMachine between them.
 * StateInit opens the input and output, plans each output stream (copied or re-encoded), writes
 * the header and sets up the bitstream filter and the picture and sound converters. Packets then
 * go DeMux → DeCode → Convert → EnCode → Mux, or straight from DeMux to Mux for copied streams.
 * Each handler sets the next state from its return code. At end of input StateFlush drains each
 * re-encoded type in turn through the same states, then writes the trailer. StateError picks the
 * most specific recorded error.
 */
#include "engine/pipeline_states.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/codec_params.h"
#include "engine/engine_text.h"
#include "services/text.h"

extern "C" {
#include <libavutil/display.h>

using pressa::engine::AnyPipelineError;
using pressa::engine::BuildAudioEffectList;
using pressa::engine::kMCMediaTypeCount;
using pressa::engine::MCExtFilterSettings;
using pressa::engine::NextDrainType;
using enum pressa::engine::MCStateId;
}

namespace av = pressa::av;

namespace {

// Media-type indexes into the machine's per-type arrays; they take the FFmpeg enum values, so DATA
// (2) sits between audio and subtitle slots.
constexpr int kVideo = AVMEDIA_TYPE_VIDEO;
constexpr int kAudio = AVMEDIA_TYPE_AUDIO;
constexpr int kSubtitle = AVMEDIA_TYPE_SUBTITLE;
// A file that fails to read this many times in a row will not read again.
constexpr int kMaxReadErrors = 32;
// Ten seconds in AV_TIME_BASE (microsecond) units: the largest timestamp jump a discontinuous
// format may show before it is corrected.
constexpr int64_t kDiscontinuityThreshold = 10 * AV_TIME_BASE;
// 3600 × 30 seconds, i.e. 30 hours in microseconds: in formats without discontinuities, a
// timestamp this far from the prediction is discarded rather than shifted.
constexpr int64_t kDtsErrorThreshold = int64_t{3600} * 30 * AV_TIME_BASE;

// A stream flagged as an attached picture (cover art); null counts as not a cover.
bool IsCover(const AVStream* st) { return st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC); }

// True when the output container wants codec headers in extradata rather than in the packets;
// false while there is no muxer or output context yet.
bool GlobalHeader(const MCStateMachine* m) {
    return m->muxer && m->muxer->formatContext && (m->muxer->formatContext->oformat->flags & AVFMT_GLOBALHEADER);
}

bool IsH264OrHevc(int codecId) { return codecId == AV_CODEC_ID_H264 || codecId == AV_CODEC_ID_HEVC; }

// True when every filter setting in f is at the neutral value this check expects and nothing is
// burnt in. A copied video stream requires this, since copied pictures are never filtered.
bool NoVideoProcessing(const MCFilterParam& f, const std::string& burnSource) {
    return f.speed == 1.0 && f.contrast == 1.0 && f.saturation == 1.0 && f.brightness == 0.0 &&
           f.colorBalance[0] == 0 && f.colorBalance[1] == 0 && f.colorBalance[2] == 0 && !f.watermarkEnabled &&
           f.cropX == -1 && f.rotation == 0 && f.subtitleFile.empty() && burnSource.empty() &&
           f.customFilter.labelUsage.empty();
}

// The run fails with code; recorded in the machine when no pipeline object recorded why.
void RecordInitFailure(MCStateMachine* m, int code) {
    // A code already in the machine, or an error text held by a pipeline object, is more specific
    // and is kept.
    if (m->error.code == 0 && !AnyPipelineError(*m)) SetEngineError(m->error, code, "StateInit::StateHandle");
}

// Picks the input stream of each type (the caller's choice, else the demuxer's best) into the
// machine, and answers the codec of each type's output: 0 for a type the output does not get.
// A subtitle the output cannot carry as a stream of its own is burnt into the picture instead.
std::array<int, kMCMediaTypeCount> ChooseStreams(MCStateMachine* m, MCExtFilterSettings& ext) {
    // Writes the chosen stream indexes back into the run's settings, so later code sees the
    // resolved choice.
    MCConvertParam& p = m->param;
    int videoCodec = 0, audioCodec = 0, textCodec = 0, pictureCodec = 0;
    m->muxer->GetDefaultCodecs(&videoCodec, &audioCodec, &textCodec, &pictureCodec);

    const AVFormatContext* in = m->demuxer->formatContext.get();
    // Indexed by media type: video, audio, data (none), subtitle, attachment (none).
    const int best[kMCMediaTypeCount] = {m->demuxer->videoStreamIndex, m->demuxer->audioStreamIndex, -1,
                                         m->demuxer->subtitleStreamIndex, -1};
    for (int t : {kVideo, kAudio, kSubtitle}) {
        if (p.streamIndex[t] < 0) p.streamIndex[t] = best[t];
        const int idx = p.streamIndex[t];
        // An out-of-range index, or one whose stream has a different type than requested, leaves
        // that type without an input stream.
        AVStream* st = idx >= 0 && static_cast<unsigned>(idx) < in->nb_streams ? in->streams[idx] : nullptr;
        m->inStreams[t] = st && st->codecpar->codec_type == t ? st : nullptr;
    }
    // Burning subtitles leaves both subtitle codecs at 0, so the block below always routes the
    // subtitle into the picture.
    if (p.burnSubtitles) textCodec = pictureCodec = 0;

    int subtitleCodec = 0;
    if (m->inStreams[kSubtitle] && p.keepSubtitle) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(m->inStreams[kSubtitle]->codecpar->codec_id);
        // Text subtitles take the container's text codec and bitmap subtitles its picture codec; a
        // missing descriptor counts as bitmap.
        subtitleCodec = d && (d->props & AV_CODEC_PROP_TEXT_SUB) ? textCodec : pictureCodec;
        // A rotated or cropped picture would no longer line up with a separate subtitle stream,
        // and a 0 codec means the container cannot hold it. In either case the subtitle is burnt
        // from the input file instead.
        if (p.filter.rotation != 0 || p.filter.cropWidth != -1 || subtitleCodec == 0) {
            subtitleCodec = 0;
            ext.burnSource = m->inputPath;
        }
    }
    std::array<int, kMCMediaTypeCount> codecs{};
    if (m->inStreams[kVideo] && p.keepVideo) codecs[kVideo] = videoCodec;
    if (m->inStreams[kAudio] && p.keepAudio) codecs[kAudio] = audioCodec;
    if (m->inStreams[kSubtitle] && p.keepSubtitle) codecs[kSubtitle] = subtitleCodec;
    return codecs;
}

// How one output stream is to be made.
struct MCStreamPlan {
    // kStop: the container takes no further stream; the output keeps the ones it has.
    enum class Outcome { kMake, kSkip, kStop };
    // Stays kSkip on every early return, so a caller that gets 0 without a stream added simply
    // moves on.
    Outcome outcome = Outcome::kSkip;
    AVStream* output = nullptr;
    av::CodecParametersPtr parameters;  // the encoder's, as the container accepted them
    av::DictionaryPtr options;          // the encoder's
    AVRational timeBase{1, 1};
    AVRational guessedRate{0, 1};  // the input's frame rate
    bool copy = false;             // packets go out as they come in
};

// Plans the output stream of type t, made with codec from the machine's input stream of
// that type: checks that the input decodes, works out the picture size, builds the encoder's
// parameters, adds the output stream and decides whether packets can be copied. What it learns
// goes into the run's settings (picture size, timestamp repair) and ext (stream rotation).
// 0 with the plan, or a negative error.
int PlanStream(MCStateMachine* m, int t, int codec, MCExtFilterSettings& ext, MCStreamPlan& plan) {
    MCConvertParam& p = m->param;
    AVFormatContext* in = m->demuxer->formatContext.get();
    AVStream* st = m->inStreams[t];
    plan.outcome = MCStreamPlan::Outcome::kSkip;
    // Also recorded for CreateCoders, which gives it to the video decoder, and for the stream-copy
    // test below.
    plan.guessedRate = av_guess_frame_rate(in, st, nullptr);
    // Below one picture per second the timestamps are treated as unreliable for repair, and repair
    // is turned off for the whole run.
    if (t == kVideo && av_q2d(plan.guessedRate) < 1) p.fixTimestamps = 0;

    // The probe decode is skipped only when copying is allowed and the input already has the
    // requested encoder codec. In that case the stream can be copied without decoding.
    if (!(p.allowStreamCopy && st->codecpar->codec_id == p.encoderCodecId[t])) {
        MCDeCoderBase probe;
        if (probe.InitDeCoder(st->codecpar, st->time_base, nullptr) < 0) {
            // A picture or sound stream the caller keeps must not vanish from the output
            // unnoticed; subtitles and cover pictures are only extras.
            if (t == kSubtitle || IsCover(st)) return 0;
            m->error = probe.error;
            return probe.error.code;
        }
    }
    if (t == kVideo) {
        // A video stream with no picture size is skipped rather than failing the run.
        if (st->codecpar->width <= 0 || st->codecpar->height <= 0) return 0;
        ext.streamRotation = static_cast<int32_t>(GetStreamRotation(st));
        if (p.width < 1 || p.height < 1) {
            // Output size of the rotated, square-pixel picture. Example: 1920×1080 turned 90°
            // gives cos 0, sin 1, so width 1080 and height 1920. For 720×576 with SAR 16/15, r
            // reduces to 4/3 and W = 4·576/3 = 768.
            const double a = (p.filter.rotation + ext.streamRotation) * M_PI / 180.0;
            const AVRational sar = st->codecpar->sample_aspect_ratio;
            const AVRational s = sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
            const AVRational r = av_mul_q(AVRational{st->codecpar->width, st->codecpar->height}, s);
            // Display width at the stored height, computed in 64 bits so width × height cannot
            // overflow int.
            const double W = static_cast<double>(static_cast<int64_t>(r.num) * st->codecpar->height / r.den);
            const double H = st->codecpar->height;
            p.width = static_cast<int32_t>(std::fabs(std::cos(a) * W) + std::fabs(std::sin(a) * H));
            p.height = static_cast<int32_t>(std::fabs(std::cos(a) * H) + std::fabs(std::sin(a) * W));
        }
    }

    // Fills the encoder's parameters, options and time base from the settings and input stream;
    // the time base may be changed again below.
    int ret = BuildEncoderParameters(p, static_cast<AVCodecID>(codec), st, av::InOutPtr(plan.parameters),
                                     av::InOutPtr(plan.options), &plan.timeBase);
    if (ret < 0) return ret;
    AVRational& tb = plan.timeBase;
    // Pictures dropped for a lower frame rate stay dropped only when the encoder runs at
    // that lower rate; at the input's rate the constant-rate stage would repeat them.
    if (t == kVideo && p.frameRateFactor < 1 && p.frameRateFactor > 0 && !(p.frameRateNum && p.frameRateDen) &&
        !IsCover(st)) {
        // Encoder rate scaled by the factor. Example: a 1/30 time base with factor 0.5 gives 30 ×
        // 1/2 = 15 per second, so tb becomes 1/15. An explicit frame rate or a cover picture keeps
        // the base unchanged.
        AVRational rate = av_mul_q(av_inv_q(tb), av_d2q(p.frameRateFactor, 1000));
        if (rate.num > 0 && rate.den > 0) tb = av_inv_q(rate);
    }
    // The muxer may rewrite tb. A refusal is not an error here: the output keeps the streams
    // already added and planning stops.
    const int idx = m->muxer->AddStream(plan.parameters.get(), &tb);
    if (idx < 0) {
        plan.outcome = MCStreamPlan::Outcome::kStop;
        return 0;
    }
    plan.output = m->muxer->formatContext->streams[idx];

    const AVCodecParameters* par = plan.parameters.get();
    bool copy = false;
    // Copying needs the encoder's codec to equal the input's. Video also needs the same size, a
    // known input rate whose period equals the time base, and no filtering. Audio needs identical
    // rate and layout and no effects.
    if (p.allowStreamCopy && par->codec_id == st->codecpar->codec_id) {
        if (t == kVideo) {
            const AVRational inRate = NormalizeFrameRate(st, plan.guessedRate);
            copy = par->width == st->codecpar->width && par->height == st->codecpar->height && inRate.num > 0 &&
                   av_cmp_q(tb, av_inv_q(inRate)) == 0 && NoVideoProcessing(p.filter, ext.burnSource);
        } else if (t == kAudio) {
            // Any sound effect (speed, volume, mix, the caller's own) needs decoding.
            copy = par->sample_rate == st->codecpar->sample_rate &&
                   av_channel_layout_compare(&par->ch_layout, &st->codecpar->ch_layout) == 0 &&
                   par->ch_layout.nb_channels == st->codecpar->ch_layout.nb_channels && p.filter.mixFile.empty() &&
                   p.filter.volume == 1.0 && p.filter.speed == 1.0 && p.filter.extraEffects.empty();
        }
    }
    plan.copy = copy;
    plan.outcome = MCStreamPlan::Outcome::kMake;
    return 0;
}

// Makes the planned output stream of type t part of the run, with what turns the input's
// packets into its packets: copied packets need only the output's parameters (and, for H.264
// and HEVC without global headers, the bitstream filter set up with the converters);
// anything else gets a decoder and an encoder, a copying one when the codec stays.
// 0 or a negative error.
int CreateCoders(MCStateMachine* m, int t, MCStreamPlan& plan) {
    AVStream* st = m->inStreams[t];
    AVStream* os = plan.output;
    // Set before any coder exists, so the later states route on it even when this call then fails.
    m->streamCopy[t] = plan.copy ? 1 : 0;
    m->outStreams[t] = os;
    const bool globalHeader = GlobalHeader(m);

    // Copied streams get only parameters, except H.264 and HEVC in a container without global
    // headers. Those fall through and also get a decoder and a copying encoder.
    if (plan.copy && (globalHeader || !IsH264OrHevc(st->codecpar->codec_id))) {
        // A scratch codec context moves the input's parameters to the output together with the
        // planned time base.
        av::CodecContextPtr c(avcodec_alloc_context3(nullptr));
        int ret = c ? avcodec_parameters_to_context(c.get(), st->codecpar) : AVERROR(ENOMEM);
        if (ret >= 0) {
            c->time_base = plan.timeBase;
            ret = avcodec_parameters_from_context(os->codecpar, c.get());
        }
        if (ret >= 0 && t == kAudio) {
            const int ba = os->codecpar->block_align;
            // For these codecs the copied block_align is cleared in the cases listed.
            if ((os->codecpar->codec_id == AV_CODEC_ID_MP3 && (ba == 1 || ba == 576 || ba == 1152)) ||
                os->codecpar->codec_id == AV_CODEC_ID_AC3) {
                os->codecpar->block_align = 0;
            }
        }
        // A zero tag lets the output container pick its own tag for the codec instead of the
        // input's.
        os->codecpar->codec_tag = 0;
        return ret;
    }

    m->decoders[t] = std::make_unique<MCDeCoderBase>();
    // The decoder shares the run's cancel flag, so a cancel reaches it too.
    m->decoders[t]->runningFlag = m->cancelFlag;
    int ret = m->decoders[t]->InitDeCoder(st->codecpar, st->time_base, nullptr);
    if (ret < 0) return ret;
    // A copy that still needs a coder gets the stream-copy encoder; otherwise the hardware or
    // software encoder is chosen from the settings.
    if (plan.copy) m->encoders[t] = std::make_unique<MCEnCoderStreamCopy>();
    else if (m->param.useHwEncoder) m->encoders[t] = std::make_unique<MCEnCoderHw>();
    else m->encoders[t] = std::make_unique<MCEnCoderBase>();
    // The video decoder is given the rate guessed from the container, which the converters
    // configured later read from its context.
    if (t == kVideo) m->decoders[t]->codecContext->framerate = plan.guessedRate;
    // The encoder must put its headers in extradata when the container wants global headers.
    if (globalHeader) av_dict_set(av::InOutPtr(plan.options), "flags", "+global_header", AV_DICT_APPEND);
    ret = m->encoders[t]->InitEnCoder(plan.parameters.get(), plan.timeBase, av::InOutPtr(plan.options),
                                      m->decoders[t]->codecContext.get());
    // Copies the opened encoder's final parameters to the output stream, since opening may fill
    // fields the plan lacked.
    if (ret >= 0) ApplyEncoderToStream(os, m->encoders[t]->codecContext.get());
    return ret;
}

}  // namespace

namespace pressa::engine {

// Answers the first type after after (−1 starts at video) whose stream is re-encoded and has both
// coders, or −1. Without subtitles the search ends at the data slot, one below subtitles. Copied
// streams never need draining.
int NextDrainType(const MCStateMachine& m, int after, bool withSubtitles) {
    const int last = withSubtitles ? kSubtitle : kSubtitle - 1;
    for (int t = std::max(after + 1, 0); t <= last; ++t) {
        if (m.outStreams[t] && !m.streamCopy[t] && m.decoders[t] && m.encoders[t]) return t;
    }
    return -1;
}

}  // namespace pressa::engine

// ---------------------------------------------------------------------------------------------
// StateInit

int StateInit::StateHandle(MCStateMachine* m) {
    // Fresh muxer and demuxer per run; everything below hangs on them.
    m->muxer = std::make_unique<MCMuxerBase>();
    m->demuxer = std::make_unique<MCDeMuxerBase>();
    // The set-up's own reads give up as soon as the run is cancelled.
    m->demuxer->runningFlag = m->cancelFlag;
    // A run reads its own input and nothing else: a playlist inside it leads nowhere.
    m->demuxer->ownFileOnly = 1;
    MCExtFilterSettings ext;
    // A working copy: planning and set-up may add the burn source and stream rotation without
    // changing the run's settings.
    ext.filter = m->param.filter;

    int ret = OpenStreams(m, ext);
    if (ret >= 0) {
        AVFormatContext* out = m->muxer->formatContext.get();
        // AMV output needs sound blocks that match one picture each. Example: 22050 Hz with a 1/25
        // picture time base gives 40000 µs per picture, so perPicture = 882 samples, block_align =
        // 883/2 + 8 = 449 and frame_size = 882.
        if (out && std::strcmp(out->oformat->name, "amv") == 0 && m->outStreams[kAudio] && m->outStreams[kVideo]) {
            const int64_t rate = m->outStreams[kAudio]->codecpar->sample_rate;
            const AVRational tb = m->outStreams[kVideo]->time_base;
            const int64_t perPicture = av_rescale(rate, av_rescale(1000000, tb.num, tb.den), 1000000);
            AVCodecParameters* par = m->outStreams[kAudio]->codecpar;
            par->block_align = static_cast<int>((perPicture + 1) / 2 + 8);
            par->frame_size = static_cast<int>(perPicture);
            // The encoder is already open, so its context is updated to match the stream, or the
            // two would disagree.
            if (m->encoders[kAudio] && m->encoders[kAudio]->codecContext) {
                m->encoders[kAudio]->codecContext->block_align = par->block_align;
                m->encoders[kAudio]->codecContext->frame_size = par->frame_size;
            }
        }
        // The header goes out before the converters are set up; a failure in either ends the
        // set-up.
        ret = m->muxer->WriteHead(nullptr);
        if (ret >= 0) ret = SetupConverters(m, ext);
    }
    // The packet is not allocated here, so a missing packet is only reported as out of memory.
    if (!m->frame) m->frame.reset(av_frame_alloc());
    if (ret >= 0 && (!m->frame || !m->packet)) ret = AVERROR(ENOMEM);
    if (ret < 0) RecordInitFailure(m, ret);
    // Any failure sends the machine to StateError; otherwise reading starts.
    next_ = (ret < 0 || !m->frame) ? kStateError : kStateDeMux;
    return ret;
}

int StateInit::OpenStreams(MCStateMachine* m, MCExtFilterSettings& ext) {
    MCConvertParam& p = m->param;
    int ret = m->demuxer->InitDeMuxer(m->inputPath.c_str(), nullptr);
    if (ret < 0) return ret;
    // Input size read here for later use by the run.
    m->inputSize = GetFileSize64(PathFromOs(m->inputPath));
    // The input path is passed so the muxer can refuse to write over the source.
    ret = m->muxer->InitOutputFmt(m->outputPath.c_str(), p.outputFormat.empty() ? nullptr : p.outputFormat.c_str(),
                                  m->inputPath.c_str());
    if (ret < 0) return ret;

    const std::array<int, kMCMediaTypeCount> codecs = ChooseStreams(m, ext);
    AVFormatContext* in = m->demuxer->formatContext.get();
    // startTime starts at the container's start (if known) and only shrinks below, to the earliest
    // start of any used stream.
    if (in->start_time != AV_NOPTS_VALUE) m->startTime = in->start_time;

    for (int t : {kVideo, kAudio, kSubtitle}) {
        if (codecs[t] == 0) continue;
        MCStreamPlan plan;
        ret = PlanStream(m, t, codecs[t], ext, plan);
        // A planning error ends the set-up at once, leaving streams added so far in the output.
        if (ret < 0) return ret;
        if (plan.outcome == MCStreamPlan::Outcome::kSkip) continue;
        if (plan.outcome == MCStreamPlan::Outcome::kStop) break;
        ret = CreateCoders(m, t, plan);
        if (ret < 0) return ret;
        AVStream* st = m->inStreams[t];
        // A stream without a start time counts as starting at 0, which then also bounds startTime.
        if (st->start_time == AV_NOPTS_VALUE) st->start_time = 0;
        m->startTime = std::min(m->startTime, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    }

    AVFormatContext* out = m->muxer->formatContext.get();
    // A copied video stream keeps its display rotation by carrying the input's display matrix over
    // as side data.
    if (m->streamCopy[kVideo] && m->outStreams[kVideo]) {
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(m->inStreams[kVideo], AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size > 0) {
            if (uint8_t* dst = av_stream_new_side_data(m->outStreams[kVideo], AV_PKT_DATA_DISPLAYMATRIX, size)) {
                std::memcpy(dst, matrix, size);
            }
        }
    }
    // Streams the run does not use are not read at all.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        bool used = false;
        for (int t = 0; t < kMCMediaTypeCount; ++t) {
            // A stream counts as used only if its type got both an input and an output stream.
            if (m->inStreams[t] && m->outStreams[t] && m->inStreams[t]->index == static_cast<int>(i)) used = true;
        }
        if (!used) m->demuxer->DiscardStream(static_cast<int>(i));
    }
    // Only a failure from the metadata copy is returned; any positive result becomes 0.
    ret = CopyMetadataToOutput(p, *m->demuxer, out);
    return ret < 0 ? ret : 0;
}

int StateInit::SetupConverters(MCStateMachine* m, MCExtFilterSettings& ext) {
    const MCConvertParam& p = m->param;
    // Built from ext's filter copy, not the run's settings, so effects match what planning saw.
    std::vector<MCEffectItem> effects = BuildAudioEffectList(ext.filter);
    if (m->outStreams[kVideo]) {
        // The input subtitle gets burnt into the picture when it was kept and has a decoder but
        // got no output stream.
        if (m->inStreams[kSubtitle] && !m->outStreams[kSubtitle] && p.keepSubtitle && m->decoders[kSubtitle]) {
            ext.burnSource = m->inputPath;
        }
        if (m->streamCopy[kVideo]) {
            const int codec = m->inStreams[kVideo]->codecpar->codec_id;
            // Copied H.264/HEVC in a container without global headers gets the mp4-to-Annex-B
            // filter. StateMux decides per packet whether to use it.
            if (!GlobalHeader(m) && IsH264OrHevc(codec)) {
                const AVBitStreamFilter* f =
                    av_bsf_get_by_name(codec == AV_CODEC_ID_H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb");
                if (!f) return AVERROR_BSF_NOT_FOUND;
                int ret = av_bsf_alloc(f, av::InOutPtr(m->bsfs[kVideo]));
                if (ret < 0) return ret;
                AVBSFContext* bsf = m->bsfs[kVideo].get();
                ret = avcodec_parameters_copy(bsf->par_in, m->inStreams[kVideo]->codecpar);
                if (ret >= 0) ret = avcodec_parameters_copy(bsf->par_out, m->outStreams[kVideo]->codecpar);
                // Copied packets are already rescaled to the output's time base in StateDeMux, so
                // both sides of the filter use it.
                bsf->time_base_in = m->outStreams[kVideo]->time_base;
                bsf->time_base_out = m->outStreams[kVideo]->time_base;
                if (ret >= 0) ret = av_bsf_init(bsf);
                if (ret < 0) return ret;
            }
        } else if (m->decoders[kVideo] && m->encoders[kVideo]) {
            m->imageConvert = std::make_unique<MCImageConvertBase>();
            MCVideoFilterSettings settings = MCVideoFilterSettings::FromFilterParam(ext.filter);
            settings.streamRotation = ext.streamRotation;
            settings.burnSource = ext.burnSource;
            const AVCodecContext* enc = m->encoders[kVideo]->codecContext.get();
            // GIF output into an 8-bit palette switches the picture converter into palette mode.
            if (enc->codec_id == AV_CODEC_ID_GIF && enc->pix_fmt == AV_PIX_FMT_PAL8) settings.gifPaletteMode = 1;
            m->imageConvert->settings = settings;
            // Configured between the decoder and encoder contexts.
            int ret = m->imageConvert->Configure(m->decoders[kVideo]->codecContext.get(), enc, -1);
            if (ret < 0) return ret;
        }
    }
    if (m->outStreams[kAudio] && !m->streamCopy[kAudio] && m->decoders[kAudio] && m->encoders[kAudio]) {
        m->audioConvert = std::make_unique<MCAudioConvertBase>();
        m->audioConvert->effects = std::move(effects);
        // Effects are moved in, so the local list is empty after this line.
        m->audioConvert->fillGaps = p.fillAudioGaps;
        int ret = m->audioConvert->Configure(m->decoders[kAudio]->codecContext.get(),
                                             m->encoders[kAudio]->codecContext.get(), -1);
        if (ret < 0) return ret;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// StateDeMux

void StateDeMux::Reset() {
    // Predictions reset to 0, not unknown, so after a reset the first packet of each stream is
    // measured against 0.
    for (int t = 0; t < kMCMediaTypeCount; ++t) lastPts[t] = lastDts[t] = nextDts[t] = 0;
    offsetSet = 0;
    offset = 0;
    readErrors = 0;
}

// Works on timestamps in microseconds (D is the packet's dts). All corrections move the shared
// offset, so every stream shifts with it.
void StateDeMux::CorrectDiscontinuity(MCStateMachine* m, int type) {
    AVPacket* pkt = m->packet.get();
    AVStream* st = m->inStreams[type];
    const AVInputFormat* ifmt = m->demuxer->formatContext->iformat;
    const bool discont = ifmt && (ifmt->flags & AVFMT_TS_DISCONT);
    // Rounding to the nearest value; passing min and max through keeps those extremes unchanged.
    const int64_t D = pkt->dts == AV_NOPTS_VALUE
                          ? AV_NOPTS_VALUE
                          : av_rescale_q_rnd(pkt->dts, st->time_base, AV_TIME_BASE_Q,
                                             static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    auto correct = [&](int64_t delta) {
        // Lowers offset by delta, so StateHandle shifts later packets of every stream by the same
        // amount. This packet is moved back here directly. Example: predicted 5 s, read 65 s gives
        // delta 60 s, and offset drops by 60 s.
        offset -= delta;
        pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, st->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, st->time_base);
    };
    if (type == kVideo || type == kAudio) {
        // With no prediction for this stream, a discontinuous format is measured against the last
        // position read from any stream.
        if (D != AV_NOPTS_VALUE && nextDts[type] == AV_NOPTS_VALUE && discont && m->readPosition != AV_NOPTS_VALUE) {
            const int64_t delta = D - m->readPosition;
            if (std::llabs(delta) > kDiscontinuityThreshold) correct(delta);
        } else if (D != AV_NOPTS_VALUE && nextDts[type] != AV_NOPTS_VALUE) {
            const int64_t delta = D - nextDts[type];
            if (discont) {
                // Corrects a forward or backward jump over ten seconds, or a packet more than 0.1
                // s behind this stream's last pts or dts.
                if (std::llabs(delta) > kDiscontinuityThreshold ||
                    D + AV_TIME_BASE / 10 < std::max(lastPts[type], lastDts[type])) {
                    correct(delta);
                }
            } else {
                // In formats without discontinuities nothing is shifted; a dts or pts over thirty
                // hours from the prediction is dropped instead.
                if (std::llabs(delta) > kDtsErrorThreshold) pkt->dts = AV_NOPTS_VALUE;
                if (pkt->pts != AV_NOPTS_VALUE && std::llabs(av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q) -
                                                             nextDts[type]) > kDtsErrorThreshold) {
                    pkt->pts = AV_NOPTS_VALUE;
                }
            }
        }
    }
    // A known dts becomes the new prediction; a missing one is filled from the prediction if there
    // is one.
    if (pkt->dts != AV_NOPTS_VALUE) nextDts[type] = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
    else if (nextDts[type] != AV_NOPTS_VALUE) pkt->dts = av_rescale_q(nextDts[type], AV_TIME_BASE_Q, st->time_base);
    if (type == kVideo || type == kAudio) {
        // The prediction advances by the packet's duration; a packet without duration leaves the
        // next one unpredicted.
        if (pkt->duration != 0 && nextDts[type] != AV_NOPTS_VALUE) {
            nextDts[type] += av_rescale_q(pkt->duration, st->time_base, AV_TIME_BASE_Q);
        } else {
            nextDts[type] = AV_NOPTS_VALUE;
        }
    }
}

int StateDeMux::StateHandle(MCStateMachine* m) {
    // Decided once, on first use while it is −1, from whether the video output is a cover picture.
    if (coverMode == -1) coverMode = IsCover(m->outStreams[kVideo]) ? 1 : 0;
    next = kStateDeMux;
    int ret = m->demuxer->GetStreamPacket(m->packet.get());
    // End of input clears the error count and hands over to the drain.
    if (ret == AVERROR_EOF) {
        readErrors = 0;
        next = kStateFlush;
        return ret;
    }
    if (ret < 0) {
        // Read errors are returned one by one and the machine stays in DeMux. Only kMaxReadErrors
        // in a row end the run, recorded here unless the demuxer or machine already holds an
        // error.
        if (++readErrors >= kMaxReadErrors) {
            if (m->demuxer->error.text.empty() && m->error.code == 0) {
                SetEngineError(m->error, ret, "MCDeMuxerBase::GetStreamPacket");
            }
            next = kStateError;
        }
        return ret;
    }
    readErrors = 0;
    // Counts every packet read, also those of streams the run does not use.
    m->bytesRead += m->packet->size;
    int type = -1;
    for (int t = 0; t < kMCMediaTypeCount && type < 0; ++t) {
        if (m->inStreams[t] && m->inStreams[t]->index == m->packet->stream_index) type = t;
    }
    // A packet of an unused stream is dropped; the machine stays in DeMux.
    if (type < 0) return 0;
    AVStream* in = m->inStreams[type];
    // Cover-picture input is not decoded from the stream; StateFlush hands in the stream's
    // attached picture instead.
    if (m->outStreams[type] && !IsCover(in)) {
        next = kStateDeCode;
        AVPacket* pkt = m->packet.get();
        if (m->param.fixTimestamps) {
            if (!offsetSet) {
                // Set once per reset: shifts the run to start at 0, and CorrectDiscontinuity later
                // lowers it further.
                offset = -m->startTime;
                offsetSet = 1;
            }
            const int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, in->time_base);
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
            CorrectDiscontinuity(m, type);
        }
        if (pkt->pts != AV_NOPTS_VALUE) lastPts[type] = av_rescale_q(pkt->pts, in->time_base, AV_TIME_BASE_Q);
        if (pkt->dts != AV_NOPTS_VALUE) {
            lastDts[type] = av_rescale_q(pkt->dts, in->time_base, AV_TIME_BASE_Q);
            // The read position shared by all streams, used for discontinuity checks when a stream
            // has no prediction.
            m->readPosition = lastDts[type];
        }
        if (m->streamCopy[type]) {
            // Copied packets skip the coders and go out in the output's time base.
            av_packet_rescale_ts(pkt, in->time_base, m->outStreams[type]->time_base);
            next = kStateMux;
        }
        // Once the output cover holds its picture, further video packets are read past.
        if (coverMode == 1 && type == kVideo && m->outStreams[kVideo]->attached_pic.data) next = kStateDeMux;
    }
    // Tells the next states which type the packet in m->packet belongs to.
    m->curType = type;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// StateDeCode

int StateDeCode::StateHandle(MCStateMachine* m) {
    const int t = m->curType;
    MCDeCoderBase* decoder = t >= 0 && t < kMCMediaTypeCount ? m->decoders[t].get() : nullptr;
    // A packet of a type without a decoder is given up, and reading continues.
    if (!decoder) {
        next_ = kStateDeMux;
        return AVERROR(EINVAL);
    }
    // A new packet is sent only when one was just read or handed in by the drain. Coming from
    // Convert or EnCode, the decoder is asked only for further frames.
    if (m->curState == kStateDeMux || m->curState == kStateFlush) {
        // Marks a real packet from the drain path (the cover picture), which nothing else will
        // follow.
        lastFromFlush_ = m->curState == kStateFlush && m->packet->size > 0;
        decoder->SendPacket(m->packet.get());
    }
    int ret = decoder->ReceiveFrame(m->frame.get(), &m->subtitle);
    if (ret == AVERROR(EAGAIN) && lastFromFlush_) {
        // Nothing follows a packet handed in by the end-of-input path: drain the decoder.
        lastFromFlush_ = 0;
        av_packet_unref(m->packet.get());
        // The unreferenced packet has no data, which tells the decoder to put out everything it
        // holds.
        decoder->SendPacket(m->packet.get());
        ret = decoder->ReceiveFrame(m->frame.get(), &m->subtitle);
    }
    if (ret == 0) {
        next_ = kStateConvert;
    } else if (ret == AVERROR_EOF) {
        // A subtitle decoder's end before the input ends only returns to reading; any other end
        // moves on to the drain.
        next_ = (t == kSubtitle && !m->flushing) ? kStateDeMux : kStateFlush;
    } else {
        next_ = kStateDeMux;  // more input needed, or a packet that does not decode
    }
    return ret;
}

// ---------------------------------------------------------------------------------------------
// StateConvert

int StateConvert::StateHandle(MCStateMachine* m) {
    next_ = kStateDeCode;
    const int t = m->curType;
    // Only video and audio have converters; other types, or a type without one, go straight to the
    // encoder.
    MCIImageConvert* picture = t == kVideo ? m->imageConvert.get() : nullptr;
    MCAudioConvertBase* sound = t == kAudio ? m->audioConvert.get() : nullptr;
    if (!picture && !sound) {
        next_ = kStateEnCode;
        return 0;
    }
    if (m->curState == kStateDeCode) {
        // Coming from DeCode the new frame is sent in. From elsewhere (the drain, or EnCode
        // wanting more) only pending output is pulled.
        int ret = picture ? picture->SendFrameConvert(m->frame.get()) : sound->SendFrameConvert(m->frame.get());
        av_frame_unref(m->frame.get());
        // A frame the converter refuses is skipped: back to the decoder for the next one.
        if (ret == AVERROR(EINVAL)) {
            next_ = kStateDeCode;
            return AVERROR(EAGAIN);
        }
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            next_ = ret == AVERROR_EOF ? kStateFlush : kStateError;
            return ret;
        }
    }
    int ret = picture ? picture->GetFrameConvert(m->frame.get()) : sound->GetFrameConvert(m->frame.get());
    if (ret == 0) {
        if (sound) {
            const AVCodecContext* enc = m->encoders[kAudio]->codecContext.get();
            // The converter's sound pts counts samples. It is moved to the encoder's base; e.g.
            // sample 44100 at 44100 Hz becomes 1000 in a 1/1000 time base.
            m->frame->pts = av_rescale_q(m->frame->pts, AVRational{1, enc->sample_rate}, enc->time_base);
        }
        next_ = kStateEnCode;
    } else if (ret == AVERROR_EOF) {
        next_ = kStateFlush;
    } else if (ret == AVERROR(EAGAIN)) {
        next_ = kStateDeCode;
    } else {
        next_ = kStateError;
    }
    return ret;
}

// ---------------------------------------------------------------------------------------------
// StateEnCode

int StateEnCode::StateHandle(MCStateMachine* m) {
    const int t = m->curType;
    MCEnCoderBase* encoder = t >= 0 && t < kMCMediaTypeCount ? m->encoders[t].get() : nullptr;
    if (!encoder) {
        next_ = kStateError;
        return AVERROR(EINVAL);
    }
    // Subtitles have no converter, so an encoder wanting more input goes back to the decoder.
    const int needMore = t == kSubtitle ? kStateDeCode : kStateConvert;
    int ret = 0;
    // A frame is sent only when one just came from the converter. From Mux or Flush the encoder is
    // only asked for further packets.
    if (m->curState == kStateConvert) {
        ret = encoder->SendFrame(m->frame.get(), t == kSubtitle ? &m->subtitle : nullptr);
    }
    if (ret == 0) ret = encoder->EnCodeFrame(m->packet.get());
    if (ret == 0) next_ = kStateMux;
    else if (ret == AVERROR(EAGAIN)) next_ = needMore;
    else if (ret == AVERROR_EOF) next_ = kStateFlush;
    else next_ = kStateError;
    return ret;
}

// ---------------------------------------------------------------------------------------------
// StateMux

int StateMux::StateHandle(MCStateMachine* m) {
    const int t = m->curType;
    AVStream* out = t >= 0 && t < kMCMediaTypeCount ? m->outStreams[t] : nullptr;
    if (!out) {
        next_ = kStateError;
        return AVERROR(EINVAL);
    }
    AVPacket* pkt = m->packet.get();
    pkt->stream_index = out->index;
    int ret = 0;
    bool write = true;
    // Only packets over four bytes are examined, since the check reads four bytes.
    if (m->bsfs[t] && pkt->size > 4) {
        if (t == kVideo && !m->bsfActive[t]) {
            const uint32_t head = (uint32_t{pkt->data[0]} << 24) | (uint32_t{pkt->data[1]} << 16) |
                                  (uint32_t{pkt->data[2]} << 8) | pkt->data[3];
            const uint8_t* extra = out->codecpar->extradata;
            // Checks Annex B start codes: 00 00 00 01, or a three-byte 00 00 01 prefix unless
            // extradata starts with byte 1 as in the length-prefixed configuration record. The
            // first packet without one switches the filter on for the rest of the run.
            const bool startCode = head == 1 || (head >= 256 && head <= 511 &&
                                                 (!extra || out->codecpar->extradata_size < 1 || extra[0] != 1));
            if (!startCode) m->bsfActive[t] = 1;
        }
        if (m->bsfActive[t]) {
            // One packet in, one out; a packet the filter does not return at once is not written
            // and ends the run as an error.
            ret = av_bsf_send_packet(m->bsfs[t].get(), pkt);
            if (ret >= 0) ret = av_bsf_receive_packet(m->bsfs[t].get(), pkt);
            if (ret < 0) write = false;
        }
    }
    if (write) {
        // Encoded packets are in the encoder's time base, copied ones already in the output's.
        if (!m->streamCopy[t]) av_packet_rescale_ts(pkt, m->encoders[t]->codecContext->time_base, out->time_base);
        // The first packet of a cover-picture output is kept as the stream's attached picture;
        // StateDeMux then skips further video.
        if (t == kVideo && IsCover(out) && !out->attached_pic.data) av_packet_ref(&out->attached_pic, pkt);
        ret = m->muxer->WritePacket(pkt);
        // Unless the settings say otherwise, failed writes of copied packets are ignored, except a
        // full disk.
        if (!m->param.failOnCopyWriteError && m->streamCopy[t] && ret < 0 && ret != AVERROR(ENOSPC)) ret = 0;
    }
    if (ret < 0) {
        SetEngineError(m->error, ret, "StateMux::StateHandle");
        next_ = kStateError;
    } else {
        // A copied packet needs the next read; an encoder may hold more packets, so it is asked
        // again.
        next_ = m->streamCopy[t] ? kStateDeMux : kStateEnCode;
    }
    return ret;
}

// ---------------------------------------------------------------------------------------------
// StateFlush

int StateFlush::StateHandle(MCStateMachine* m) {
    const int from = m->curState;
    const int t = m->curType;
    int ret = 0;
    // A drain of the current type has ended (or the input has): go on with the next type.
    // Subtitle decoders are drained too, so the subtitle they hold back is not lost.
    const bool nextType = from == kStateDeMux || from == kStateEnCode || (t == kSubtitle && from != kStateFlush);
    // Input end, an encoder's end, or a subtitle's end starts or continues the type-by-type drain.
    // From DeMux, on input end, the search begins after cursor, which is not reset in this
    // function.
    if (nextType) {
        m->flushing = 1;
        m->curType = -1;
        const int type = NextDrainType(*m, cursor, true);
        if (type >= 0) {
            cursor = type;
            m->curType = type;
            av_packet_unref(m->packet.get());
            // An empty packet tagged with the type's stream makes StateDeCode drain that decoder.
            m->packet->stream_index = m->inStreams[type]->index;
            next = kStateDeCode;
            // A cover picture never decoded so far is handed to the video decoder now, as a real
            // packet at time 0.
            if (type == kVideo && IsCover(m->inStreams[kVideo]) && !m->outStreams[kVideo]->attached_pic.data) {
                av::PacketPtr cover(av_packet_alloc());
                if (cover && av_packet_ref(cover.get(), &m->inStreams[kVideo]->attached_pic) == 0) {
                    av_packet_move_ref(m->packet.get(), cover.get());
                    m->packet->stream_index = m->inStreams[kVideo]->index;
                    m->packet->pts = m->packet->dts = 0;
                }
            }
            return 0;
        }
        // An input of which not one packet could be read (a lying index, a stream without
        // samples) has given nothing to convert: the container around no packets is no result.
        if (m->muxer->packetsWritten == 0) {
            SetEngineError(m->error, AVERROR_INVALIDDATA, "MCDeMuxerBase::GetStreamPacket");
            next = kStateError;
            return m->error.code;
        }
        // All types drained: the trailer finishes the output and the run ends.
        ret = m->muxer->WriteTrailer();
        next = ret < 0 ? kStateError : kStateEnd;
        return ret;
    }
    if (t == kAudio && from == kStateDeCode) {
        // Tells the sound converter no more input follows, then pulls what it still holds.
        if (m->audioConvert) m->audioConvert->Drain();
        next = kStateConvert;
    } else if (t == kVideo && from == kStateDeCode && m->imageConvert) {
        // Pictures still inside the filter graph are let out before the encoder is drained.
        av_frame_unref(m->frame.get());
        // An empty frame marks the end of the picture filter's input. curState is set to Flush
        // because StateConvert sends a frame only when curState is DeCode.
        ret = m->imageConvert->SendFrameConvert(m->frame.get());
        next = kStateConvert;
        if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) ret = 0;
        m->curState = kStateFlush;
    } else if ((t == kAudio || t == kVideo) && from == kStateConvert) {
        // The converter has run dry; a null frame starts draining the encoder.
        ret = m->encoders[t]->SendFrame(nullptr, nullptr);
        next = kStateEnCode;
    } else if ((t == kVideo || t == AVMEDIA_TYPE_DATA) && from == kStateDeCode) {
        // A video type without a picture converter (or the data slot) drains its encoder directly.
        ret = m->encoders[t]->SendFrame(nullptr, nullptr);
        next = kStateEnCode;
    }
    // End and need-more codes are part of draining; anything else ends the run.
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) next = kStateError;
    return ret;
}

// ---------------------------------------------------------------------------------------------
// StateError

int StateError::StateHandle(MCStateMachine* m) {
    // The demuxer's and decoders' errors replace any code already recorded; the encoders', muxer's
    // and converters' errors are used only when none is.
    if (m->demuxer && !m->demuxer->error.text.empty()) {
        m->error = m->demuxer->error;
        return 0;
    }
    for (int t = 0; t < kMCMediaTypeCount; ++t) {
        if (m->decoders[t] && !m->decoders[t]->error.text.empty()) {
            m->error = m->decoders[t]->error;
            return 0;
        }
    }
    if (m->error.code == 0) {
        // Only the first encoder with an error text is taken, in type order.
        for (int t = 0; t < kMCMediaTypeCount; ++t) {
            if (m->encoders[t] && !m->encoders[t]->error.text.empty()) {
                m->error = m->encoders[t]->error;
                break;
            }
        }
    }
    if (m->error.code == 0) {
        if (m->muxer && !m->muxer->error.text.empty()) m->error = m->muxer->error;
        else if (m->imageConvert && !m->imageConvert->error.text.empty()) m->error = m->imageConvert->error;
        else if (m->audioConvert && !m->audioConvert->error.text.empty()) m->error = m->audioConvert->error;
    }
    return 0;
}
