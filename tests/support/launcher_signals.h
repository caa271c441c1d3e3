#pragma once
// Listens on the session bus (DBUS_SESSION_BUS_ADDRESS) for the launcher-progress signal
// (com.canonical.Unity.LauncherEntry "Update") and records each one as it came.
#include <memory>
#include <string>
#include <vector>

namespace pressa::test {

struct LauncherUpdate {
    std::string appUri;
    double progress = -1;  // -1: not in the signal
    int visible = -1;      // -1: not in the signal, else 0 or 1
};

class LauncherSignals {
public:
    LauncherSignals();
    ~LauncherSignals();
    LauncherSignals(const LauncherSignals&) = delete;
    LauncherSignals& operator=(const LauncherSignals&) = delete;

    bool ok() const;
    // The updates received so far, after waiting (at most 10 s, a guard) until there are `count`.
    std::vector<LauncherUpdate> WaitFor(size_t count);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pressa::test
