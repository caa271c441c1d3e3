#pragma once
// The audio module's tasks: CaTaskCompress transcodes one listed file into the output folder
// on a pool worker; CaTaskGetAudioInfo reads one file's audio information into the list on
// the loader thread. Special inputs are turned into a temporary WAV first. An output is
// written under a temporary name in its folder and takes its final name only when complete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/convert_param.h"
#include "modules/audio/ca_convert_args.h"
#include "modules/audio/ca_engine.h"
#include "modules/audio/ca_file_list.h"
#include "platform/kit/message.h"
#include "services/output_file.h"
#include "services/run_folders.h"
#include "services/task_pool.h"

class ISAAnalysis;
class CaTaskManager;

// Payload of WM_AUDIO_TASK_STARTED and WM_AUDIO_TASK_FINISHED (wParam), allocated with new by
// the task; the receiver deletes it.
struct CaTaskReport {
    std::wstring key;         // started: the path converted; finished: the list key
    std::wstring outputPath;  // empty when no output was chosen
    int32_t cancelled = 0;
    int32_t code = 0;   // 0 success, -1 a failure of the module, else the engine's code
    std::wstring text;  // failure text, empty when there is none
};

class ICaTaskBase : public ITask {
public:
    ICaTaskBase() = default;
    // Releases the converter's last run.
    ~ICaTaskBase() override;

    MCConvertParam param;
    MCConverter converter;
    IProgressHandler* progressSink = nullptr;
    CaConvertArgs args;
    CaFileList* list = nullptr;
    std::wstring key;
    HWND hwnd = nullptr;
    std::atomic<int32_t> cancelled{0};
    std::atomic<int32_t> started{0};
    std::wstring text;

    // Runs a special reader into `outPath`; a Cancel meanwhile stops it. False when the
    // reader fails or is cancelled.
    bool RunReader(ISAAnalysis& reader, const std::string& outPath);

protected:
    // Stops a reader that RunReader is running.
    void CancelReader();

private:
    std::mutex readerLock_;
    ISAAnalysis* reader_ = nullptr;
    bool readerStopped_ = false;
};

class CaTaskCompress : public ICaTaskBase {
public:
    bool Run() override;
    // Stops the conversion; a task that never started reports itself cancelled.
    bool Cancel() override;

    // Converts with `param` into the output (UTF-8 paths to the engine); the engine's text on
    // failure. 0 or the engine's negative code.
    int32_t RunEngine(const std::wstring& input, const std::wstring& output);
    // Posts WM_AUDIO_TASK_FINISHED.
    void PostResult(const std::wstring& output, int32_t code);

    // The user's text of an engine failure: the engine's own Chinese text, else the cause
    // of its code; never a library's English or an internal name.
    static std::wstring EngineFailureText(int32_t code, const std::string& engineText);
    // The errnos of the engine that only writing the output meets (a full disk, a file too
    // large for it): the task names their cause itself (code -1 with its text).
    static bool IsOutputCause(int err);

    std::wstring outputPath;
    // The run's output folders: the ones this task makes are remembered there (may be null).
    std::shared_ptr<pressa::services::CRunFolders> runFolders;

private:
    // The folder the output goes to, created when missing; 0 or the errno.
    int PrepareFolder(std::wstring& folder);
    // A failure of the output's side: code -1 and the errno's text.
    int32_t FailOutput(int err);

    pressa::services::COutputFile output_;
    // The one WM_AUDIO_TASK_FINISHED of the task is posted by whichever of Run and Cancel
    // claims the task first.
    enum : int32_t { kUnclaimed = 0, kClaimedByRun = 1, kClaimedByCancel = 2 };
    std::atomic<int32_t> claim_{kUnclaimed};
};

class CaTaskGetAudioInfo : public ICaTaskBase {
public:
    bool Run() override { return ReadInfo(); }
    bool Cancel() override;
    // Probes the file of `path` (turning it into a probe WAV first when it needs that) and
    // stores what was read in the list. False when the file cannot be read.
    bool ReadInfo();

    std::wstring path;
    CaTaskManager* manager = nullptr;
    std::atomic<int32_t> running{1};
};

// Pre-converts when the item needs it (into `tempWav`) and reads the media information into
// the list. A probe that fails removes the item from the list; a reader that fails fails the
// probe. On success `item` is refreshed from the list.
bool ProbeAudioFile(ICaTaskBase* task, CaAudioItem& item, const std::wstring& tempWav);
