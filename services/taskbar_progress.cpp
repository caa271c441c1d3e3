#include "services/taskbar_progress.h"

#include <mutex>

#include "platform/os/launcher_entry.h"

namespace {

// One launcher for the process, shared by every instance; never destroyed, since instances
// that are static themselves clear their progress at exit.
struct Launcher {
    std::mutex lock;
    pressa::os::CLauncherEntry entry{kLauncherAppUri};
    int shown = 0;  // instances that show a progress
};

Launcher& TheLauncher() {
    static Launcher* launcher = new Launcher;
    return *launcher;
}

}  // namespace

CTaskbarProgress::~CTaskbarProgress() { ClearProgress(); }

void CTaskbarProgress::Init() { initialised_ = true; }

long CTaskbarProgress::SetProgress(uint64_t done, uint64_t total) {
    Init();
    Launcher& launcher = TheLauncher();
    std::lock_guard<std::mutex> hold(launcher.lock);
    if (!shown_) ++launcher.shown;
    shown_ = true;
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    return launcher.entry.ShowProgress(fraction) ? 0 : 1;
}

void CTaskbarProgress::ClearProgress() {
    Init();
    if (!shown_) return;
    Launcher& launcher = TheLauncher();
    std::lock_guard<std::mutex> hold(launcher.lock);
    shown_ = false;
    if (--launcher.shown == 0) launcher.entry.HideProgress();
}

bool CTaskbarProgress::AnyShown() {
    Launcher& launcher = TheLauncher();
    std::lock_guard<std::mutex> hold(launcher.lock);
    return launcher.shown > 0;
}
