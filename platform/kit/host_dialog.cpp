/*
 * SHostDialog runs a host window as a modal dialog with its own message loop. DoModal creates the
 * window if needed, disables an enabled owner and sends WM_INITDIALOG. It then centres and shows
 * the dialog and runs modalLoop_ until EndDialog quits it. After the loop it re-enables the owner,
 * destroys the window and activates the owner. EndDialog is reached through WM_CLOSE, Escape,
 * Enter or an IDOK, IDCANCEL or IDCLOSE command, and only its first call sets the result.
 */
#include "platform/kit/host_dialog.h"

#include "platform/kit/winapi.h"

namespace SOUI {
namespace {
// A process-wide hook, called once for each modal run through the posted UM_MODAL_HOOK.
SHostDialog::ModalEntryHook g_modalEntryHook = nullptr;
}  // namespace

void SHostDialog::SetModalEntryHook(ModalEntryHook hook) { g_modalEntryHook = hook; }

SHostDialog::SHostDialog(const wchar_t* resName) : SHostWnd(resName) {}

SHostDialog::~SHostDialog() {
    // Destroying a running dialog quits its loop as cancelled.
    if (inModal_) EndDialog(IDCANCEL);
}

// While modal, the dialog's message loop is modalLoop_ rather than the host's.
SMessageLoop* SHostDialog::GetMsgLoop() { return inModal_ ? &modalLoop_ : SHostWnd::GetMsgLoop(); }

INT_PTR SHostDialog::DoModal(HWND hParent) {
    ended_ = false;
    result_ = IDCANCEL;
    // When the window cannot be created, DoModal answers -1.
    if (!m_hWnd && !Create(hParent, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return -1;
    bool disabledOwner = false;
    if (hParent && hParent != ::GetDesktopWindow() && ::IsWindowEnabled(hParent)) {
        ::EnableWindow(hParent, FALSE);
        disabledOwner = true;
    }
    ::SendMessage(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // A dialog ended during WM_INITDIALOG is never shown and answers the result it gave.
    if (!ended_ && m_hWnd) {
        // A dialog that placed itself while initialising stays where it is.
        if (GetWindowRect().TopLeft() == CPoint(0, 0)) CenterWindow(hParent);
        ShowWindow(SW_SHOWNORMAL);
        inModal_ = true;
        // The hook message is posted, not sent, so the hook runs inside the loop after the dialog
        // is shown.
        if (g_modalEntryHook) ::PostMessage(m_hWnd, UM_MODAL_HOOK, 0, 0);
        int code = modalLoop_.Run();
        inModal_ = false;
        // When the loop ended without EndDialog, the loop's exit code becomes the result.
        if (!ended_) result_ = code;
    }
    // The owner is re-enabled only if DoModal disabled it and it still exists.
    if (disabledOwner && ::IsWindow(hParent)) ::EnableWindow(hParent, TRUE);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    if (hParent && ::IsWindow(hParent) && hParent != ::GetDesktopWindow()) ::SetActiveWindow(hParent);
    return result_;
}

void SHostDialog::EndDialog(INT_PTR nResult) {
    if (ended_) return;
    ended_ = true;
    result_ = nResult;
    if (inModal_) modalLoop_.Quit(static_cast<int>(nResult));
}

BOOL SHostDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    if (uMsg == UM_MODAL_HOOK) {
        if (g_modalEntryHook) g_modalEntryHook(this);
        return TRUE;
    }
    if (uMsg == WM_CLOSE) {
        EndDialog(IDCANCEL);
        lResult = 0;
        return TRUE;
    }
    if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        // An element that takes Enter (a multi-line edit) or every key keeps it.
        SWindow* f = SWindow::GetWindowFromSwnd(focus_);
        // The dialog code comes from the focused element, and only when that element is visible
        // and enabled.
        UINT code = f && f->IsVisible(TRUE) && !f->IsDisabled(TRUE) ? f->OnGetDlgCode() : 0;
        bool wanted = code == SC_WANTALLKEYS || (wParam == VK_RETURN && (code & SC_WANTRETURN));
        if (wanted) return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        EndDialog(wParam == VK_ESCAPE ? IDCANCEL : IDOK);
        lResult = 0;
        return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL SHostDialog::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetID() == EVT_CMD && (pEvt->idFrom == IDOK || pEvt->idFrom == IDCANCEL || pEvt->idFrom == IDCLOSE)) {
        // Counting the event as handled stops it going further.
        pEvt->handled++;
        EndDialog(pEvt->idFrom);
        return TRUE;
    }
    return FALSE;
}

}  // namespace SOUI
