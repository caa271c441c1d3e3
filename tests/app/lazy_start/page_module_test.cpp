// The pages and their engines come from a library of their own: the program's loader maps none
// of the media and imaging libraries, and a fresh process that builds the main window the
// program's way loads the pages only when a page is first asked for; then every page opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/compress_part_manager.h"
#include "app/dlg_main.h"
#include "app/page_module.h"
#include "app/program_ui.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/native.h"
#include "platform/kit/testing/test_driver.h"
#include "tests/support/child_test.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;
using pressa::kit::TestDriver;

bool Mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

constexpr char kPageModule[] = "/libpressa-pages.so";

#ifdef PRESSA_PAGE_LIBRARIES_AT_START
// Under AddressSanitizer the program maps the pages' libraries at start (the leak checker
// cannot walk the thread-local storage of libraries loaded later); only the module comes later.
constexpr bool kLibrariesAtStart = true;
#else
constexpr bool kLibrariesAtStart = false;
#endif

// What only the pages use: FFmpeg, the imaging libraries, the archive library.
const std::vector<std::string> kPageLibraries = {
    "/libavcodec.so", "/libavformat.so", "/libavfilter.so", "/libswscale.so",    "/libvips.so",
    "/libMagickCore", "/libraw_r.so",    "/libwebp.so",     "/libfluidsynth.so", "/libzip.so",
};

TEST(PageModule, TheProgramsLoaderMapsNoLibraryOfThePages) {
    pressa::test::RunOptions options;
    options.out = pressa::test::Output::Captured;
    const std::vector<std::string> settings = {"LD_TRACE_LOADED_OBJECTS=1"};
    pressa::test::ChildEnvironment env(settings);
    options.environment = env.get();
    const pressa::test::ProgramRun run = pressa::test::RunProgram({PRESSA_PROGRAM}, options);
    ASSERT_TRUE(run.Ok()) << run.err;
    // The loader's list names the program's libraries (GTK among them), never the module.
    EXPECT_NE(run.out.find("/libgtk-3.so"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(kPageModule), std::string::npos) << run.out;
    for (const std::string& library : kPageLibraries) {
        SCOPED_TRACE(library);
        EXPECT_EQ(run.out.find(library) != std::string::npos, kLibrariesAtStart) << run.out;
    }
}

TEST(PageModule, EveryPageOpensInAFreshProcessAndTheModuleLoadsWithTheFirst) {
    pressa::test::ChildTest child;
    ASSERT_EQ(child.Start("PageModuleChild.EveryPageOpens", {}), 0);
    EXPECT_EQ(child.Wait(300s), 0) << "the child's own failures are above";
}

TEST(PageModuleChild, EveryPageOpens) {
    if (!pressa::test::RunningAsChildTest()) GTEST_SKIP() << "the child side of PageModule";
    const char* source = std::getenv("PRESSA_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "tests run with PRESSA_SOURCE_DIR";
    ASSERT_FALSE(Mapped(kPageModule));
    for (const std::string& library : kPageLibraries) EXPECT_EQ(Mapped(library), kLibrariesAtStart) << library;

    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    pressa::kit::SetHeadlessScreen(1920, 1080);
    pressa::kit::SetHeadlessDpi(96);
    {
        pressa::app::ProgramUi ui(SOUI::HostKind::Headless, std::string(source) + "/resources");
        pressa::app::MainWindowSetup setup;
        setup.pages = pressa::app::ModulePages();
        SDlgMain::Configure(std::move(setup));
        SDlgMain* main = SDlgMain::GetInstance();
        ASSERT_NE(main, nullptr);
        // The window and its home page are up without the pages.
        EXPECT_FALSE(Mapped(kPageModule));

        for (int id = 1; id <= 8; ++id) {
            SCOPED_TRACE(id);
            main->SwitchModule(id, 0);
            TestDriver::RunUntilIdle();
            EXPECT_EQ(main->GetPartManager()->GetCurrentModuleId(), id);
            EXPECT_NE(main->GetPartManager()->GetCurrentPage(), nullptr);
        }
        EXPECT_TRUE(Mapped(kPageModule));
        EXPECT_TRUE(Mapped("/libavcodec.so"));
        EXPECT_TRUE(Mapped("/libvips.so"));
        SDlgMain::DeleteInstance();
        TestDriver::RunUntilIdle();
    }
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
}

}  // namespace
