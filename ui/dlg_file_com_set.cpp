#include "ui/dlg_file_com_set.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/check_box.h"
#include "platform/kit/winapi.h"
#include "services/global_setting.h"
#include "ui/modal_stack.h"
#include "ui/tip_china.h"
#include "ui/toast_own.h"

using SOUI::CRect;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

int ScaleSide(int side, int scale) {
    return static_cast<int>(std::floor(static_cast<float>(side) * static_cast<float>(scale) / 100.f + 0.5f));
}

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace

SDlgFileComSet::SDlgFileComSet(const wchar_t* layout, HWND mainWnd, int minWidth, int minHeight)
    : SDlgBase(layout), minWidth_(minWidth), minHeight_(minHeight), mainWnd_(mainWnd) {}

SDlgFileComSet::~SDlgFileComSet() = default;

BOOL SDlgFileComSet::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                          DWORD dwMsgMapID) {
    if (uMsg == WM_INITDIALOG || uMsg == WM_DPICHANGED) {
        // The base first: its DPI step sets the scale the window is fitted at.
        BOOL oldHandled = IsMsgHandled();
        SDlgBase::_ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        SetMsgHandled(oldHandled);
        FitWindow();
        if (uMsg == WM_INITDIALOG) {
            OnInitDialog();
            lResult = TRUE;
        }
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgFileComSet::OnInitDialog() {
    newDirCheck_ = FindChildByName2<SOUI::SCheckBox>(L"check_done_creatNewDir");
    hardwareCheck_ = FindChildByName2<SOUI::SCheckBox>(L"check_video_openHW");
    loading_ = FindChildByName(L"gif_loading");
    // The values in use, which are those last confirmed, not what the file may hold now.
    const GlobalSetting& settings = GlobalSetting::Instance();
    if (newDirCheck_) newDirCheck_->SetCheck(settings.doneCreatDir);
    if (hardwareCheck_) hardwareCheck_->SetCheck(settings.videoHw);
}

void SDlgFileComSet::FitWindow() {
    SWindow* root = GetRoot();
    if (!root || !m_hWnd) return;
    UpdateLayoutNow();
    int scale = GetScale();
    CRect margin = root->GetStyle().GetMargin(scale);
    int wantW = margin.left + margin.right + ScaleSide(minWidth_, scale);
    int wantH = margin.top + margin.bottom + ScaleSide(minHeight_, scale);
    CRect rc = GetWindowRect();
    if (rc.Width() < wantW || rc.Height() < wantH)
        MoveWindow(rc.left, rc.top, std::max(wantW, rc.Width()), std::max(wantH, rc.Height()), TRUE);
    // The owner of the dialog's loop is the mask over the main window.
    CenterWindow(GetOwner());
}

HWND SDlgFileComSet::NotifyTarget() const {
    if (mainWnd_ && ::IsWindow(mainWnd_)) return mainWnd_;
    // Without one, the main window as the modal stack knows it.
    const std::vector<HWND>& owners = CDlgModalStack::GetInstance().GetOwnerWindows();
    for (auto it = owners.rbegin(); it != owners.rend(); ++it)
        if (::IsWindow(*it)) return *it;
    return nullptr;
}

void SDlgFileComSet::OnOk() {
    if (loading_) loading_->SetVisible(TRUE, FALSE);
    bool newDir = newDirCheck_ && newDirCheck_->IsChecked();
    // Posted: the current page redraws its output folder once this dialog has closed.
    if (HWND target = NotifyTarget()) ::PostMessage(target, WM_OUTDIR_CHANGED, newDir ? 1 : 0, 0);
    GlobalSetting& settings = GlobalSetting::Instance();
    settings.doneCreatDir = newDir;
    settings.videoHw = hardwareCheck_ && hardwareCheck_->IsChecked();
    // The values hold for this run either way; only a file that was written earns the
    // confirmation.
    if (settings.Save()) {
        GetToastOwn()->Show(Tr(L"配置成功"), SStringW());
    } else {
        if (loading_) loading_->SetVisible(FALSE, TRUE);
        ReportSaveFailure();
    }
    EndDialog(kResultClose);
}

void SDlgFileComSet::ReportSaveFailure() {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确定"), SStringW());
    box.AddText(Tr(L"配置保存失败，设置仅在本次运行中有效"));
    box.AddText(Tr(L"无法写入配置文件：") + SStringW(GlobalSetting::Instance().path));
    box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
}

BOOL SDlgFileComSet::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (EndOnButton(pEvt, {{L"btn_close", kResultClose}})) return TRUE;
    if (pEvt->GetID() == SOUI::EVT_CMD && pEvt->nameFrom == L"btn_set_ok") {
        pEvt->handled++;
        OnOk();
        return TRUE;
    }
    return SDlgBase::_HandleEvent(pEvt);
}
