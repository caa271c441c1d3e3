/*
 * Implements the QAE effect chain on FFmpeg: effects are argument sets tagged with a kind, and the
 * linker turns them into a libavfilter graph followed by a libswresample converter that fills an
 * output FIFO. The caller sets formats, adds effects, calls Start(true), feeds frames with
 * SendFrame and takes fixed-size frames with ReceiveFrame. Start(false) pushes out what the graph
 * and converter still hold. Without effects no graph is built, and input goes straight to the
 * converter.
 */
#include "platform/audiofx/ae_linker.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace QAE {

// AESmplFmt values are taken as FFmpeg sample-format numbers unchanged. Anything outside U8 to
// NB-1 becomes AE_SMPL_FMT_NONE.
AESmplFmt __FffmtToAefmt(int ffmpegFormat) {
    if (ffmpegFormat < AV_SAMPLE_FMT_U8 || ffmpegFormat >= AV_SAMPLE_FMT_NB) return AE_SMPL_FMT_NONE;
    return static_cast<AESmplFmt>(ffmpegFormat);
}

namespace {

// A value outside U8..S64P gives AV_SAMPLE_FMT_NONE, which Start then rejects with EINVAL.
AVSampleFormat ToFfmpeg(AESmplFmt format) {
    if (format < AE_SMPL_FMT_U8 || format > AE_SMPL_FMT_S64P) return AV_SAMPLE_FMT_NONE;
    return static_cast<AVSampleFormat>(format);
}

// A description longer than the 128-byte buffer comes back cut short.
std::string Describe(const AVChannelLayout& layout) {
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    return text;
}

using pressa::av::FramePtr;

// The format of the samples at some point of the chain.
struct SampleSpec {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    AVChannelLayout layout{};
};

class CAEEffect final : public IAEEffect {
public:
    // Each effect owns its argument set from construction until destruction. The linker owns the
    // effects themselves once AddEffect has stored them.
    explicit CAEEffect(AEEffectType type) : type_(type), arg_(__gnrArg()) {}
    ~CAEEffect() override { __releaseArg(&arg_); }
    IAEArg* GetArg() override { return arg_; }
    AEEffectType Type() const override { return type_; }

private:
    AEEffectType type_;
    IAEArg* arg_;
};

// Builds filters into one graph, each linked behind the previous one.
class GraphBuilder {
public:
    explicit GraphBuilder(AVFilterGraph* graph) : graph_(graph) {}

