#pragma once
// The picture converter between a video decoder and its encoder: a filter graph brings the
// decoded pictures to the encoder's size and pixel format with the run's picture settings,
// and the output runs at the encoder's constant frame rate.
#include <cstdint>
#include <memory>

#include "engine/engine_error.h"
#include "engine/video_filter.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class MCIImageConvert {
public:
    virtual ~MCIImageConvert() = default;
    virtual int Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) = 0;
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    virtual int GetFrameConvert(AVFrame* frame) = 0;

    MCErrorInfo error;
};

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
public:
    MCImageConvertBase() = default;
    ~MCImageConvertBase() override = default;

    // Start timestamp (encoder time base) or -1 to keep the timeline where it is.
    int Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) override;
    // Takes the frame's reference; an empty frame ends the input.
    int SendFrameConvert(AVFrame* frame) override;
    int GetFrameConvert(AVFrame* frame) override;
    int InitGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) override;
    int ConfigureFilter();

    MCVideoFilterSettings settings;
    int inputHeight = 0;
    int inputWidth = 0;
    pressa::av::FramePtr heldFrame;
    pressa::av::FramePtr nextFrame;
    int inputPixelFormat = 0;
    AVRational inputFrameRate{0, 1};
    AVRational inputTimeBase{0, 1};
    AVRational outputFrameRate{0, 1};
    AVRational outputTimeBase{0, 1};
    AVRational sampleAspectRatio{0, 1};
    int outputHeight = 0;
    int outputWidth = 0;
    int outputPixelFormat = 0;
    std::unique_ptr<MCVideoFilterPlus> chain;
    bool interlaced = false;

private:
    int64_t Slot(int64_t pts) const;
    int BuildChain();
};
