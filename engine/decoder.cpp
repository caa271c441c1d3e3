/*
 * Wraps one FFmpeg decoding context for a single input stream. InitDeCoder opens it from stream
 * parameters. SendPacket takes over each packet into storedPacket and, for video and audio, feeds
 * it to the codec at once. ReceiveFrame pulls the results: video frames get a pts from the
 * best-effort or DTS timestamp, and audio pts are rescaled to 1/sample_rate and continued from the
 * previous frame's end when missing. Subtitles are decoded from storedPacket only when received
 * and are handed out one call late, so the next one's start can close an open-ended one. An empty
 * packet starts draining, which ends in AVERROR_EOF and a flush that makes the decoder usable
 * again.
 */
#include "engine/decoder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/engine_error.h"

namespace {
// Module name recorded with every error InitDeCoder reports.
constexpr const char* kInitModule = "MCDeCoderBase::InitDeCoder";
// A decoder that refused a packet as full accepts it once its output was taken; a few tries
// cover that without ever spinning.
constexpr int kMaxResends = 4;
}  // namespace

// The packet is allocated once for the object's life; a failed allocation only shows up later,
// when InitDeCoder returns ENOMEM.
MCDeCoderBase::MCDeCoderBase() : storedPacket(av_packet_alloc()) { heldSubtitle.pts = AV_NOPTS_VALUE; }

// Frees a subtitle still held back; one that was decoded but never handed out is released here.
MCDeCoderBase::~MCDeCoderBase() { avsubtitle_free(&heldSubtitle); }

// The checks run in a fixed order: packet allocation, frame size, decoder found, context
// allocated, parameters copied, then open. packetTimeBase is stored even when a check fails.
int MCDeCoderBase::InitDeCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options) {
    packetTimeBase = timeBase;
    int ret = 0;
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    pressa::av::CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!storedPacket) {
        // Width and height are clamped at 0 and multiplied in 64 bits, so 100000 x 100000 =
        // 10,000,000,000 pixels is compared without overflowing int.
        ret = AVERROR(ENOMEM);
    } else if (parameters && parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
               uint64_t(std::max(parameters->width, 0)) * uint64_t(std::max(parameters->height, 0)) >
                   pressa::engine::kMaxVideoFramePixels) {
        // Refused before decoding: such frames would take gigabytes of memory.
        ret = pressa::engine::kEngineErrorFrameTooLarge;
    } else if (!codec) {
        ret = AVERROR_DECODER_NOT_FOUND;
    } else if (!ctx) {
        ret = AVERROR(ENOMEM);
    } else if ((ret = avcodec_parameters_to_context(ctx.get(), parameters)) >= 0) {
        // This FFmpeg always gives reference-counted frames and text subtitles as ASS events, so
        // neither needs an option. It decodes with one thread unless told to choose.
        ctx->thread_count = 0;
        // The decoder learns the time base of its packets; the audio and subtitle rescaling below
        // uses packetTimeBase as well.
        ctx->pkt_timebase = packetTimeBase;
        ret = avcodec_open2(ctx.get(), codec, options);
    }
    if (ret < 0) {
        // On failure the new context is freed by its handle and any earlier codecContext stays as
        // it was.
        SetEngineError(error, ret, kInitModule);
        return ret;
    }
    // codecContext is replaced only after a successful open.
    codecContext = std::move(ctx);
    return 0;
}

// The object's own abort flag stops waiting, and so does an external running flag once it has
// dropped to 0.
bool MCDeCoderBase::Aborted() const { return abortFlag.load() != 0 || (runningFlag && runningFlag->load() == 0); }

void MCDeCoderBase::SendPacket(AVPacket* packet) {
    if (!codecContext || !packet) return;
    const AVMediaType type = codecContext->codec_type;
    const bool av = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
    // A packet with no data or no size marks draining and cancels any pending resend. Video and
    // audio then enter FFmpeg's drain mode and store nothing. A subtitle packet like this is still
    // stored, because ReceiveSubtitle reads storedPacket.
    if (!packet->data || packet->size <= 0) {
        draining = 1;
        sendPending_ = 0;
        if (av) {
            avcodec_send_packet(codecContext.get(), nullptr);
            return;
        }
    }
    // The earlier stored packet is released first. The move leaves the caller's packet blank, so
    // the caller keeps no reference.
    av_packet_unref(storedPacket.get());
    av_packet_move_ref(storedPacket.get(), packet);
    // Subtitle packets are only stored here; ReceiveSubtitle decodes them.
    if (!av) return;
    // Only EAGAIN, a decoder that is full, marks the packet for resending. Success and every other
    // code clear the flag.
    sendPending_ = avcodec_send_packet(codecContext.get(), storedPacket.get()) == AVERROR(EAGAIN) ? 1 : 0;
}

