/*
 * Builds the video filter graph of a run and feeds pictures into it. MCVideoFilter adds filters
 * straight into the graph through the API and burns subtitle files in. Text subtitles go through
 * the subtitles filter; bitmap subtitles are decoded into transparent canvases and sent through
 * their own buffer sources into overlays, refreshed from SendFrame as picture times pass.
 * MCVideoFilterPlus instead collects filter-graph text with generated labels and a usage count per
 * label. Finish checks that the counts balance, parses the text between the last API filter and
 * the buffer sink, and configures the graph.
 */
#include "engine/video_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>

using pressa::engine::EscapeRegex;
using pressa::engine::FormatFilterDouble;
}

namespace av = pressa::av;

namespace {

constexpr int64_t kCanvasChunk = 1000000;  // µs of one canvas send
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// A filter made through the API with its options set one by one: option values are never
// parsed as filter syntax, whatever characters a file name holds.
int MakeFilterWithOptions(AVFilterGraph* graph, const char* filterName, const std::string& instance,
                          const std::vector<std::pair<const char*, std::string>>& options, AVFilterContext** out) {
    const AVFilter* f = avfilter_get_by_name(filterName);
    if (!f) return AVERROR_FILTER_NOT_FOUND;
    AVFilterContext* ctx = avfilter_graph_alloc_filter(graph, f, instance.c_str());
    if (!ctx) return AVERROR(ENOMEM);
    for (const auto& [key, value] : options) {
        int ret = av_opt_set(ctx, key, value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) return ret;
    }
    // Every option is already set, so init gets no argument string.
    int ret = avfilter_init_str(ctx, nullptr);
    if (ret < 0) return ret;
    *out = ctx;
    return 0;
}

// Unlike MakeFilterWithOptions, args is parsed as filter option syntax; the calls here pass only
// text built from numbers.
int MakeFilter(AVFilterGraph* graph, const char* filterName, const std::string& instance, const char* args,
               AVFilterContext** out) {
    const AVFilter* f = avfilter_get_by_name(filterName);
    if (!f) return AVERROR_FILTER_NOT_FOUND;
    return avfilter_graph_create_filter(out, f, instance.c_str(), args, nullptr, graph);
}

// A transparent BGRA picture of the size, on a new buffer (the old one may still be in use
// inside the graph).
int NewCanvas(AVFrame* canvas, int width, int height) {
    av_frame_unref(canvas);
    canvas->format = AV_PIX_FMT_BGRA;
    canvas->width = width;
    canvas->height = height;
    int ret = av_frame_get_buffer(canvas, 0);
    if (ret < 0) return ret;
    // Rows are cleared one by one because linesize may exceed width*4; an all-zero BGRA pixel is
    // fully transparent.
    for (int y = 0; y < height; ++y) std::memset(canvas->data[0] + y * canvas->linesize[0], 0, width * 4);
    return 0;
}

}  // namespace

