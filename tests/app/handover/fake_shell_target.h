/*
 * Stands in for the main window in shell-keyword dispatch tests. Each call is counted or appended
 * to a public field, and the answers come from fields a test sets first (current, mayLeave). A
 * test can then check what the dispatch asked for and in what order.
 */
#pragma once
// A main window for the shell-keyword dispatch that records what it was asked to do.
#include <string>
#include <vector>

#include "app/handover/selection_list_file.h"
#include "app/handover/shell_command_target.h"

namespace pressa::test {

class FakeShellTarget : public pressa::app::IShellCommandTarget {
public:
    using ModuleId = pressa::ui::ModuleId;

    void ShowAndActivate() override { ++shown; }
    ModuleId CurrentModule() const override { return current; }
    bool ConfirmLeaveCurrentPage(ModuleId target) override {
        asked.push_back(target);
        // Setting mayLeave to false answers no, and every target asked about is kept in asked
        // either way.
        return mayLeave;
    }
    void LoadFiles(std::vector<std::wstring> paths, ModuleId target) override {
        loaded.push_back(std::move(paths));
        // loaded and loadedInto grow together, so one index pairs a path list with its module.
        loadedInto.push_back(target);
    }
    void ReportListFailures(const pressa::app::SelectionListContent& content) override {
        reports.push_back(content.FailureCount());
    }

    ModuleId current = ModuleId::Home;
    bool mayLeave = true;
    int shown = 0;
    std::vector<ModuleId> asked;
    std::vector<std::vector<std::wstring>> loaded;
    std::vector<ModuleId> loadedInto;
    std::vector<int> reports;
};

}  // namespace pressa::test
