#pragma once
// The eight state objects of a run.
#include <cstdint>

#include "engine/state_machine.h"
#include "engine/video_filter.h"

namespace pressa::engine {

// The run's picture settings plus what the set-up learns about the input.
struct MCExtFilterSettings {
    MCFilterParam filter;
    int32_t streamRotation = 0;
    int32_t gifPaletteMode = 0;
    std::string burnSource;
};

}  // namespace pressa::engine

class StateInit : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next_; }
    int32_t StateId() const override { return pressa::engine::kStateInit; }

private:
    int OpenStreams(MCStateMachine* m, pressa::engine::MCExtFilterSettings& ext);
    int SetupConverters(MCStateMachine* m, pressa::engine::MCExtFilterSettings& ext);
    int32_t next_ = pressa::engine::kStateError;
};

class StateDeMux : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next; }
    int32_t StateId() const override { return pressa::engine::kStateDeMux; }
    // Timestamp bookkeeping starts afresh (a new input).
    void Reset();

    int64_t lastPts[pressa::engine::kMCMediaTypeCount] = {};
    int64_t lastDts[pressa::engine::kMCMediaTypeCount] = {};
    int64_t nextDts[pressa::engine::kMCMediaTypeCount] = {};
    uint8_t offsetSet = 0;
    int64_t offset = 0;
    int32_t next = pressa::engine::kStateDeMux;
    int32_t coverMode = -1;
    // Read failures in a row; a file that keeps failing ends the run.
    int32_t readErrors = 0;

private:
    void CorrectDiscontinuity(MCStateMachine* m, int type);
};

class StateDeCode : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next_; }
    int32_t StateId() const override { return pressa::engine::kStateDeCode; }

private:
    int32_t next_ = pressa::engine::kStateDeMux;
    // The last packet came from the flush path: nothing follows it, so the decoder is drained.
    uint8_t lastFromFlush_ = 0;
};

class StateConvert : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next_; }
    int32_t StateId() const override { return pressa::engine::kStateConvert; }

private:
    int32_t next_ = pressa::engine::kStateDeCode;
};

class StateEnCode : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next_; }
    int32_t StateId() const override { return pressa::engine::kStateEnCode; }

private:
    int32_t next_ = pressa::engine::kStateMux;
};

class StateMux : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next_; }
    int32_t StateId() const override { return pressa::engine::kStateMux; }

private:
    int32_t next_ = pressa::engine::kStateDeMux;
};

class StateFlush : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return next; }
    int32_t StateId() const override { return pressa::engine::kStateFlush; }

    int32_t next = pressa::engine::kStateEnd;
    int32_t cursor = -1;
};

class StateError : public StateBase {
public:
    int StateHandle(MCStateMachine* m) override;
    int32_t NextState() const override { return pressa::engine::kStateEnd; }
    int32_t StateId() const override { return pressa::engine::kStateError; }
};

namespace pressa::engine {

// Picks the type a drain goes to next after `after`: a decoded, non-copied type with an
// output stream (types up to subtitles, or only those below subtitles when withSubtitles is
// false); -1 when none is left.
int NextDrainType(const MCStateMachine& m, int after, bool withSubtitles);

}  // namespace pressa::engine
