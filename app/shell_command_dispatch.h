#pragma once
// Runs the pending shell command: the keyword picks the module page, the selection list gives
// the paths, and the main window loads them there.
#include "app/shell_command_target.h"

namespace pressa::app {

class PendingCommand;

enum class ShellCommandOutcome {
    NothingPending,  // fewer than two arguments
    Ignored,         // "compresshere" or an unknown keyword: the list file stays
    EmptyList,       // the list gave no path (missing, refused name, nothing readable)
    Refused,         // the current page may not be left
    Loaded,          // the paths went to the module
};

// Reads the keyword and list name from the pending command (which stays as it is), reads and
// deletes the list, shows the window and hands the paths to the keyword's module, asking a
// different current page first.
ShellCommandOutcome RunPendingShellCommand(const PendingCommand& pending, IShellCommandTarget& target);

}  // namespace pressa::app