namespace pressa::engine {

// %g keeps numbers short: 1.5 becomes "1.5" and 0.0000001 becomes "1e-07".
std::string FormatFilterDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Puts a backslash before each regex metacharacter, so "v1.0" becomes v1\.0 and matches only that
// literal text.
std::string EscapeRegex(const std::string& text) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace pressa::engine

// Copies the listed fields of MCFilterParam by value into a fresh settings object.
MCVideoFilterSettings MCVideoFilterSettings::FromFilterParam(const MCFilterParam& f) {
    MCVideoFilterSettings s;
    s.speed = f.speed;
    s.contrast = f.contrast;
    s.brightness = f.brightness;
    s.saturation = f.saturation;
    std::copy(std::begin(f.colorBalance), std::end(f.colorBalance), s.colorBalance);
    s.subtitleFile = f.subtitleFile;
    s.rotation = f.rotation;
    s.watermarkEnabled = f.watermarkEnabled;
    s.watermarkPosition = f.watermarkPosition;
    s.watermarkWidth = f.watermarkWidth;
    s.watermarkHeight = f.watermarkHeight;
    s.watermarkFile = f.watermarkFile;
    s.cropX = f.cropX;
    s.cropY = f.cropY;
    s.cropWidth = f.cropWidth;
    s.cropHeight = f.cropHeight;
    s.padToAspect = f.padToAspect;
    s.gifPaletteFile = f.gifPaletteFile;
    s.customFilter = f.customFilter;
    return s;
}

// Draws the bitmap rectangles of a decoded subtitle onto a new transparent canvas and stamps the
// canvas with the subtitle's time in microseconds.
int RenderSubtitle(int width, int height, const AVSubtitle& subtitle, AVFrame* canvas) {
    int ret = NewCanvas(canvas, width, height);
    if (ret < 0) return ret;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* r = subtitle.rects[i];
        // Text rectangles, and rectangles that reach outside the canvas, are skipped with a
        // warning instead of failing the picture.
        if (r->type != SUBTITLE_BITMAP) {
            av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
            continue;
        }
        if (r->x < 0 || r->y < 0 || r->w < 0 || r->h < 0 || r->x + r->w > width || r->y + r->h > height) {
            av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r->x, r->y, r->w,
                   r->h, width, height);
            continue;
        }
        // data[0] holds one palette index per pixel and data[1] the palette of 32-bit colours,
        // which are copied straight into the BGRA canvas.
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
        for (int y = 0; y < r->h; ++y) {
            const uint8_t* src = r->data[0] + y * r->linesize[0];
            uint32_t* dst = reinterpret_cast<uint32_t*>(canvas->data[0] + (r->y + y) * canvas->linesize[0]) + r->x;
            for (int x = 0; x < r->w; ++x) dst[x] = palette[src[x]];
        }
    }
    // Display times are milliseconds counted from pts, and an unset end shows the subtitle for 500
    // ms. Example: pts 10,000,000 with start 200 and no end gives canvas pts 10,200,000 and
    // duration 500,000.
    const uint32_t end =
        subtitle.end_display_time == UINT32_MAX ? subtitle.start_display_time + 500 : subtitle.end_display_time;
    const int64_t start = subtitle.pts == AV_NOPTS_VALUE ? 0 : subtitle.pts;
    canvas->pts = start + int64_t{subtitle.start_display_time} * 1000;
    canvas->pkt_duration = (int64_t{end} - subtitle.start_display_time) * 1000;
    return 0;
}

