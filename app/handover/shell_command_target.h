#pragma once
// What the shell-keyword dispatch needs of the main window. The main window implements it;
// the page switch and the file intake stay there.
#include <string>
#include <vector>

#include "ui/module_id.h"

namespace pressa::app {

using pressa::ui::ModuleId;

struct SelectionListContent;

class IShellCommandTarget {
public:
    virtual ~IShellCommandTarget() = default;

    // Shows the window normally and brings it to the front.
    virtual void ShowAndActivate() = 0;
    // The module of the current page; ModuleId::Home while the home page is shown.
    virtual ModuleId CurrentModule() const = 0;
    // Asks the current page whether it may be left for `target` (it is told the target's
    // title). False keeps the current page and drops the command.
    virtual bool ConfirmLeaveCurrentPage(ModuleId target) = 0;
    // Hands the paths to the file intake for `target` (WM_LOAD_FILES); the switch to that
    // page, and with it the unhooking of the current one, happens there.
    virtual void LoadFiles(std::vector<std::wstring> paths, ModuleId target) = 0;
    // Reports the paths of a selection list that were not taken (the failure-list dialog in
    // import mode, caption "提示", over the top window of the modal stack).
    virtual void ReportListFailures(const SelectionListContent& content) = 0;
};

}  // namespace pressa::app
