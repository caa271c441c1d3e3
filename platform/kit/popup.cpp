/*
 * Keeps one process-wide list of open popups, in the order they were shown: ShowAt adds a popup,
 * while ClosePopup, an early WM_DESTROY and the destructor take it out. Hosts call PreRouteMouse
 * and PreRouteKey before routing their own input. A press outside every open popup closes them
 * all, newest first, while keys go to the newest popup and Escape closes it. Closing hides the
 * window at once and posts UM_POPUP_DESTROY, so the window is destroyed later from the message
 * loop.
 */
#include "platform/kit/popup.h"

#include <algorithm>

#include "platform/kit/native.h"

namespace SOUI {
namespace {

// A function-local static, so the list exists before any popup first touches it.
std::vector<SPopupWnd*>& Open() {
    static std::vector<SPopupWnd*> v;
    return v;
}

bool IsPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

}  // namespace

SPopupWnd::SPopupWnd(const wchar_t* resName) : SHostWnd(resName) {}

SPopupWnd::~SPopupWnd() {
    auto& v = Open();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

HWND SPopupWnd::CreatePopup(HWND hOwner) {
    return Create(hOwner, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, 0, 0, 0, 0);
}

void SPopupWnd::ShowAt(const CRect& rc) {
    if (!m_hWnd) return;
    SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (!open_) {
        open_ = true;
        Open().push_back(this);
    }
    ShowWindow(SW_SHOWNOACTIVATE);
    if (native_) native_->SetPopupGrab(true);
}

void SPopupWnd::ClosePopup(int reason) {
    if (!open_) return;
    open_ = false;
    auto& v = Open();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (native_) native_->SetPopupGrab(false);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        ::PostMessage(m_hWnd, UM_POPUP_DESTROY, 0, 0);
    }
    OnPopupClosed(reason);
}

BOOL SPopupWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                     DWORD dwMsgMapID) {
    if (uMsg == UM_POPUP_DESTROY) {
        // If the popup was shown again between the post and its arrival, open_ is true and the
        // window is kept.
        if (!open_) DestroyWindow();
        return TRUE;
    }
    if (uMsg == WM_DESTROY && open_) {
        // A window destroyed while still open leaves the list before the base handler runs, then
        // reports kClosedByCode like a close from code.
        open_ = false;
        auto& v = Open();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        BOOL r = SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        OnPopupClosed(kClosedByCode);
        return r;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

const std::vector<SPopupWnd*>& SPopupWnd::OpenPopups() { return Open(); }

// Each ClosePopup removes its popup from the list, so the loop ends; taking back() each time
// closes the newest first.
void SPopupWnd::CloseAll(int reason) {
    while (!Open().empty()) Open().back()->ClosePopup(reason);
}

bool SPopupWnd::PreRouteMouse(SHostWnd* target, UINT msg, CPoint pt) {
    if (Open().empty() || !IsPress(msg)) return false;
    // The press passes only when it targets the host of an open popup and falls inside that
    // popup's client area.
    for (SPopupWnd* p : Open())
        if (p == target && p->GetClientRect().PtInRect(pt)) return false;
    CloseAll(kClosedByOutsideClick);
    return true;
}

bool SPopupWnd::PreRouteKey(SHostWnd*, UINT vk, DWORD modifiers, bool down) {
    if (Open().empty()) return false;
    SPopupWnd* top = Open().back();
    if (top->OnPopupKey(vk, modifiers, down)) return true;
    if (vk == VK_ESCAPE) {
        // Escape is taken on both key down and key up, so the owner sees neither; only key down
        // closes the popup.
        if (down) top->ClosePopup(kClosedByEscape);
        return true;
    }
    return false;
}

}  // namespace SOUI
