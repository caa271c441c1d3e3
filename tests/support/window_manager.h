#pragma once
// A window manager (openbox) on the test's X display for as long as the object lives, so that
// minimise, restore and maximise behave as users meet them. It replaces one already running.
#include <memory>
#include <string>

namespace pressa::test {

class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // False (after saying why on stderr) when there is no display or openbox did not come up.
    bool ok() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The _NET_WM_STATE atoms of an X window (xprop), blank-separated; empty when it has none.
std::string NetWmState(unsigned long xid);
// The X window of that exact title (xdotool search), 0 when there is none.
unsigned long FindXWindow(const std::string& title);

}  // namespace pressa::test
