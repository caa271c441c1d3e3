#pragma once
// CaBllMain: the audio page's business layer, one per process while the page lives. It owns
// the task manager (file list and pools), the module settings and the summary of the current
// run, and carries out the page's actions: which files run, the output-folder check, the rows'
// fields after each finished file, the usage event per file and the dialog at the end of a
// run. The media engine reports every compression's progress to it on the workers.
#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "modules/audio/ca_convert_args.h"
#include "modules/audio/ca_task.h"
#include "modules/audio/ca_task_manager.h"
#include "services/export_result.h"
#include "services/output_folder.h"
#include "ui/state_util.h"

class SPartModuleAudioUI;
class CAdapterFileList;

class CaBllMain : public IProgressHandler, public CStateUtil {
public:
    // State bits.
    enum StateBit : int32_t {
        kStateClosing = 1,      // the window closes once the pools are idle
        kStateCompressing = 2,  // a compression started since the compression pool was last idle
        kStateBatchRun = 64,    // a run of the whole list
    };
    // A run of the whole list is going on.
    static constexpr int32_t kStateRunActive = kStateCompressing | kStateBatchRun;
    // Free space the output folder must have for a run.
    static constexpr uint64_t kNeededOutputBytes = 300ull * 1024 * 1024;

    // The layer, created on the first call (interface thread only).
    static CaBllMain* GetInstance();
    // The layer when it exists, else null; never creates one.
    static CaBllMain* PeekInstance();
    // Destroys the layer: the list is cleared with its temporary files, the settings are
    // saved, the pools' workers are joined. A later GetInstance builds a new one.
    static void DestroyInstance();

    CaBllMain(const CaBllMain&) = delete;
    CaBllMain& operator=(const CaBllMain&) = delete;

    // False (after saying so) while a run is active.
    bool CheckIdle();
    bool ClearList();
    // The start button: starts a run of the whole list, or stops the run that is going on.
    bool StartAll();
    bool SubmitAll();
    // A row's start, cancel or again button; answers the row's new button state.
    int32_t StartItem(int row, const std::wstring& key, int32_t buttonState);
    bool RemoveItem(int row);
    void OpenItemDir(int row);
    // Opens the folder, or with an empty text the output folder of the settings.
    bool OpenOutputDir(HWND owner, const std::wstring& folder);
    // Binds the page's adapter to its list view again and shows the settings.
    bool RebindView();
    bool OnTaskFinished(const CaTaskReport* report, CAdapterFileList* adapter);
    // WM_TASKPOOL_IDLE of a pool: the end of a run, or the last step of a close.
    void ShowRunResult(CTaskPool* pool);
    bool PrepareClose();
    bool ConfirmLeave(const std::wstring& targetTitle);

    // IProgressHandler, on the compression workers.
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override;

    bool IsRunActive() { return HasState(kStateRunActive); }

    // Set by the page's constructor; not owned.
    SPartModuleAudioUI* page = nullptr;
    // Where the output-folder check learns free space; null: this system's volumes.
    const pressa::services::IVolumeInfo* volumes = nullptr;
    // Declared first, so destroyed last: the summary and the settings are gone before its
    // pools join their workers, which touch only the manager's own file list (progress) and
    // report everything else through window messages.
    CaTaskManager taskManager;
    CaFileArgConvert settings;
    CExportResult runSummary;

private:
    CaBllMain();
    // The close path of ShowRunResult has run.
    bool closeStarted_ = false;
    ~CaBllMain() override;

    HWND MainHwnd() const;
    // The output-folder check of a start; false when the user abandoned the start.
    bool CheckOutputFolderForRun();
    // The result dialog's open-output action: the first compressed file in the file manager.
    void OpenFirstOutput();
    void ReportFinished(const CaTaskReport& report);
    // The list became empty: the drop area shows and the options are disabled.
    void ShowEmptyList();
    void NotifyRows();
    // Every row went: no selection or anchor is left for the rows added next.
    void NotifyRowsCleared();
};
