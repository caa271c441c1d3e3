#pragma once
// The message boxes of the output-folder check, and opening a folder in the file manager.
#include <functional>
#include <string>

#include "platform/kit/host.h"
#include "services/output_folder.h"

class SUIShareCustom final : public IUIShareCustom {
public:
    // true exactly when the user chose the recommended folder.
    bool ConfirmUnwritableFolder(std::wstring recommended) override;
    // With a folder: 1 switch to it, -1 the box was closed (close button, Escape), 0 go on.
    // Without: 0 go on with the current folder, 1 stop.
    int ConfirmLowSpaceFolder(std::wstring recommended) override;
};

// The process-wide prompts (made on first use, from any thread).
SUIShareCustom* GetUIShareCustom();

// Opens the folder in the file manager. A missing folder is created (and not opened); one
// that cannot be created is shown with "该目录不存在".
void OpenInExplorer(HWND owner, SOUI::SStringW folder);

namespace pressa::ui {
// How an existing folder is opened (tests install their own; null restores the file
// manager).
using FolderOpener = std::function<bool(const std::wstring& folder)>;
void SetFolderOpener(FolderOpener opener);
}  // namespace pressa::ui
