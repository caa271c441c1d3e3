#include "ui/dlg_base_wnd.h"

#include <algorithm>

SDlgBaseWnd::SDlgBaseWnd(const wchar_t* layout) : THostBase(layout) {}

SDlgBaseWnd::~SDlgBaseWnd() {
    // Destroyed here, while this is still a window base: the kit's destructor would destroy
    // the window without our own WM_DESTROY handling.
    if (m_hWnd) DestroyWindow();
}

void SDlgBaseWnd::AddPartWnd(SOUI::SWindow* part) { parts_.push_back(part); }

void SDlgBaseWnd::RemovePartWnd(SOUI::SWindow* part) {
    auto it = std::find(parts_.begin(), parts_.end(), part);
    if (it != parts_.end()) parts_.erase(it);
}

bool SDlgBaseWnd::OfferToParts(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A part may remove itself (a page switch) while it handles the message.
    std::vector<SOUI::SWindow*> parts = parts_;
    for (SOUI::SWindow* part : parts) {
        if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) continue;
        BOOL handled = FALSE;
        part->SSendMessage(uMsg, wParam, lParam, &handled);
        if (handled) return true;
    }
    return false;
}

bool SDlgBaseWnd::ProcessOwnMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (uMsg != WM_COPYDATA && uMsg != WM_COMMAND && uMsg != WM_TIMER && uMsg < WM_USER) return false;
    // The host answers 0 whatever a part returned.
    lResult = 0;
    return OfferToParts(uMsg, wParam, lParam);
}