// Burns one subtitle file into the picture after lastFilter; with no graph it does nothing. The
// stream's codec decides the route: text subtitles go to the subtitles filter, bitmap subtitles
// get a decoder, a canvas and an overlay, and any other codec fails.
int MCVideoFilter::AddSubtitles(const std::string& path, int pictureWidth, int pictureHeight, AVRational sar) {
    if (!graph) return 0;
    auto input = std::make_unique<MCSubtitleInput>();
    input->path = path;
    input->demuxer.ownFileOnly = 1;
    int ret = input->demuxer.InitDeMuxer(path.c_str(), nullptr);
    if (ret < 0) return ret;
    AVFormatContext* fmt = input->demuxer.formatContext.get();
    input->streamIndex = input->demuxer.subtitleStreamIndex;
    if (input->streamIndex < 0) return AVERROR_STREAM_NOT_FOUND;
    // ReadSubtitle later subtracts this positive container start time from each decoded time.
    input->startOffset = fmt->start_time != AV_NOPTS_VALUE && fmt->start_time > 0 ? fmt->start_time : 0;
    const AVStream* stream = fmt->streams[input->streamIndex];
    const AVCodecDescriptor* desc = avcodec_descriptor_get(stream->codecpar->codec_id);

    if (desc && (desc->props & AV_CODEC_PROP_TEXT_SUB)) {
        AVFilterContext* subtitles = nullptr;
        // Each subtitles filter gets a distinct instance name from subtitleCounter, and the path
        // goes in as an option, never as filter text.
        ret = MakeFilterWithOptions(graph.get(), "subtitles", "subtitles" + std::to_string(subtitleCounter++),
                                    {{"filename", path}}, &subtitles);
        if (ret >= 0) ret = avfilter_link(lastFilter, 0, subtitles, 0);
        if (ret < 0) return ret;
        lastFilter = subtitles;
        return 0;  // the filter reads the file itself; the input is closed again
    }

    // The canvas takes the picture's display shape at the picture's height. A 1920x1080 picture
    // with aspect 1/1 gives a ratio of 16/9 and a 1920x1080 canvas; a 1440x1080 picture with
    // aspect 4/3 also gives a 1920-wide canvas. An unset aspect counts as 1/1.
    AVRational aspect = (sar.num == 0 || sar.den == 0) ? AVRational{1, 1} : sar;
    aspect = av_mul_q(aspect, AVRational{pictureWidth, pictureHeight > 0 ? pictureHeight : 1});
    input->canvasHeight = pictureHeight;
    input->canvasWidth =
        aspect.den ? static_cast<int>(static_cast<int64_t>(pictureHeight) * aspect.num / aspect.den) : 0;
    ret = input->decoder.InitDeCoder(stream->codecpar, stream->time_base, nullptr);
    if (ret < 0) return ret;
    // The decoder is opened before the codec is checked; a codec that is neither a text nor a
    // bitmap subtitle ends here with AVERROR_FILTER_NOT_FOUND.
    if (!desc || !(desc->props & AV_CODEC_PROP_BITMAP_SUB)) return AVERROR_FILTER_NOT_FOUND;
    // Only the subtitle stream is read.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != input->streamIndex) input->demuxer.DiscardStream(static_cast<int>(i));
    }

    // k numbers this input's filter instances; subtitleCounter advances only after the whole chain
    // has been built.
    const int k = subtitleCounter;
    char args[512];
    // The buffer source takes BGRA canvases with microsecond timestamps, matching the times that
    // RenderSubtitle and UpdateSubtitle write.
    std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  input->canvasWidth, input->canvasHeight, static_cast<int>(AV_PIX_FMT_BGRA), 1, 1000000, 0, 1);
    AVFilterContext* source = nullptr;
    AVFilterContext* scale = nullptr;
    AVFilterContext* overlay = nullptr;
    ret = MakeFilter(graph.get(), "buffer", "in" + std::to_string(k), args, &source);
    char size[64];
    std::snprintf(size, sizeof(size), "%d:%d", width, height);
    // The canvas is scaled to the current output size, width by height, and laid over the main
    // picture at its top-left corner.
    if (ret >= 0) ret = MakeFilter(graph.get(), "scale", "scale" + std::to_string(k), size, &scale);
    if (ret >= 0) ret = MakeFilter(graph.get(), "overlay", "overlay" + std::to_string(k), "0:0", &overlay);
    if (ret >= 0) ret = avfilter_link(source, 0, scale, 0);
    if (ret >= 0) ret = avfilter_link(scale, 0, overlay, 1);
    // The main picture goes to overlay input 0 and the subtitle canvas to input 1.
    if (ret >= 0) ret = avfilter_link(lastFilter, 0, overlay, 0);
    av::FramePtr canvas(av_frame_alloc());
    if (ret >= 0 && !canvas) ret = AVERROR(ENOMEM);
    if (ret < 0) return ret;
    lastFilter = overlay;
    // These four lists are indexed alike: entry i of each belongs to the same subtitle file, and a
    // nextUpdates value of -1 means the canvas has never been sent.
    subtitleSources.push_back(source);
    subtitleInputs.push_back(std::move(input));
    canvases.push_back(std::move(canvas));
    nextUpdates.push_back(-1);
    ++subtitleCounter;
    return 0;
}

