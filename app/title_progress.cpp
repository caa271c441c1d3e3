/*
 * Keeps the taskbar object and the on-screen title in step. Bind attaches the taskbar object to a
 * window and resets the cached percentage. SetProgress puts the whole percent in front of the
 * window's own text, and ClearProgress shows that text again. ShowTitle changes only the native
 * title and records it in shown_.
 */
#include "app/title_progress.h"

#include <algorithm>

#include "platform/kit/host_wnd.h"
#include "platform/kit/native.h"

namespace pressa::app {

void TitleProgress::Bind(HWND window) {
    taskbar_.Init();
    taskbar_.SetWindow(window);
    // -1 means that no percentage prefix is shown yet.
    percent_ = -1;
}

void TitleProgress::SetProgress(uint64_t done, uint64_t total) {
    taskbar_.SetProgress(done, total);
    // A total of 0 updates only the taskbar and leaves the title as it is.
    if (total == 0) return;
    // done is clamped to total, and the division rounds down. For example, 37 of 100 gives 37, 150
    // of 100 gives 100, and 1 of 3 gives 33.
    const int percent = static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
    // The title is rewritten only when the whole percent changes.
    if (percent == percent_) return;
    percent_ = percent;
    SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(taskbar_.GetWindow());
    if (host) ShowTitle(std::to_wstring(percent) + L"% - " + host->GetWindowText());
}

void TitleProgress::ClearProgress() {
    taskbar_.ClearProgress();
    if (percent_ < 0) return;
    percent_ = -1;
    SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(taskbar_.GetWindow());
    if (host) ShowTitle(host->GetWindowText());
}

void TitleProgress::ShowTitle(const std::wstring& title) {
    SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(taskbar_.GetWindow());
    // With no host or native window, nothing changes and shown_ keeps the previous title.
    if (!host || !host->GetNative()) return;
    shown_ = title;
    host->GetNative()->SetTitle(title);
}

}  // namespace pressa::app
