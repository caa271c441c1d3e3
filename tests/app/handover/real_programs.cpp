// Hand-overs between real programs (ctest runs under Xvfb): a running program with stand-in
// pages that says on standard output what each load took, and later starts of the real program
// or of its launcher, each with its own files. Nothing handed over is lost or taken twice, two
// programs with different data folders never meet, and every hand-over that fails says so and
// ends with an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/handover/instance_channel.h"
#include "app/handover/later_instance.h"
#include "platform/os/child_process.h"
#include "services/text.h"
#include "shellext/selection_list.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::Eventually;
using namespace std::chrono_literals;

namespace {

constexpr char kTitlePattern[] = "^砾森图片压缩软件\\(联运版\\)$";

// Counts the lines of `text` that are exactly `line`.
size_t CountLines(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.compare(at + line.size(), 1, "\n") == 0) ++count;
    return count;
}

std::string Loaded(int files) { return "loaded module=1 taken=" + std::to_string(files) + " refused=0"; }

// One data folder with the environment of the programs that use it.
struct Place {
    Place(const fs::path& folder, const std::string& runtime) : data(folder) {
        fs::create_directories(data);
        std::vector<std::string> vars = {"PRESSA_DATA_DIR=" + data.string(), "XDG_RUNTIME_DIR=" + runtime,
                                         "NO_AT_BRIDGE=1", "ASAN_OPTIONS=detect_leaks=0"};
        env = std::make_unique<pressa::test::ChildEnvironment>(vars);
    }
    fs::path data;
    std::unique_ptr<pressa::test::ChildEnvironment> env;
};

// A running program with stand-in pages.
class Running {
public:
    explicit Running(const Place& place) : place_(place) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        out_ = fds[0];
        pressa::os::ChildSpec spec({STANDIN_PROGRAM});
        spec.searchPath = false;
        spec.environment = place.env->get();
        spec.fds = {{1, fds[1]}};
        started_ = process_.Start(spec) == 0;
        close(fds[1]);
    }
    ~Running() {
        Stop();
        if (out_ >= 0) close(out_);
    }
    // Started, and listening for later instances (a loaded machine may take a while to start
    // a sanitized program).
    bool Ready() {
        return started_ && Eventually(
                               [&] {
                                   // Published, and listening: the number is written before the server
                                   // thread takes connections.
                                   const auto channel = pressa::app::ChannelPlaceFor(place_.data.string());
                                   return pressa::app::ReadChannelNumber(channel).has_value() &&
                                          pressa::app::ConnectChannel(channel).valid();
                               },
                               120s);
    }
    // What it has said so far.
    const std::string& Said() {
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            char buf[4096];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            said_.append(buf, static_cast<size_t>(n));
        }
        return said_;
    }
    bool SaysEventually(const std::string& line, size_t times = 1) {
        return Eventually([&] { return CountLines(Said(), line) >= times; }, 60s);
    }
    void Stop() {
        if (process_.Started()) process_.Stop(5s);
    }

private:
    const Place& place_;
    pressa::os::ChildProcess process_;
    bool started_ = false;
    int out_ = -1;
    std::string said_;
};

class HandOverProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (ctest runs under xvfb-run)";
    }

    // Files of their own for one launch.
    std::vector<std::string> Files(const std::string& prefix, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(dir_.write("in/" + prefix + std::to_string(i) + ".jpg", "x").string());
        return out;
    }
    static pressa::test::ProgramRun Launch(const Place& place, const std::vector<std::string>& files) {
        std::vector<std::string> argv = {PRESSA_OPEN_PROGRAM, "compressimage"};
        argv.insert(argv.end(), files.begin(), files.end());
        pressa::test::RunOptions options;
        options.environment = place.env->get();
        options.inputNull = true;
        options.err = pressa::test::Output::Captured;
        return pressa::test::RunProgram(argv, options);
    }
    static size_t ListsLeft(const Place& place) {
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(place.data / "temp", ec); !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    pressa::test::TempDir dir_{"pressa-handover"};
};

TEST_F(HandOverProgram, FiftyLaunchersAtOnceAllArriveEachOnce) {
    constexpr int kLaunchers = 50;
    Place place(dir_ / "data", (dir_ / "run").string());
    Running running(place);
    ASSERT_TRUE(running.Ready());

    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < kLaunchers; ++i) files.push_back(Files("burst" + std::to_string(i) + "_", 1));
    std::vector<pressa::test::ProgramRun> runs(kLaunchers);
    std::vector<std::thread> launchers;
    std::atomic<int> ready{0};
    for (int i = 0; i < kLaunchers; ++i)
        launchers.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kLaunchers) std::this_thread::yield();
            runs[i] = Launch(place, files[i]);
        });
    for (std::thread& t : launchers) t.join();
    for (int i = 0; i < kLaunchers; ++i) EXPECT_EQ(runs[i].exitCode, 0) << i << ": " << runs[i].err;

    // Commands run in the order they came: once a last one has run, every earlier one has.
    ASSERT_EQ(Launch(place, Files("last", 2)).exitCode, 0);
    ASSERT_TRUE(running.SaysEventually(Loaded(2)));
    EXPECT_EQ(CountLines(running.Said(), Loaded(1)), static_cast<size_t>(kLaunchers)) << running.Said();
    EXPECT_EQ(ListsLeft(place), 0u);
}

