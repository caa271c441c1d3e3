#pragma once
// The desktop's road into the program's keyword dispatch: a file manager's "Open With" entry
// of one category starts the launcher with the category's keyword and the selected files; the
// launcher writes the selection list into the list folder under the data folder, in the format
// the Explorer extensions write, and starts the program beside it with the keyword and the
// list's name. Nothing else passes between them.
#include <functional>
#include <string>
#include <vector>

#include "shellext/menu_kinds.h"

namespace pressa::launcher {

// Texts the user sees when the program cannot be started.
inline constexpr wchar_t kMessageNoFolder[] = L"获取目录异常";
inline constexpr wchar_t kMessageIncomplete[] = L"检测到程序不完整，请重新下载安装！";

// The program's file name; it lives in the launcher's own folder.
inline constexpr char kProgramName[] = "Pressa";

enum class LaunchResult {
    Started,
    BadArguments,     // no category keyword, or no file
    NoProgramFolder,  // the launcher's own folder is unknown
    ProgramMissing,   // no program beside the launcher
    NoListFolder,     // the list folder cannot be named or made
    ListNotWritten,   // the list file cannot be created or written completely
    StartFailed,      // the program did not start; the list is removed again
    NotTaken,         // the program started but could not take the command (it said why)
};

struct LaunchHooks {
    std::function<void(const std::wstring& text)> showMessage;
    // Starts argv[0] (a full path) with its arguments and waits until it has taken the command
    // (as the first instance, or by handing it to the running one): 0 then; the program's exit
    // code when it ended without taking it; -1 when it did not start.
    std::function<int(const std::vector<std::string>& argv)> start;
};

// The kind whose keyword is `keyword` (exact, case-sensitive); kKindNone for any other word.
CompressKind KindOfKeyword(const std::string& keyword);

// The paths as full paths: a relative one is taken from `folder`; nothing is resolved on disk.
std::vector<std::wstring> FullPaths(const std::vector<std::string>& paths, const std::string& folder);

// Writes the list of `paths` and starts the program found in `launcherFolder` with `keyword`
// and the list's name. An empty launcherFolder means it could not be found.
LaunchResult LaunchCompressor(const std::string& keyword, const std::vector<std::wstring>& paths,
                              const std::string& launcherFolder, const LaunchHooks& hooks);

}  // namespace pressa::launcher
