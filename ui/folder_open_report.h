#pragma once
// Opening a folder in the desktop's file manager, with the reason shown when it fails. The
// file manager on the session bus is asked first; else xdg-open runs beside the interface,
// and when it ends in failure its reason is shown in a message box ("提示", "确认") on the
// interface thread.
#include <string>

namespace pressa::ui {

// The reason for an xdg-open exit code that is not 0, as the user reads it.
std::wstring FolderOpenFailureText(int exitCode);

// Opens the folder (an absolute path); must be called on the interface thread.
void OpenFolderReportingFailure(const std::wstring& folder);

}  // namespace pressa::ui
