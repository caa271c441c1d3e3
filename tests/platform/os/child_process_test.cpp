#include "platform/os/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

using pressa::os::ChildProcess;
using pressa::os::ChildSpec;
using namespace std::chrono_literals;

ChildSpec Shell(const std::string& script) { return ChildSpec({"sh", "-c", script}); }

ChildSpec WithFds(std::vector<std::string> argv, std::vector<pressa::os::ChildFd> fds) {
    ChildSpec spec(std::move(argv));
    spec.fds = std::move(fds);
    return spec;
}

// Everything the pipe holds until its writers are gone.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

TEST(ChildProcessTest, ExitCodes) {
    struct Case {
        const char* script;
        int code;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL, SIGKILL},
        // The same code as a SIGTERM, but an exit: only the ending signal tells them apart.
        {"exit 143", 128 + SIGTERM, 0},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        ASSERT_EQ(child.Start(Shell(c.script)), 0) << c.script;
        EXPECT_EQ(child.EndSignal(), 0) << "still running: " << c.script;
        child.Wait();
        EXPECT_EQ(child.ExitCode(), c.code) << c.script;
        EXPECT_EQ(child.EndSignal(), c.signal) << c.script;
        EXPECT_EQ(child.ExitedOk(), c.code == 0) << c.script;
    }
}

TEST(ChildProcessTest, ProgramsThatCannotStart) {
    ChildProcess child;
    EXPECT_EQ(child.Start(ChildSpec({"pressa-no-such-program"})), ENOENT);
    EXPECT_FALSE(child.Started());
    // Without PATH search a bare name is not looked up.
    ChildSpec bare = Shell("exit 0");
    bare.searchPath = false;
    EXPECT_NE(child.Start(bare), 0);
    EXPECT_EQ(child.Start(ChildSpec({})), EINVAL);
    EXPECT_FALSE(pressa::os::SpawnDetached({"pressa-no-such-program"}));
}

// A free descriptor number of ours from `from` up, for fixtures that need fixed numbers.
int FreeNumber(int from) {
    while (::fcntl(from, F_GETFD) != -1) ++from;
    return from;
}

// Each source sits on the other's target number: handed over naively, the first dup2 would
// overwrite the second source.
TEST(ChildProcessTest, DescriptorsArriveAtTheirTargets) {
    int first[2], second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    const int a = FreeNumber(200), b = FreeNumber(a + 1);
    ASSERT_EQ(::dup3(first[1], b, O_CLOEXEC), b);
    ASSERT_EQ(::dup3(second[1], a, O_CLOEXEC), a);
    ::close(first[1]);
    ::close(second[1]);
    const std::string script = "printf one >&" + std::to_string(a) + "; printf two >&" + std::to_string(b);
    ChildProcess child;
    ASSERT_EQ(child.Start(WithFds({"bash", "-c", script}, {{a, b}, {b, a}})), 0);
    ::close(a);
    ::close(b);
    EXPECT_EQ(ReadAll(first[0]), "one");
    EXPECT_EQ(ReadAll(second[0]), "two");
    child.Wait();
    EXPECT_TRUE(child.ExitedOk());
    ::close(first[0]);
    ::close(second[0]);
}

TEST(ChildProcessTest, ChildGetsOnlyWhatItIsGiven) {
    // Inheritable descriptors of ours that the child was not given: one between its given
    // numbers and one above them.
    const int between = FreeNumber(20);
    const int given = FreeNumber(between + 1);
    const int above = FreeNumber(given + 1);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    for (int n : {between, above}) ASSERT_EQ(::dup2(out[1], n), n);
    char* environment[] = {const_cast<char*>("PRESSA_CHILD_TEST=given"), nullptr};
    std::string script;
    for (int n : {between, above, given}) {
        const std::string number = std::to_string(n);
        script += "if (: >&" + number + ") 2>/dev/null; then echo " + number + "; fi; ";
    }
    script += "echo \"$PRESSA_CHILD_TEST\"";
    ChildProcess child;
    ChildSpec spec = WithFds({"bash", "-c", script}, {{0, -1, false}, {1, out[1]}, {2, -1, true}, {given, -1, true}});
    spec.environment = environment;
    ASSERT_EQ(child.Start(spec), 0);
    for (int n : {between, above, out[1]}) ::close(n);
    EXPECT_EQ(ReadAll(out[0]), std::to_string(given) + "\ngiven\n");
    child.Wait();
    ::close(out[0]);
}

