/*
 * Hands paths to the main window as WM_LOAD_FILES: they are moved into a heap vector whose pointer
 * travels in wParam, and the given deleter frees it whenever delivery fails.
 */
#include "modules/image/page/load_files_post.h"

#include "services/app_messages.h"

namespace pressa::image {

bool PostLoadFiles(HWND mainWindow, std::vector<std::wstring> paths) {
    auto* list = new std::vector<std::wstring>(std::move(paths));
    return pressa::kit::PostMessageOwned(
        mainWindow, WM_LOAD_FILES, reinterpret_cast<WPARAM>(list), kImageModuleId,
        [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<std::vector<std::wstring>*>(w); });
}

}  // namespace pressa::image
