#pragma once
// Runs the pending shell commands: the keyword picks the module page, the selection list gives
// the paths, and the main window loads them there.
#include <string>
#include <vector>

#include "app/handover/shell_command_target.h"

namespace pressa::app {

class PendingCommand;

enum class ShellCommandOutcome {
    NothingPending,  // no command waits
    AlreadyRunning,  // asked for while a command runs (from a dialog's nested loop): nothing ran
    Ignored,         // "compresshere" or an unknown keyword: the list file stays
    EmptyList,       // the list gave no path (missing, refused name, nothing readable)
    Refused,         // the current page may not be left
    Loaded,          // the paths went to the module
};

// One command line: reads and deletes the list, shows the window and hands the paths to the
// keyword's module, asking a different current page first.
ShellCommandOutcome RunShellCommand(const std::vector<std::wstring>& args, IShellCommandTarget& target);

// Takes the oldest queued command out of the queue and runs it; each command runs once.
ShellCommandOutcome RunPendingShellCommand(PendingCommand& pending, IShellCommandTarget& target);
// After a run: whether the caller should run the queue again, later, once what the command
// posted (its files going to their page) has been handled. Only the run that ran a command
// says so, never one that found another run going.
bool MoreToRun(ShellCommandOutcome outcome, const PendingCommand& pending);

}  // namespace pressa::app
