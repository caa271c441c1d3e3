#pragma once
// A last-in, first-out store of decoded frames for reversed output: frames come back newest
// first with mirrored timestamps, and the samples inside a sound frame run backwards.
#include <cstdint>
#include <vector>

#include "platform/ffmpeg/av_handles.h"

class MCReverseFrameQueue {
public:
    MCReverseFrameQueue() = default;
    MCReverseFrameQueue(const MCReverseFrameQueue&) = delete;
    MCReverseFrameQueue& operator=(const MCReverseFrameQueue&) = delete;
    ~MCReverseFrameQueue() = default;

    // Takes over the frame's reference (the caller's frame is left empty). 0 or AVERROR(ENOMEM).
    int Push(AVFrame* frame);
    // The most recently pushed frame, its timestamp replaced by largest - its own; AVERROR_EOF
    // when empty.
    int Pop(AVFrame* frame);
    void Clear();
    bool Empty() const { return frames.empty(); }

    std::vector<pressa::av::FramePtr> frames;
    int64_t largestPts = INT64_MIN;
};

// Reverses the order of the sample frames of a sound frame in place (channel order within a
// sample frame unchanged); other sample formats are left as they are.
void ReverseAudioSamples(AVFrame* frame);
