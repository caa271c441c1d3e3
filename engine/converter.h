#pragma once
// The engine facade: converts one file, or joins several into one, synchronously on the
// calling thread, and passes the run's progress on to the caller.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/convert_param.h"
#include "engine/state_machine.h"

class MCConverter;

// Receives a run's progress, on the converting thread.
class IProgressHandler {
public:
    // Reading of the input advanced.
    virtual bool OnReadProgress(const std::wstring& name, int64_t done, int64_t total) { return true; }
    // Output production advanced; done / total is the fraction to show.
    virtual bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
    // Before every step of a merge run: the input being played and the state about to run.
    virtual void OnMergeFile(int32_t index, int32_t nextState, MCConverter* converter) {}

protected:
    virtual ~IProgressHandler() = default;
};

class MCConverter {
public:
    MCConverter();
    MCConverter(const MCConverter&) = delete;
    MCConverter& operator=(const MCConverter&) = delete;
    ~MCConverter();

    // 0 or the run's negative error code; a cancelled run gives AVERROR_EXIT.
    int32_t Convert(const std::string& input, const std::string& output, const MCConvertParam& param);
    // Plays the inputs one after another into one output; 0 for an empty list.
    int32_t Merge(std::vector<std::string> inputs, const std::string& output, const MCConvertParam& param);
    // Releases the last run and makes the converter ready for the next.
    void Stop();

    // Forward progress to the handler unless it would go backwards.
    bool ReportConvertProgress(const std::wstring& name, int64_t done, int64_t total);
    bool ReportReadProgress(const std::wstring& name, int64_t done, int64_t total);

    // 1 while idle or running; another thread writes 0 to cancel the running conversion.
    std::atomic<uint8_t> running{1};
    IProgressHandler* handler = nullptr;
    std::wstring displayName;
    int64_t lastConvertDone = 0;
    int64_t lastConvertTotal = 1;
    int64_t lastReadDone = 0;
    int64_t lastReadTotal = 1;
    std::unique_ptr<MCStateMachine> stateMachine;
    std::unique_ptr<IStateMachineHook> hook;

private:
    // Runs the machine kept from an earlier call; false when there is none to run.
    bool RunKept(int32_t* result);
    int32_t Finish(int32_t result, const std::string& lastName);
};
