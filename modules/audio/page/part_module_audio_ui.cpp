/*
 * Builds the audio page's widgets and keeps them in step with the business layer. The constructor
 * fills the three option-text maps from the settings ranges. InitControls looks the controls up by
 * name, fills the option boxes from those maps and selects the current settings. Later calls show
 * arguments, redraw rows or switch the list state. A control pointer stays null when its name is
 * not found, so each use checks it first. Every selection made here goes through SelectQuietly, so
 * the controller's handlers only see the user's own picks.
 */
#include "modules/audio/page/part_module_audio_ui.h"

#include "modules/audio/ca_format.h"
#include "modules/audio/page/ca_bll_main.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/mc_listview_ex.h"
#include "ui/out_dir_box.h"
#include "ui/window_helpers.h"

using pressa::audio::kAudioFormatMp3;
using pressa::services::kProductDisplayName;

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The item whose data equals the value; -1 when none does.
int ItemWithData(SComboBoxEx* box, int32_t value) {
    // Searches by item data rather than position; a null box or a value no item carries gives -1,
    // which SelectQuietly then passes on as it is.
    if (!box) return -1;
    for (int i = 0; i < box->GetCount(); ++i)
        if (box->GetItemData(i) == value) return i;
    return -1;
}

void EnableTree(SWindow* root, bool enabled) {
    // Depth first: each descendant is switched on its own before the root is.
    for (SWindow* child : root->GetChildren()) EnableTree(child, enabled);
    root->EnableWindow(enabled ? TRUE : FALSE, TRUE);
}

void FillBox(SComboBoxEx* box, const std::map<int32_t, std::wstring>& texts) {
    if (!box) return;
    // Index -1 appends, and std::map iterates in ascending key order, so keys 0, 1, 2 become items
    // 0, 1, 2, each carrying its key as item data for ItemWithData to find.
    for (const auto& [key, text] : texts) box->InsertItem(-1, text, -1, key);
}

}  // namespace

void SPartModuleAudioUI::SelectQuietly(SComboBoxEx* box, int item) {
    if (!box) return;
    SOUI::SEventSet* events = box->GetEventSet();
    // The earlier muted state is restored rather than cleared, so a call made while the box was
    // already muted leaves it muted.
    const bool muted = events->isMuted();
    events->setMutedState(true);
    box->SetCurSel(item);
    events->setMutedState(muted);
}

