/*
 * Builds and drives one engine run. The constructor fills the state table with one object per id
 * except the end id. Run loops hook, step and next id on the caller's thread until it reaches the
 * end id or Stop is called. The destructor releases the pipeline objects before the table, and
 * AnyPipelineError scans those objects for recorded error text.
 */
#include "engine/state_machine.h"

#include "engine/pipeline_states.h"

using pressa::engine::kMCMediaTypeCount;
using enum pressa::engine::MCStateId;

MCStateMachine::MCStateMachine(const MCConvertParam& runParam, const std::string& input, const std::string& output)
    : param(runParam), packet(av_packet_alloc()), inputPath(input), outputPath(output) {
    // No subtitle is held yet; AV_NOPTS_VALUE marks its pts as unset.
    subtitle.pts = AV_NOPTS_VALUE;
    states[kStateInit] = std::make_unique<StateInit>();
    states[kStateDeMux] = std::make_unique<StateDeMux>();
    states[kStateDeCode] = std::make_unique<StateDeCode>();
    states[kStateConvert] = std::make_unique<StateConvert>();
    states[kStateEnCode] = std::make_unique<StateEnCode>();
    states[kStateMux] = std::make_unique<StateMux>();
    states[kStateFlush] = std::make_unique<StateFlush>();
    states[kStateError] = std::make_unique<StateError>();
}

MCStateMachine::~MCStateMachine() {
    for (int t = 0; t < kMCMediaTypeCount; ++t) {
        decoders[t].reset();
        encoders[t].reset();
    }
    muxer.reset();
    demuxer.reset();
    imageConvert.reset();
    audioConvert.reset();
    avsubtitle_free(&subtitle);
    states.clear();
}

StateBase* MCStateMachine::State(int32_t id) const {
    auto it = states.find(id);
    return it == states.end() ? nullptr : it->second.get();
}

int MCStateMachine::Run() {
    while (running) {
        // The hook runs first so it can redirect this step; if it sets nextState to kStateEnd, the
        // loop ends before any state runs.
        if (hook) hook->StatePrepare(this);
        if (nextState == kStateEnd) break;
        StateBase* state = State(nextState);
        // An id with no state object ends the run with AVERROR_BUG.
        if (!state) {
            SetEngineError(error, AVERROR_BUG, "MCStateMachine::Run");
            nextState = kStateEnd;
            break;
        }
        state->StateHandle(this);
        nextState = state->NextState();
        curState = state->StateId();
    }
    // Stopped before the end: the output is incomplete, so the run is not a success.
    if (nextState != kStateEnd && error.code == 0) SetEngineError(error, AVERROR_EXIT, "MCStateMachine::Run");
    return error.code;
}

void MCStateMachine::Stop() {
    for (auto& decoder : decoders) {
        if (decoder) decoder->Abort();
    }
    // The loop checks this only at its top, so a step that is already running finishes first.
    running = 0;
}

namespace pressa::engine {

bool AnyPipelineError(const MCStateMachine& m) {
    // An object counts as failed when its error text is set; the code alone is not looked at, and
    // absent objects are skipped.
    if (m.demuxer && !m.demuxer->error.text.empty()) return true;
    if (m.muxer && !m.muxer->error.text.empty()) return true;
    for (int t = 0; t < kMCMediaTypeCount; ++t) {
        if (m.decoders[t] && !m.decoders[t]->error.text.empty()) return true;
        if (m.encoders[t] && !m.encoders[t]->error.text.empty()) return true;
    }
    if (m.imageConvert && !m.imageConvert->error.text.empty()) return true;
    if (m.audioConvert && !m.audioConvert->error.text.empty()) return true;
    return false;
}

}  // namespace pressa::engine
