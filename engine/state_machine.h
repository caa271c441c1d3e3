#pragma once
// One engine run: the pipeline objects of the run and a table of states, each doing one small
// step (read a packet, decode a frame, ...) and naming the next, run one at a time on the
// caller's thread. A hook called before every step gives the run its character.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/audio_convert.h"
#include "engine/convert_param.h"
#include "engine/decoder.h"
#include "engine/demuxer.h"
#include "engine/encoder.h"
#include "engine/engine_error.h"
#include "engine/image_convert.h"
#include "engine/muxer.h"
#include "platform/ffmpeg/av_handles.h"

namespace pressa::engine {

// State ids; states, hooks and the facade compare these numbers.
enum MCStateId : int32_t {
    kStateInit = 0,
    kStateDeMux = 1,
    kStateDeCode = 2,
    kStateConvert = 3,
    kStateEnCode = 4,
    kStateMux = 5,
    kStateFlush = 6,
    kStateEnd = 7,
    kStateError = 8,
};

}  // namespace pressa::engine

class MCStateMachine;

class StateBase {
public:
    virtual ~StateBase() = default;
    // Does the step; the machine ignores the result.
    virtual int StateHandle(MCStateMachine* machine) = 0;
    virtual int32_t NextState() const = 0;
    virtual int32_t StateId() const = 0;
};

class IStateMachineHook {
public:
    virtual ~IStateMachineHook() = default;
    // Called before every step; may rewrite curState, nextState and curType.
    virtual int StatePrepare(MCStateMachine* machine) = 0;
};

class MCStateMachine {
public:
    MCStateMachine(const MCConvertParam& runParam, const std::string& input, const std::string& output);
    MCStateMachine(const MCStateMachine&) = delete;
    MCStateMachine& operator=(const MCStateMachine&) = delete;
    ~MCStateMachine();

    // Runs until the end state or until stopped; returns error.code. A run stopped before its
    // end (cancelled) returns AVERROR_EXIT unless a step had already failed.
    int Run();
    // Ends the loop after the step about to run and tells the decoders to stop waiting.
    void Stop();

    // The state object of an id (every id 0-6 and 8 is there).
    StateBase* State(int32_t id) const;

    std::unique_ptr<MCDeMuxerBase> demuxer;
    std::unique_ptr<MCMuxerBase> muxer;
    AVStream* inStreams[pressa::engine::kMCMediaTypeCount] = {};
    AVStream* outStreams[pressa::engine::kMCMediaTypeCount] = {};
    std::unique_ptr<MCEnCoderBase> encoders[pressa::engine::kMCMediaTypeCount];
    std::unique_ptr<MCDeCoderBase> decoders[pressa::engine::kMCMediaTypeCount];
    pressa::av::BitStreamFilterPtr bsfs[pressa::engine::kMCMediaTypeCount];
    uint8_t bsfActive[pressa::engine::kMCMediaTypeCount] = {};
    uint8_t streamCopy[pressa::engine::kMCMediaTypeCount] = {};
    std::unique_ptr<MCImageConvertBase> imageConvert;
    std::unique_ptr<MCAudioConvertBase> audioConvert;
    MCConvertParam param;
    int32_t curType = -1;
    int32_t curState = pressa::engine::kStateError;
    int32_t nextState = pressa::engine::kStateInit;
    pressa::av::PacketPtr packet;
    pressa::av::FramePtr frame;
    AVSubtitle subtitle{};
    std::string inputPath;
    std::string outputPath;
    MCErrorInfo error;
    int64_t startTime = 0;
    int64_t readPosition = 0;
    int64_t bytesRead = 0;
    int64_t inputSize = 0;
    std::atomic<uint8_t> running{1};
    IStateMachineHook* hook = nullptr;
    std::map<int32_t, std::unique_ptr<StateBase>> states;

    // The converter's running byte: cleared by a canceller; the demuxers and decoders of the
    // run watch it so that a blocking read or a waiting decoder gives up at once.
    std::atomic<uint8_t>* cancelFlag = nullptr;
    // Set once the end of the input is being drained.
    uint8_t flushing = 0;
};

namespace pressa::engine {

// True when any pipeline object of the machine has recorded an error.
bool AnyPipelineError(const MCStateMachine& machine);

}  // namespace pressa::engine
