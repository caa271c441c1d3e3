// The entry of the pages' library (see app/page_module.h).
#include "app/page_module.h"
#include "app/program_pages.h"

extern "C" __attribute__((visibility("default"))) void pressa_pages_fill(pressa::app::PageFactoryTable* pages) {
    *pages = pressa::app::ProgramPages();
}
