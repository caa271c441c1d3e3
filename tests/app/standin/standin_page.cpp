#include "tests/app/standin/standin_page.h"

#include <sys/stat.h>

#include "services/app_messages.h"
#include "services/text.h"
#include "ui/dlg_base_wnd.h"

namespace pressa::test {

StandInPage::StandInPage(SDlgBaseWnd* host, SCtrlPart* part, int moduleId)
    : ICompressPart(host, part), moduleId_(moduleId) {
    // The default test stats the path as UTF-8 and takes only regular files. Missing paths and
    // directories are refused with kNotAFile.
    accept = [](const std::wstring& path, std::wstring& reason) {
        struct stat st {};
        if (stat(WStringToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        reason = kNotAFile;
        return false;
    };
}

StandInPage::~StandInPage() {
    // A std::thread that is still joinable when destroyed ends the program, so a stop that never
    // reported back is waited for here.
    if (stopper_.joinable()) stopper_.join();
}

HWND StandInPage::Host() const { return hostWnd_ ? hostWnd_->m_hWnd : nullptr; }

std::vector<std::wstring> StandInPage::Files() const {
    // The loader thread appends under this lock, so the list is copied out while it is held.
    std::lock_guard<std::mutex> lock(listLock_);
    return files_;
}

size_t StandInPage::FileCount() const {
    std::lock_guard<std::mutex> lock(listLock_);
    return files_.size();
}

void StandInPage::OnInitDialog(UINT, WPARAM, LPARAM) { ++initCount; }

LRESULT StandInPage::OnMessage(UINT msg, WPARAM, LPARAM) {
    messages.push_back(msg);
    if (msg == WM_STOP_FINISHED) {
        // Joining here makes stopping() false again, so a later CanClose can start a new stop.
        if (stopper_.joinable()) stopper_.join();
        busy = false;
        ::PostMessage(Host(), WM_HIDE_MASK, 0, 0);
        // Only a stop started by CanClose closes the window. The second CanClose then answers true
        // because busy is now false.
        if (closeRequested_) {
            readyToClose = true;
            ::PostMessage(Host(), WM_CLOSE, 0, 0);
        }
    }
    return 0;
}

bool StandInPage::OnActivate(int, LPARAM) {
    ++activateCount;
    return activateAnswer;
}

bool StandInPage::CanClose() {
    ++canCloseCount;
    if (!busy) return true;
    // Repeated CanClose calls during a stop start no second thread, and each of them answers
    // false.
    if (!stopper_.joinable()) {
        ::PostMessage(Host(), WM_SHOW_MASK, 0, 0);
        closeRequested_ = true;
        // The thread captures the window handle and the delay by value, so it reads no page member
        // while it runs.
        stopper_ = std::thread([host = Host(), time = stopTime] {
            std::this_thread::sleep_for(time);
            ::PostMessage(host, WM_STOP_FINISHED, 0, 0);
        });
    }
    return false;
}

bool StandInPage::ConfirmSwitch(const std::wstring& targetTitle) {
    askedTitles.push_back(targetTitle);
    // While a load runs, the answer is always no.
    return leaveAnswer && loading == 0;
}

void StandInPage::LoadFiles(std::vector<std::wstring> paths) {
    loading = 1;
    failures.clear();
    currentIndex = 0;
    int taken = 0, refused = 0;
    // `cancel` is checked again after beforePath, so a gate that sets it ends the load before the
    // current path is tested.
    for (size_t i = 0; i < paths.size() && cancel == 0; ++i) {
        if (beforePath) beforePath(static_cast<int>(i));
        if (cancel != 0) break;
        std::wstring reason;
        if (accept(paths[i], reason)) {
            {
                std::lock_guard<std::mutex> lock(listLock_);
                files_.push_back(paths[i]);
            }
            ++taken;
            ::PostMessage(Host(), WM_FILE_ADDED, 0, 0);
        } else {
            AddPath(reason, paths[i]);
            ++refused;
        }
        // This counts the paths handled so far; after the third of five it is 3.
        currentIndex = static_cast<int>(i + 1);
    }
    if (afterLoad) afterLoad(taken, refused);
    ::PostMessage(Host(), WM_IMPORT_FAILURES, reinterpret_cast<WPARAM>(&failures), FileCount() ? moduleId_ : -1);
    loading = 0;
}

}  // namespace pressa::test
