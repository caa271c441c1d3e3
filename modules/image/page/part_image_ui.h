#pragma once
// The image page's view: the controls of its layout ("layout:part_image_compress" with the
// list "layout:part_image_list"), the list header's title, and the option panel on the right
// (output format, the four compression modes with their panels, value edits with step
// buttons, the target size with its unit, the output folder). Every option the user changes
// goes straight into the business layer's working arguments, and into the saved ones where
// the settings say so. The page object (SPartMoudleImageController) builds on it.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "modules/image/compress_args.h"
#include "modules/image/page/ci_adapter_list.h"
#include "platform/kit/controls.h"
#include "ui/combobox_ex.h"
#include "ui/compress_page.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/edit_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui/step_edit.h"

class CiBllMain;

class SPartMoudleImageUi : public CCompressPage {
public:
    // The progress refresh timer on the host window, and its period.
    static constexpr UINT_PTR kProgressTimer = 99;
    static constexpr UINT kProgressPeriodMs = 800;

    // `bll` is the business layer whose list and settings the view shows; it outlives the view.
    SPartMoudleImageUi(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, CiBllMain& bll);
    ~SPartMoudleImageUi() override;

    // Finds the controls of the part's layout (and gives a list view met for the first time
    // the adapter).
    void FindControls();
    // Finds the controls, disables the option panel, titles the list, fills the fast levels
    // and the size units.
    void InitControls();
    // Shows the arguments in the option panel.
    void FillOptionPanel(const CiCompressArgs& args);
    // "   文件名称（N）" while the list holds files.
    void UpdateHeaderTitle();
    // Item 0 of the output-folder list shows the chosen folder; the tip and the open-folder
    // button follow the selection.
    void UpdateOutDirText() override;
    // The output-folder list's pick (the event's sender must be the "comboboxEx").
    bool OnOutDirSelChange(SOUI::EventArgs* e);
    // The folder picker of "自定义目录", over the main window.
    void OnBrowseOutDir();
    // Subscribes the option panel's events (once).
    void SubscribeOptionEvents();
    // Enables the step buttons from the values the edits hold.
    void EnableStepButtons();
    // The option panel takes input only while the list holds files; disabled, it is dimmed.
    void SetPanelEnabled(bool enabled);

    CiAdapterList* GetAdapter() const { return adapter_; }
    SMCListViewEx* GetListView() const { return listView_; }
    const std::map<int32_t, SOUI::SStringW>& GetFastLevelNames() const { return fastLevelNames_; }

    // The value edits, and the fields they write.
    enum class ValueField { Quality, Scale, Width, Height };
    static constexpr int kValueFieldCount = 4;

protected:
    SOUI::SWindow* Find(const wchar_t* name) const;
    // Option handlers.
    bool OnFormatClick(SOUI::EventArgs* e);
    bool OnModeClick(SOUI::EventArgs* e);
    bool OnFastLevelChange(SOUI::EventArgs* e);
    bool OnSizeEditNotify(SOUI::EventArgs* e);
    bool OnSizeUnitChange(SOUI::EventArgs* e);
    // Writes the value into its field of the working (and saved) arguments.
    void StoreValue(ValueField field, int value);
    CiFileArgCmps& Settings() const;
    void ApplyTargetSize(bool fromEdit);

    CiBllMain& bll_;
    SOUI::SAutoRefPtr<CiAdapterList> adapter_;
    std::map<int32_t, SOUI::SStringW> fastLevelNames_;
    bool optionEventsSubscribed_ = false;
    // In ValueField order.
    std::array<std::unique_ptr<pressa::ui::CStepEdit>, kValueFieldCount> valueEdits_;

    // The controls.
    SMCListViewEx* listView_ = nullptr;
    SCtrlHeaderCtrl* header_ = nullptr;
    SOUI::SWindow* dropButton_ = nullptr;  // btnDropfile
    SOUI::SWindow* rightPanel_ = nullptr;  // winImageRight
    SOUI::SProgress* totalProgress_ = nullptr;
    SOUI::SWindow* totalStatus_ = nullptr;
    SComboBoxEx* fastLevel_ = nullptr;
    SComboBoxEx* sizeUnit_ = nullptr;
    SCtrlEditEx* sizeEdit_ = nullptr;
    SOUI::SWindow* convertButton_ = nullptr;
};
