#pragma once
// The image module's business layer: one object for the process that owns the settings, the
// task pool with the image list and the summary of the current run, keeps the run state, and
// does what the image page's buttons ask: add files or a folder, clear, start or stop, start,
// cancel or remove one row, open the output folder, leave the module or close the program.
// It also takes every conversion result and ends the run when the pool goes idle.
// Interface thread only (results arrive as messages sent by the pool's workers).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/image/compress_args.h"
#include "modules/image/img_task_pool.h"
#include "modules/image/page/image_page_hooks.h"
#include "services/export_result.h"
#include "services/output_folder.h"
#include "ui/state_util.h"

class SMcAdapterBaseEx;

class CiBllMain : public CStateUtil {
public:
    // State bits.
    static constexpr int32_t kStateClosePending = 0x01;  // a close waits for the conversions
    static constexpr int32_t kStateConverting = 0x02;
    // The run was stopped (start button or close) and the main window's mask is up until the
    // run ends; the mask is shown once per run and hidden once.
    static constexpr int32_t kStateUserStopped = 0x04;
    static constexpr int32_t kStateWholeList = 0x40;
    static constexpr int32_t kStateWholeRun = kStateWholeList | kStateConverting;

    // Free room a run wants in its output folder.
    static constexpr uint64_t kNeededBytes = 100ull * 1024 * 1024;

    // Built on first use, never destroyed.
    static CiBllMain& GetInstance();

    // The page, once it is built (null when it goes).
    void SetPage(IImagePageHooks* page) { page_ = page; }
    IImagePageHooks* GetPage() const { return page_; }

    // ---- the page's buttons ----
    void StartOrStop();
    void StartAll();
    // A row's button in its mode; answers the new mode.
    RowButtonMode StartOne(int row, const std::wstring& path, RowButtonMode mode);
    // True when nothing runs any more: the settings are saved and the list is emptied.
    // Otherwise every conversion is stopped, the mask shown, and the close finishes when the
    // run has ended.
    bool Stop();
    void ClearAll();
    bool RemoveFile(int row);
    bool CanSwitch(const std::wstring& targetTitle);
    bool AddFiles();
    bool AddFolder();
    void OpenOutputDir(HWND owner);
    bool LocateOutput(int row);

    // ---- results ----
    // One conversion result (deleted by the caller afterwards); false without a result or
    // adapter.
    bool OnConvertResult(const CImgTaskResult* result, SMcAdapterBaseEx* adapter);
    // The pool went idle: finish a waiting close, or end the run and show its result.
    void OnAllDone();

    bool IsConverting() { return HasState(kStateConverting); }
    // The output folder text of the working arguments, with the product sub-folder when the
    // general setting asks for it.
    std::wstring GetShownOutputDir() const;

    CiFileArgCmps& GetSettings() { return settings_; }
    CiTaskPool& GetPool() { return pool_; }
    CiFileList& GetList() { return *pool_.fileList; }
    CExportResult& GetSummary() { return summary_; }

    // ---- edges that tests replace ----
    // How an output file is shown in the file manager.
    std::function<bool(const std::wstring& path)> selectInFileManager;
    // Free space and drives for the output-folder check.
    const pressa::services::IVolumeInfo* volumes = &pressa::services::SystemVolumeInfo();

private:
    CiBllMain();

    HWND HostHwnd() const;
    void NotifyList();
    // Asks the output-folder check about the chosen folder; false when nothing may start.
    bool CheckOutputDir();
    // Whether a target size is set when the size mode is chosen; says so when not.
    bool CheckTargetSize();
    // Whether the output folder exists or can be made; says so when not.
    bool CheckOutputDirExists();
    void ResetRowForRun(size_t row);
    // Empties the list and takes the saved settings back as the working ones.
    void EmptyListWithSavedSettings();
    bool HasAnyConvert() const;
    // While converting: the refusal box, and true.
    bool RefusedWhileConverting();
    void ShowMask();
    void HideMask();
    // Walks the list for the first converted file whose output still exists and shows it.
    void LocateFirstOutput();
    void ShowOutputMissing();
    void ShowResultDialog(int succeeded, int failed, int cancelled,
                          const std::map<std::wstring, std::vector<std::wstring>>& failures);

    IImagePageHooks* page_ = nullptr;
    CExportResult summary_;
    CiFileArgCmps settings_;
    CiTaskPool pool_;
};
