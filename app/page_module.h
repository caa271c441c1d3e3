#pragma once
// The module pages and their engines live in a library of their own (libpressa-pages.so),
// loaded when the first page is built: the program starts without mapping the media and
// imaging libraries only the pages use. The library calls back into the program for the
// window kit, the controls and the services, which the program exports to it.
#include "app/module_pages.h"

namespace pressa::app {

// The library's entry: fills the table with the real page factories.
using FillPageTable = void (*)(PageFactoryTable* pages);
inline constexpr char kPageModuleName[] = "libpressa-pages.so";
inline constexpr char kPageModuleEntry[] = "pressa_pages_fill";

// One factory per module, each loading the library on its first call and building the real
// page. When the library cannot be loaded the factories build nothing (the trace says why)
// and the modules have no page.
PageFactoryTable ModulePages();

// The library's table, loading it on the first call; null when it cannot be loaded.
const PageFactoryTable* LoadedModulePages();

}  // namespace pressa::app