// Reads packets until the decoder gives one subtitle for the stream, stores it in pending and
// returns true. False means no subtitle was produced, and *ret is set only for a read error or a
// lack of memory.
bool MCVideoFilter::ReadSubtitle(MCSubtitleInput& input, int* ret) {
    *ret = 0;
    av::PacketPtr packet(av_packet_alloc());
    if (!packet) {
        *ret = AVERROR(ENOMEM);
        return false;
    }
    bool got = false;
    while (!got && !input.ended) {
        int r = input.demuxer.GetStreamPacket(packet.get());
        if (r == AVERROR_EOF) {
            // The decoder holds the last subtitle back until its input ends.
            av_packet_unref(packet.get());
            input.decoder.SendPacket(packet.get());
            got = input.decoder.ReceiveFrame(nullptr, &input.pending) == 0;
            input.ended = true;
            break;
        }
        if (r < 0) {
            *ret = r;
            break;
        }
        // Packets of other streams are skipped here as well, even though those streams are already
        // discarded.
        if (packet->stream_index != input.streamIndex) continue;
        input.decoder.SendPacket(packet.get());
        got = input.decoder.ReceiveFrame(nullptr, &input.pending) == 0;
    }
    if (got) {
        // Times are moved back by the file's start offset before they are compared with picture
        // times.
        if (input.pending.pts != AV_NOPTS_VALUE) input.pending.pts -= input.startOffset;
        input.hasPending = true;
    }
    return got;
}

// Keeps one canvas per subtitle file current for picture time t, in microseconds, and sends a
// reference to it into that file's buffer source.
int MCVideoFilter::UpdateSubtitle(size_t index, int64_t t) {
    MCSubtitleInput& input = *subtitleInputs[index];
    AVFrame* canvas = canvases[index].get();
    // Bring the canvas up to time t: the subtitle shown at t, or a transparent canvas until the
    // next one starts (or for good at the end of the file), so nothing stays on screen past
    // its end.
    for (int guard = 0; guard < 10000; ++guard) {
        // The current canvas still covers t, so no redraw is needed.
        if (input.canvasEnd != AV_NOPTS_VALUE && t < input.canvasEnd) break;
        if (!input.hasPending && !input.ended) {
            int ret = 0;
            if (!ReadSubtitle(input, &ret) && ret < 0) return ret;
        }
        // A blank canvas starts where the last canvas ended; before any canvas exists it starts at
        // t when t is negative, and at 0 otherwise.
        const int64_t blankFrom = input.canvasEnd != AV_NOPTS_VALUE ? input.canvasEnd : std::min<int64_t>(t, 0);
        if (input.hasPending) {
            const int64_t start = (input.pending.pts == AV_NOPTS_VALUE ? 0 : input.pending.pts) +
                                  int64_t{input.pending.start_display_time} * 1000;
            // The pending subtitle has started: draw it and loop again, since it may already have
            // ended before t and the next subtitle may be due.
            if (start <= t) {
                int ret = RenderSubtitle(input.canvasWidth, input.canvasHeight, input.pending, canvas);
                avsubtitle_free(&input.pending);
                input.hasPending = false;
                if (ret < 0) return ret;
                input.canvasEnd = canvas->pts + std::max<int64_t>(canvas->pkt_duration, 1);
                continue;
            }
            // The next subtitle lies ahead: show a blank canvas until it starts, at least one
            // microsecond long.
            int ret = NewCanvas(canvas, input.canvasWidth, input.canvasHeight);
            if (ret < 0) return ret;
            canvas->pts = blankFrom;
            input.canvasEnd = std::max(start, blankFrom + 1);
            break;
        }
        // No subtitle is left, so the blank canvas lasts to the end.
        int ret = NewCanvas(canvas, input.canvasWidth, input.canvasHeight);
        if (ret < 0) return ret;
        canvas->pts = blankFrom;
        input.canvasEnd = kForever;
        break;
    }
    // Without a drawn canvas there is nothing to send.
    if (!canvas->buf[0]) return 0;

    // The canvas goes out at most one second at a time, always later than the last send.
    int64_t from = canvas->pts;
    // Example: a canvas with pts 0 that lasts forever and has never been sent, at t = 5,000,000.
    // Because 0 + 1,000,000 < t, from jumps to t, until becomes 6,000,000, and the next update
    // falls due at picture time 6,000,000.
    if (input.lastSent != AV_NOPTS_VALUE) from = std::max(from, input.lastSent + 1);
    if (from + kCanvasChunk < t) from = t;
    const int64_t until =
        input.canvasEnd == kForever ? from + kCanvasChunk : std::min(input.canvasEnd, from + kCanvasChunk);
    av::FramePtr send(av_frame_alloc());
    if (!send) return AVERROR(ENOMEM);
    int ret = av_frame_ref(send.get(), canvas);
    if (ret < 0) return ret;
    send->pts = from;
    send->pkt_duration = std::max<int64_t>(until - from, 1);
    // KEEP_REF makes the source take its own reference, so the canvas stays usable here for the
    // next send.
    ret = av_buffersrc_add_frame_flags(subtitleSources[index], send.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) return ret;
    input.lastSent = from;
    nextUpdates[index] = from + send->pkt_duration;
    return 0;
}