    // A filter made from an argument text (numbers and names only, never paths).
    int Make(const char* filter, const std::string& args, AVFilterContext** out) {
        const AVFilter* f = avfilter_get_by_name(filter);
        if (!f) return AVERROR_FILTER_NOT_FOUND;
        // NextName gives each instance a unique name, e.g. atempo0, atempo1. An empty argument
        // text passes null, so the filter keeps its defaults.
        return avfilter_graph_create_filter(out, f, NextName(filter).c_str(), args.empty() ? nullptr : args.c_str(),
                                            nullptr, graph_);
    }
    // Appends a filter behind *last and makes it the last one.
    int Append(const char* filter, const std::string& args, AVFilterContext** last) {
        AVFilterContext* ctx = nullptr;
        int ret = Make(filter, args, &ctx);
        if (ret < 0) return ret;
        // Output pad 0 of the previous filter feeds input pad 0 of the new one. On a failed link
        // the new filter stays in the graph, but *last is not moved.
        ret = avfilter_link(*last, 0, ctx, 0);
        if (ret < 0) return ret;
        *last = ctx;
        return 0;
    }
    AVFilterGraph* graph() const { return graph_; }
    std::string NextName(const char* filter) { return std::string(filter) + std::to_string(counter_++); }

private:
    AVFilterGraph* graph_;
    int counter_ = 0;
};

// Numbers go into filter argument text with six fixed decimals, e.g. 1.5 becomes 1.500000.
std::string FormatDouble(double v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", v);
    return text;
}

// Channel count, rate and format reduction. A layout FFmpeg knows is remixed; channels of an
// unknown layout are kept in order up to the count asked for.
int AppendFormat(GraphBuilder& b, const IAEArg& arg, const SampleSpec& in, AVFilterContext** last) {
    // A missing key gives -1, which leaves that part of the format unconstrained.
    const int channels = arg.GetInt("chnl_out", -1);
    const int rate = arg.GetInt("smplr_out", -1);
    const int format = arg.GetInt("fmt_out", -1);
    std::string args;
    auto add = [&args](const std::string& pair) { args += (args.empty() ? "" : ":") + pair; };
    // The format number is range-checked before its name is looked up, so an out-of-range value
    // adds nothing.
    if (format >= 0 && format < AV_SAMPLE_FMT_NB)
        add(std::string("sample_fmts=") + av_get_sample_fmt_name(static_cast<AVSampleFormat>(format)));
    if (rate > 0) add("sample_rates=" + std::to_string(rate));
    // Only a changed channel count touches the layout. With both layouts native, aformat remixes.
    // Otherwise a reduction uses pan to copy the first channels straight through, e.g. three
    // unspecified channels to two gives 'stereo|c0=c0|c1=c1'. Raising the count of a non-native
    // layout adds nothing.
    if (channels > 0 && channels != in.layout.nb_channels) {
        AVChannelLayout target{};
        av_channel_layout_default(&target, channels);
        if (in.layout.order == AV_CHANNEL_ORDER_NATIVE && target.order == AV_CHANNEL_ORDER_NATIVE) {
            add("channel_layouts=" + Describe(target));
        } else if (channels < in.layout.nb_channels) {
            std::string pan = Describe(target);
            for (int c = 0; c < channels; ++c) pan += "|c" + std::to_string(c) + "=c" + std::to_string(c);
            // Uninit resets the layout to empty, so the second uninit below is harmless.
            av_channel_layout_uninit(&target);
            int ret = b.Append("pan", pan, last);
            if (ret < 0) return ret;
        }
        av_channel_layout_uninit(&target);
    }
    // aformat is inserted only when a constraint was collected. Constraints join with ':', e.g.
    // 'sample_fmts=s16:sample_rates=44100'.
    return args.empty() ? 0 : b.Append("aformat", args, last);
}

// Tempo change without pitch change; atempo takes 0.5 to 100 per instance.
int AppendSpeed(GraphBuilder& b, double ratio, AVFilterContext** last) {
    // Zero, negative, NaN and unit ratios add nothing. Ratios outside one instance's range are
    // split into a chain whose product is the ratio: 0.2 gives 0.5, 0.5, 0.8, and 250 gives 100,
    // 2.5.
    if (!(ratio > 0) || ratio == 1.0) return 0;
    while (ratio < 0.5) {
        int ret = b.Append("atempo", "tempo=0.5", last);
        if (ret < 0) return ret;
        ratio /= 0.5;
    }
    while (ratio > 100.0) {
        int ret = b.Append("atempo", "tempo=100", last);
        if (ret < 0) return ret;
        ratio /= 100.0;
    }
    return b.Append("atempo", "tempo=" + FormatDouble(ratio), last);
}

// Background audio read from a file (repeated when asked), placed from mix_start for mix_nmb
// microseconds and mixed with the chain's own sound.
int AppendMix(GraphBuilder& b, const IAEArg& arg, AVFilterContext** last) {
    // An empty file name means no mix, and the chain is left unchanged.
    const std::string file = arg.GetString("mix_file_name");
    if (file.empty()) return 0;
    const bool repeat = arg.GetBool("mix_repeat", false);
    const int64_t start = std::max<int64_t>(0, arg.GetInt64("mix_start", 0));
    // Without mix_nmb the count is the int64 maximum, which fails the bound check below, so no end
    // trim is added.
    const int64_t count = arg.GetInt64("mix_nmb", std::numeric_limits<int64_t>::max());
    const int volumeDst = arg.GetInt("mix_volume_dst", 100);
    const int volumeSrc = arg.GetInt("mix_volume_src", 100);

    // The file name is an option value set through the API: no text parsing ever sees it.
    const AVFilter* movieFilter = avfilter_get_by_name("amovie");
    if (!movieFilter) return AVERROR_FILTER_NOT_FOUND;
    AVFilterContext* movie = avfilter_graph_alloc_filter(b.graph(), movieFilter, b.NextName("amovie").c_str());
    if (!movie) return AVERROR(ENOMEM);
    int ret = av_opt_set(movie, "filename", file.c_str(), AV_OPT_SEARCH_CHILDREN);
    // amovie's loop option counts plays: 0 repeats without end and 1 plays once.
    if (ret >= 0) ret = av_opt_set_int(movie, "loop", repeat ? 0 : 1, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0) ret = avfilter_init_str(movie, nullptr);
    if (ret < 0) return ret;

    AVFilterContext* background = movie;
    // mix_volume_dst scales the background in percent: 50 gives volume=0.500000.
    ret = b.Append("volume", "volume=" + FormatDouble(volumeDst / 100.0), &background);
    if (ret >= 0 && start > 0)
        ret = b.Append("adelay", "delays=" + FormatDouble(start / 1000.0) + ":all=1", &background);
    // atrim measures its end on the delayed stream in seconds, so the end is start plus count. For
    // example, start 2000000 and count 3000000 end the background at 5 s. The bound check keeps
    // start + count from overflowing.
    if (ret >= 0 && count > 0 && count < std::numeric_limits<int64_t>::max() - start) {
        ret = b.Append("atrim", "end=" + FormatDouble(static_cast<double>(start + count) / 1000000.0), &background);
    }
    // mix_volume_src scales the chain's own sound, and a volume filter is added only when it
    // differs from 100 percent.
    if (ret >= 0 && volumeSrc != 100) ret = b.Append("volume", "volume=" + FormatDouble(volumeSrc / 100.0), last);
    if (ret < 0) return ret;

    AVFilterContext* mix = nullptr;
    // Pad 0 takes the chain's own sound and pad 1 the background. duration=first ends the mix with
    // the chain's sound, and normalize=0 keeps both inputs at their set volumes instead of
    // dividing by the input count.
    ret = b.Make("amix", "inputs=2:duration=first:dropout_transition=0:normalize=0", &mix);
    if (ret >= 0) ret = avfilter_link(*last, 0, mix, 0);
    if (ret >= 0) ret = avfilter_link(background, 0, mix, 1);
    if (ret >= 0) *last = mix;
    return ret;
}

class CAELinkerFfmpeg final : public IAELinkerFfmpeg {
public:
    ~CAELinkerFfmpeg() override {
        av_channel_layout_uninit(&in_.layout);
        av_channel_layout_uninit(&out_.layout);
        av_channel_layout_uninit(&graphOut_.layout);
        FreeBuffer();
    }

