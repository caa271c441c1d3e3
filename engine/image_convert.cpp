/*
 * Converts decoded video frames to the encoder's size, pixel format and frame rate through an
 * FFmpeg filter graph. Configure records the decoder and encoder settings and builds the chain; it
 * must run before frames are sent. SendFrameConvert pushes frames into the chain and rebuilds it
 * when a frame's size, format, interlacing or aspect changes. GetFrameConvert pulls filtered
 * pictures and places them on the output frame grid. heldFrame is the picture last handed out and
 * nextFrame the one just pulled; comparing their slots decides whether to repeat the held picture
 * or advance.
 */
#include "engine/image_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

namespace {
bool HasPicture(const AVFrame* f) { return f && (f->buf[0] || f->data[0]); }
}  // namespace

int MCImageConvertBase::Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) {
    if (!decoder || !encoder) {
        SetEngineError(error, AVERROR(EINVAL), "MCImageConvertBase::Configure");
        return error.code;
    }
    // This converts from the old inputTimeBase, so it must run before that field is replaced
    // below.
    if (heldFrame && heldFrame->pts != AV_NOPTS_VALUE && inputTimeBase.num > 0) {
        heldFrame->pts = av_rescale_q(heldFrame->pts, inputTimeBase, decoder->pkt_timebase);
    }
    // -1 keeps the frames' own timestamps; any other value restarts both frames at that pts.
    if (startPts != -1) {
        if (heldFrame) heldFrame->pts = startPts;
        if (nextFrame) nextFrame->pts = startPts;
    }
    chain.reset();
    inputHeight = decoder->height;
    inputWidth = decoder->width;
    // An unknown (negative) decoder format is stored as 0, so the buffer source never gets a
    // negative format.
    inputPixelFormat = decoder->pix_fmt < 0 ? 0 : decoder->pix_fmt;
    inputFrameRate = decoder->framerate;
    inputTimeBase = decoder->pkt_timebase;
    sampleAspectRatio = decoder->sample_aspect_ratio;
    outputHeight = encoder->height;
    outputWidth = encoder->width;
    outputPixelFormat = encoder->pix_fmt;
    outputFrameRate = encoder->framerate;
    outputTimeBase = encoder->time_base;
    // Frames are allocated once and kept across reconfigures, so a held picture survives a
    // rebuild.
    if (!heldFrame) heldFrame.reset(av_frame_alloc());
    if (!nextFrame) nextFrame.reset(av_frame_alloc());
    if (!heldFrame || !nextFrame) {
        SetEngineError(error, AVERROR(ENOMEM), "MCImageConvertBase::Configure");
        return error.code;
    }
    return ConfigureFilter();
}

int MCImageConvertBase::InitGraph(AVFilterGraph** graphOut, AVFilterContext** sourceOut, AVFilterContext** sinkOut) {
    pressa::av::FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) return AVERROR(ENOMEM);
    char args[512];
    int n = std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                          inputWidth, inputHeight, inputPixelFormat, inputTimeBase.num, inputTimeBase.den,
                          sampleAspectRatio.num, sampleAspectRatio.den);
    // frame_rate is appended only when it is known and the first part fit; n at or above the
    // buffer size means that part was cut off.
    if (inputFrameRate.num != 0 && inputFrameRate.den != 0 && n > 0 && n < static_cast<int>(sizeof(args))) {
        std::snprintf(args + n, sizeof(args) - n, ":frame_rate=%d/%d", inputFrameRate.num, inputFrameRate.den);
    }
    // Sets the scaler flags of every scale filter in this graph.
    if (settings.gifPaletteMode) graph->scale_sws_opts = av_strdup("flags=bilinear");
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int ret =
        avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "bufferh", args, nullptr, graph.get());
    if (ret >= 0) {
        ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "buffersinkh", nullptr, nullptr,
                                           graph.get());
    }
    if (ret >= 0) {
        const AVPixelFormat formats[] = {static_cast<AVPixelFormat>(outputPixelFormat), AV_PIX_FMT_NONE};
        // The sink accepts only the encoder's pixel format, which makes the graph convert to it.
        ret = av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    // On failure the smart pointer frees the graph, and the out-parameters are left unchanged.
    if (ret < 0) return ret;
    *graphOut = graph.release();
    *sourceOut = source;
    *sinkOut = sink;
    return 0;
}

int MCImageConvertBase::ConfigureFilter() {
    int ret = BuildChain();
    if (ret < 0) SetEngineError(error, ret, "MCImageConvertBase::ConfigureFilter");
    return ret;
}

