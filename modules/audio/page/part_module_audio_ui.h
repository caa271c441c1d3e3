#pragma once
// SPartModuleAudioUI: the audio page's widgets, its option texts and its list adapter, and
// what the business layer changes on them (the options shown, the rows, the start button,
// the output-folder text). The behaviour is SPartModuleAudioController's.
#include <cstdint>
#include <map>
#include <string>

#include "modules/audio/ca_convert_args.h"
#include "modules/audio/page/adapter_file_list.h"
#include "platform/kit/controls.h"
#include "ui/compress_page.h"

class SMCListViewEx;
class SCtrlHeaderCtrl;
class SComboBoxEx;

class SPartModuleAudioUI : public CCompressPage {
public:
    // The main window's timer that refreshes the total progress.
    static constexpr UINT_PTR kProgressTimerId = 66;
    static constexpr UINT kProgressTimerMs = 500;

    SPartModuleAudioUI(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~SPartModuleAudioUI() override;

    // Shows the arguments: the mode with its option row and label, the chosen step and level,
    // the output-format radio. Raises no selection event.
    void ShowArgs(const CaConvertArgs& args);
    // The rows redraw and `row` becomes the selection, without a selection event.
    void RefreshList(int row);
    // Rows were added, removed, started or finished: they redraw, and the page's header count
    // and total line follow.
    virtual void RowsChanged();
    void SetStartButtonText(const SOUI::SStringW& text);
    // Item 0 of the output-folder box shows the output folder (shortened to fit); the open
    // button and the box's tip follow the selected item.
    void UpdateOutDirText() override;
    // The drop area shows while the list is empty; the options are enabled while it is not.
    void ShowListState(bool hasFiles);

    // Selects an item without the box's selection event: the page's handlers answer the
    // user's picks, not the page's own choices.
    static void SelectQuietly(SComboBoxEx* box, int item);

    // The main window's handle.
    HWND GetMainHwnd() const;
    CAdapterFileList* GetAdapter() const { return adapter_; }

    SOUI::SWindow* btnAddFile = nullptr;
    SOUI::SWindow* btnAddFolder = nullptr;
    SOUI::SWindow* btnEmpty = nullptr;
    SOUI::SWindow* winDropAll = nullptr;
    SOUI::SWindow* btnDropfile = nullptr;
    SMCListViewEx* lvConvert = nullptr;
    SCtrlHeaderCtrl* lvHeader = nullptr;
    SOUI::SProgress* proTotalProgress = nullptr;
    SOUI::SWindow* txtTotalStatus = nullptr;
    SOUI::SWindow* winAudioRight = nullptr;
    SOUI::SWindow* btnTitleHelp = nullptr;
    SOUI::SWindow* radioVarious = nullptr;
    SOUI::SWindow* radioMp3 = nullptr;
    SComboBoxEx* comAudioMode = nullptr;
    SOUI::SWindow* txtCompressName = nullptr;
    SOUI::SWindow* wndCmpsLevel = nullptr;
    SComboBoxEx* comCmpsLevel = nullptr;
    SOUI::SWindow* wndCmpsSize = nullptr;
    SComboBoxEx* comExpectSize = nullptr;
    SComboBoxEx* cbxOutdir = nullptr;
    SOUI::SWindow* btnOpendir = nullptr;
    SOUI::SWindow* btnStart = nullptr;

    std::map<int32_t, std::wstring> modeTexts;
    std::map<int32_t, std::wstring> sizeStepTexts;
    std::map<int32_t, std::wstring> levelTexts;

protected:
    // Finds the controls, fills the option boxes from the settings and disables the options.
    void InitControls();
    void FindControls();

    SOUI::SAutoRefPtr<CAdapterFileList> adapter_;
};
