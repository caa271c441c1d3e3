#pragma once
// The program's module pages.
#include "app/module_pages.h"

namespace pressa::app {

PageFactoryTable ProgramPages();

}  // namespace pressa::app
