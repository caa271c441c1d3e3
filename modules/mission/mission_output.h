#pragma once
// What the GIF and video modules share around their outputs: the output-folder check and the
// start operations of their controllers, the folder a mission writes into, and the reserved
// output and settling steps of their missions.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "modules/mission/message_sink.h"
#include "modules/mission/mission.h"
#include "modules/mission/mission_manager.h"
#include "services/output_folder.h"

namespace pressa::mission {

// Error codes the missions leave in their records besides their tools' own.
inline constexpr int32_t kMissionErrorCancelled = -1;
inline constexpr int32_t kMissionErrorOutputPath = -3;

// The chosen output folder (plus the product sub-folder while doneCreatDir is set) checked for
// a new file and `neededBytes` of free space, with the user asked about another folder when it
// fails. False when the run must not start. An accepted proposal becomes `outdir` (with a
// trailing '/') and WM_OUTDIR_CHANGED (wParam: doneCreatDir) is posted to `sink`.
bool CheckMissionOutputFolder(std::wstring& outdir, uint64_t neededBytes, IMissionMessageSink* sink,
                              IUIShareCustom* prompts, const pressa::services::IVolumeInfo& volumes);

// The folder a mission writes into, ending with '/': `outdir` when `outputType` is 1, else the
// source's own folder, plus the product sub-folder while doneCreatDir is set. Created when
// missing; empty when it cannot be made.
std::wstring PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source);

// A controller whose missions write into an output folder: op Idle or Finished checks the
// folder (when outputs go to the chosen one), resets the record and queues it; any other op
// cancels it.
// It owns the module's mission manager and makes the missions.
class CPOutputControler : public CPIControler, public CPMissionCreateFactory {
public:
    bool Start(CPInfoItem* item, CPInfoItem::RunState op) override;
    bool StartList(const std::vector<CPInfoItem*>& items) override;

    CPMissionManager& GetManager() { return m_manager; }

protected:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned.
    CPOutputControler(IMissionMessageSink* sink, IUIShareCustom* prompts, const pressa::services::IVolumeInfo& volumes,
                      uint64_t neededBytes);
    ~CPOutputControler() override = default;

    // The settings' chosen folder (a proposal the user accepts replaces it) and output type.
    virtual std::wstring& ChosenOutputFolder() = 0;
    virtual int32_t OutputType() const = 0;

private:
    // False when the user refused the output folder.
    bool CheckFolder();
    void ResetAndQueue(CPInfoItem* item);

    IMissionMessageSink* m_sink;
    IUIShareCustom* m_prompts;
    const pressa::services::IVolumeInfo& m_volumes;
    uint64_t m_neededBytes;
    CPMissionManager m_manager;
};

// A mission that reserves one output file and settles its record when the work ends. Stop
// only sets the cancel flag: the run is still going and settles itself, deleting the output it
// reserved, which is the only file a mission ever deletes.
class CPOutputMission : public CPIMission {
public:
    explicit CPOutputMission(CPInfoItem* item) : CPIMission(item) {}

    // Sets the cancel flag unless the run has settled already.
    bool Stop() override;

protected:
    // Called by Stop with the mission lock held, before the flag is set.
    virtual void OnStopLocked() {}

    // Run state Finished, result state Failed, error code -3, "输出路径错误"; returns -22.
    int32_t FailOutputPath();
    // The reserved file becomes the mission's and the record's output.
    void KeepReservedOutput(const std::wstring& path);
    // Deletes the reserved output and clears both output paths.
    void DropOutput();
    // The settling steps, with the mission lock held. Cancelled: run state Idle, result state
    // None, error code -1, "用户停止", no output; returns -1.
    int32_t SettleCancelled();
    // Failed: result state Failed, the code and text, no output; returns the code.
    int32_t SettleFailed(int32_t code, const std::wstring& text);
    // The record's result-size text for an output of `size` bytes.
    void SetResultSize(uint64_t size);
    // Done with an output of `size` bytes: its size text, result state Done.
    void SettleDone(uint64_t size);
    // The source's bytes over the reserved output, then done with progress 100. 0, or minus the
    // system's error number when the copy failed (the record is then left to the caller).
    int32_t SettleWithSourceCopy();

    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;  // Stop against the settling step
    std::wstring m_outputPath;
};

// A text stored into a record, through the interface translator.
std::wstring MissionText(const wchar_t* text);

}  // namespace pressa::mission