    // The linker takes ownership of the effect. An effect added later applies only from the next
    // Build, run by Start or by a layout change.
    int AddEffect(int, IAEEffect* effect) override {
        if (!effect) return AVERROR(EINVAL);
        effects_.emplace_back(effect);
        return 0;
    }

    // Both layouts are FFmpeg's default for the channel count. Values are only stored here; Start
    // checks them.
    int SetFormats(int, AESmplFmt inFormat, int inChannels, int inRate, AESmplFmt outFormat, int outChannels,
                   int outRate) override {
        in_.format = ToFfmpeg(inFormat);
        in_.rate = inRate;
        av_channel_layout_uninit(&in_.layout);
        av_channel_layout_default(&in_.layout, inChannels);
        out_.format = ToFfmpeg(outFormat);
        out_.rate = outRate;
        av_channel_layout_uninit(&out_.layout);
        av_channel_layout_default(&out_.layout, outChannels);
        return 0;
    }

    int GetBufferedSamples() override { return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0; }

    int Start(bool start) override {
        if (!start) return Drain();
        if (in_.format == AV_SAMPLE_FMT_NONE || out_.format == AV_SAMPLE_FMT_NONE || in_.rate <= 0 || out_.rate <= 0 ||
            in_.layout.nb_channels <= 0 || out_.layout.nb_channels <= 0) {
            return AVERROR(EINVAL);
        }
        // tempo_ is the product of every positive speed ratio, e.g. 2.0 and 1.5 give 3.0. Here it
        // only scales the first output timestamp.
        tempo_ = 1.0;
        for (auto& e : effects_) {
            if (e->Type() == AE_EFFECT_SPEED) {
                double r = e->GetArg()->GetFloat("sox_ratio", 1.0f);
                if (r > 0) tempo_ *= r;
            }
        }
        // The FIFO holds converted output. 4096 samples is its starting size, and
        // av_audio_fifo_write enlarges it as needed.
        fifo_.reset(av_audio_fifo_alloc(out_.format, out_.layout.nb_channels, 4096));
        if (!fifo_) return AVERROR(ENOMEM);
        drained_ = false;
        return Build();
    }

