#pragma once
// Popup hosts: drop-down lists and menus. A popup belongs to an owner window, never takes the
// activation from it, and closes when the pointer is pressed anywhere outside it or Escape
// is pressed. Input of every host passes the open popups first.
#include <vector>

#include "platform/kit/host_wnd.h"

namespace SOUI {

class SPopupWnd : public SHostWnd {
public:
    // Why a popup closed.
    enum CloseReason { kClosedByCode = 0, kClosedByOutsideClick, kClosedByEscape, kClosedByChoice };

    explicit SPopupWnd(const wchar_t* resName = nullptr);
    ~SPopupWnd() override;

    // Creates the popup (hidden) owned by hOwner; its tree comes from the layout, or is empty.
    HWND CreatePopup(HWND hOwner);
    // Places the popup at a screen rectangle, shows it without activating it and starts
    // taking outside presses.
    void ShowAt(const CRect& rcScreen);
    bool IsOpen() const { return open_; }
    // Hides the popup at once and destroys its window from the loop (never inside the
    // handler that closes it); OnPopupClosed tells the owner. Closing twice does nothing.
    void ClosePopup(int reason = kClosedByCode);

    bool IsPopupWindow() const override { return true; }

    // Open popups, oldest first.
    static const std::vector<SPopupWnd*>& OpenPopups();
    // Hosts call these before they route input: true when a popup took the input (a press
    // outside the open popups closes them and goes no further).
    static bool PreRouteMouse(SHostWnd* target, UINT msg, CPoint ptClient);
    static bool PreRouteKey(SHostWnd* target, UINT vk, DWORD modifiers, bool down);
    // Closes every open popup, newest first.
    static void CloseAll(int reason = kClosedByCode);

protected:
    // Keys while the popup is the newest open one (the owner keeps the keyboard focus):
    // answer true to take the key.
    virtual bool OnPopupKey(UINT vk, DWORD modifiers, bool down) { return false; }
    virtual void OnPopupClosed(int reason) {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    bool open_ = false;
};

// Kit-private: a closed popup destroys its window.
constexpr UINT UM_POPUP_DESTROY = 0x03F2;

}  // namespace SOUI
