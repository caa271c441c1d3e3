#pragma once
// The environment a test that starts the web engine sets first: the engine keeps its data
// below the test's data folder, never in the home, and asks no desktop services.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace pressa::test {

inline void KeepWebEngineInDataFolder() {
    const std::string home = (data_dir() / "home").string();
    std::filesystem::create_directories(home + "/cache");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace pressa::test