// Feeds one picture into the main buffer source, or end of input when frame is null. It then
// refreshes each subtitle canvas whose next update time the picture's time has reached.
int MCVideoFilter::SendFrame(AVFrame* frame) {
    if (!bufferSource) return AVERROR(EINVAL);
    // The picture time is rescaled to microseconds, the unit of the subtitle canvases.
    const int64_t t = frame && frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, sourceTimeBase, AV_TIME_BASE_Q)
                                                            : AV_NOPTS_VALUE;
    int ret = av_buffersrc_add_frame_flags(bufferSource, frame, 0);
    if (ret < 0) return ret;
    if (!frame) {
        // The overlays wait for their canvases; ending those lets the last pictures out.
        for (AVFilterContext* source : subtitleSources) {
            if (av_buffersrc_add_frame(source, nullptr) < 0) continue;
        }
        return 0;
    }
    if (t == AV_NOPTS_VALUE) return ret;
    for (size_t i = 0; i < subtitleInputs.size(); ++i) {
        // Only inputs that were never sent (-1), or whose last send has run out by t, are
        // refreshed.
        if (nextUpdates[i] != -1 && nextUpdates[i] > t) continue;
        // A subtitle file that cannot be read on is skipped for this picture.
        UpdateSubtitle(i, t);
    }
    return ret;
}

// Each call gives a new label, such as scale0 and then scale1, from one counter shared by all
// names.
std::string MCVideoFilterPlus::NewLabel(const std::string& name) { return name + std::to_string(labelCounter++); }

// Appends one filter in graph syntax, for example "[in]yadif[yadif0];". Each label read adds 1 to
// its usage and each label written subtracts 1, so a label produced once and consumed once nets 0.
// An argument with an empty key is written as a bare value.
void MCVideoFilterPlus::AppendFilter(const std::vector<std::string>& inputs, const std::string& name, const Args& args,
                                     const std::vector<std::string>& outputs) {
    for (const std::string& l : inputs) {
        graphText += "[" + l + "]";
        labelUsage[l] += 1;
    }
    graphText += name;
    if (!args.empty()) {
        graphText += "=";
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) graphText += ":";
            graphText += args[i].first.empty() ? args[i].second : args[i].first + "=" + args[i].second;
        }
    }
    for (const std::string& l : outputs) {
        graphText += "[" + l + "]";
        labelUsage[l] -= 1;
    }
    graphText += ";";
}

