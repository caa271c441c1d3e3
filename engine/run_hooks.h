#pragma once
// The hooks that give a run its character: an ordinary conversion, a merge of several inputs
// into one output, and reversed output.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reverse_queue.h"
#include "engine/state_machine.h"

class MCConverter;

class ConvertHook : public IStateMachineHook {
public:
    explicit ConvertHook(MCConverter* owner) : converter(owner) {}
    int StatePrepare(MCStateMachine* m) override;

    MCConverter* converter;
    int64_t lastFrameIndex = -1;
    std::wstring name;
    int32_t readCountdown = 0;
    int32_t encodeCountdown = 0;
    AVRational frameInterval{1, 1};
    // Pictures are dropped only for a frame-rate factor below 1.
    bool dropPictures = false;
};

class MergeHook : public IStateMachineHook {
public:
    MergeHook(MCConverter* owner, std::vector<std::string> list, std::string output, int64_t end);
    int StatePrepare(MCStateMachine* m) override;
    // Replaces the machine's input with the current entry of the list.
    int OpenNextInput(MCStateMachine* m);

    MCConverter* converter;
    std::vector<std::string> inputs;
    std::string outputPath;
    std::wstring name;
    int64_t limit;
    int32_t currentIndex = 0;
    int64_t timeOffset = 0;
    int64_t maxEnd[pressa::engine::kMCMediaTypeCount] = {};
    int32_t flushCursor = -1;
    int32_t readCountdown = 0;
    int32_t convertCountdown = 0;
    int32_t doneTypes = 0;
    uint8_t firstCoverFrame = 1;
    uint8_t typeDone[pressa::engine::kMCMediaTypeCount] = {};

private:
    void MarkDone(int type);
};

class UpEndHook : public IStateMachineHook {
public:
    explicit UpEndHook(MCConverter* owner) : converter(owner) {}
    ~UpEndHook() override;
    int StatePrepare(MCStateMachine* m) override;

    MCConverter* converter;
    int64_t windowStart = INT64_MAX;
    int64_t windowEnd = INT64_MAX;
    int32_t doneTypes = 0;
    int32_t flushCursor = -1;
    uint8_t finished = 0;
    uint8_t typeDone[pressa::engine::kMCMediaTypeCount] = {};
    int32_t convertCountdown = 0;
    MCReverseFrameQueue pictureStack;
    MCReverseFrameQueue soundStack;
    std::wstring name;
    uint8_t skipFirstSound = 0;

private:
    void MarkDone(int type);
    // Starts the window that ends where the last one began.
    void StartWindow(MCStateMachine* m);
};

namespace pressa::engine {

// Windows of reversed output whose decoded frames would take more than this are refused.
constexpr int64_t kMaxReverseWindowBytes = 6442450944LL;

}  // namespace pressa::engine
