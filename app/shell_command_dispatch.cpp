/*
 * Turns a pending shell command into a load on one module page. The keyword has to map to a module
 * before the list file is read. Failures in the list are reported and the window is shown before
 * the empty-list check, so both happen even when nothing loads.
 */
#include "app/shell_command_dispatch.h"

#include "app/pending_command.h"
#include "app/selection_list_file.h"
#include "app/shell_keyword.h"

namespace pressa::app {

ShellCommandOutcome RunPendingShellCommand(const PendingCommand& pending, IShellCommandTarget& target) {
    const std::optional<PendingCommand::KeywordAndList> command = pending.Keyword();
    if (!command) return ShellCommandOutcome::NothingPending;
    const std::optional<ModuleId> module = ModuleForKeyword(command->keyword);
    if (!module) return ShellCommandOutcome::Ignored;

    SelectionListContent content = ReadSelectionList(command->listName);
    if (content.NeedsReport()) target.ReportListFailures(content);
    target.ShowAndActivate();
    if (content.paths.empty()) return ShellCommandOutcome::EmptyList;

    const ModuleId current = target.CurrentModule();
    // Only a module page that differs from the keyword's module asks first. A page that is not a
    // module page, or the same module, loads without asking.
    if (IsModulePage(current) && current != *module && !target.ConfirmLeaveCurrentPage(*module))
        return ShellCommandOutcome::Refused;
    // The paths are moved into the target, so content holds none of them afterwards.
    target.LoadFiles(std::move(content.paths), *module);
    return ShellCommandOutcome::Loaded;
}

}  // namespace pressa::app
