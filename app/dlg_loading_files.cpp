/*
 * Runs a page's LoadFiles on a worker thread and follows its progress with a 50 ms timer. The
 * timer reads the page's atomic currentIndex into the bar and the taskbar progress. The page's
 * `cancel` flag is shared with the loader: Stop and the destructor set it to 1, join the thread,
 * and reset it to 0, so the page can load again. The loader starts only in WM_INITDIALOG, after
 * the bar range and the timer are set.
 */
#include "app/dlg_loading_files.h"

#include "app/title_progress.h"
#include "platform/kit/progress.h"
#include "ui/ui_timer.h"

SDlgLoadingFiles::SDlgLoadingFiles(std::vector<std::wstring> paths, int moduleId, ILoadingFilePart* part,
                                   pressa::app::TitleProgress* progress)
    : SDlgBase(L"LAYOUT:XML_LOADINGFILES"),
      total_(static_cast<int>(paths.size())),
      moduleId_(moduleId),
      part_(part),
      progress_(progress),
      paths_(std::move(paths)) {}

SDlgLoadingFiles::~SDlgLoadingFiles() {
    if (loader_) {
        // Setting the flag makes LoadFiles stop at its next path; the join then waits for it.
        part_->cancel = 1;
        JoinLoader();
        part_->cancel = 0;
    }
}

bool SDlgLoadingFiles::ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (uMsg) {
        case WM_INITDIALOG:
            OnInitDialog();
            break;  // on to the base
        case WM_TIMER:
            // Other timers go on to the base.
            if (wParam == kProgressTimer) OnProgressTick();
            break;
        case WM_CLOSE:
            Stop();
            lResult = 0;
            // WM_CLOSE and Escape are consumed here, so the dialog never ends without joining the
            // loader.
            return true;
        case WM_KEYDOWN:
            if (wParam != VK_ESCAPE) break;
            Stop();
            lResult = 0;
            return true;
    }
    return SDlgBase::ProcessOwnMessage(hWnd, uMsg, wParam, lParam, lResult);
}

BOOL SDlgLoadingFiles::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (pEvt->GetID() == SOUI::EVT_CMD && pEvt->nameFrom == L"btn_close") {
        pEvt->handled++;
        Stop();
        return TRUE;
    }
    return SDlgBase::_HandleEvent(pEvt);
}

void SDlgLoadingFiles::OnInitDialog() {
    shownIndex_ = 0;
    if (auto* bar = FindChildByName2<SOUI::SProgress>(L"proProgress")) {
        // The bar counts paths; with 5 paths it goes from 0 to 5.
        bar->SetRange(0, total_);
        bar->SetValue(0);
    }
    pressa::ui::Timers().SetTimer(m_hWnd, kProgressTimer, kProgressPeriodMs);
    StartLoader();
    running_ = true;
    if (progress_) progress_->SetProgress(0, static_cast<uint64_t>(total_));
}

void SDlgLoadingFiles::OnProgressTick() {
    const int index = part_->currentIndex.load(std::memory_order_relaxed);
    if (auto* bar = FindChildByName2<SOUI::SProgress>(L"proProgress")) bar->SetValue(index);
    if (progress_) progress_->SetProgress(static_cast<uint64_t>(index), static_cast<uint64_t>(total_));
    // At the end the timer stops and the taskbar progress clears, but the dialog stays open until
    // it is closed.
    if (index == total_) {
        if (progress_) progress_->ClearProgress();
        pressa::ui::Timers().KillTimer(m_hWnd, kProgressTimer);
    }
}

void SDlgLoadingFiles::StartLoader() {
    // At most one loader runs at a time.
    if (loader_) return;
    // The thread gets its own copy before this returns.
    loader_ = std::make_unique<std::thread>(
        [part = part_](std::vector<std::wstring> paths) { part->LoadFiles(std::move(paths)); }, paths_);
}

void SDlgLoadingFiles::JoinLoader() {
    if (loader_ && loader_->joinable()) loader_->join();
    loader_.reset();
}

void SDlgLoadingFiles::Stop() {
    running_ = false;
    // The timer is killed only while the window exists.
    if (m_hWnd) pressa::ui::Timers().KillTimer(m_hWnd, kProgressTimer);
    if (progress_) progress_->ClearProgress();
    if (loader_) {
        part_->cancel = 1;
        JoinLoader();
    }
    // The flag is reset even when no loader ran.
    part_->cancel = 0;
    shownIndex_ = 0;
    // Ends the modal loop with kResultStopped.
    EndDialog(kResultStopped);
}
