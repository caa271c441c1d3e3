// The installation: `cmake --install` of this build into a fresh prefix gives a program that
// works from any folder without the build tree, since an installed program takes nothing
// from it: its resources, crash catcher, advertising library and helpers come from the
// prefix, and the desktop entries name the installed programs. The installed programs run
// where the build and source trees are out of reach (empty folders mounted over them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::Eventually;
using namespace std::chrono_literals;

namespace {

constexpr char kTitlePattern[] = "^砾森图片压缩软件\\(联运版\\)$";

class Installation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<pressa::test::TempDir>("pressa-install");
        pressa::test::RunOptions options;
        options.out = options.err = pressa::test::Output::Captured;
        const pressa::test::ProgramRun run = pressa::test::RunProgram(
            {CMAKE_PROGRAM, "--install", PRESSA_BUILD_DIR, "--prefix", prefix().string()}, options);
        installed_ = run.Ok();
        if (!installed_) std::fprintf(stderr, "cmake --install failed:\n%s%s\n", run.out.c_str(), run.err.c_str());
    }
    static void TearDownTestSuite() { root_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(installed_);
        ASSERT_TRUE(CanHideTrees()) << "bwrap cannot mount over the build tree here (scripts/install-deps installs it)";
        // Somewhere else entirely, with a data folder and a runtime folder of its own.
        fs::create_directories(dir_ / "elsewhere");
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
    }

    static fs::path prefix() { return root_->path() / "prefix with space"; }
    std::vector<std::string> Environment(bool display) const {
        std::vector<std::string> env = {"PRESSA_DATA_DIR=" + (dir_ / "data").string(),
                                        "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "NO_AT_BRIDGE=1",
                                        "ASAN_OPTIONS=detect_leaks=0"};
        if (!display) env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
        return env;
    }
    pressa::test::ProgramRun RunElsewhere(const std::vector<std::string>& argv, bool display) const {
        pressa::test::ChildEnvironment env(Environment(display));
        pressa::test::RunOptions options;
        options.out = options.err = pressa::test::Output::Captured;
        options.inputNull = true;
        options.folder = (dir_ / "elsewhere").string();
        options.environment = env.get();
        return pressa::test::RunProgram(WithoutTrees(argv), options);
    }
    // argv run with empty folders over the build and source trees.
    static std::vector<std::string> WithoutTrees(const std::vector<std::string>& argv) {
        std::vector<std::string> hidden = {
            "bwrap",   "--dev-bind",       "/",       "/", "--tmpfs",           PRESSA_BUILD_DIR,
            "--tmpfs", PRESSA_SOURCE_TREE, "--chdir", "/", "--die-with-parent", "--"};
        hidden.insert(hidden.end(), argv.begin(), argv.end());
        return hidden;
    }
    // Whether this machine lets bwrap mount over the trees (it needs a user or mount namespace).
    static bool CanHideTrees() {
        const pressa::test::ProgramRun probe = pressa::test::RunProgram(
            WithoutTrees({"test", "!", "-e", std::string(PRESSA_BUILD_DIR) + "/CMakeCache.txt"}),
            {pressa::test::Output::Null, pressa::test::Output::Null});
        return probe.Ok();
    }

    static inline std::unique_ptr<pressa::test::TempDir> root_;
    static inline bool installed_ = false;
    pressa::test::TempDir dir_{"pressa-installed-run"};
};

TEST_F(Installation, PutsEveryPartWhereTheInstalledProgramLooksForIt) {
    const char* const files[] = {
        "bin/Pressa",
        "bin/pressa-open",
        "lib/pressa/libcrashwarden.so",
        "lib/pressa/libpromobox.so",
        "lib/pressa/libpressa-webengine.so",
        "lib/pressa/libpressa-pages.so",
        "libexec/pressa/pressa-gs-helper",
        "share/pressa/resources/index.xml",
        "share/pressa/resources/layout",
        "share/pressa/silk/silk_helper.mjs",
        "share/applications/pressa.desktop",
        "share/applications/pressa-compress-image.desktop",
        "share/applications/pressa-compress-excel.desktop",
        "share/icons/hicolor/scalable/apps/pressa.svg",
        "share/icons/hicolor/48x48/apps/pressa.png",
        "share/icons/hicolor/256x256/apps/pressa.png",
    };
    for (const char* file : files) EXPECT_TRUE(fs::exists(prefix() / file)) << file;
    EXPECT_FALSE(fs::exists(prefix() / "share/pressa/resources/demo"));
    const std::string entry = pressa::test::read_file(prefix() / "share/applications/pressa-compress-audio.desktop");
    EXPECT_NE(entry.find("Exec=\"" + (prefix() / "bin/pressa-open").string() + "\" compressaudio %F"),
              std::string::npos)
        << entry;
    const std::string main = pressa::test::read_file(prefix() / "share/applications/pressa.desktop");
    EXPECT_NE(main.find("Exec=\"" + (prefix() / "bin/Pressa").string() + "\""), std::string::npos) << main;
}

// Every installed desktop entry passes the validator, and no entry offers the program for a
// kind of file its page does not take.
TEST_F(Installation, TheInstalledEntriesAreValidAndClaimOnlyTheirKindsOfFile) {
    const fs::path folder = prefix() / "share/applications";
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".desktop") continue;
        const std::string file = e.path().string();
        ++entries;
        pressa::test::RunOptions options;
        options.out = options.err = pressa::test::Output::Captured;
        const pressa::test::ProgramRun run = pressa::test::RunProgram({"desktop-file-validate", file}, options);
        EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("error"), std::string::npos) << file << "\n" << run.out;
        const std::string text = pressa::test::read_file(e.path());
        for (const char* foreign :
             {"application/postscript;", "text/vnd.trolltech.linguist;", "application/x-font-type1;",
              "audio/x-musepack;", "video/x-mng;", "application/fits;", "video/x-theora+ogg;"})
            EXPECT_EQ(text.find(foreign), std::string::npos) << file << " claims " << foreign;
    }
    EXPECT_EQ(entries, 9);
}

