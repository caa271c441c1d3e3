#include "shellext/launch_command.h"

namespace pressa::shellext {

std::wstring WithTrailingBackslash(const std::wstring& folder) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder;
    return folder + L'\\';
}

std::wstring ProgramPathIn(const std::wstring& libraryFolder) {
    return WithTrailingBackslash(libraryFolder) + L"Pressa.exe";
}

std::wstring ListFolderIn(const std::wstring& commonAppData) {
    return WithTrailingBackslash(commonAppData) + L"Pressa\\temp\\";
}

LaunchCommand BuildLaunchCommand(const std::wstring& programPath, const std::wstring& keyword,
                                 const std::wstring& listName, int mode, const std::wstring& systemFolder) {
    LaunchCommand command;
    if (mode == kModeContextMenu) {
        command.file = programPath;
        command.parameters = keyword + L" " + listName;
        command.show = kShowNormal;
    } else {
        // The interpreter is named by its full path, so that no cmd.exe of the current or a
        // search-path folder is run instead.
        command.file = WithTrailingBackslash(systemFolder) + L"cmd.exe";
        command.parameters = L"/c start \"\" \"" + programPath + L"\" " + keyword + L" " + listName;
        command.show = kShowHide;
    }
    return command;
}

}  // namespace pressa::shellext