TEST_F(HandOverProgram, TwoProgramsWithTheirOwnDataFoldersNeverMeet) {
    Place a(dir_ / "a", (dir_ / "run-a").string()), b(dir_ / "b", (dir_ / "run-b").string());
    Running first(a);
    ASSERT_TRUE(first.Ready());
    auto second = std::make_unique<Running>(b);
    ASSERT_TRUE(second->Ready());

    // Each hand-over goes to the program of its data folder: one file to the first, two to
    // the second.
    ASSERT_EQ(Launch(a, Files("a", 1)).exitCode, 0);
    ASSERT_EQ(Launch(b, Files("b", 2)).exitCode, 0);
    ASSERT_TRUE(first.SaysEventually(Loaded(1)));
    ASSERT_TRUE(second->SaysEventually(Loaded(2)));
    EXPECT_EQ(CountLines(first.Said(), Loaded(2)), 0u);
    EXPECT_EQ(CountLines(second->Said(), Loaded(1)), 0u);

    // The second ends; the first still takes what is handed to it.
    second.reset();
    ASSERT_EQ(Launch(a, Files("again", 3)).exitCode, 0);
    EXPECT_TRUE(first.SaysEventually(Loaded(3)));
    EXPECT_EQ(ListsLeft(a), 0u);
    EXPECT_EQ(ListsLeft(b), 0u);
}

TEST_F(HandOverProgram, ALongDataPathWithoutARuntimeFolderStillHandsOver) {
    fs::path data = dir_.path();
    while (data.string().size() < 200) data /= "a-rather-long-folder-name";
    Place place(data, "");
    Running running(place);
    ASSERT_TRUE(running.Ready());
    const pressa::test::ProgramRun run = Launch(place, Files("long", 1));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(running.SaysEventually(Loaded(1)));
}

TEST_F(HandOverProgram, IdleConnectionsDoNotHoldUpAHandOver) {
    Place place(dir_ / "data", (dir_ / "run").string());
    Running running(place);
    ASSERT_TRUE(running.Ready());
    std::vector<pressa::app::OwnedFd> idle;
    for (int i = 0; i < 70; ++i) {
        idle.push_back(pressa::app::ConnectChannel(pressa::app::ChannelPlaceFor(place.data.string())));
        ASSERT_TRUE(idle.back().valid()) << i;
    }
    const pressa::test::ProgramRun run = Launch(place, Files("idle", 1));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(running.SaysEventually(Loaded(1)));
}

// Presses Escape on the program's tip while `running` holds (there is no main window here).
void AnswerTips(const std::atomic<bool>& running) {
    while (running.load()) {
        const std::string found = pressa::test::CaptureProgram({"xdotool", "search", "--name", kTitlePattern});
        for (size_t at = 0; at < found.size();) {
            const size_t end = found.find('\n', at);
            const std::string id = found.substr(at, end - at);
            if (!id.empty())
                pressa::test::RunProgram({"xdotool", "windowfocus", "--sync", id, "key", "--window", id, "Escape"},
                                         {pressa::test::Output::Null, pressa::test::Output::Null, true});
            if (end == std::string::npos) break;
            at = end + 1;
        }
        std::this_thread::sleep_for(200ms);
    }
}

TEST_F(HandOverProgram, AHandOverThatFailsSaysSoAndEndsWithAnError) {
    struct Case {
        const char* name;
        bool lockIsAFolder;  // else the lock is held by a process that does not answer
        bool byLauncher;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"a lock that cannot be made", true, false, pressa::app::kLockFailedText},
        {"a lock that cannot be made, by the launcher", true, true, pressa::app::kLockFailedText},
        {"nobody answers", false, false, pressa::app::kNoAnswerText},
        {"nobody answers, by the launcher", false, true, pressa::app::kNoAnswerText},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place(dir_ / ("data" + std::to_string(++round)), (dir_ / "run").string());
        const fs::path lock = place.data / "MUTEX_Pressa.lock";
        int held = -1;
        if (c.lockIsAFolder) {
            fs::create_directories(lock);
        } else {
            held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        // The launcher writes its own list; a start of the program is given one.
        const std::string input = dir_.write("in/f.jpg", "x").string();
        if (!c.byLauncher) {
            const fs::path list = place.data / "temp" / "Failing1";
            fs::create_directories(list.parent_path());
            std::ofstream(list, std::ios::binary) << pressa::shellext::EncodeSelectionList({Utf8ToWString(input)});
        }

        std::atomic<bool> waiting{true};
        std::thread answer(AnswerTips, std::cref(waiting));
        pressa::test::ProgramRun run;
        if (c.byLauncher) {
            run = Launch(place, {input});
        } else {
            pressa::test::RunOptions options;
            options.environment = place.env->get();
            options.inputNull = true;
            options.err = pressa::test::Output::Captured;
            run = pressa::test::RunProgram({PRESSA_PROGRAM, "compressimage", "Failing1"}, options);
        }
        waiting = false;
        answer.join();
        if (held >= 0) close(held);

        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(WStringToUtf8(c.text)), std::string::npos) << run.err;
        EXPECT_EQ(ListsLeft(place), 0u) << "a command that will never run keeps no list";
    }
}

}  // namespace
