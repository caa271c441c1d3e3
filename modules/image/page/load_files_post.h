#pragma once
// WM_LOAD_FILES from the image page: the paths travel as a std::vector<std::wstring>
// allocated here; the main window frees it, and when the message is never delivered (the
// window is gone or closes first) it is freed here.
#include <string>
#include <vector>

#include "platform/kit/message.h"

namespace pressa::image {

// The image module's id in WM_LOAD_FILES and WM_IMPORT_FAILURES.
inline constexpr int kImageModuleId = 1;

// Answers whether the message was queued.
bool PostLoadFiles(HWND mainWindow, std::vector<std::wstring> paths);

}  // namespace pressa::image
