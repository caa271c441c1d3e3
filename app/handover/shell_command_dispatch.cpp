/*
 * Carries one queued shell command to the main window through IShellCommandTarget.
 * RunPendingShellCommand uses PendingCommand's run flag to refuse nested runs, takes the oldest
 * command and passes it to RunShellCommand. That call maps the keyword to a module, reads the
 * selection list, reports failures, shows the window and loads the paths unless the current page
 * refuses. MoreToRun then tells the caller whether to come back for the next queued command.
 */
#include "app/handover/shell_command_dispatch.h"

#include "app/handover/pending_command.h"
#include "app/handover/selection_list_file.h"
#include "app/handover/shell_keyword.h"

namespace pressa::app {

ShellCommandOutcome RunShellCommand(const std::vector<std::wstring>& args, IShellCommandTarget& target) {
    // Fewer than two arguments give no list name, since the name is args[1].
    if (args.size() < 2) return ShellCommandOutcome::NothingPending;
    const std::optional<ModuleId> module = ModuleForKeyword(args[0]);
    // Returns before the list is read, so an ignored command leaves its file in place.
    if (!module) return ShellCommandOutcome::Ignored;

    SelectionListContent content = ReadSelectionList(args[1]);
    // The report comes before the window is shown, and even when no path was accepted.
    if (content.NeedsReport()) target.ReportListFailures(content);
    target.ShowAndActivate();
    if (content.paths.empty()) return ShellCommandOutcome::EmptyList;

    const ModuleId current = target.CurrentModule();
    // The Home page and the keyword's own page are left without asking; only another module's page
    // is asked.
    if (IsModulePage(current) && current != *module && !target.ConfirmLeaveCurrentPage(*module))
        return ShellCommandOutcome::Refused;
    target.LoadFiles(std::move(content.paths), *module);
    return ShellCommandOutcome::Loaded;
}

ShellCommandOutcome RunPendingShellCommand(PendingCommand& pending, IShellCommandTarget& target) {
    if (!pending.BeginRun()) return ShellCommandOutcome::AlreadyRunning;
    // The destructor clears the run flag on every return path, exceptions included.
    struct EndRun {
        PendingCommand& pending;
        ~EndRun() { pending.EndRun(); }
    } end{pending};
    const std::optional<std::vector<std::wstring>> command = pending.Take();
    return command ? RunShellCommand(*command, target) : ShellCommandOutcome::NothingPending;
}

bool MoreToRun(ShellCommandOutcome outcome, const PendingCommand& pending) {
    if (outcome == ShellCommandOutcome::NothingPending || outcome == ShellCommandOutcome::AlreadyRunning) return false;
    return pending.HasQueued();
}

}  // namespace pressa::app
