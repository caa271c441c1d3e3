/*
 * Builds three window operations over the window API and installs them for the whole process. The
 * lambdas capture nothing, so they hold no state of their own.
 */
#include "app/window_ops.h"

#include "platform/kit/winapi.h"
#include "services/top_level_windows.h"

using pressa::services::SetTopLevelWindowOps;
using pressa::services::TopLevelWindowOps;

namespace pressa::app {

void InstallKitWindowOps() {
    TopLevelWindowOps ops;
    ops.find = [](const std::wstring& className, const std::wstring& title) -> HWND {
        // An empty class or title is passed as null, which FindWindowW treats as matching any
        // class or title.
        return ::FindWindowW(className.empty() ? nullptr : className.c_str(), title.empty() ? nullptr : title.c_str());
    };
    ops.bringToFront = [](HWND window) -> bool {
        if (!::IsWindow(window)) return false;
        ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
        return ::SetForegroundWindow(window) != FALSE;
    };
    // IsWindow short-circuits, so a closed handle answers false without raising anything.
    ops.raiseToTop = [](HWND window) -> bool { return ::IsWindow(window) && ::BringWindowToTop(window) != FALSE; };
    SetTopLevelWindowOps(std::move(ops));
}

}  // namespace pressa::app
