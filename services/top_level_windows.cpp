/*
 * Keeps one set of window callbacks for the process and runs the find and raise helpers through
 * it. Each helper copies the set under the lock and calls the copy unlocked. So
 * SetTopLevelWindowOps may replace the set while a wait is in progress.
 */
#include "services/top_level_windows.h"

#include <chrono>
#include <mutex>
#include <thread>

using pressa::services::TopLevelWindowOps;

namespace {

std::mutex& OpsLock() {
    static std::mutex m;
    return m;
}
TopLevelWindowOps& Ops() {
    static TopLevelWindowOps ops;
    return ops;
}
TopLevelWindowOps CurrentOps() {
    std::lock_guard lock(OpsLock());
    return Ops();
}

}  // namespace

namespace pressa::services {

void SetTopLevelWindowOps(TopLevelWindowOps ops) {
    std::lock_guard lock(OpsLock());
    Ops() = std::move(ops);
}

}  // namespace pressa::services

HWND WaitForWindow(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Read afresh on every pass, so callbacks installed during a wait are used. With a
        // time-out of 0 the window is still looked for once before the elapsed test.
        TopLevelWindowOps ops = CurrentOps();
        if (ops.find)
            if (HWND w = ops.find(className, title)) return w;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool BringWindowToFront(HWND window) {
    TopLevelWindowOps ops = CurrentOps();
    return window && ops.bringToFront && ops.bringToFront(window);
}

bool ActivateWindow(HWND window) {
    BringWindowToFront(window);
    TopLevelWindowOps ops = CurrentOps();
    return window && ops.raiseToTop && ops.raiseToTop(window);
}
