#pragma once
// Win32-shaped calls on host windows, for code written against them (dialog bases, the modal
// stack, the main window). They act on kit host windows; other handles answer FALSE/null.
// Interface thread only.
#include "platform/kit/types.h"

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr DWORD LWA_ALPHA = 0x00000002;

BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, RECT* prc);
BOOL GetClientRect(HWND hWnd, RECT* prc);
BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
int GetWindowTextW(HWND hWnd, LPWSTR buf, int cch);
HWND GetDesktopWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
HWND SetFocus(HWND hWnd);
HWND GetFocus();
// The owner of a popup window.
HWND GetParent(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT cmd);
BOOL ClientToScreen(HWND hWnd, POINT* pt);
BOOL ScreenToClient(HWND hWnd, POINT* pt);
LONG GetWindowLongW(HWND hWnd, int index);
LONG SetWindowLongW(HWND hWnd, int index, LONG value);
// Finds a host window by class and title; a null text matches any.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL BringWindowToTop(HWND hWnd);
BOOL UpdateWindow(HWND hWnd);
BOOL InvalidateRect(HWND hWnd, const RECT* prc, BOOL bErase);
BOOL GetCursorPos(POINT* pt);
// VK_SHIFT, VK_CONTROL or VK_MENU: the high bit is set while the key was down at the last key
// or mouse event of a host window.
short GetKeyState(int vk);
BOOL SetLayeredWindowAttributes(HWND hWnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni);

namespace pressa::kit {
SOUI::SStringW GetWindowTextString(HWND hWnd);
// Work area of the monitor nearest to the window (the primary one for null).
RECT GetMonitorWorkArea(HWND hWnd);
}  // namespace pressa::kit
