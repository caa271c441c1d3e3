#pragma once
// The sound converter between an audio decoder and its encoder: an effect chain of the
// audio-effect library converts format, channels and rate and applies the run's effects;
// the converter keeps the timeline gap-free and hands out frames of the encoder's size.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/convert_param.h"
#include "engine/engine_error.h"
#include "platform/audiofx/ae_linker.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class MCIAudioConvert {
public:
    virtual ~MCIAudioConvert() = default;
    virtual int Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) = 0;
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    virtual int GetFrameConvert(AVFrame* frame) = 0;

    MCErrorInfo error;
};

// One effect chain; the chain is released when its last holder lets go.
struct MCAudioFilter {
    MCAudioFilter() = default;
    MCAudioFilter(const MCAudioFilter&) = delete;
    MCAudioFilter& operator=(const MCAudioFilter&) = delete;
    ~MCAudioFilter() { QAE::__releaseLinker(&linker); }

    uint8_t running = 0;
    int64_t frameSize = 0;
    QAE::IAELinkerFfmpeg* linker = nullptr;
};

class MCAudioConvertBase : public MCIAudioConvert {
public:
    // Start timestamp -1: keep the timeline where it is.
    int Configure(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t startPts) override;
    // The frame's timestamp is in 1/its sample rate. The caller keeps its frame.
    int SendFrameConvert(AVFrame* frame) override;
    // 0 with a frame of exactly the frame size, AVERROR(EAGAIN), AVERROR_EOF or AVERROR(EIO).
    int GetFrameConvert(AVFrame* frame) override;
    // End of input: what is left is handed out next.
    virtual void Drain();

    int ConfigureFilter(std::vector<MCEffectItem> effects);

    std::vector<MCEffectItem> effects;
    uint8_t fillGaps = 0;
    AVRational nextPtsTimeBase{0, 1};
    uint64_t inputLayout = 0;
    int inputFormat = -1;
    int inputChannels = 0;
    int inputRate = 0;
    uint64_t outputLayout = 0;
    int outputFormat = -1;
    int outputChannels = 0;
    int outputRate = 0;
    int frameSize = 0;
    int64_t nextPts = 0;
    std::shared_ptr<MCAudioFilter> chain;
};
