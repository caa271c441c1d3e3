#pragma once
// The category keyword that the shell integrations start the program with, and the module
// page it opens.
#include <optional>
#include <string_view>

#include "ui/module_id.h"

namespace pressa::app {

using pressa::ui::ModuleId;

// The module a keyword opens (exact, case-sensitive comparison). None for "compresshere",
// which is known but opens nothing, and for every unknown keyword.
std::optional<ModuleId> ModuleForKeyword(std::wstring_view keyword);

}  // namespace pressa::app
