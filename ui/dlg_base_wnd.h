#pragma once
// SDlgBaseWnd, the base of every modeless host window of the program (the main window, the
// mask windows, toasts, tooltips): the shared host services of THostBase, and an ordered list
// of part windows to which it offers the host messages of the hosted pages.
#include <vector>

#include "platform/kit/host.h"
#include "ui/host_base.h"

class SDlgBaseWnd : public pressa::ui::THostBase<SOUI::SHostWnd> {
public:
    explicit SDlgBaseWnd(const wchar_t* layout);
    ~SDlgBaseWnd() override;

    void AddPartWnd(SOUI::SWindow* part);
    // Removes the first entry equal to the part; others stay in order.
    void RemovePartWnd(SOUI::SWindow* part);
    const std::vector<SOUI::SWindow*>& GetPartWnds() const { return parts_; }

protected:
    // WM_COPYDATA, WM_COMMAND, WM_TIMER and every message from WM_USER on go to the parts.
    bool ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // Offers the message to the part windows in order until one reports it handled.
    bool OfferToParts(UINT uMsg, WPARAM wParam, LPARAM lParam);

    std::vector<SOUI::SWindow*> parts_;  // not owned
};