    int SendFrame(int, const AVFrame* frame) override {
        if (!fifo_ || !frame || frame->nb_samples <= 0) return AVERROR(EINVAL);
        if (drained_) return AVERROR_EOF;
        // The clone is a new reference, so the caller's frame stays untouched. KEEP_REF below
        // keeps the clone valid after the graph takes its own reference.
        FramePtr own(av_frame_clone(frame));
        if (!own) return AVERROR(ENOMEM);
        // A frame whose layout differs from the one the chain was built for (same channel
        // count, other channels) rebuilds it; what the old chain holds is kept.
        if (own->ch_layout.nb_channels == in_.layout.nb_channels && own->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
            av_channel_layout_compare(&own->ch_layout, &in_.layout) != 0) {
            // Flush pushes end-of-stream through the old graph and empties the converter into the
            // FIFO before the layout is replaced and everything is rebuilt.
            int ret = Flush();
            if (ret < 0) return ret;
            av_channel_layout_uninit(&in_.layout);
            av_channel_layout_copy(&in_.layout, &own->ch_layout);
            ret = Build();
            if (ret < 0) return ret;
        }
        // Only the first frame sets the base: its pts is rescaled from input to output rate and
        // divided by the tempo. For example, pts 48000 at 48 kHz into 44.1 kHz with tempo 2 gives
        // 22050.
        if (!basePtsSet_) {
            basePtsSet_ = true;
            const int rate = own->sample_rate > 0 ? own->sample_rate : in_.rate;
            if (own->pts != AV_NOPTS_VALUE) {
                basePts_ = static_cast<int64_t>(
                    std::llround(static_cast<double>(av_rescale_q(own->pts, {1, rate}, {1, out_.rate})) / tempo_));
            }
        }
        // Without effects there is no graph, so samples go straight to the converter.
        if (!graph_) return Convert(const_cast<const uint8_t**>(own->extended_data), own->nb_samples);
        int ret = av_buffersrc_add_frame_flags(source_, own.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
        if (ret < 0) return ret;
        return PullGraph();
    }

    AVFrame* ReceiveFrame(int samples, bool final) override {
        const int have = GetBufferedSamples();
        // Returns null until a full frame is buffered, unless final is set. A final partial frame
        // is padded with silence up to the requested size.
        if (samples <= 0 || have <= 0 || (have < samples && !final)) return nullptr;
        FramePtr frame(av_frame_alloc());
        if (!frame) return nullptr;
        frame->nb_samples = samples;
        frame->format = out_.format;
        frame->sample_rate = out_.rate;
        if (av_channel_layout_copy(&frame->ch_layout, &out_.layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0) {
            return nullptr;
        }
        const int n = std::min(have, samples);
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), n) < n) return nullptr;
        if (n < samples) {
            av_samples_set_silence(frame->extended_data, n, samples - n, out_.layout.nb_channels, out_.format);
        }
        // Timestamps advance by the requested count, padding included, from basePts_.
        frame->pts = basePts_ + emitted_;
        frame->time_base = AVRational{1, out_.rate};
        emitted_ += samples;
        return frame.release();
    }

private:
    // Effects graph (when there are effects) and the converter to the output format.
    int Build() {
        // source_ and sink_ belong to the graph and are released with it, so both are cleared
        // before anything is rebuilt.
        graph_.reset();
        source_ = sink_ = nullptr;
        swr_.reset();
        SampleSpec convertFrom;
        convertFrom.format = in_.format;
        convertFrom.rate = in_.rate;
        if (!effects_.empty()) {
            int ret = BuildGraph();
            if (ret < 0) return ret;
            av_channel_layout_uninit(&graphOut_.layout);
            // After configuration the sink reports the format the graph settled on, which becomes
            // the converter's input.
            graphOut_.format = static_cast<AVSampleFormat>(av_buffersink_get_format(sink_));
            graphOut_.rate = av_buffersink_get_sample_rate(sink_);
            ret = av_buffersink_get_ch_layout(sink_, &graphOut_.layout);
            if (ret < 0) return ret;
            convertFrom.format = graphOut_.format;
            convertFrom.rate = graphOut_.rate;
            // This is a shallow copy of graphOut_'s layout. convertFrom is never uninitialised, so
            // graphOut_ alone releases it.
            convertFrom.layout = graphOut_.layout;
        } else {
            convertFrom.layout = in_.layout;
        }
        // The converter maps whatever reaches it, graph output or raw input, to the output format,
        // rate and layout.
        int ret = swr_alloc_set_opts2(pressa::av::InOutPtr(swr_), &out_.layout, out_.format, out_.rate,
                                      &convertFrom.layout, convertFrom.format, convertFrom.rate, 0, nullptr);
        if (ret < 0) return ret;
        return swr_init(swr_.get());
    }

