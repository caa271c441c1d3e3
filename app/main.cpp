// Pressa's entry.
#include "app/program_pages.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    pressa::app::ProgramSetup setup;
    setup.pages = pressa::app::ProgramPages();
    return pressa::app::RunProgram(pressa::app::ProgramArguments(argc, argv), std::move(setup));
}
