#pragma once
// Effects and the effect chain ("linker") of the audio-effect library. A chain takes decoded
// FFmpeg frames in any sample format, layout and rate, runs them through its effects, converts
// them to the output format and hands out frames of exactly the size asked for.
#include <cstdint>

#include "platform/audiofx/ae_arg.h"

struct AVFrame;

namespace QAE {

// The library's sample formats; the numbers follow FFmpeg's AVSampleFormat.
enum AESmplFmt : int {
    AE_SMPL_FMT_NONE = -1,
    AE_SMPL_FMT_U8 = 0,
    AE_SMPL_FMT_S16,
    AE_SMPL_FMT_S32,
    AE_SMPL_FMT_FLT,
    AE_SMPL_FMT_DBL,
    AE_SMPL_FMT_U8P,
    AE_SMPL_FMT_S16P,
    AE_SMPL_FMT_S32P,
    AE_SMPL_FMT_FLTP,
    AE_SMPL_FMT_DBLP,
    AE_SMPL_FMT_S64,
    AE_SMPL_FMT_S64P,
};

// The library's format for an FFmpeg sample format; AE_SMPL_FMT_NONE for an unknown one.
AESmplFmt __FffmtToAefmt(int ffmpegFormat);

// One effect. Its settings are read from its own argument set when the chain starts.
class IAEEffect {
public:
    virtual IAEArg* GetArg() = 0;
    virtual AEEffectType Type() const = 0;
    virtual ~IAEEffect() = default;
};

// A new effect of the type, owned by the caller until it is added to a chain; null when the
// library has no such effect.
IAEEffect* __gnrEffect(AEEffectType type);

class IAELinker {
public:
    // Adds an effect at the end of the chain; the chain owns it from then on. `input` is the
    // chain input the effect belongs to (this library has one, numbered 0).
    virtual int AddEffect(int input, IAEEffect* effect) = 0;
    virtual int SetFormats(int input, AESmplFmt inFormat, int inChannels, int inRate, AESmplFmt outFormat,
                           int outChannels, int outRate) = 0;
    // Output samples ready to be taken.
    virtual int GetBufferedSamples() = 0;
    // true: builds the chain from the effects and formats set so far; false: end of input,
    // everything still inside the chain is pushed out. 0 on success.
    virtual int Start(bool start) = 0;

protected:
    virtual ~IAELinker() = default;
};

class IAELinkerFfmpeg : public virtual IAELinker {
public:
    // Takes its own reference of the frame's samples; the caller keeps its frame. 0 on success.
    virtual int SendFrame(int input, const AVFrame* frame) = 0;
    // A new frame of exactly `samples` samples in the output format, owned by the caller, or
    // null when fewer are buffered. With `final` the rest is handed out, padded with silence.
    // Timestamps run on without gaps, in 1/output rate.
    virtual AVFrame* ReceiveFrame(int samples, bool final) = 0;

protected:
    friend void __releaseLinker(IAELinkerFfmpeg** linker);
    ~IAELinkerFfmpeg() override = default;
};

// A new, empty chain; freed with __releaseLinker.
IAELinkerFfmpeg* __gnrLinkerFfmpeg();
// Frees the chain and every effect added to it, and clears the pointer.
void __releaseLinker(IAELinkerFfmpeg** linker);

}  // namespace QAE
