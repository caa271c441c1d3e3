#pragma once
// The program from start to end: it brings the process up in a fixed order, decides whether
// it is the first instance, runs the main window's message loop (first instance) or hands its
// command line to the running instance, and releases what it created.
#include <sys/resource.h>

#include <string>
#include <vector>

#include "app/main_bar_part.h"
#include "app/module_pages.h"

namespace pressa::app {

// What the program is built with: its module pages and its bars.
struct ProgramSetup {
    PageFactoryTable pages;
    MainBarFactory caption;
    MainBarFactory bottom;
};

// The command-line arguments without the program's path.
std::vector<std::wstring> ProgramArguments(int argc, char** argv);
// Raises the soft limit of open files towards `wanted`, never beyond the hard limit; answers
// the soft limit in force afterwards.
rlim_t RaiseOpenFileLimit(rlim_t wanted);

// Runs the program; answers the exit code: the message loop's for a first instance, 0 for a
// later one that handed its command over and for an incomplete installation, 1 when there is
// no display or no data folder, or when a later instance could not hand over.
int RunProgram(std::vector<std::wstring> args, ProgramSetup setup);

}  // namespace pressa::app