void MCDeCoderBase::ResendPending() {
    // At most kMaxResends tries. The loop stops as soon as the decoder gives any answer other than
    // EAGAIN, or once Aborted reports true.
    for (int i = 0; sendPending_ && i < kMaxResends && !Aborted(); ++i) {
        if (avcodec_send_packet(codecContext.get(), storedPacket.get()) != AVERROR(EAGAIN)) sendPending_ = 0;
    }
    // A packet that still cannot be sent is dropped rather than retried for ever.
    sendPending_ = 0;
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle) {
    if (!codecContext) return AVERROR(EINVAL);
    const AVMediaType type = codecContext->codec_type;
    int ret;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        // EAGAIN from the receive means the decoder wants input. When a refused packet is waiting,
        // it is resent and the receive is tried once more.
        ret = avcodec_receive_frame(codecContext.get(), frame);
        if (ret == AVERROR(EAGAIN) && sendPending_) {
            ResendPending();
            ret = avcodec_receive_frame(codecContext.get(), frame);
        }
        if (ret == 0 && type == AVMEDIA_TYPE_VIDEO) {
            // If neither timestamp is known, the pts keeps whatever value the decoder set.
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE) frame->pts = frame->best_effort_timestamp;
            else if (frame->pkt_dts != AV_NOPTS_VALUE) frame->pts = frame->pkt_dts;
        } else if (ret == 0) {
            // A sample rate of 0 or less gives a 1/1 time base instead of a division by zero.
            const AVRational target{1, frame->sample_rate > 0 ? frame->sample_rate : 1};
            if (frame->pts != AV_NOPTS_VALUE) {
                // For example, with a packet time base of 1/90000, pts 90000 at 48 kHz becomes
                // 48000.
                frame->pts = av_rescale_q(frame->pts, packetTimeBase, target);
            } else if (nextAudioPts != AV_NOPTS_VALUE) {
                // A frame without a pts continues from where the last timed frame ended. It is
                // rescaled from that frame's own 1/sample_rate, so a change of rate between frames
                // is handled.
                frame->pts = av_rescale_q(nextAudioPts, nextPtsTimeBase, target);
            }
            if (frame->pts != AV_NOPTS_VALUE) {
                nextPtsTimeBase = target;
                // For example, pts 48000 with 1024 samples makes the next expected pts 49024, in
                // 1/48000 units.
                nextAudioPts = frame->pts + frame->nb_samples;
                frame->best_effort_timestamp = frame->pts;
            }
        }
    } else if (type == AVMEDIA_TYPE_SUBTITLE) {
        ret = ReceiveSubtitle(subtitle);
    } else {
        return AVERROR(EAGAIN);
    }
    // AVERROR_EOF of any stream type ends draining and flushes the codec.
    if (ret == AVERROR_EOF) Flush();
    return ret;
}

int MCDeCoderBase::ReceiveSubtitle(AVSubtitle* subtitle) {
    if (!subtitle) return AVERROR(EINVAL);
    // The lambda frees what the caller's subtitle held, gives it the held subtitle's rects, and
    // resets the held one to empty with no pts.
    auto handOut = [this, subtitle]() {
        avsubtitle_free(subtitle);
        *subtitle = heldSubtitle;
        heldSubtitle = AVSubtitle{};
        heldSubtitle.pts = AV_NOPTS_VALUE;
        hasHeld_ = 0;
    };
    // While draining, the last held subtitle is handed out once; the call after that reports
    // AVERROR_EOF.
    if (draining) {
        if (!hasHeld_) return AVERROR_EOF;
        handOut();
        return 0;
    }
    AVSubtitle decoded{};
    int got = 0;
    int ret = avcodec_decode_subtitle2(codecContext.get(), &decoded, &got, storedPacket.get());
    bool usable = ret >= 0 && got;
    for (unsigned i = 0; usable && i < decoded.num_rects; ++i) {
        const AVSubtitleRect* r = decoded.rects[i];
        // A bitmap rect without width or height makes the whole subtitle unusable. ASS text rects
        // carry no size and are not checked.
        if (r->type != SUBTITLE_ASS && (r->w <= 0 || r->h <= 0)) usable = false;
    }
    if (!usable) {
        if (got) avsubtitle_free(&decoded);
        if (ret < 0) return AVERROR(EAGAIN);
        // A failed decode asks for more input. A decode that gave nothing returns AVERROR_EOF only
        // when the stored packet is empty.
        return storedPacket->size > 0 ? AVERROR(EAGAIN) : AVERROR_EOF;
    }
    // Subtitle timestamps are in microseconds; the packet's are in the stream's time base.
    if (decoded.pts == AV_NOPTS_VALUE && storedPacket->pts != AV_NOPTS_VALUE) {
        // For example, a packet pts of 5000 in 1/1000 becomes 5,000,000 µs.
        decoded.pts = av_rescale_q(storedPacket->pts, packetTimeBase, AV_TIME_BASE_Q);
    }
    av_packet_unref(storedPacket.get());
    // The first usable subtitle is only held back. The caller gets AVERROR_EOF, and ReceiveFrame
    // flushes on it.
    if (!hasHeld_) {
        heldSubtitle = decoded;
        hasHeld_ = 1;
        return AVERROR_EOF;
    }
    if (heldSubtitle.end_display_time == UINT32_MAX && heldSubtitle.pts != AV_NOPTS_VALUE &&
        decoded.pts != AV_NOPTS_VALUE) {
        // An open-ended held subtitle ends where this one starts. For example, pts 1,000,000 and
        // 3,500,000 µs give an end_display_time of 2500 ms.
        heldSubtitle.end_display_time =
            static_cast<uint32_t>(av_rescale_q(decoded.pts - heldSubtitle.pts, AV_TIME_BASE_Q, AVRational{1, 1000}));
    }
    // The previous subtitle goes out and this one is kept, so each hand-out lags one decode
    // behind.
    handOut();
    heldSubtitle = decoded;
    hasHeld_ = 1;
    return 0;
}

void MCDeCoderBase::Flush() {
    // Only draining and the codec buffers are reset; a held subtitle and the resend flag stay as
    // they are.
    draining = 0;
    if (codecContext) avcodec_flush_buffers(codecContext.get());
}

// Sets the flag Aborted reads, which ends any resend loop.
void MCDeCoderBase::Abort() { abortFlag.exchange(1); }

void MCDeCoderBase::ResetAbort() { abortFlag.exchange(0); }
