#pragma once
// One FFmpeg decoder for one input stream: video and audio frames with normalised timestamps,
// subtitles handed out one call late so an open-ended one can be given its end.
#include <atomic>
#include <cstdint>

#include "engine/engine_error.h"
#include "platform/ffmpeg/av_handles.h"

class MCDeCoderBase {
public:
    MCDeCoderBase();
    MCDeCoderBase(const MCDeCoderBase&) = delete;
    MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;
    virtual ~MCDeCoderBase();

    // Opens the decoder for an input stream's parameters; packets arrive in packetTimeBase.
    // options may be null and is left to the caller.
    virtual int InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase, AVDictionary** options);
    // Takes over the packet's reference. A packet without data starts draining.
    virtual void SendPacket(AVPacket* packet);
    // 0 with a frame (video, audio) or a subtitle, AVERROR(EAGAIN), AVERROR_EOF (drained; the
    // decoder is flushed and usable again) or another negative code.
    virtual int ReceiveFrame(AVFrame* frame, AVSubtitle* subtitle);
    virtual void Flush();
    virtual void Abort();
    virtual void ResetAbort();

    pressa::av::CodecContextPtr codecContext;
    MCErrorInfo error;
    AVRational nextPtsTimeBase{0, 1};
    AVRational packetTimeBase{0, 1};
    int64_t nextAudioPts = 0;
    pressa::av::PacketPtr storedPacket;
    AVSubtitle heldSubtitle{};
    std::atomic<uint8_t> abortFlag{0};
    uint8_t draining = 0;
    // When set and pointing to 0 (the converter was cancelled), waiting for the decoder stops.
    std::atomic<uint8_t>* runningFlag = nullptr;

private:
    bool Aborted() const;
    // Sends the stored packet again when the decoder refused it as full.
    void ResendPending();
    int ReceiveSubtitle(AVSubtitle* subtitle);

    uint8_t sendPending_ = 0;
    uint8_t hasHeld_ = 0;
};
