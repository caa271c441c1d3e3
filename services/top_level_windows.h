#pragma once
// Finding and raising top-level windows, also those of another instance of the program.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/kit/message.h"

namespace pressa::services {

// How top-level windows are found and raised. The window host installs these at start-up;
// until then no window is ever found.
struct TopLevelWindowOps {
    // An empty class or title matches any.
    std::function<HWND(const std::wstring& className, const std::wstring& title)> find;
    // Shows the window, restores it when minimised and makes it the foreground window.
    std::function<bool(HWND)> bringToFront;
    // Puts the window at the top of the z-order without moving or sizing it.
    std::function<bool(HWND)> raiseToTop;
};
void SetTopLevelWindowOps(TopLevelWindowOps ops);

}  // namespace pressa::services

// Looks for the window every 100 ms until it is found or the time-out has passed; a time-out
// of 0 looks once. Null when none was found.
HWND WaitForWindow(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs);
bool BringWindowToFront(HWND window);
// BringWindowToFront, then the top of the z-order; answers the second step's result.
bool ActivateWindow(HWND window);