    int BuildGraph() {
        graph_.reset(avfilter_graph_alloc());
        if (!graph_) return AVERROR(ENOMEM);
        GraphBuilder b(graph_.get());
        // The time base is one sample, e.g.
        // 'time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=stereo'. An
        // unspecified layout passes only its channel count.
        std::string args = "time_base=1/" + std::to_string(in_.rate) + ":sample_rate=" + std::to_string(in_.rate) +
                           ":sample_fmt=" + av_get_sample_fmt_name(in_.format);
        if (in_.layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            args += ":channels=" + std::to_string(in_.layout.nb_channels);
        } else {
            args += ":channel_layout=" + Describe(in_.layout);
        }
        int ret = b.Make("abuffer", args, &source_);
        if (ret < 0) return ret;
        AVFilterContext* last = source_;
        // Effects are appended in the order they were added. AppendFormat is given the input spec,
        // not the output of earlier effects.
        for (auto& e : effects_) {
            const IAEArg& arg = *e->GetArg();
            switch (e->Type()) {
                case AE_EFFECT_FORMAT:
                    ret = AppendFormat(b, arg, in_, &last);
                    break;
                case AE_EFFECT_MIX:
                    ret = AppendMix(b, arg, &last);
                    break;
                case AE_EFFECT_SPEED:
                    ret = AppendSpeed(b, arg.GetFloat("sox_ratio", 1.0f), &last);
                    break;
                case AE_EFFECT_VOLUME: {
                    const double v = arg.GetFloat("volume_ratio", 1.0f);
                    // A negative or unit volume adds no filter.
                    if (v >= 0 && v != 1.0) ret = b.Append("volume", "volume=" + FormatDouble(v), &last);
                    break;
                }
            }
            if (ret < 0) return ret;
        }
        ret = b.Make("abuffersink", "", &sink_);
        if (ret >= 0) ret = avfilter_link(last, 0, sink_, 0);
        // Configuring the graph negotiates formats across all links; the sink's format is read
        // only after this.
        if (ret >= 0) ret = avfilter_graph_config(graph_.get(), nullptr);
        return ret;
    }

