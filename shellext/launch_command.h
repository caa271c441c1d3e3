#pragma once
// How an extension starts the program: where the selection list goes and the command line of
// each mode. The Windows side fills in the folders and runs the command.
#include <string>

#include "shellext/menu_kinds.h"

namespace pressa::shellext {

// Values of the show argument (the Win32 SW_ numbers).
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;

struct LaunchCommand {
    std::wstring file;        // program handed to the shell
    std::wstring parameters;  // its arguments
    int show = kShowNormal;
};

// The folder with a trailing '\' (nothing added to an empty folder).
std::wstring WithTrailingBackslash(const std::wstring& folder);

// The program file beside the library: the library's folder (with its '\') + "Pressa.exe".
std::wstring ProgramPathIn(const std::wstring& libraryFolder);

// The list folder below the common application data folder: "Pressa\temp\".
std::wstring ListFolderIn(const std::wstring& commonAppData);

// The command that starts the program with a keyword and a list name. Mode 0 starts the
// program itself in a normal window; any other mode runs the system folder's cmd.exe hidden,
// whose start command runs the program as a process of its own.
LaunchCommand BuildLaunchCommand(const std::wstring& programPath, const std::wstring& keyword,
                                 const std::wstring& listName, int mode, const std::wstring& systemFolder);

}  // namespace pressa::shellext
