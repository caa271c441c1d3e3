#include "modules/mission/page/mission_page_helpers.h"

#include "modules/mission/page/page_services.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/file_sel.h"
#include "ui/modal_stack.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"
#include "ui/ui_timer.h"
#include "ui/window_helpers.h"

using pressa::services::kProductDisplayName;

using pressa::mission::OutDirChoice;
using pressa::mission::OutDirSettings;
using pressa::mission::Tr;
using SOUI::SStringW;
using SOUI::SWindow;

namespace pressa::mission {

std::wstring ShownOutputFolder(const std::wstring& outdir) {
    if (!GlobalSetting::Instance().doneCreatDir.load()) return outdir;
    std::wstring folder = outdir;
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    return folder + L"/" + kProductDisplayName + L"/";
}

HWND MainWindowOf(const ICompressPart& page) { return page.GetHostWnd() ? page.GetHostWnd()->m_hWnd : nullptr; }

}  // namespace pressa::mission

namespace {

SComboBoxEx* OutDirCombo(ICompressPart& page) {
    SWindow* w = page.FindChildByName(L"cbx_outdir");
    return w && w->IsClass(SComboBoxEx::GetClassName()) ? static_cast<SComboBoxEx*>(w) : nullptr;
}

void EnableOpenDir(ICompressPart& page, bool enable) {
    if (SWindow* open = page.FindChildByName(L"btn_opendir")) open->EnableWindow(enable ? TRUE : FALSE, TRUE);
}

// The chooser of both pickers; the chosen paths are appended.
HRESULT Pick(HWND owner, DWORD options, const pressa::services::FileTypeFilter* types, int count,
             std::vector<std::wstring>& paths) {
    CDlgFileSel picker;
    picker.options = options;
    picker.displayNameForm = SIGDN_FILESYSPATH;
    for (int i = 0; types && i < count; ++i) picker.AddFileType(types[i].name, types[i].pattern);
    int answer = picker.DoModal(owner);
    if (answer != CDlgFileSel::kChosen) return pressa::mission::kPickCancelled;
    paths.insert(paths.end(), picker.results.begin(), picker.results.end());
    return S_OK;
}

}  // namespace

HRESULT PickFolder(HWND owner, std::vector<std::wstring>& paths) {
    return Pick(owner,
                FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST,
                nullptr, 0, paths);
}

HRESULT PickFiles(HWND owner, const pressa::services::FileTypeFilter* types, int count,
                  std::vector<std::wstring>& paths) {
    static const pressa::services::FileTypeFilter kAllFiles{L"All File Suport(*.*)", L"*.*"};
    if (!types || count <= 0) types = &kAllFiles, count = 1;
    return Pick(owner, FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST, types, count,
                paths);
}

void UpdateOutDirText(ICompressPart& page, const std::wstring& outdir) {
    SComboBoxEx* combo = OutDirCombo(page);
    if (!combo) return;
    int sel = combo->GetCurSel();
    SListBoxEx* list = combo->GetListBox();
    std::wstring folder = pressa::mission::ShownOutputFolder(outdir);
    if (list) {
        if (list->GetCount() > 0) list->DeleteString(0);
        list->InsertString(0, EllipsizeWindowText(folder, combo), 0, 0);
    }
    combo->SetCurSel(sel);
    bool besideSource = sel == static_cast<int>(OutDirChoice::BesideSource);
    EnableOpenDir(page, !besideSource);
    combo->SetAttribute(L"tip", besideSource ? L"" : folder.c_str());
    combo->Invalidate();
}

void OnOutDirSelChange(ICompressPart& page, OutDirSettings settings, SOUI::EventArgs* e) {
    SComboBoxEx* combo = OutDirCombo(page);
    if (!e || !e->sender || e->sender != combo) return;
    switch (static_cast<OutDirChoice>(combo->GetCurSel())) {
        case OutDirChoice::Chosen:
            settings.outputType = 1;
            EnableOpenDir(page, true);
            page.lastOutDirChoice = 0;
            break;
        case OutDirChoice::BesideSource:
            settings.outputType = 0;
            EnableOpenDir(page, false);
            page.lastOutDirChoice = 1;
            break;
        case OutDirChoice::Browse:
            // The picker opens once the combo box has finished with its event.
            ::PostMessage(pressa::mission::MainWindowOf(page), WM_BROWSE_OUTDIR, 0, 0);
            break;
    }
    UpdateOutDirText(page, settings.outdir);
}

void OnBrowseOutDir(ICompressPart& page, OutDirSettings settings) {
    CDlgFileSel picker;
    picker.options = FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;
    picker.displayNameForm = SIGDN_FILESYSPATH;
    picker.initialFolder = settings.outdir;
    picker.DoModal(pressa::mission::MainWindowOf(page));
    SComboBoxEx* combo = OutDirCombo(page);
    if (picker.results.empty()) {
        if (combo) combo->SetCurSel(page.lastOutDirChoice);
    } else {
        settings.outdir = MakeUniqueFolder(picker.results.front());
        settings.outputType = 1;
        if (combo) combo->SetCurSel(static_cast<int>(OutDirChoice::Chosen));
        page.lastOutDirChoice = 0;
    }
    UpdateOutDirText(page, settings.outdir);
}

void OnOpenOutDir(ICompressPart& page, const std::wstring& outdir) {
    std::wstring folder = pressa::mission::ShownOutputFolder(outdir);
    MakeUniqueFolder(folder);
    OpenInExplorer(pressa::mission::MainWindowOf(page), folder);
}

void OnDragEnter(ICompressPart& page) {
    SWindow* drop = page.FindChildByName(L"btnDropfile");
    if (drop && drop->IsVisible(TRUE)) drop->ModifyState(SOUI::WndState_Hover, 0, TRUE);
}

void OnDragLeave(ICompressPart& page) {
    SWindow* drop = page.FindChildByName(L"btnDropfile");
    if (drop) drop->ModifyState(0, SOUI::WndState_Hover, TRUE);
}

bool OnActivate(ICompressPart& page) {
    pressa::ui::Timers().SetTimer(pressa::mission::MainWindowOf(page), pressa::mission::kProgressTimerId,
                                  pressa::mission::kProgressTimerMs);
    return true;
}

void StopProgressTimer(ICompressPart& page) {
    pressa::ui::Timers().KillTimer(pressa::mission::MainWindowOf(page), pressa::mission::kProgressTimerId);
}

void ShowBusyTip() {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
    box.AddText(Tr(L"正在执行转换操作中！")).AddText(Tr(L"请在转换完成后再执行此操作。"));
    box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
}

void ShowTipLine(const std::wstring& line, bool translate) {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
    box.AddText(translate ? Tr(line.c_str()) : line);
    box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
}

bool AskConfirm(const std::wstring& text, bool centred) {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
    box.centerText = centred ? 1 : 0;
    box.AddText(text);
    return box.DoModal(CDlgModalStack::GetInstance().GetTopWindow()) == SDlgTipChina::kResultOk;
}
