#pragma once
// Where per-user files live (the XDG base directories) and the user's desktop folder.
// All paths are UTF-8, absolute, without a trailing '/'. Empty when it cannot be named.
#include <string>

namespace pressa::os {

// $HOME when it is an absolute path, else the home folder of the user's account entry.
std::string HomeFolder();
// $XDG_DATA_HOME when absolute, else HomeFolder() + "/.local/share".
std::string UserDataFolder();
// $XDG_CONFIG_HOME when absolute, else HomeFolder() + "/.config".
std::string UserConfigFolder();
// XDG_DESKTOP_DIR from UserConfigFolder()/user-dirs.dirs ("$HOME/..." or an absolute path),
// else HomeFolder().
std::string DesktopFolder();

}  // namespace pressa::os
