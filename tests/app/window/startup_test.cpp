// The start-up pieces around the main window: where the resources are found, when the
// installation counts as complete, the open-file limit, and a start without a display.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/program_resources.h"
#include "app/startup.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The test run must set PRESSA_SOURCE_DIR, and the source tree's resources sit in its "resources"
// folder.
std::string SourceResources() { return std::string(std::getenv("PRESSA_SOURCE_DIR")) + "/resources"; }

TEST(ProgramResources, TheFirstFolderWithAnIndexIsTaken) {
    pressa::test::TempDir dir("pressa-res");
    fs::create_directories(dir / "empty");
    dir.write("second/index.xml", "<resource/>");
    dir.write("third/index.xml", "<resource/>");
    // Candidates are tried in list order: "missing" does not exist and "empty" has no index.xml,
    // so both are passed over; "second" and "third" both qualify, and the earlier one, "second",
    // is returned.
    EXPECT_EQ(pressa::app::FindResourceFolder({(dir / "missing").string(), (dir / "empty").string(),
                                               (dir / "second").string(), (dir / "third").string()}),
              (dir / "second").string());
    // When no candidate qualifies, the result is the empty string; an empty path is simply one
    // more candidate that fails.
    EXPECT_EQ(pressa::app::FindResourceFolder({"", (dir / "empty").string()}), "");
    // This build finds the source tree's resources.
    EXPECT_TRUE(fs::equivalent(pressa::app::ProgramResourceFolder(), SourceResources()));
}

TEST(ProgramResources, AnInstallationIsCompleteOnlyWithEveryRequiredResource) {
    EXPECT_TRUE(pressa::app::ResourcesComplete(SourceResources()));
    EXPECT_TRUE(CheckInstallation());
    EXPECT_FALSE(pressa::app::ResourcesComplete(""));

    // A copy without the loading dialog's layout file, and one whose index lacks the main window.
    pressa::test::TempDir dir("pressa-res");
    fs::copy(SourceResources(), dir / "a", fs::copy_options::recursive);
    fs::remove(dir / "a" / "layout" / "dlg_loading_files.xml");
    EXPECT_FALSE(pressa::app::ResourcesComplete((dir / "a").string()));
    fs::copy(SourceResources(), dir / "b", fs::copy_options::recursive);
    std::string index = pressa::test::read_file(dir / "b" / "index.xml");
    const std::string entry = "<file name=\"XML_MAINWND\"";
    // Guards the replace below, since std::string::replace throws out_of_range if find returns
    // npos.
    ASSERT_NE(index.find(entry), std::string::npos);
    // Only the entry's name changes, so index.xml still parses but no longer names XML_MAINWND.
    index.replace(index.find(entry), entry.size(), "<file name=\"XML_OTHER\"");
    std::ofstream(dir / "b" / "index.xml", std::ios::trunc) << index;
    EXPECT_FALSE(pressa::app::ResourcesComplete((dir / "b").string()));
}

TEST(Startup, TheOpenFileLimitRisesWithinTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // The soft limit is lowered to 256 first so that the raise to follow can be seen.
    low.rlim_cur = 256;
    // setrlimit cannot set a soft limit above the hard one, so the test is skipped.
    if (low.rlim_max != RLIM_INFINITY && low.rlim_max < 256) GTEST_SKIP() << "hard limit below 256";
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // The expected limit is capped by the hard limit: a hard limit of 4096 gives 4096, an
    // unlimited one gives 8192.
    const rlim_t wanted = saved.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(8192, saved.rlim_max);
    EXPECT_EQ(pressa::app::RaiseOpenFileLimit(8192), wanted);
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, wanted);
    EXPECT_EQ(pressa::app::RaiseOpenFileLimit(64), wanted) << "never lowered";
    // Restores both limits for the tests that run after this one.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(Startup, WithoutADisplayTheProgramSaysSoInOneLine) {
    pressa::test::TempDir dir("pressa-nodisplay");
    // Empty DISPLAY and WAYLAND_DISPLAY leave the child without a display, and its data and
    // runtime folders point into the temporary folder.
    pressa::test::ChildEnvironment env({"DISPLAY=", "WAYLAND_DISPLAY=", "PRESSA_DATA_DIR=" + dir.str(),
                                        "XDG_RUNTIME_DIR=" + dir.str(), "ASAN_OPTIONS=detect_leaks=0"});
    pressa::test::RunOptions options;
    options.out = pressa::test::Output::Captured;
    options.err = pressa::test::Output::Captured;
    options.environment = env.get();
    options.inputNull = true;
    const pressa::test::ProgramRun run = pressa::test::RunProgram({PRESSA_PROGRAM}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
    // Exactly one newline means a single line of error text, and that line must name xvfb-run.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
}

}  // namespace
