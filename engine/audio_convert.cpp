/*
 * Converts decoded audio into frames for an encoder. Configure records both sides' sample format,
 * channels and rate, then builds the effect chain. SendFrameConvert feeds frames in, rebuilds the
 * chain when the layout or rate changes, and can insert silence for timestamp gaps.
 * GetFrameConvert hands out frames of the encoder's size, and Drain switches it to emptying the
 * chain. nextPts holds the next expected timestamp in units of 1/inputRate and is rescaled
 * whenever that rate changes.
 */
#include "engine/audio_convert.h"

#include <algorithm>

#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Layouts that are not in native order give 0, so any two of them compare equal when frames are
// checked for a layout change.
uint64_t LayoutMask(const AVChannelLayout& layout) {
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

}  // namespace

int MCAudioConvertBase::Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) {
    if (!decoder || !encoder) {
        SetEngineError(error, AVERROR(EINVAL), "MCAudioConvertBase::Configure");
        return error.code;
    }
    inputFormat = decoder->sample_fmt;
    inputLayout = LayoutMask(decoder->ch_layout);
    inputChannels = decoder->ch_layout.nb_channels;
    inputRate = decoder->sample_rate;
    // A rate of 0 becomes a 1/1 time base, which avoids a zero denominator.
    const AVRational inputTimeBase{1, inputRate > 0 ? inputRate : 1};
    // nextPtsTimeBase starts at {0,1}, so the first Configure skips this step. A later one carries
    // the timeline over: 96000 at 1/48000 becomes 88200 at 1/44100.
    if (nextPtsTimeBase.num > 0 && nextPtsTimeBase.den > 0)
        nextPts = av_rescale_q(nextPts, nextPtsTimeBase, inputTimeBase);
    if (startPts != -1) nextPts = startPts;
    nextPtsTimeBase = inputTimeBase;

    outputFormat = encoder->sample_fmt;
    outputLayout = LayoutMask(encoder->ch_layout);
    outputChannels = encoder->ch_layout.nb_channels;
    outputRate = encoder->sample_rate;
    // An encoder reporting no fixed frame size gets frames of 2048 samples.
    frameSize = encoder->frame_size >= 1 ? encoder->frame_size : 2048;
    return ConfigureFilter(effects);
}

// `list` is a copy, so prepending the channel-reducing effect never changes the stored `effects`.
int MCAudioConvertBase::ConfigureFilter(std::vector<MCEffectItem> list) {
    // More than 8 input channels: a format effect asking for 8 channels is put first in the chain,
    // so it runs before the run's own effects.
    if (inputChannels > 8) {
        QAE::IAEArg* arg = QAE::__gnrArg();
        arg->SetInt("chnl_out", 8);
        arg->SetInt("smplr_out", -1);
        arg->SetInt("fmt_out", -1);
        list.insert(list.begin(), MCEffectItem(QAE::AE_EFFECT_FORMAT, arg));
    }
    auto filter = std::make_shared<MCAudioFilter>();
    filter->linker = QAE::__gnrLinkerFfmpeg();
    // Replacing `chain` drops this converter's hold on the previous chain and any samples still
    // buffered in it.
    chain = filter;
    for (const MCEffectItem& item : list) {
        QAE::IAEArg* arg = QAE::__gnrArg();
        if (item.arg) arg->CopyFrom(item.arg);
        // Effect types for which no effect is created are skipped without an error.
        if (QAE::IAEEffect* effect = QAE::__gnrEffect(item.type)) {
            effect->GetArg()->CopyFrom(arg);
            filter->linker->AddEffect(0, effect);
        }
        QAE::__releaseArg(&arg);
    }
    filter->linker->SetFormats(0, QAE::__FffmtToAefmt(inputFormat), inputChannels, inputRate,
                               QAE::__FffmtToAefmt(outputFormat), outputChannels, outputRate);
    filter->frameSize = frameSize;
    // `running` is set before Start; GetFrameConvert reads it to choose between waiting for a full
    // frame and emptying the chain.
    filter->running = 1;
    if (filter->linker->Start(true) != 0) {
        SetEngineError(error, AVERROR(EIO), "MCAudioConvertBase::ConfigureFilter");
        return error.code;
    }
    return 0;
}

