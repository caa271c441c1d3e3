/*
 * Opens the program's modal dialogs. A web page is opened only after its address is found
 * browsable; the general settings dialog is laid out at 320 by 148.
 */
#include "app/program_dialogs.h"

#include "app/dlg_main.h"
#include "app/online_links.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_file_com_set.h"
#include "ui/open_url.h"

namespace pressa::app {

INT_PTR ShowWebPage(WebPageKind kind, HWND owner) {
    // A page without an address would only show the dialog's failure box.
    const bool about = kind == WebPageKind::About;
    // The address is built here only for this test; the dialog itself is given just the kind.
    if (!pressa::ui::IsBrowsableUrl(about ? SDlgWke::BuildAboutPageUrl() : SDlgWke::BuildFeedbackPageUrl())) {
        TellNoAddress(about ? L"关于我们" : L"问题反馈");
        return 0;
    }
    SDlgWke dialog;
    dialog.SetKind(static_cast<int>(kind));
    return dialog.DoModal(owner);
}

void InstallDialogOpeners() {
    // Lets the failure list open the feedback page over itself.
    SDlgErrorResult::SetFeedbackOpener([](HWND owner) { ShowWebPage(WebPageKind::Feedback, owner); });
}

void ShowGeneralSettings(SDlgMain* host, HWND owner) {
    SDlgFileComSet dialog(L"LAYOUT:dlg_file_com_set", host ? host->m_hWnd : nullptr, 320, 148);
    dialog.DoModal(owner);
}

}  // namespace pressa::app
