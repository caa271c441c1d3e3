/*
 * Implements the reversal queue and the sample reversal it relies on. Push takes over a frame's
 * reference, gives it a buffer of its own, reverses its sound samples and raises largestPts. Pop
 * hands frames back newest first and mirrors each timestamp against that largest value.
 * ReverseAudioSamples reverses each channel plane for planar formats and swaps whole sample frames
 * for packed ones.
 */
#include "engine/reverse_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace {

// T must match the plane's sample width; with the wrong type the bytes would be reordered in the
// wrong-sized units.
template <typename T>
void ReversePlane(uint8_t* plane, int count) {
    T* s = reinterpret_cast<T*>(plane);
    std::reverse(s, s + count);
}

// Swaps whole sample frames from both ends inward through a one-frame scratch buffer. With samples
// 5, pairs (0,4) and (1,3) are swapped and frame 2 stays where it is.
void ReversePacked(uint8_t* data, int samples, int frameBytes) {
    std::vector<uint8_t> tmp(frameBytes);
    for (int i = 0, j = samples - 1; i < j; ++i, --j) {
        uint8_t* a = data + static_cast<size_t>(i) * frameBytes;
        uint8_t* b = data + static_cast<size_t>(j) * frameBytes;
        std::memcpy(tmp.data(), a, frameBytes);
        std::memcpy(a, b, frameBytes);
        std::memcpy(b, tmp.data(), frameBytes);
    }
}

}  // namespace

void ReverseAudioSamples(AVFrame* frame) {
    if (!frame || frame->nb_samples <= 0 || !frame->extended_data) return;
    const int channels = frame->ch_layout.nb_channels;
    const int n = frame->nb_samples;
    switch (static_cast<AVSampleFormat>(frame->format)) {
        case AV_SAMPLE_FMT_U8P:
            for (int c = 0; c < channels; ++c) ReversePlane<uint8_t>(frame->extended_data[c], n);
            break;
        case AV_SAMPLE_FMT_S16P:
            for (int c = 0; c < channels; ++c) ReversePlane<int16_t>(frame->extended_data[c], n);
            break;
        case AV_SAMPLE_FMT_S32P:
            for (int c = 0; c < channels; ++c) ReversePlane<int32_t>(frame->extended_data[c], n);
            break;
        case AV_SAMPLE_FMT_FLTP:
            for (int c = 0; c < channels; ++c) ReversePlane<float>(frame->extended_data[c], n);
            break;
        case AV_SAMPLE_FMT_DBLP:
            for (int c = 0; c < channels; ++c) ReversePlane<double>(frame->extended_data[c], n);
            break;
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            // The unit for packed data is all channels of one instant. For S16 stereo that is 2 ×
            // 2 = 4 bytes, so the channel order inside each unit is kept.
            ReversePacked(frame->extended_data[0], n,
                          av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format)) * channels);
            break;
        default:
            break;
    }
}

int MCReverseFrameQueue::Push(AVFrame* frame) {
    pressa::av::FramePtr own(av_frame_alloc());
    if (!own) return AVERROR(ENOMEM);
    av_frame_move_ref(own.get(), frame);
    if (own->nb_samples > 0) {
        // The samples are rewritten, so the buffer must be this frame's alone.
        if (av_frame_make_writable(own.get()) < 0) return AVERROR(ENOMEM);
        ReverseAudioSamples(own.get());
    }
    if (own->pts != AV_NOPTS_VALUE) largestPts = std::max(largestPts, own->pts);
    frames.push_back(std::move(own));
    return 0;
}

int MCReverseFrameQueue::Pop(AVFrame* frame) {
    if (frames.empty()) return AVERROR_EOF;
    pressa::av::FramePtr last = std::move(frames.back());
    frames.pop_back();
    av_frame_unref(frame);
    av_frame_move_ref(frame, last.get());
    // Example: frames pushed with pts 0, 10 and 20 give a largestPts of 20. Pops then return 20→0,
    // 10→10 and 0→20.
    if (frame->pts != AV_NOPTS_VALUE) frame->pts = largestPts - frame->pts;
    return 0;
}

void MCReverseFrameQueue::Clear() {
    frames.clear();
    frames.shrink_to_fit();
}
