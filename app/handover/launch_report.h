#pragma once
// How the program tells the launcher that started it (pressa-open) that it took the command:
// the launcher hands it the write end of a pipe, named by an environment variable. A program
// that became the first instance writes one byte and closes it; a later instance just ends,
// and the launcher takes its exit code.
namespace pressa::app {

inline constexpr char kLaunchReportVariable[] = "PRESSA_LAUNCH_REPORT_FD";
inline constexpr char kLaunchReportTaken = '1';

// The first instance runs and will run its command: tells the launcher, if one waits, and
// closes the descriptor so that nothing started later inherits it.
void ReportCommandTakenToLauncher();

}  // namespace pressa::app