    // Moves everything the graph has ready through the converter into the output buffer.
    int PullGraph() {
        // One frame is reused: each received frame is converted and unreferenced before the next
        // one is taken.
        FramePtr out(av_frame_alloc());
        if (!out) return AVERROR(ENOMEM);
        for (;;) {
            int ret = av_buffersink_get_frame(sink_, out.get());
            // EAGAIN means the graph needs more input, and EOF follows a flush; both end the pull
            // without error.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
            if (ret < 0) return ret;
            ret = Convert(const_cast<const uint8_t**>(out->extended_data), out->nb_samples);
            av_frame_unref(out.get());
            if (ret < 0) return ret;
        }
    }

    // Converts samples (null: what the converter still holds) into the output buffer.
    int Convert(const uint8_t** data, int count) {
        // The room is an upper bound on output for count input samples plus what the converter
        // still buffers. The buffer is reallocated only when that bound passes capacity_.
        int room = swr_get_out_samples(swr_.get(), count);
        if (room < 0) return room;
        if (room == 0) return 0;
        if (room > capacity_) {
            FreeBuffer();
            // One pointer per channel suits planar formats; a packed format uses only the first.
            buffer_.assign(out_.layout.nb_channels, nullptr);
            int ret = av_samples_alloc(buffer_.data(), nullptr, out_.layout.nb_channels, room, out_.format, 0);
            if (ret < 0) {
                buffer_.clear();
                return ret;
            }
            capacity_ = room;
        }
        int got = swr_convert(swr_.get(), buffer_.data(), room, data, count);
        if (got < 0) return got;
        if (got > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(buffer_.data()), got) < got) {
            return AVERROR(ENOMEM);
        }
        return 0;
    }

    // Pushes out everything inside the graph and the converter.
    int Flush() {
        if (graph_) {
            int ret = av_buffersrc_add_frame(source_, nullptr);
            if (ret < 0) return ret;
            ret = PullGraph();
            if (ret < 0) return ret;
        }
        if (!swr_) return 0;
        for (;;) {
            const int before = GetBufferedSamples();
            // Null input drains the converter's delay. The loop ends once a pass adds nothing to
            // the FIFO.
            int ret = Convert(nullptr, 0);
            if (ret < 0) return ret;
            if (GetBufferedSamples() == before) return 0;
        }
    }

    int Drain() {
        // Draining happens once per Start. Later SendFrame calls get AVERROR_EOF.
        if (drained_ || !fifo_) return 0;
        drained_ = true;
        return Flush();
    }

    void FreeBuffer() {
        // av_samples_alloc makes one block starting at buffer_[0], so freeing that pointer frees
        // every plane.
        if (!buffer_.empty()) av_freep(&buffer_[0]);
        buffer_.clear();
        capacity_ = 0;
    }

    std::vector<std::unique_ptr<IAEEffect>> effects_;
    SampleSpec in_, out_, graphOut_;
    pressa::av::FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    pressa::av::ResamplerPtr swr_;
    pressa::av::AudioFifoPtr fifo_;
    std::vector<uint8_t*> buffer_;
    int capacity_ = 0;
    double tempo_ = 1.0;
    bool drained_ = false;
    bool basePtsSet_ = false;
    int64_t basePts_ = 0;
    int64_t emitted_ = 0;
};

}  // namespace

// Only the four listed kinds give an effect; any other number gives null.
IAEEffect* __gnrEffect(AEEffectType type) {
    switch (type) {
        case AE_EFFECT_FORMAT:
        case AE_EFFECT_MIX:
        case AE_EFFECT_SPEED:
        case AE_EFFECT_VOLUME:
            return new CAEEffect(type);
    }
    return nullptr;
}

IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return new CAELinkerFfmpeg(); }

// A null argument is ignored, and the caller's pointer is cleared after the delete.
void __releaseLinker(IAELinkerFfmpeg** linker) {
    if (!linker) return;
    delete *linker;
    *linker = nullptr;
}

}  // namespace QAE