SPartModuleAudioUI::SPartModuleAudioUI(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CCompressPage(hostWnd, partCtrl, pressa::ui::ModuleId::Audio, kProgressTimerId) {
    // One item for each value the settings row offers.
    auto fill = [](std::map<int32_t, std::wstring>& texts, int32_t CaConvertArgs::*member,
                   std::wstring (*text)(int32_t)) {
        const pressa::services::SettingRange range = CaFileArgConvert::RangeOf(member);
        // Both ends are inclusive: a range of 0 to 2 yields three entries, keyed 0, 1 and 2.
        for (int32_t key = range.min; key <= range.max; ++key) texts[key] = text(key);
    };
    fill(modeTexts, &CaConvertArgs::type, GetAudioModeText);
    fill(sizeStepTexts, &CaConvertArgs::typeCompressSize, GetAudioSizeStepText);
    fill(levelTexts, &CaConvertArgs::typeCompressLevel, GetAudioLevelText);
    // Attach rather than assignment, so the page holds the new adapter's own reference instead of
    // adding a second one.
    adapter_.Attach(new CAdapterFileList);
}

SPartModuleAudioUI::~SPartModuleAudioUI() = default;

HWND SPartModuleAudioUI::GetMainHwnd() const { return pressa::ui::MainWindowOf(*this); }

void SPartModuleAudioUI::FindControls() {
    auto find = [this](const wchar_t* name) { return FindChildByName(name); };
    auto findCombo = [this](const wchar_t* name) {
        // Without a part control every typed lookup yields null, as does a name that is not found.
        return partCtrl_ ? partCtrl_->FindChildByName2<SComboBoxEx>(name) : nullptr;
    };
    btnAddFile = find(L"btn_addFile");
    btnAddFolder = find(L"btn_addFolder");
    btnEmpty = find(L"btn_empty");
    winDropAll = find(L"win_audio_dropall");
    btnDropfile = find(L"btnDropfile");
    lvConvert = partCtrl_ ? partCtrl_->FindChildByName2<SMCListViewEx>(L"lv_convert") : nullptr;
    lvHeader = partCtrl_ ? partCtrl_->FindChildByName2<SCtrlHeaderCtrl>(L"lv_audio_header") : nullptr;
    proTotalProgress = partCtrl_ ? partCtrl_->FindChildByName2<SOUI::SProgress>(L"proTotalProgress") : nullptr;
    txtTotalStatus = find(L"txtTotalStatus");
    winAudioRight = find(L"winAudioRight");
    btnTitleHelp = find(L"btn_title_help_pixel");
    radioVarious = find(L"radio_various");
    radioMp3 = find(L"radio_mp3");
    comAudioMode = findCombo(L"com_audioMode");
    txtCompressName = find(L"txtCompressName");
    wndCmpsLevel = find(L"wnd_cmpsLevel");
    comCmpsLevel = findCombo(L"com_cmpsLevel");
    wndCmpsSize = find(L"wnd_cmpsSize");
    comExpectSize = findCombo(L"com_ExpectSize");
    cbxOutdir = findCombo(L"cbx_outdir");
    btnOpendir = find(L"btn_opendir");
    btnStart = find(L"btn_start");
}

void SPartModuleAudioUI::InitControls() {
    FindControls();
    FillBox(comAudioMode, modeTexts);
    FillBox(comExpectSize, sizeStepTexts);
    FillBox(comCmpsLevel, levelTexts);
    // The boxes were filled just above; before that, ItemWithData would find no item for the
    // stored values.
    const CaConvertArgs& args = CaBllMain::GetInstance()->settings.current;
    SelectQuietly(comCmpsLevel, ItemWithData(comCmpsLevel, args.typeCompressLevel));
    SelectQuietly(comExpectSize, ItemWithData(comExpectSize, args.typeCompressSize));
    SelectQuietly(comAudioMode, ItemWithData(comAudioMode, args.type));
    if (SWindow* radio = args.format.id != kAudioFormatMp3 ? radioVarious : radioMp3) radio->SetCheck(TRUE);
    // The whole option panel starts disabled; ShowListState enables it once the list has files.
    if (winAudioRight) EnableTree(winAudioRight, false);
}

void SPartModuleAudioUI::ShowArgs(const CaConvertArgs& args) {
    SelectQuietly(comAudioMode, ItemWithData(comAudioMode, args.type));
    // Mode 1 shows the expected-size row and mode 0 the level row, and the label follows. Any
    // other mode leaves both rows and the label as they were, while the boxes and the radio are
    // still updated.
    const bool bySize = args.type == 1;
    if (args.type == 0 || bySize) {
        if (wndCmpsSize) wndCmpsSize->SetVisible(bySize ? TRUE : FALSE, TRUE);
        if (wndCmpsLevel) wndCmpsLevel->SetVisible(bySize ? FALSE : TRUE, TRUE);
        if (txtCompressName) txtCompressName->SetWindowText(bySize ? L"期望大小" : L"压缩强度");
    }
    SelectQuietly(comExpectSize, ItemWithData(comExpectSize, args.typeCompressSize));
    SelectQuietly(comCmpsLevel, ItemWithData(comCmpsLevel, args.typeCompressLevel));
    // Any format other than MP3 checks the "various" radio.
    if (SWindow* radio = args.format.id != kAudioFormatMp3 ? radioVarious : radioMp3) radio->SetCheck(TRUE);
}

void SPartModuleAudioUI::RowsChanged() {
    if (adapter_) adapter_->notifyDataSetChanged();
}

void SPartModuleAudioUI::RefreshList(int row) {
    RowsChanged();
    // The rows redraw first and the row is selected afterwards, so the selection lands on the
    // refreshed list.
    if (lvConvert) lvConvert->SetSel(row, FALSE);
}

void SPartModuleAudioUI::SetStartButtonText(const SStringW& text) {
    if (btnStart) btnStart->SetWindowText(text);
}

void SPartModuleAudioUI::ShowListState(bool hasFiles) {
    if (btnDropfile) btnDropfile->SetVisible(hasFiles ? FALSE : TRUE, TRUE);
    if (!winAudioRight) return;
    // Every option shows that it takes no input, not only the panel.
    EnableTree(winAudioRight, hasFiles);
    // With files, the open-folder button is enabled only when the last output-folder choice is not
    // BesideSource; without files it stays disabled by EnableTree above.
    if (hasFiles && btnOpendir)
        btnOpendir->EnableWindow(
            lastOutDirChoice == static_cast<int>(pressa::ui::OutDirChoice::BesideSource) ? FALSE : TRUE, TRUE);
}

void SPartModuleAudioUI::UpdateOutDirText() {
    // PeekInstance can return null, and then the text is left unchanged.
    if (CaBllMain* bll = CaBllMain::PeekInstance()) pressa::ui::UpdateOutDirText(*this, bll->settings.current.dir);
}
