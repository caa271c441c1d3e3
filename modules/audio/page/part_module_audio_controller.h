#pragma once
// SPartModuleAudioController: the audio page (module 3, "音频压缩") on its part control
// "part_audio". It turns clicks, drops, picks and the main window's messages into calls on the
// business layer (CaBllMain) and its task manager, loads dropped and picked files on the
// loading dialog's thread, and keeps the widgets in step: the list, the total progress, the
// header's file count and the output-folder text.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "modules/audio/page/list_item_click_listener.h"
#include "modules/audio/page/part_module_audio_ui.h"
#include "ui/drop_target.h"
#include "ui/out_dir_box.h"

class CaBllMain;
class STooltip;

class SPartModuleAudioController : public SPartModuleAudioUI, public IListItemClickListener {
public:
    // wParam of a pool's idle notice that the page posted again behind the reports queued
    // after it (the pools post theirs with 0).
    static constexpr WPARAM kIdleSettled = 0x1D1E;

    SPartModuleAudioController(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~SPartModuleAudioController() override;
    SPartModuleAudioController(const SPartModuleAudioController&) = delete;
    SPartModuleAudioController& operator=(const SPartModuleAudioController&) = delete;

    // ---- the page in the main window ----
    // Every switch to the page: the list state, the total progress, the output folder; the
    // first time also the controls, their events, the drop target and the progress timer.
    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnActivate(int moduleId, LPARAM arg) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- the list, its header and its total line ----
    // Drop area, header and rows after the loader added files.
    void RefreshListState() override;
    void RowsChanged() override;
    // "   文件名称（N）", or "   文件名称" while the list is empty.
    void UpdateHeaderText();
    // Bar, text and taskbar from the rows' states and progress; the rows redraw.
    void UpdateProgressText();

    // ---- a row's buttons ----
    bool OnItemRemove(int row) override;
    void OnItemOpenDir(int row) override;
    int32_t OnItemStart(int row, const std::wstring& key, int32_t buttonState) override;

    // ---- closing and switching: the business layer answers ----
    bool CanClose() override;
    bool IsBusy() const override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;

private:
    // Asks the main window to refresh the total line.
    void OnProgressTick() override;

    // ---- intake, on the loader thread ----
    pressa::ui::IntakeResult TakePath(const std::wstring& path) override;
    bool HasRows() const override;

    void SubscribeEvents();
    bool OnAddFilesClick(SOUI::EventArgs* e);
    bool OnAddFolderClick(SOUI::EventArgs* e);
    bool OnEmptyClick(SOUI::EventArgs* e);
    bool OnOpenOutDirClick(SOUI::EventArgs* e);
    bool OnStartAllClick(SOUI::EventArgs* e);
    bool OnListSelChanged(SOUI::EventArgs* e);
    bool OnModeSelChange(SOUI::EventArgs* e);
    bool OnStepSelChange(SOUI::EventArgs* e);
    bool OnFormatRadioClick(SOUI::EventArgs* e);
    bool OnOutDirSelChanging(SOUI::EventArgs* e);
    // The output-folder fields of the current settings; only while the business layer is there.
    pressa::ui::OutDirFields OutDir();
    // What a pick in an option box changes in the settings.
    using OptionStore = std::function<void(CaFileArgConvert& settings, SComboBoxEx& box, int selection)>;
    // The first part of both option boxes' handlers: a pick of nothing selects the remembered
    // item again (false: the event is answered); a real pick goes to `store`.
    bool PickOption(SOUI::EventArgs* e, const OptionStore& store);
    // The last part of both: the box remembers its item and gives the keyboard focus away.
    static void RememberSelection(SComboBoxEx* box);
    void BringMainWindowToFront();

    CaBllMain* bll_ = nullptr;  // the process's layer; destroyed with the page
    HWND mainHwnd_ = nullptr;
    STooltip* tooltip_ = nullptr;  // deletes itself with its window
    SOUI::SAutoRefPtr<CDropTarget> dropTarget_;
};