int MCVideoFilterPlus::AddDeinterlace() {
    const std::string out = NewLabel("yadif");
    AppendFilter({currentLabel}, "yadif", {}, {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddColorBalance(double r, double g, double b) {
    const std::string out = NewLabel("colorbalance");
    const std::string R = FormatFilterDouble(r), G = FormatFilterDouble(g), B = FormatFilterDouble(b);
    // The same factor is set for the shadows, midtones and highlights of each colour.
    AppendFilter({currentLabel}, "colorbalance",
                 {{"rs", R}, {"rm", R}, {"rh", R}, {"gs", G}, {"gm", G}, {"gh", G}, {"bs", B}, {"bm", B}, {"bh", B}},
                 {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddEq(double contrast, double brightness, double saturation) {
    const std::string out = NewLabel("eq");
    AppendFilter({currentLabel}, "eq",
                 {{"contrast", FormatFilterDouble(contrast)},
                  {"brightness", FormatFilterDouble(brightness)},
                  {"saturation", FormatFilterDouble(saturation)}},
                 {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddRotate(double degrees) {
    // Angles are taken modulo a full turn, so -90 is the quarter turn back and 360 is none.
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    const double rad = a * M_PI / 180.0;
    // rw and rh are the bounding box of the turned picture: a 45° turn of 1920x1080 gives
    // 2121x2121, and a 90° turn swaps the two sides.
    const int rw = static_cast<int>(std::fabs(std::cos(rad)) * width + std::fabs(std::sin(rad)) * height);
    const int rh = static_cast<int>(std::fabs(std::cos(rad)) * height + std::fabs(std::sin(rad)) * width);
    auto step = [this](const char* name, const Args& args) {
        const std::string out = NewLabel(name);
        AppendFilter({currentLabel}, name, args, {out});
        currentLabel = out;
    };
    // Angles within one degree of a quarter, half or three-quarter turn use exact transposes or
    // flips instead of the rotate filter.
    if (std::fabs(a - 90) < 1) {
        step("transpose", {{"dir", "clock"}});
    } else if (std::fabs(a - 180) < 1) {
        step("hflip", {});
        step("vflip", {});
    } else if (std::fabs(a - 270) < 1) {
        step("transpose", {{"dir", "cclock"}});
    } else if (std::fabs(a) > 1 && std::fabs(a - 360) > 1) {
        char angle[64];
        std::snprintf(angle, sizeof(angle), "%f*PI/180", a);
        step("rotate", {{"angle", angle}, {"out_w", std::to_string(rw)}, {"out_h", std::to_string(rh)}});
    } else {
        // An angle within one degree of 0 or 360 adds nothing and keeps the size.
        return 0;
    }
    width = rw;
    height = rh;
    return 0;
}

int MCVideoFilterPlus::AddCrop(int cropWidth, int cropHeight, int x, int y) {
    // Odd sizes are rounded down to even, so 641 becomes 640; x and y are passed on as given.
    const int w = cropWidth % 2 ? cropWidth - 1 : cropWidth;
    const int h = cropHeight % 2 ? cropHeight - 1 : cropHeight;
    const std::string out = NewLabel("crop");
    AppendFilter(
        {currentLabel}, "crop",
        {{"w", std::to_string(w)}, {"h", std::to_string(h)}, {"x", std::to_string(x)}, {"y", std::to_string(y)}},
        {out});
    currentLabel = out;
    width = w;
    height = h;
    return 0;
}

int MCVideoFilterPlus::AddSetPts(double speed) {
    char expr[64];
    // Timestamps are divided by the speed: speed 2 gives 0.500000*PTS, so playback runs twice as
    // fast.
    std::snprintf(expr, sizeof(expr), "%f*PTS", 1.0 / speed);
    const std::string out = NewLabel("setpts");
    AppendFilter({currentLabel}, "setpts", {{"", expr}}, {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddScale(int w, int h) {
    const std::string out = NewLabel("scale");
    AppendFilter({currentLabel}, "scale", {{"w", std::to_string(w)}, {"h", std::to_string(h)}}, {out});
    currentLabel = out;
    width = w;
    height = h;
    return 0;
}

// Pads to w by h with the picture placed at x, y and black in the rest; the recorded size becomes
// the padded size.
int MCVideoFilterPlus::AddPad(int w, int h, int x, int y) {
    const std::string out = NewLabel("pad");
    AppendFilter({currentLabel}, "pad",
                 {{"w", std::to_string(w)},
                  {"h", std::to_string(h)},
                  {"x", std::to_string(x)},
                  {"y", std::to_string(y)},
                  {"color", "#000000"}},
                 {out});
    currentLabel = out;
    width = w;
    height = h;
    return 0;
}

// Inserts user-written graph text and renames its own labels to the given ones. Mismatched label
// counts or empty text add nothing and still return 0.
int MCVideoFilterPlus::AddCustomFilter(const MCCustomFilter& custom, const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs) {
    if (custom.inputLabels.size() != inputs.size() || custom.outputLabels.size() != outputs.size() ||
        custom.text.empty()) {
        return 0;
    }
    std::string text = custom.text;
    // Labels are literal text: escaped before they become part of a pattern.
    auto relabel = [&text](const std::string& from, const std::string& to) {
        // Matches the label only inside brackets, so renaming "a" changes "[a]" but not "[ab]".
        const std::regex pattern("\\[" + EscapeRegex(from) + "\\]", std::regex::ECMAScript);
        std::string replacement = "[" + to + "]";
        // '$' is special in a replacement text.
        std::string safe;
        // $ is doubled so that regex_replace writes it literally.
        for (char c : replacement) safe += c == '$' ? std::string("$$") : std::string(1, c);
        text = std::regex_replace(text, pattern, safe);
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        relabel(custom.inputLabels[i], inputs[i]);
        // As in AppendFilter, inputs count +1 and outputs count -1 toward the usage balance.
        labelUsage[inputs[i]] += 1;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        relabel(custom.outputLabels[i], outputs[i]);
        labelUsage[outputs[i]] -= 1;
    }
    graphText += text;
    return 0;
}

// Adds a movie source filter that reads the file, with the returned label as its output; it counts
// as producing that label. Only the first failure is kept in buildError, and the label is still
// returned so the caller can go on writing text that Finish will then refuse.
std::string MCVideoFilterPlus::AddMovieSource(const std::string& path) {
    const std::string label = NewLabel("movie");
    labelUsage[label] -= 1;
    if (!graph) {
        buildError = AVERROR(EINVAL);
        return label;
    }
    AVFilterContext* movie = nullptr;
    int ret = MakeFilterWithOptions(graph.get(), "movie", label, {{"filename", path}}, &movie);
    if (ret < 0) {
        if (buildError == 0) buildError = ret;
        return label;
    }
    fileSources.emplace_back(label, movie);
    return label;
}

int MCVideoFilterPlus::AddOverlayPicture(const std::string& path, int pictureHeight, const std::string& position) {
    const std::string movie = AddMovieSource(path);
    const std::string scaled = NewLabel("scale");
    // A width of -1 keeps the picture's aspect at the given height.
    AppendFilter({movie}, "scale", {{"w", "-1"}, {"h", std::to_string(pictureHeight)}}, {scaled});
    std::string x = "0", y = "0";
    // position is "x:y", split at the first colon; without a colon the picture goes to 0, 0.
    const size_t colon = position.find(':');
    if (colon != std::string::npos) {
        x = position.substr(0, colon);
        y = position.substr(colon + 1);
    }
    const std::string out = NewLabel("overlay");
    AppendFilter({currentLabel, scaled}, "overlay", {{"x", x}, {"y", y}}, {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddGifPalette(bool hasPaletteFile, const std::string& palettePath) {
    // A given palette file is applied to every picture. Otherwise the stream is split, a palette
    // is made per picture (stats_mode single), and that palette is applied as new.
    if (hasPaletteFile) {
        const std::string movie = AddMovieSource(palettePath);
        const std::string out = NewLabel("paletteuse");
        AppendFilter({currentLabel, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {out});
        currentLabel = out;
        return 0;
    }
    const std::string first = NewLabel("split");
    const std::string second = NewLabel("split");
    AppendFilter({currentLabel}, "split", {}, {first, second});
    const std::string palette = NewLabel("palettegen");
    AppendFilter({first}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}}, {palette});
    const std::string out = NewLabel("paletteuse");
    AppendFilter({second, palette}, "paletteuse", {{"new", "1"}}, {out});
    currentLabel = out;
    return 0;
}

// Counts the closing inputs as produced outside the text and the closing outputs as consumed
// outside it, then requires every label to net 0. It returns the text without its last ';', or
// AVERROR(EINVAL) on an imbalance. Example: after AddDeinterlace, in is +1 and yadif0 is -1, and
// closing with in and yadif0 brings both to 0.
int MCVideoFilterPlus::CloseGraphText(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                                      std::string* text) {
    text->clear();
    if (graphText.empty()) return 0;
    closingInputs = inputs;
    closingOutputs = outputs;
    std::map<std::string, int> usage = labelUsage;
    for (const std::string& l : inputs) usage[l] -= 1;
    for (const std::string& l : outputs) usage[l] += 1;
    for (const auto& [label, count] : usage) {
        if (count != 0) return AVERROR(EINVAL);
    }
    *text = graphText.substr(0, graphText.size() - 1);
    return 0;
}

AVFilterGraph* MCVideoFilterPlus::Finish() {
    // A recorded build error, a missing graph end or an unbalanced text makes the whole graph
    // refused.
    if (!graph || !bufferSink || !lastFilter || buildError < 0) return nullptr;
    std::string text;
    if (CloseGraphText({"in"}, {currentLabel}, &text) < 0) return nullptr;
    const unsigned before = graph->nb_filters;
    int ret;
    if (!text.empty()) {
        av::FilterInOutPtr outputs;  // where the text's open inputs come from
        // Prepends an entry so that the text's label name reads from pad 0 of ctx; returns false
        // on an allocation failure.
        auto addOutput = [&outputs](const std::string& name, AVFilterContext* ctx) {
            av::FilterInOutPtr io(avfilter_inout_alloc());
            if (!io) return false;
            io->name = av_strdup(name.c_str());
            io->filter_ctx = ctx;
            io->pad_idx = 0;
            io->next = outputs.release();
            outputs = std::move(io);
            return outputs->name != nullptr;
        };
        av::FilterInOutPtr inputs(avfilter_inout_alloc());
        // The text's "in" reads from lastFilter and each movie label reads from its movie filter;
        // the text's final label writes into the buffer sink.
        bool ok = inputs && addOutput("in", lastFilter);
        for (const auto& [label, ctx] : fileSources) ok = ok && addOutput(label, ctx);
        if (ok) {
            inputs->name = av_strdup(currentLabel.c_str());
            inputs->filter_ctx = bufferSink;
            inputs->pad_idx = 0;
            inputs->next = nullptr;
            ok = inputs->name != nullptr;
        }
        ret = ok ? avfilter_graph_parse_ptr(graph.get(), text.c_str(), av::InOutPtr(inputs), av::InOutPtr(outputs),
                                            nullptr)
                 : AVERROR(ENOMEM);
    } else {
        // With no text, the last API-built filter feeds the sink directly.
        ret = avfilter_link(lastFilter, 0, bufferSink, 0);
    }
    if (ret < 0) return nullptr;
    const unsigned added = graph->nb_filters - before;
    for (unsigned i = 0; i < added; ++i) std::swap(graph->filters[i], graph->filters[before + i]);
    // avfilter_graph_config configures every link of the graph, and ready is set only if it
    // succeeds.
    if (avfilter_graph_config(graph.get(), nullptr) < 0) return nullptr;
    ready = 1;
    return graph.get();
}
