#pragma once
// The choosers that add files and folders to a page's list. Interface thread only.
#include <string>
#include <vector>

#include "platform/kit/message.h"
#include "platform/kit/types.h"
#include "services/video_file_types.h"

namespace pressa::ui {

// What a picker answers when the user chose nothing.
inline constexpr HRESULT kPickCancelled = static_cast<HRESULT>(0x800704C7u);

// Several folders, file-system paths only, appended to `paths` in the chooser's order.
HRESULT PickFolder(HWND owner, std::vector<std::wstring>& paths);
// Several existing files of the given types ("All File Suport(*.*)" when none are given).
HRESULT PickFiles(HWND owner, const pressa::services::FileTypeFilter* types, int count,
                  std::vector<std::wstring>& paths);
// The folder chooser, then every file in the chosen folders and their subfolders appended to
// `files`; kPickCancelled when no folder was chosen.
HRESULT PickFilesInFolders(HWND owner, std::vector<std::wstring>& files);

}  // namespace pressa::ui