int MCImageConvertBase::BuildChain() {
    chain.reset();
    auto c = std::make_unique<MCVideoFilterPlus>();
    c->init = this;
    int ret = InitGraph(pressa::av::InOutPtr(c->graph), &c->bufferSource, &c->bufferSink);
    if (ret < 0) return ret;
    c->lastFilter = c->bufferSource;
    c->width = inputWidth;
    c->height = inputHeight;
    c->sourceTimeBase = inputTimeBase;
    const MCVideoFilterSettings& s = settings;

    // Filters are added in the order of the calls below. Burned-in source subtitles therefore pass
    // through colour, eq and rotation, while the subtitle file comes after rotation and before
    // crop.
    if (interlaced) c->AddDeinterlace();
    if (!s.burnSource.empty()) {
        ret = c->AddSubtitles(s.burnSource, inputWidth, inputHeight, sampleAspectRatio);
        if (ret < 0) return ret;
    }
    if (s.colorBalance[0] != 0 || s.colorBalance[1] != 0 || s.colorBalance[2] != 0) {
        c->AddColorBalance(s.colorBalance[0], s.colorBalance[1], s.colorBalance[2]);
    }
    if (s.contrast != 1 || s.brightness != 0 || s.saturation != 1) c->AddEq(s.contrast, s.brightness, s.saturation);
    if (s.rotation + s.streamRotation != 0) c->AddRotate(s.rotation + s.streamRotation);
    if (!s.subtitleFile.empty()) {
        ret = c->AddSubtitles(s.subtitleFile, inputWidth, inputHeight, sampleAspectRatio);
        if (ret < 0) return ret;
    }
    // A cropX of -1 means no crop.
    if (s.cropX != -1) c->AddCrop(s.cropWidth, s.cropHeight, s.cropX, s.cropY);
    if (s.speed != 1) c->AddSetPts(s.speed);
    if (!s.customFilter.labelUsage.empty()) {
        // The custom filter reads the current label and outputs "makerout", which the later steps
        // continue from.
        c->AddCustomFilter(s.customFilter, {c->currentLabel}, {"makerout"});
        c->currentLabel = "makerout";
    }
    if (s.watermarkEnabled) {
        // Uses the chain's current size rather than the input size.
        const int W = c->width, H = c->height;
        if (s.watermarkPosition == 0) {
            // Position 0 places two marks, each a tenth of the frame height, at top-left and
            // bottom-right, inset by a tenth of the mark's height.
            const int h = static_cast<int>(H * 0.1);
            c->AddOverlayPicture(s.watermarkFile, h, "overlay_h/10:overlay_h/10");
            c->AddOverlayPicture(s.watermarkFile, h, "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10");
        } else {
            const int sH = H / 10;
            // 1920x1080 with an 800x100 mark gives sH 108 and 800*108/100+10 = 874 ≤ 1920, so the
            // marks are 108 high. 1280x720 with a 4000x200 mark gives sH 72 and 1447 > 1280, so h
            // = 384*200/4000 = 19, a mark about 30% of the width.
            const bool tooWide = s.watermarkHeight != 0 && s.watermarkWidth * sH / s.watermarkHeight + sH / 10 > W;
            if (tooWide && s.watermarkWidth != 0) {
                const int h = (W * 3 / 10) * s.watermarkHeight / s.watermarkWidth;
                c->AddOverlayPicture(s.watermarkFile, h, "overlay_w/10:overlay_w/10");
                c->AddOverlayPicture(s.watermarkFile, h, "main_w-overlay_w-overlay_w/10:main_h-overlay_h-overlay_w/10");
                c->AddOverlayPicture(s.watermarkFile, h, "(main_w-overlay_w)/2:(main_h-overlay_h)/2");
            } else {
                c->AddOverlayPicture(s.watermarkFile, sH, "overlay_h/10:overlay_h/10");
                c->AddOverlayPicture(s.watermarkFile, sH,
                                     "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10");
                c->AddOverlayPicture(s.watermarkFile, sH, "(main_w-overlay_w)/2:(main_h-overlay_h)/2");
            }
        }
    }
    {
        const int W = c->width, H = c->height, W0 = outputWidth, H0 = outputHeight;
        const AVRational sar = sampleAspectRatio;
        const bool same = W == W0 && H == H0 && (sar.num == 0 || sar.den == 1 || sar.num == 1);
        if (!same) {
            if (s.padToAspect) {
                // Without a valid sample aspect ratio, square pixels are assumed. For 640x480 with
                // SAR 1 the aspect is 4/3; for a 1280x720 output that gives w = 720*4/3 = 960 and
                // h = 720, padded 160 on each side.
                AVRational aspect = (sar.num == 0 || (sar.num < 0) != (sar.den < 0)) ? AVRational{1, 1} : sar;
                aspect = av_mul_q(aspect, AVRational{W, H > 0 ? H : 1});
                // "& ~1" keeps the size even. If the result is wider than the output, the width is
                // fitted instead and the height derived from W0.
                int64_t w = aspect.den ? av_rescale(H0, aspect.num, aspect.den) & ~1LL : W0;
                int64_t h = H0;
                if (w > W0) {
                    w = W0;
                    h = aspect.num ? av_rescale(W0, aspect.den, aspect.num) & ~1LL : H0;
                }
                w = std::max<int64_t>(w, 1);
                h = std::max<int64_t>(h, 1);
                c->AddScale(static_cast<int>(w), static_cast<int>(h));
                c->AddPad(W0, H0, static_cast<int>((W0 - w) / 2), static_cast<int>((H0 - h) / 2));
            } else {
                c->AddScale(W0, H0);
            }
        }
    }
    if (s.gifPaletteMode) c->AddGifPalette(!s.gifPaletteFile.empty(), s.gifPaletteFile);
    // When Finish records no error, AVERROR_UNKNOWN is returned. chain stays reset, so
    // SendFrameConvert refuses frames until a rebuild succeeds.
    if (!c->Finish()) return c->buildError < 0 ? c->buildError : AVERROR_UNKNOWN;
    chain = std::move(c);
    return 0;
}

