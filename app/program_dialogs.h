#pragma once
// Dialogs the program opens from its menu, its bars and the failure list.
#include "online/dlg_wke.h"

class SDlgMain;

namespace pressa::app {

// The web page of that kind in the web-page dialog, modal over `owner`; answers the
// dialog's result. A page without an address is not opened: a message box says so (0).
INT_PTR ShowWebPage(WebPageKind kind, HWND owner);

// Tells the dialogs that open others what to open: the failure list's feedback button opens
// the feedback page over the list. The program does it at start-up.
void InstallDialogOpeners();

// The general settings dialog, modal over `owner`; a confirmed change of the output-folder
// rule is told to `host`, which hands it to the current page.
void ShowGeneralSettings(SDlgMain* host, HWND owner);

}  // namespace pressa::app
