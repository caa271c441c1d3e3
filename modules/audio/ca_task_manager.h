#pragma once
// The audio module's engine room: the file list, the arguments of the next run, the accepted
// input extensions and one task pool per task kind. It builds the compression tasks and hands
// them to the compression pool, reads the information of files being loaded, and forwards
// cancel and busy queries to the pools.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "modules/audio/ca_convert_args.h"
#include "modules/audio/ca_engine.h"
#include "modules/audio/ca_file_list.h"
#include "platform/kit/message.h"
#include "services/run_folders.h"
#include "services/task_pool.h"

class SPartModuleAudioUI;

namespace pressa::audio {

// Task kinds, one pool each.
enum CaTaskKind : int32_t {
    kCaTaskKindIdle = 0,      // created and never given tasks
    kCaTaskKindCompress = 2,  // CaTaskCompress, named by the source path
    kCaTaskKindInfo = 4,      // information reads run on the caller's thread; only the window is set
};

}  // namespace pressa::audio

class CaTaskManager {
public:
    // Creates the pools, takes the accepted extensions and makes the module and cache folders.
    CaTaskManager();
    // Cancels every task and waits for the workers before the list goes away.
    ~CaTaskManager();
    CaTaskManager(const CaTaskManager&) = delete;
    CaTaskManager& operator=(const CaTaskManager&) = delete;

    // Workers per pool for `processors` logical processors (0 when unknown): half, at least 1.
    static int WorkerLimitFor(unsigned processors);

    // Lists the file (reserving its temporary WAV when a reader must convert it first).
    void AddFile(const std::wstring& path);
    CaAudioItem GetFile(const std::wstring& key) const;
    // Drops the file and its temporary WAV.
    void RemoveFile(const std::wstring& key);
    int32_t FindFile(const std::wstring& key) const;
    // Whether the text after the path's last dot, lower-cased, is an accepted input extension.
    bool IsSupportedFile(const std::wstring& path) const;

    CaConvertArgs GetArgs() const;
    void SetArgs(const CaConvertArgs& arguments);

    // The pool of that kind (created when missing) reports to the window.
    void SetNotifyWindow(int32_t kind, HWND window);
    void AddTask(int32_t kind, const std::wstring& key, std::shared_ptr<ITask> task);
    // One compression task for the item, named by its path; a name the pool holds is ignored.
    bool SubmitCompress(const CaAudioItem& item, const CaConvertArgs& arguments, HWND window);
    // Resets every row and submits one compression task per listed file.
    bool SubmitCompressAll(HWND window);
    // Lets the compression pool start what it still holds.
    void StartQueuedTasks();
    // Reads the file's information on the calling thread; false when it cannot be read.
    bool RunInfoTask(const std::wstring& path, HWND window);
    void CancelTask(const std::wstring& key);
    bool HasTask(const std::wstring& key) const;
    // Cancels every task of every pool without waiting.
    void CancelAll();
    bool IsBusy(bool includeIdleWorkers) const;

    // The progress of a listed file: true when its whole percentage changed.
    bool SetItemProgress(const std::wstring& key, double fraction);
    bool SetItemProgressAt(size_t position, double fraction);

    // The pool of a kind, null when there is none.
    CTaskPool* GetPool(int32_t kind) const;

    // The page's choosers. They open the desktop's dialogs, so they are defined by the audio
    // page's library (modules/audio/page), which the module core does not link.
    // The open-files dialog over the owner: appends the chosen files; true when `paths` holds
    // at least one.
    bool AddFiles(HWND owner, std::vector<std::wstring>& paths);
    // The folder picker: every file under the chosen folders goes to the main window's file
    // intake (WM_LOAD_FILES, even when none was found); false when no folder was chosen.
    bool AddFolder(HWND owner);

    // Declared before the pools: the pools' workers use the list until they are joined.
    CaFileList files;
    IProgressHandler* progressSink = nullptr;
    // The output folders of the current run, shared by its compression tasks.
    std::shared_ptr<pressa::services::CRunFolders> runFolders = std::make_shared<pressa::services::CRunFolders>();
    std::set<std::wstring> acceptedExts;
    SPartModuleAudioUI* page = nullptr;

private:
    CTaskPool& PoolOf(int32_t kind);
    // The pools in kind order; a pool lives as long as the manager.
    std::vector<CTaskPool*> Pools() const;

    CaConvertArgs args_;
    mutable std::mutex argsLock_;
    mutable std::mutex poolsLock_;  // guards the map itself, not the pools
    std::map<int32_t, std::unique_ptr<CTaskPool>> pools_;
};
