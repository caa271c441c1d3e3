#pragma once
// Where the program finds its resources (layouts, skins, images), and whether the
// installation is complete.
#include <string>
#include <vector>

namespace pressa::app {

// The resource folder: an installed copy beside the program (<program folder>/../share/
// pressa/resources), else, for a program that runs from the build tree, the source tree's
// resources that the build recorded. Empty when neither holds an index.
std::string ProgramResourceFolder();
// The first candidate folder that holds an index ("index.xml"); empty when none does.
std::string FindResourceFolder(const std::vector<std::string>& candidates);
// True when the folder holds what the program cannot start without: the main window, the
// message box, the loading dialog and the mask layouts and the global UI definitions.
bool ResourcesComplete(const std::string& folder);

}  // namespace pressa::app

// True when the program's resources are complete. The per-user data folder is not part of
// the installation: the first start creates it.
bool CheckInstallation();