TEST(ChildProcessTest, StopEndsTheChild) {
    struct Case {
        const char* script;
        int code;
    } cases[] = {
        {"echo ready; exec sleep 30", 128 + SIGTERM},
        // A child that ignores SIGTERM is killed once the grace time is over.
        {"trap '' TERM; echo ready; exec sleep 30", 128 + SIGKILL},
    };
    // A thread that blocks SIGTERM must not hand that on to its children.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ChildProcess child;
        ASSERT_EQ(child.Start(WithFds({"sh", "-c", c.script}, {{1, out[1]}})), 0);
        ::close(out[1]);
        // Stopped only once its shell has said it is ready, so that its trap is in place.
        char buffer[16] = {};
        EXPECT_GT(::read(out[0], buffer, sizeof buffer - 1), 0) << c.script;
        EXPECT_FALSE(child.WaitFor(50ms));
        child.Stop(300ms);
        EXPECT_TRUE(child.TryWait());
        EXPECT_EQ(child.ExitCode(), c.code) << c.script;
        ::close(out[0]);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Each child's own figures, not the sum or the largest of all children waited for: a small
// child waited for after a large one still shows as small.
TEST(ChildProcessTest, UsageIsTheWaitedChilds) {
    constexpr long kLargeKb = 64 * 1024;
    ChildProcess large;
    ASSERT_EQ(large.Start(ChildSpec({"dd", "if=/dev/zero", "of=/dev/null", "bs=64M", "count=1", "status=none"})), 0);
    EXPECT_EQ(large.Usage().ru_maxrss, 0);
    large.Wait();
    ASSERT_TRUE(large.ExitedOk());
    EXPECT_GE(large.Usage().ru_maxrss, kLargeKb);

    ChildProcess small;
    ASSERT_EQ(small.Start(ChildSpec({"true"})), 0);
    ASSERT_TRUE(small.WaitFor(10s));  // through the non-blocking wait
    EXPECT_GT(small.Usage().ru_maxrss, 0);
    EXPECT_LT(small.Usage().ru_maxrss, kLargeKb);

    ChildProcess moved = std::move(large);
    EXPECT_GE(moved.Usage().ru_maxrss, kLargeKb);
}

TEST(ChildProcessTest, WorkingFolder) {
    pressa::test::TempDir dir;
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildSpec spec = WithFds({"pwd", "-P"}, {{1, out[1]}});
    spec.folder = dir.str();
    ChildProcess child;
    ASSERT_EQ(child.Start(spec), 0);
    ::close(out[1]);
    EXPECT_EQ(ReadAll(out[0]), std::filesystem::canonical(dir.path()).string() + "\n");
    ::close(out[0]);
    child.Wait();
    EXPECT_TRUE(child.ExitedOk());
    // A folder that does not exist keeps the program from starting.
    spec.folder = (dir.path() / "missing").string();
    spec.fds.clear();
    EXPECT_EQ(child.Start(spec), ENOENT);
    EXPECT_FALSE(child.Started());
}

TEST(ChildProcessTest, NoChildOutlivesItsObject) {
    pid_t pid = -1;
    {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ChildProcess child;
        ASSERT_EQ(child.Start(WithFds({"sh", "-c", "echo $$; exec sleep 30"}, {{1, out[1]}})), 0);
        ::close(out[1]);
        char buffer[32] = {};
        ASSERT_GT(::read(out[0], buffer, sizeof buffer - 1), 0);
        pid = std::stoi(buffer);
        ::close(out[0]);
        ChildProcess moved = std::move(child);
        EXPECT_FALSE(child.Started());
        EXPECT_TRUE(moved.Started());
    }
    // Killed and reaped: the process no longer exists, not even as a zombie.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcessTest, DetachedChildRuns) {
    pressa::test::TempDir dir;
    const auto mark = dir.path() / "ran";
    ASSERT_TRUE(pressa::os::SpawnDetached({"sh", "-c", "echo > \"$0\"", mark.string()}));
    for (int i = 0; i < 500 && !std::filesystem::exists(mark); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
