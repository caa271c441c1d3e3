// The launcher-progress signal without a session bus: nothing is sent, nothing is started, and
// the caller is told.
#include "platform/os/launcher_entry.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::test::ScopedEnv;

TEST(LauncherEntry, WithoutASessionBusNothingIsSent) {
    pressa::test::TempDir runtime;  // no "bus" in it
    struct Case {
        const char* name;
        const char* address;
        const char* runtimeDir;
    } cases[] = {
        {"no address, no runtime folder", nullptr, nullptr},
        {"no address, a runtime folder without a bus", nullptr, runtime.str().c_str()},
        {"an empty address", "", runtime.str().c_str()},
        {"an address nobody listens on", "unix:path=/nonexistent/pressa-bus", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        pressa::os::CLauncherEntry entry("application://pressa.desktop");
        EXPECT_FALSE(entry.ShowProgress(0.5));
        EXPECT_FALSE(entry.HideProgress());
    }
}

}  // namespace
