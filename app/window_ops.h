#pragma once
// The program's windows as the single-instance pieces reach them: found by class and title,
// brought to the front and raised, through the window kit.
namespace pressa::app {

// Installs the kit's window calls as the process's top-level window operations.
void InstallKitWindowOps();

}  // namespace pressa::app
