#pragma once
// Starting the compressor: the selection list file and the start of Pressa.exe beside the
// library.
#include <windows.h>

#include <string>
#include <vector>

#include "shellext/launch_command.h"
#include "shellext/menu_kinds.h"

namespace pressa::shellext::win {

// What LaunchCompressor does to the outside world, so that a test can watch it without a
// message box waiting for a click or a program being started.
struct LaunchHooks {
    void (*showMessage)(const wchar_t* text);
    void (*execute)(const LaunchCommand& command);
    bool (*writeList)(HANDLE file, const std::string& bytes);
};
LaunchHooks& GetLaunchHooks();
LaunchHooks DefaultLaunchHooks();

inline constexpr wchar_t kMessageNoFolder[] = L"获取目录异常";
inline constexpr wchar_t kMessageIncomplete[] = L"检测到程序不完整，请重新下载安装！";

}  // namespace pressa::shellext::win

// Writes the paths to a new list file in the program's temp folder and starts Pressa with the
// kind's keyword and the list's name: S_OK once the start was requested, E_INVALIDARG when
// nothing was started.
HRESULT LaunchCompressor(CompressKind kind, const std::vector<std::wstring>& paths, int mode);

// The folder of a path with a trailing backslash; an existing folder or a path shorter than
// four characters comes back as it is; empty when no component can be removed.
std::wstring GetParentDirectory(const std::wstring& path);
// The common application data folder with a trailing backslash (empty when unknown).
std::wstring QueryCommonAppDataPath();
// Creates a folder and its missing parents: 0 on success, 22 without a path, -1 on failure.
int MakeFolderTree(const std::wstring& path);
// count random letters and digits.
std::wstring MakeRandomName(size_t count);

namespace pressa::shellext::win {

// The Windows system folder (where cmd.exe lives).
std::wstring GetSystemFolder();

}  // namespace pressa::shellext::win
