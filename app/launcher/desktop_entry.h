#pragma once
// The freedesktop desktop entries of an installation: the program's entry in the desktop's
// application list, and one hidden entry per category that file managers offer under "Open
// With" for the category's MIME types and that starts the launcher with its keyword.
#include <string>
#include <vector>

#include "shellext/menu_kinds.h"

namespace pressa::launcher {

inline constexpr char kMainEntryFile[] = "pressa.desktop";
inline constexpr char kIconName[] = "pressa";
inline constexpr char kLauncherName[] = "pressa-open";

// "pressa-compress-image.desktop" and so on; empty for anything but kinds 1 to 8.
std::string CategoryEntryFile(CompressKind kind);

// One argument of an Exec line, quoted and escaped as it is written in the file.
std::string QuoteExecArgument(const std::string& argument);
// A string value with the format's escapes (backslash, line breaks, tabs).
std::string EscapeValue(const std::string& value);

// The program's entry; `bindir` is the installed program's folder.
std::string MainEntry(const std::string& bindir);
// A category's entry for `types`; empty for anything but kinds 1 to 8.
std::string CategoryEntry(CompressKind kind, const std::string& bindir, const std::vector<std::string>& types);

}  // namespace pressa::launcher
