/*
 * Starts openbox as a child process on the display named by DISPLAY and polls xprop until the root
 * window carries _NET_SUPPORTING_WM_CHECK, the sign that a manager holds the display. Success is
 * recorded in the State only when that happens within 20 seconds while openbox is still running;
 * each failure prints its reason and leaves ok() false. The destructor stops openbox whenever it
 * was started, whether or not it took the display. NetWmState and FindXWindow read the text output
 * of xprop and xdotool.
 */
#include "tests/support/window_manager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/os/child_process.h"
#include "tests/support/run_program.h"

namespace pressa::test {

struct WindowManager::State {
    pressa::os::ChildProcess openbox;
    bool ok = false;
};

namespace {

bool ManagerAnswers() {
    // A window manager names its check window on the root window.
    return CaptureProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
}

}  // namespace

WindowManager::WindowManager() : state_(std::make_unique<State>()) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "WindowManager: no X display\n");
        return;
    }
    pressa::os::ChildSpec spec({"openbox", "--replace", "--sm-disable"});
    spec.fds = {{0, -1, false}, {1, -1, true}, {2, -1, true}};
    if (state_->openbox.Start(spec) != 0) {
        std::fprintf(stderr, "WindowManager: openbox does not start (install it: scripts/install-deps)\n");
        return;
    }
    // A guard, not a measure: openbox takes the display within a fraction of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ManagerAnswers()) {
        // A true TryWait is taken as openbox having exited, which ends the wait at once instead of
        // after the full 20 seconds.
        if (std::chrono::steady_clock::now() > until || state_->openbox.TryWait()) {
            std::fprintf(stderr, "WindowManager: openbox did not take the display\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    state_->ok = true;
}

WindowManager::~WindowManager() {
    if (state_->openbox.Started()) state_->openbox.Stop(std::chrono::seconds(5));
}

bool WindowManager::ok() const { return state_->ok; }

std::string NetWmState(unsigned long xid) {
    std::string out = CaptureProgram({"xprop", "-id", std::to_string(xid), "_NET_WM_STATE"});
    const size_t eq = out.find('=');
    // Everything after the first '=' is returned, its leading blank included; xprop output without
    // '=' gives an empty string.
    return eq == std::string::npos ? std::string() : out.substr(eq + 1);
}

unsigned long FindXWindow(const std::string& title) {
    std::istringstream ids(CaptureProgram({"xdotool", "search", "--name", "^" + title + "$"}));
    unsigned long id = 0;
    // Only the first id is read; with no match the extraction fails and 0 remains.
    ids >> id;
    return id;
}

}  // namespace pressa::test
