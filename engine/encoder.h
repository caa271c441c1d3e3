#pragma once
// One FFmpeg encoder per output stream: the software encoder chosen by codec id, the
// hardware-capable one that tries NVENC, AMF and QSV first, and the context of a copied stream.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_error.h"
#include "platform/ffmpeg/av_handles.h"

class MCEnCoderBase {
public:
    MCEnCoderBase() = default;
    MCEnCoderBase(const MCEnCoderBase&) = delete;
    MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;
    virtual ~MCEnCoderBase();

    // Opens the encoder for the parameters. options (may be null) is changed by the engine's
    // own settings and by the open; decoder is the same stream's decoder, when there is one.
    virtual int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                            const AVCodecContext* decoder);
    // A null (or empty) frame starts draining. The frame is always unreferenced; a subtitle
    // is taken over. AVERROR(EAGAIN) refuses a frame whose timestamp is not after the last.
    virtual int SendFrame(AVFrame* frame, AVSubtitle* subtitle);
    // 0 with a packet, AVERROR(EAGAIN), AVERROR_EOF or an error.
    virtual int EnCodeFrame(AVPacket* packet);

    // The engine's per-codec settings of a context that is about to be opened.
    static void SetupContext(AVCodecContext* context, AVDictionary** options);

    pressa::av::CodecContextPtr codecContext;
    MCErrorInfo error;
    int64_t lastPts = AV_NOPTS_VALUE;
    int subtitlePass = 0;
    int subtitlePasses = 1;
    AVSubtitle currentSubtitle{};
    int subtitleBufferSize = 0;
    uint8_t* subtitleBuffer = nullptr;
    pressa::av::DictionaryPtr savedOptions;

protected:
    // A context for codec with the parameters, frame rate and time base, and the decoder's
    // chroma location; null when it cannot be made.
    static pressa::av::CodecContextPtr NewContext(const AVCodec* codec, const AVCodecParameters* parameters,
                                                  AVRational timeBase, const AVCodecContext* decoder);
};

class MCEnCoderHw : public MCEnCoderBase {
public:
    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                    const AVCodecContext* decoder) override;
};

class MCEnCoderStreamCopy : public MCEnCoderBase {
public:
    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase, AVDictionary** options,
                    const AVCodecContext* decoder) override;
};

// Hardware encoders tried for a codec, in order.
std::vector<std::string> GetHwEncoderNames(AVCodecID codecId);
// Whether the AMF runtime can be used; there is none on this platform.
bool IsAmfRuntimeUsable();
// Turns x264-style "preset" and "crf" options into the hardware family's own settings.
void MapHwEncoderOptions(AVCodecContext* context, AVDictionary** options);
