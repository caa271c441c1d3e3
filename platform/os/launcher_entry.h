#pragma once
// The progress a dock or task manager shows on a program's launcher: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus, naming the program by
// its desktop entry ("application://NAME.desktop"). Docks (Dash to Dock, Plank) and Plasma's
// task manager listen for it; with no listener, or no session bus, it goes nowhere.
#include <memory>
#include <string>

namespace pressa::os {

class CLauncherEntry {
public:
    explicit CLauncherEntry(std::string appUri);
    ~CLauncherEntry();
    CLauncherEntry(const CLauncherEntry&) = delete;
    CLauncherEntry& operator=(const CLauncherEntry&) = delete;

    // Shows `fraction` (clamped to 0..1) on the launcher; false when there is no session bus.
    bool ShowProgress(double fraction);
    // Takes the progress off the launcher.
    bool HideProgress();

    const std::string& AppUri() const { return appUri_; }

private:
    bool Emit(double fraction, bool visible);

    struct Bus;
    std::string appUri_;
    std::unique_ptr<Bus> bus_;
};

}  // namespace pressa::os
