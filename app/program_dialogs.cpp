#include "app/program_dialogs.h"

#include "app/dlg_main.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_file_com_set.h"

namespace pressa::app {

INT_PTR ShowWebPage(WebPageKind kind, HWND owner) {
    SDlgWke dialog;
    dialog.SetKind(static_cast<int>(kind));
    return dialog.DoModal(owner);
}

void InstallDialogOpeners() {
    SDlgErrorResult::SetFeedbackOpener([](HWND owner) { ShowWebPage(WebPageKind::Feedback, owner); });
}

void ShowGeneralSettings(SDlgMain* host, HWND owner) {
    SDlgFileComSet dialog(L"LAYOUT:dlg_file_com_set", host ? host->m_hWnd : nullptr, 320, 148);
    dialog.DoModal(owner);
}

}  // namespace pressa::app
