/*
 * Maps Win32-style window calls onto kit host windows. Each call looks the handle up with
 * SHostWnd::FromHwnd and forwards to the host, answering FALSE, zero or null when the handle is
 * not a host. A message window created on first use stands in for the desktop handle, and the
 * visibility, enabled and rectangle queries answer for it from the screen rectangle. Foreground,
 * active and focus calls all reduce to the host's single active-window notion, and key state comes
 * from the kit's recorded modifiers.
 */
#include "platform/kit/winapi.h"

#include <algorithm>
#include <cwchar>

#include "platform/kit/app.h"
#include "platform/kit/host_wnd.h"
#include "platform/kit/key_state.h"
#include "platform/kit/native.h"

using SOUI::CRect;
using SOUI::SHostWnd;

namespace {
// Created once on first use; its procedure handles nothing, so the handle serves only as a
// recognizable desktop identity.
HWND DesktopHandle() {
    static HWND h = pressa::kit::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    return h;
}
}  // namespace

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h ? h->ShowWindow(nCmdShow) : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    if (hWnd && hWnd == DesktopHandle()) return TRUE;
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->IsWindowVisible();
}

BOOL IsIconic(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->IsIconic();
}

BOOL IsZoomed(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->IsZoomed();
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h ? h->EnableWindow(bEnable) : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    if (hWnd && hWnd == DesktopHandle()) return TRUE;
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->IsWindowEnabled();
}

BOOL GetWindowRect(HWND hWnd, RECT* prc) {
    if (!prc) return FALSE;
    if (hWnd && hWnd == DesktopHandle()) {
        *prc = pressa::kit::GetScreenRect();
        return TRUE;
    }
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    *prc = h->GetWindowRect();
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* prc) {
    if (!prc) return FALSE;
    if (hWnd && hWnd == DesktopHandle()) {
        // The desktop's client area is the screen size at origin 0,0, e.g. a 1920x1080 screen
        // placed at 100,0 gives 0,0,1920,1080.
        CRect s = pressa::kit::GetScreenRect();
        *prc = CRect(0, 0, s.Width(), s.Height());
        return TRUE;
    }
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    *prc = h->GetClientRect();
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->MoveWindow(x, y, cx, cy, bRepaint);
}

BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->SetWindowPos(after, x, y, cx, cy, flags);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h && h->SetWindowText(text ? text : L"");
}

int GetWindowTextW(HWND hWnd, LPWSTR buf, int cch) {
    SOUI::SStringW t = pressa::kit::GetWindowTextString(hWnd);
    if (!buf || cch <= 0) return 0;
    // One slot is kept for the terminator, e.g. cch 5 with text "Hello" copies "Hell", terminates
    // it and returns 4.
    int n = std::min(static_cast<int>(t.size()), cch - 1);
    std::wmemcpy(buf, t.c_str(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

HWND GetDesktopWindow() { return DesktopHandle(); }
HWND GetForegroundWindow() { return SHostWnd::GetActiveHwnd(); }

BOOL SetForegroundWindow(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    h->SetActiveWindow();
    return TRUE;
}

HWND SetActiveWindow(HWND hWnd) {
    // Returns the previously active host even when hWnd is not a host and nothing changes.
    HWND old = SHostWnd::GetActiveHwnd();
    if (SHostWnd* h = SHostWnd::FromHwnd(hWnd)) h->SetActiveWindow();
    return old;
}

HWND GetActiveWindow() { return SHostWnd::GetActiveHwnd(); }
HWND SetFocus(HWND hWnd) { return SetActiveWindow(hWnd); }
HWND GetFocus() { return SHostWnd::GetActiveHwnd(); }

HWND GetParent(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h ? h->GetOwner() : nullptr;
}

// Only GW_OWNER is answered; every other command gives null.
HWND GetWindow(HWND hWnd, UINT cmd) { return cmd == GW_OWNER ? GetParent(hWnd) : nullptr; }

// Client coordinates are taken relative to the window rectangle's top-left, not to the host's
// client area.
BOOL ClientToScreen(HWND hWnd, POINT* pt) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h || !pt) return FALSE;
    CRect rc = h->GetWindowRect();
    pt->x += rc.left;
    pt->y += rc.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* pt) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h || !pt) return FALSE;
    CRect rc = h->GetWindowRect();
    pt->x -= rc.left;
    pt->y -= rc.top;
    return TRUE;
}

