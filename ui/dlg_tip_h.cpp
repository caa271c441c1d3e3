/*
 * Runs the export-result box. At WM_CREATE it swaps the layout's size for the mode's own size,
 * scaled to the host. At WM_INITDIALOG it selects the mode's tab page, which the button lookups
 * need, and for the export mode retitles the caption. Buttons and close requests end the dialog
 * with their codes.
 */
#include "ui/dlg_tip_h.h"

#include <cmath>

#include "platform/kit/tab_ctrl.h"
#include "platform/kit/winapi.h"
#include "services/top_level_windows.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// Rounds half up: 242 at scale 125 gives 302.5, which becomes 303; 292 at 150 gives 438.
int ScaleSide(int side, int scale) {
    return static_cast<int>(std::floor(static_cast<float>(scale) * static_cast<float>(side) / 100.f + 0.5f));
}

}  // namespace

SDlgTipH::SDlgTipH(int mode, const SStringW& text1, const SStringW& text2, const SStringW& title,
                   const SStringW& okText, const SStringW& cancelText)
    : SDlgBase(L"LAYOUT:XML_TIPBOXH"),
      text1_(text1),
      text2_(text2),
      title_(title),
      okText_(okText),
      cancelText_(cancelText),
      mode_(mode) {}

SDlgTipH::~SDlgTipH() = default;

SOUI::CSize SDlgTipH::SizeOfMode(int mode) {
    return mode == kModeExportSuccess ? SOUI::CSize(292, 242) : SOUI::CSize();
}

BOOL SDlgTipH::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    switch (uMsg) {
        case WM_CREATE:
            // The mode's own size in place of the layout's; the DPI step scales the window
            // on from the host's scale when it is initialised.
            if (auto* cs = reinterpret_cast<LPCREATESTRUCT>(lParam); cs && SizeOfMode(mode_).cx > 0) {
                int scale = GetScale();
                cs->cx = ScaleSide(SizeOfMode(mode_).cx, scale);
                cs->cy = ScaleSide(SizeOfMode(mode_).cy, scale);
            }
            // After the switch the base handles WM_CREATE, and its OnCreate builds the tree with
            // the changed cs->cx and cs->cy.
            break;
        // A close request ends the dialog with kResultClose instead of going to the base.
        case WM_CLOSE:
            EndDialog(kResultClose);
            lResult = 0;
            return TRUE;
        case WM_INITDIALOG: {
            BOOL oldHandled = IsMsgHandled();
            OnInitDialog();
            SDlgBase::_ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
            SetMsgHandled(oldHandled);
            lResult = TRUE;
            return TRUE;
        }
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgTipH::OnInitDialog() {
    if (auto* tab = FindChildByName2<SOUI::STabCtrl>(L"tab_page")) {
        tab->SetCurSel(mode_);
        // Without the tab page_ stays null, and SetButtonText then changes no button.
        page_ = tab->GetItem(mode_);
    }
    if (mode_ == kModeExportSuccess) {
        // The caption shows its title alone, from the left edge.
        if (SWindow* logo = FindChildByName(L"imgLogo")) logo->SetVisible(FALSE);
        if (SWindow* title = FindChildByName(L"title_name")) {
            title->SetAttribute(L"pos", L"[20,|0");
            title->SetWindowText(title_);
        }
    }
    SetButtonText(L"btn_ok", okText_, L"确认");
    SetButtonText(L"btn_cancel", cancelText_, L"取消");
    ActivateWindow(m_hWnd);
}

void SDlgTipH::SetButtonText(const wchar_t* name, const SStringW& text, const wchar_t* standard) {
    SWindow* button = page_ ? page_->FindChildByName(name) : nullptr;
    // The caller's text replaces the layout's only when it differs from the translated standard
    // text.
    if (button && text != SOUI::TR(standard, L"text")) button->SetWindowText(text);
}

BOOL SDlgTipH::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (EndOnButton(pEvt, {{L"btn_ok", kResultOk}, {L"btn_close", kResultClose}, {L"btn_cancel", kResultCancel}}))
        return TRUE;
    return SDlgBase::_HandleEvent(pEvt);
}