int MCImageConvertBase::SendFrameConvert(AVFrame* frame) {
    if (!frame) return AVERROR(EINVAL);
    const bool picture = HasPicture(frame);
    // A picture without pts is dropped with EAGAIN, since slot placement in GetFrameConvert needs
    // a timestamp.
    if (picture && frame->pts == AV_NOPTS_VALUE) {
        av_frame_unref(frame);
        return AVERROR(EAGAIN);
    }
    if (picture) {
        const AVRational sar = frame->sample_aspect_ratio;
        const bool isInterlaced = frame->interlaced_frame != 0;
        if (frame->width != inputWidth || frame->height != inputHeight || frame->format != inputPixelFormat ||
            isInterlaced != interlaced || av_cmp_q(sar, sampleAspectRatio) != 0) {
            inputWidth = frame->width;
            inputHeight = frame->height;
            inputPixelFormat = frame->format;
            interlaced = isInterlaced;
            sampleAspectRatio = sar;
            int ret = ConfigureFilter();
            if (ret < 0) {
                av_frame_unref(frame);
                return ret;
            }
        }
    }
    if (!chain || !chain->ready) {
        av_frame_unref(frame);
        return AVERROR(EINVAL);
    }
    // A frame with no picture is sent as null, which starts draining the chain; the frame is
    // unreferenced here instead.
    int ret = chain->SendFrame(picture ? frame : nullptr);
    if (!picture) av_frame_unref(frame);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        SetEngineError(error, ret, "MCImageConvertBase::SendFrameConvert");
    }
    return ret;
}

int64_t MCImageConvertBase::Slot(int64_t pts) const {
    // The frame's index on the output grid, rounded to nearest. With time base 1/90000 at 25 fps,
    // pts 7200 is 0.08 s, which gives slot 2.
    return std::llrint(static_cast<double>(pts) * av_q2d(outputTimeBase) * av_q2d(outputFrameRate));
}

int MCImageConvertBase::GetFrameConvert(AVFrame* frame) {
    if (!frame) return AVERROR(EINVAL);
    av_frame_unref(frame);
    if (!chain || !heldFrame || !nextFrame) return AVERROR(EINVAL);
    for (;;) {
        // next is copied into held, but held keeps its own pts (set by Configure, or 0 when
        // unset), so the first picture starts there.
        if (!HasPicture(heldFrame.get()) && HasPicture(nextFrame.get())) {
            const bool timed = heldFrame->pts != AV_NOPTS_VALUE;
            const int64_t pts = timed ? heldFrame->pts : 0;
            int ret = av_frame_ref(heldFrame.get(), nextFrame.get());
            if (ret < 0) return ret;
            heldFrame->pts = pts;
            if (!timed) {
                // The very first picture also fills the time before it, from 0 on.
                return av_frame_ref(frame, heldFrame.get());
            }
        }
        if (HasPicture(heldFrame.get()) && HasPicture(nextFrame.get())) {
            const int64_t heldSlot = Slot(heldFrame->pts);
            const int64_t nextSlot = Slot(nextFrame->pts);
            // When next lies in the same slot or the adjacent one, held advances to it. Otherwise
            // held is repeated one slot later: held at slot 3 and next at 6 gives 4, then 5, then
            // 6.
            if (nextSlot - heldSlot < 2) {
                av_frame_unref(heldFrame.get());
                av_frame_move_ref(heldFrame.get(), nextFrame.get());
                return av_frame_ref(frame, heldFrame.get());
            }
            heldFrame->pts = av_rescale_q(heldSlot + 1, av_inv_q(outputFrameRate), outputTimeBase);
            return av_frame_ref(frame, heldFrame.get());
        }
        // Pulls from the sink only when no pair is ready. EAGAIN means more input is needed and
        // EOF means the chain has drained; neither is recorded as an error.
        int ret = av_buffersink_get_frame_flags(chain->bufferSink, nextFrame.get(), 0);
        if (ret < 0) {
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                SetEngineError(error, ret, "MCImageConvertBase::GetFrameConvert");
            }
            return ret;
        }
        // Rescaled to the output time base so that Slot can compare it with held.
        nextFrame->pts = av_rescale_q(nextFrame->pts, av_buffersink_get_time_base(chain->bufferSink), outputTimeBase);
    }
}