int MCAudioConvertBase::SendFrameConvert(AVFrame* frame) {
    constexpr const char* kModule = "MCAudioConvertBase::SendFrameConvert";
    if (!frame || !chain) return AVERROR(EINVAL);
    const int channels = frame->ch_layout.nb_channels;
    const uint64_t layout = channels > 0 ? LayoutMask(frame->ch_layout) : 0;
    // Only layout and rate trigger a rebuild. When they change, nextPts is rescaled first: 48000
    // at 48000 Hz becomes 44100 at 44100 Hz.
    if (layout != inputLayout || frame->sample_rate != inputRate) {
        inputLayout = layout;
        inputChannels = channels;
        const int newRate = frame->sample_rate > 0 ? frame->sample_rate : inputRate;
        if (inputRate > 0 && newRate > 0)
            nextPts = av_rescale_q(nextPts, AVRational{1, inputRate}, AVRational{1, newRate});
        inputRate = newRate;
        nextPtsTimeBase = AVRational{1, inputRate};
        int ret = ConfigureFilter(effects);
        if (ret < 0) {
            // EAGAIN and EOF are passed back without being recorded in `error`.
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) SetEngineError(error, ret, kModule);
            return ret;
        }
    }
    if (fillGaps && frame->pts != AV_NOPTS_VALUE) {
        const int64_t gap = frame->pts - nextPts;
        // Only gaps longer than a tenth of a second are filled, e.g. more than 4800 samples at
        // 48000 Hz. Overlaps (negative gaps) and gaps of INT32_MAX or more are left alone.
        if (gap > 0 && gap > inputRate / 10 && gap < INT32_MAX) {
            // Silence in frames of at most one second, so a long gap needs no single huge buffer.
            for (int64_t left = gap; left > 0;) {
                // A gap of 120000 samples at 48000 Hz is sent as 48000, 48000 and 24000.
                const int n = static_cast<int>(std::min<int64_t>(left, std::max(inputRate, 1)));
                pressa::av::FramePtr silence(av_frame_alloc());
                int ret = silence ? 0 : AVERROR(ENOMEM);
                if (ret == 0) {
                    silence->format = frame->format;
                    silence->sample_rate = inputRate;
                    silence->nb_samples = n;
                    silence->pts = nextPts;
                    ret = av_channel_layout_copy(&silence->ch_layout, &frame->ch_layout);
                }
                if (ret == 0) ret = av_frame_get_buffer(silence.get(), 0);
                if (ret < 0) {
                    // Every failure while building the silence frame is reported as out of memory.
                    SetEngineError(error, AVERROR(ENOMEM), kModule);
                    return error.code;
                }
                av_samples_set_silence(silence->extended_data, 0, n, channels,
                                       static_cast<AVSampleFormat>(frame->format));
                ret = chain->linker->SendFrame(0, silence.get());
                if (ret < 0) {
                    SetEngineError(error, ret, kModule);
                    return ret;
                }
                nextPts += n;
                left -= n;
            }
        }
    }
    // With gap filling on, the caller's frame is restamped with nextPts, so short gaps and
    // overlaps are absorbed and the timeline stays continuous. Otherwise nextPts follows the
    // frame's own timestamp.
    if (fillGaps) {
        frame->pts = nextPts;
        nextPts += frame->nb_samples;
    } else {
        nextPts = (frame->pts != AV_NOPTS_VALUE ? frame->pts : nextPts) + frame->nb_samples;
    }
    int ret = chain->linker->SendFrame(0, frame);
    if (ret < 0) SetEngineError(error, ret, kModule);
    return ret < 0 ? ret : 0;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* frame) {
    if (!frame || !chain) return AVERROR(EINVAL);
    const int buffered = chain->linker->GetBufferedSamples();
    av_frame_unref(frame);
    pressa::av::FramePtr received;
    if (chain->running) {
        // A frame is handed out only while more than frameSize samples are buffered; with
        // frameSize 1024, exactly 1024 buffered still gives EAGAIN.
        if (buffered <= frameSize) return AVERROR(EAGAIN);
        received.reset(chain->linker->ReceiveFrame(frameSize, false));
    } else {
        if (buffered <= 0) return AVERROR_EOF;
        // The chain pads the last frame with silence, so it really holds frameSize samples.
        received.reset(chain->linker->ReceiveFrame(frameSize, true));
    }
    if (!received) {
        SetEngineError(error, AVERROR(EIO), "MCAudioConvertBase::GetFrameConvert");
        return error.code;
    }
    av_frame_move_ref(frame, received.get());
    return 0;
}

void MCAudioConvertBase::Drain() {
    if (!chain) return;
    // After this, GetFrameConvert hands out padded frames until the chain is empty, and then
    // returns AVERROR_EOF.
    chain->running = 0;
    chain->linker->Start(false);
}
