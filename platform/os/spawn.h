#pragma once
// Starting other programs: posix_spawn with an argument vector, never a shell.
#include <string>
#include <vector>

namespace pressa::os {

// Starts argv[0] (searched in PATH) with the given arguments and does not wait; the child is
// reaped in the background. False when the program could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace pressa::os
