#pragma once
// What the GIF and video modules share around their outputs: the output-folder check and the
// start operations of their controllers, the folder a mission writes into, and the output
// and settling steps of their missions. A mission writes its output under a temporary name in
// the output folder and gives it its final name only when the output is complete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/mission/message_sink.h"
#include "modules/mission/mission.h"
#include "modules/mission/mission_manager.h"
#include "services/output_file.h"
#include "services/output_folder.h"
#include "services/run_folders.h"

namespace pressa::mission {

// Error codes the missions leave in their records besides their tools' own.
inline constexpr int32_t kMissionErrorCancelled = -1;
inline constexpr int32_t kMissionErrorOutputPath = -3;

// The chosen output folder (plus the product sub-folder while doneCreatDir is set) checked for
// a new file and `neededBytes` of free space, with the user asked about another folder when it
// fails. False when the run must not start. An accepted proposal becomes `outdir` (with a
// trailing '/') and WM_OUTDIR_CHANGED (wParam: doneCreatDir) is posted to `sink`.
bool CheckMissionOutputFolder(std::wstring& outdir, uint64_t neededBytes, IMissionMessageSink* sink,
                              IUIShareCustom* prompts, const pressa::services::IVolumeInfo& volumes,
                              pressa::services::CRunFolders* made = nullptr);

// The folder a mission writes into, ending with '/': `outdir` when `outputType` is 1, else the
// source's own folder, plus the product sub-folder while doneCreatDir is set. Created when
// missing; empty when it cannot be made.
std::wstring PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source);
// The same into `folder`, the levels it makes remembered in `made` (may be null): 0, or the
// errno of the folder's creation.
int PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source,
                               std::wstring& folder, pressa::services::CRunFolders* made);

class CPOutputMission;

// A controller whose missions write into an output folder: op Idle or Finished checks the
// folder (when outputs go to the chosen one), resets the record and queues it; any other op
// cancels it.
// It owns the module's mission manager and makes the missions.
class CPOutputControler : public CPIControler, public CPMissionCreateFactory {
public:
    bool Start(CPInfoItem* item, CPInfoItem::RunState op) override;
    bool StartList(const std::vector<CPInfoItem*>& items) override;

    CPMissionManager& GetManager() { return manager_; }
    // The end of a run: without any success the empty output folders it made are removed.
    void RunEnded(bool anySucceeded);

protected:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned.
    CPOutputControler(IMissionMessageSink* sink, IUIShareCustom* prompts, const pressa::services::IVolumeInfo& volumes,
                      uint64_t neededBytes);
    ~CPOutputControler() override = default;

    // The settings' chosen folder (a proposal the user accepts replaces it) and output type.
    virtual std::wstring& ChosenOutputFolder() = 0;
    virtual int32_t OutputType() const = 0;
    // A new mission of CreateMission, sharing the run's output folders.
    CPOutputMission* WithRunFolders(CPOutputMission* mission);

private:
    // False when the user refused the output folder.
    bool CheckFolder();
    void ResetAndQueue(CPInfoItem* item);

    IMissionMessageSink* sink_;
    IUIShareCustom* prompts_;
    const pressa::services::IVolumeInfo& volumes_;
    uint64_t neededBytes_;
    std::shared_ptr<pressa::services::CRunFolders> runFolders_ = std::make_shared<pressa::services::CRunFolders>();
    CPMissionManager manager_;
};

// A mission that writes one output file and settles its record when the work ends. Stop
// only sets the cancel flag: the run is still going and settles itself, deleting its
// temporary output, which is the only file a mission ever deletes.
class CPOutputMission : public CPIMission {
public:
    explicit CPOutputMission(CPInfoItem* item) : CPIMission(item) {}

    // Sets the cancel flag unless the run has settled already.
    bool Stop() override;
    // The run's output folders: the ones this mission makes are remembered there.
    void SetRunFolders(std::shared_ptr<pressa::services::CRunFolders> folders) { runFolders_ = std::move(folders); }

protected:
    // Called by Stop with the mission lock held, before the flag is set.
    virtual void OnStopLocked() {}

    // Run state Finished, result state Failed, error code -3, "输出路径错误"; returns -22.
    int32_t FailOutputPath();
    // The same with the text of the errno that stopped the output (folder not writable, disk
    // full, ...); returns -22.
    int32_t FailOutput(int err);
    // The folder this mission writes into (see PrepareMissionOutputFolder): 0 or the errno.
    int PrepareFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source, std::wstring& folder);
    // A temporary file in `folder` for title.ext becomes the mission's output (outputPath_);
    // one begun before is deleted. 0 or the errno.
    int BeginOutput(const std::wstring& folder, const std::wstring& title, const std::wstring& ext);
    // The complete output takes its final name, title.ext, else title_1.ext, ... (never
    // replacing a file), which becomes the mission's and the record's output. 0 or the errno
    // (ENOENT: the folder was removed meanwhile); the temporary file is gone either way.
    int CommitOutput();
    // Deletes the temporary output and clears both output paths.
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
    // The source's bytes over the temporary output, committed, then done with progress 100.
    // 0, or minus the system's error number when the copy or the commit failed (the record is
    // then left to the caller).
    int32_t SettleWithSourceCopy();
    // Commits the output, then done with `size` bytes and progress 100; a commit that fails
    // settles as a failure with its errno's text. 0 or kMissionErrorOutputPath.
    int32_t SettleCommitted(uint64_t size);

    std::atomic<bool> cancel_{false};
    std::mutex lock_;          // Stop against the settling step
    std::wstring outputPath_;  // the temporary output until it is committed
    pressa::services::COutputFile output_;
    std::shared_ptr<pressa::services::CRunFolders> runFolders_;
};

// A text stored into a record, through the interface translator.
std::wstring MissionText(const wchar_t* text);

}  // namespace pressa::mission
