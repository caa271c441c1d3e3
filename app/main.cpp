// Pressa's entry.
#include "app/page_module.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    pressa::app::ProgramSetup setup;
    // ModulePages gives one factory per module; each loads the pages' library only when a page is
    // first built.
    setup.pages = pressa::app::ModulePages();
    setup.caption = SPartCaption::Factory();
    setup.bottom = SPartBottom::Factory();
    return pressa::app::RunProgram(pressa::app::ProgramArguments(argc, argv), std::move(setup));
}