LONG GetWindowLongW(HWND hWnd, int index) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return 0;
    // WS_VISIBLE and WS_DISABLED are derived from the host's live state rather than from stored
    // style bits, and the extended bits likewise from the host attributes.
    if (index == GWL_STYLE) {
        DWORD s = h->GetStyle();
        if (h->IsWindowVisible()) s |= WS_VISIBLE;
        if (!h->IsWindowEnabled()) s |= WS_DISABLED;
        return static_cast<LONG>(s);
    }
    if (index == GWL_EXSTYLE) {
        DWORD ex = h->GetExStyle();
        if (h->GetHostAttr().translucent) ex |= WS_EX_LAYERED;
        if (h->GetHostAttr().toolWindow) ex |= WS_EX_TOOLWINDOW;
        return static_cast<LONG>(ex);
    }
    return 0;
}

LONG SetWindowLongW(HWND hWnd, int index, LONG value) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return 0;
    LONG old = GetWindowLongW(hWnd, index);
    // The two derived bits are stripped before storing, so visibility and enabling cannot be
    // changed this way; the returned old value is the one GetWindowLongW reports, derived bits
    // included.
    if (index == GWL_STYLE) h->ModifyStyle(~0u, static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED));
    else if (index == GWL_EXSTYLE) h->ModifyStyleEx(~0u, static_cast<DWORD>(value));
    return old;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (!app) return nullptr;
    // A class name must equal the application's host class name; the first host with a live handle
    // and a matching title is then returned.
    if (className && app->GetHostClassName() != className) return nullptr;
    for (SHostWnd* h : app->GetHosts())
        if (h->m_hWnd && (!windowName || h->GetWindowText() == windowName)) return h->m_hWnd;
    return nullptr;
}

BOOL BringWindowToTop(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    h->BringToTop();
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    h->UpdateLayoutNow();
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* prc, BOOL) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    // A null rectangle invalidates the whole client area; the erase flag is ignored.
    h->OnInvalidate(prc ? CRect(*prc) : h->GetClientRect());
    return TRUE;
}

short GetKeyState(int vk) {
    DWORD m = pressa::kit::GetKeyModifiers();
    bool down = (vk == VK_SHIFT && (m & SOUI::ACCEL_SHIFT)) || (vk == VK_CONTROL && (m & SOUI::ACCEL_CTRL)) ||
                (vk == VK_MENU && (m & SOUI::ACCEL_ALT));
    // Only the high bit is ever set; any other key, and the toggle bit, always read as zero.
    return down ? static_cast<short>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    *pt = pressa::kit::GetCursorScreenPos();
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hWnd, COLORREF, BYTE alpha, DWORD flags) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    if (!h) return FALSE;
    // Without LWA_ALPHA the call succeeds but changes nothing; the colour key is ignored.
    if (flags & LWA_ALPHA) h->SetWindowAlpha(alpha);
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pv, UINT) {
    // Only SPI_GETWORKAREA is supported, answered with the work area of the screen rectangle.
    if (action != SPI_GETWORKAREA || !pv) return FALSE;
    *static_cast<RECT*>(pv) = pressa::kit::GetWorkArea(pressa::kit::GetScreenRect());
    return TRUE;
}

namespace pressa::kit {

SOUI::SStringW GetWindowTextString(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    return h ? h->GetWindowText() : SOUI::SStringW();
}

RECT GetMonitorWorkArea(HWND hWnd) {
    SHostWnd* h = SHostWnd::FromHwnd(hWnd);
    // A null or unknown handle falls back to the whole screen before the work area is taken.
    return GetWorkArea(h ? h->GetWindowRect() : GetScreenRect());
}

}  // namespace pressa::kit
