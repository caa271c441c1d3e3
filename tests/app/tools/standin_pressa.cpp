// The program with stand-in module pages: the real start-up, single instance, main window and
// file intake, with pages that take every file and say so on standard output ("loaded
// module=1 taken=3 refused=0" at the end of each load). The smoke test runs it as the first
// instance and hands it a list through a second start of the real program.
#include <cstdio>

#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/startup.h"
#include "tests/app/standin/standin_page.h"

int main(int argc, char** argv) {
    pressa::app::ProgramSetup setup;
    for (int id = 1; id <= 8; ++id)
        setup.pages[static_cast<pressa::ui::ModuleId>(id)] = [id](SDlgBaseWnd* host, SCtrlPart* part) {
            auto page = std::make_unique<pressa::test::StandInPage>(host, part, id);
            page->afterLoad = [id](int taken, int refused) {
                std::printf("loaded module=%d taken=%d refused=%d\n", id, taken, refused);
                std::fflush(stdout);
            };
            return std::unique_ptr<ICompressPart>(std::move(page));
        };
    setup.caption = SPartCaption::Factory();
    setup.bottom = SPartBottom::Factory();
    return pressa::app::RunProgram(pressa::app::ProgramArguments(argc, argv), std::move(setup));
}