TEST_F(Installation, TheInstalledProgramStartsWithItsCrashCatcherAndSaysWhenThereIsNoDisplay) {
    const pressa::test::ProgramRun run = RunElsewhere({(prefix() / "bin/Pressa").string()}, false);
    EXPECT_EQ(run.exitCode, 1);
    // One line, the display's: the crash catcher loaded without a word.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
}

TEST_F(Installation, TheInstalledLauncherHandsFilesToTheInstalledProgramFromAnyFolder) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (ctest runs under xvfb-run)";
    // Tracing on: the program says on standard error when the advertising library is missing.
    std::vector<std::string> settings = Environment(true);
    settings.push_back("PRESSA_TRACE=1");
    pressa::test::ChildEnvironment env(settings);
    const fs::path trace = dir_ / "trace.txt";
    const int traceFd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(traceFd, 0);
    pressa::os::ChildProcess first;
    pressa::os::ChildSpec spec(WithoutTrees({(prefix() / "bin/Pressa").string()}));
    spec.environment = env.get();
    spec.folder = (dir_ / "elsewhere").string();
    spec.fds = {{0, -1}, {1, -1, true}, {2, traceFd}};
    ASSERT_EQ(first.Start(spec), 0);
    close(traceFd);
    // The window shows only with complete resources, which the installed program can take
    // only from its prefix.
    ASSERT_TRUE(Eventually([] {
        return pressa::test::RunProgram({"xdotool", "search", "--onlyvisible", "--name", kTitlePattern},
                                        {pressa::test::Output::Null, pressa::test::Output::Null})
            .Ok();
    })) << "the installed program showed no window";

    dir_.write("elsewhere/photo.jpg", "x");
    const pressa::test::ProgramRun open =
        RunElsewhere({(prefix() / "bin/pressa-open").string(), "compressimage", "photo.jpg"}, true);
    EXPECT_EQ(open.exitCode, 0) << open.err;
    // The running window read the list and removed it.
    EXPECT_TRUE(Eventually([&] {
        std::error_code ec;
        return fs::is_directory(dir_ / "data" / "temp", ec) && fs::is_empty(dir_ / "data" / "temp", ec);
    }));
    EXPECT_FALSE(first.TryWait()) << "the first instance still runs";
    first.Stop(2s);
    const std::string said = pressa::test::read_file(trace);
    EXPECT_EQ(said.find("no advertising"), std::string::npos) << said;
    // The page took the file: the pages came from the prefix.
    EXPECT_EQ(said.find("the pages were not loaded"), std::string::npos) << said;
}

TEST_F(Installation, TheInstalledHelpersRun) {
    // The Ghostscript helper on a one-page document; its outcome comes on descriptor 3.
    const fs::path in = dir_ / "elsewhere" / "in.pdf", out = dir_ / "elsewhere" / "out.pdf";
    ASSERT_TRUE(pressa::test::RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", in.string(), "-c",
                                          "/Helvetica 20 selectfont 72 720 moveto (Pressa) show showpage"},
                                         {pressa::test::Output::Null, pressa::test::Output::Null})
                    .Ok());
    int status[2];
    ASSERT_EQ(pipe(status), 0);
    pressa::os::ChildProcess gs;
    pressa::os::ChildSpec spec(
        WithoutTrees({(prefix() / "libexec/pressa/pressa-gs-helper").string(), "ghostscript", "-sDEVICE=pdfwrite",
                      "-dNOPAUSE", "-sOutputFile=" + out.string(), in.string()}));
    spec.fds = {{0, -1}, {1, -1, true}, {3, status[1]}};
    ASSERT_EQ(gs.Start(spec), 0);
    close(status[1]);
    std::string outcome;
    char buf[64];
    for (ssize_t n; (n = read(status[0], buf, sizeof buf)) > 0;) outcome.append(buf, static_cast<size_t>(n));
    close(status[0]);
    gs.Wait();
    EXPECT_EQ(outcome, "run 0\n");
    EXPECT_GT(fs::file_size(out), 0u);

    // The SILK helper with the codec package installed beside it.
    const fs::path silk = prefix() / "share/pressa/silk";
    if (!fs::exists(silk / "node_modules/silk-wasm")) GTEST_SKIP() << "the SILK package was not installed";
    const fs::path pcm = dir_.write("elsewhere/tone.pcm", std::string(24000 / 5 * 2, '\0'));
    int fd = open(pcm.c_str(), O_RDONLY | O_CLOEXEC);
    int encoded[2];
    ASSERT_EQ(pipe(encoded), 0);
    pressa::os::ChildProcess node;
    pressa::os::ChildSpec nodeSpec(
        WithoutTrees({"node", (silk / "silk_helper.mjs").string(), silk.string(), "encode", "24000"}));
    nodeSpec.fds = {{0, fd}, {1, encoded[1]}};
    ASSERT_EQ(node.Start(nodeSpec), 0);
    close(encoded[1]);
    close(fd);
    std::string stream;
    for (ssize_t n; (n = read(encoded[0], buf, sizeof buf)) > 0;) stream.append(buf, static_cast<size_t>(n));
    close(encoded[0]);
    node.Wait();
    EXPECT_EQ(node.ExitCode(), 0);
    EXPECT_EQ(stream.rfind("\x02#!SILK_V3", 0), 0u) << stream.size() << " bytes";
}

}  // namespace
