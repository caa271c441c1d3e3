// The real program on the display (ctest runs under Xvfb): it shows its window without
// starting the web engine, a second start with a keyword and a selection list hands the list
// over and ends, and the running window reads the list and loads it into the module (a build
// with stand-in pages says what it loaded).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "shellext/selection_list.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::Eventually;
using namespace std::chrono_literals;

namespace {

constexpr char kTitle[] = "砾森图片压缩软件(联运版)";
// The title as xdotool's pattern (a regular expression).
constexpr char kTitlePattern[] = "^砾森图片压缩软件\\(联运版\\)$";

// The process behind a pidfd (its fdinfo names it).
pid_t PidOf(const pressa::os::ChildProcess& child) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(child.Pidfd()));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Pid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 4));
    return -1;
}

// The processes whose parent is `pid`, by name.
std::vector<std::string> ChildrenOf(pid_t pid) {
    std::vector<std::string> names;
    DIR* proc = opendir("/proc");
    if (!proc) return names;
    while (dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        const size_t open = text.find('('), close = text.rfind(')');
        int ppid = 0;
        char state = 0;
        if (open == std::string::npos || close == std::string::npos ||
            std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        if (ppid == pid) names.push_back(text.substr(open + 1, close - open - 1));
    }
    closedir(proc);
    return names;
}

class GtkSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (ctest runs under xvfb-run)";
        fs::create_directories(dir_ / "data" / "temp");
        fs::create_directories(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
        env_ = std::make_unique<pressa::test::ChildEnvironment>(std::vector<std::string>{
            "PRESSA_DATA_DIR=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "NO_AT_BRIDGE=1", "ASAN_OPTIONS=detect_leaks=0"});
    }

    // Starts a first instance whose standard output comes to `out_`.
    void StartFirst(const std::string& program) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        out_ = fds[0];
        pressa::os::ChildSpec spec({program});
        spec.searchPath = false;
        spec.environment = env_->get();
        spec.fds = {{1, fds[1]}};
        ASSERT_EQ(first_.Start(spec), 0);
        close(fds[1]);
        ASSERT_TRUE(Eventually([&] { return WindowShown(); })) << "no window titled " << kTitle;
    }
    void TearDown() override {
        if (first_.Started()) first_.Stop(2s);
        if (out_ >= 0) close(out_);
    }

    static bool WindowShown() {
        return pressa::test::RunProgram({"xdotool", "search", "--onlyvisible", "--name", kTitlePattern},
                                        {pressa::test::Output::Null, pressa::test::Output::Null})
            .Ok();
    }
    fs::path WriteList(const std::string& name, int files) {
        std::vector<std::wstring> paths;
        for (int i = 0; i < files; ++i)
            paths.push_back(dir_.write("in/" + name + std::to_string(i) + ".jpg", "x").wstring());
        const fs::path list = dir_ / "data" / "temp" / name;
        std::ofstream(list, std::ios::binary) << pressa::shellext::EncodeSelectionList(paths);
        return list;
    }
    pressa::test::ProgramRun SecondStart(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {PRESSA_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        pressa::test::RunOptions options;
        options.environment = env_->get();
        options.inputNull = true;
        return pressa::test::RunProgram(argv, options);
    }
    // Reads the first instance's output until it holds `line`.
    bool Said(const std::string& line) {
        return Eventually([&] {
            pollfd p{out_, POLLIN, 0};
            while (poll(&p, 1, 0) > 0) {
                char buf[512];
                const ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0) break;
                said_.append(buf, static_cast<size_t>(n));
            }
            return said_.find(line) != std::string::npos;
        });
    }

    pressa::test::TempDir dir_{"pressa-smoke"};
    std::unique_ptr<pressa::test::ChildEnvironment> env_;
    pressa::os::ChildProcess first_;
    int out_ = -1;
    std::string said_;
};

TEST_F(GtkSmoke, TheProgramShowsItsWindowAndASecondStartHandsItsListOver) {
    StartFirst(PRESSA_PROGRAM);
    const fs::path list = WriteList("SmokeList1", 2);
    const pressa::test::ProgramRun second = SecondStart({"compressimage", "SmokeList1"});
    EXPECT_EQ(second.exitCode, 0);
    // The running window took the command: it read the list and deleted it.
    EXPECT_TRUE(Eventually([&] { return !fs::exists(list); }));
    EXPECT_FALSE(first_.TryWait()) << "the first instance still runs";
}

TEST_F(GtkSmoke, StartUpLeavesTheWebEngineToTheFirstWebPage) {
    StartFirst(PRESSA_PROGRAM);
    const pid_t pid = PidOf(first_);
    ASSERT_GT(pid, 0);
    // Long enough for an engine started by start-up to have its processes.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(ChildrenOf(pid), std::vector<std::string>{});
}

TEST_F(GtkSmoke, TheHandedOverListLoadsIntoItsModule) {
    StartFirst(STANDIN_PROGRAM);
    WriteList("SmokeList2", 3);
    const pressa::test::ProgramRun second = SecondStart({"compressimage", "SmokeList2"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(Said("loaded module=1 taken=3 refused=0")) << said_;
}

}  // namespace
