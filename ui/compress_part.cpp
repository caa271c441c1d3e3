/*
 * Sends file lists to the main window and holds the small helpers that pages share: the main
 * window's handle, failure filing and finding edit children by name.
 */
#include "ui/compress_part.h"

#include "services/app_messages.h"
#include "ui/dlg_base_wnd.h"
#include "ui/edit_ex.h"

namespace pressa::ui {

bool PostLoadFiles(HWND mainWnd, std::vector<std::wstring> paths, ModuleId moduleId) {
    auto* list = new LoadFilesList(std::move(paths));
    // The deleter frees the list when the message is dropped undelivered, so the list is never
    // leaked.
    return pressa::kit::PostMessageOwned(
        mainWnd, WM_LOAD_FILES, reinterpret_cast<WPARAM>(list), static_cast<LPARAM>(moduleId),
        [](UINT, WPARAM wParam, LPARAM) { delete reinterpret_cast<LoadFilesList*>(wParam); });
}

HWND MainWindowOf(const ICompressPart& page) { return page.GetHostWnd() ? page.GetHostWnd()->m_hWnd : nullptr; }

}  // namespace pressa::ui

void ILoadingFilePart::AddPath(const std::wstring& reason, const std::wstring& path) {
    // operator[] creates a reason's list on first use, so a new reason needs no setup.
    failures[reason].push_back(path);
}

SCtrlEditEx* ICompressPart::FindChild(const SOUI::SStringW& name) const {
    return partCtrl_ ? partCtrl_->FindChildByName2<SCtrlEditEx>(name) : nullptr;
}
