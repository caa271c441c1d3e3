/*
 * Starts a chosen test of this same program in a child process, optionally under unshare(1) with a
 * private mount namespace, and lets the parent watch, wait for or kill it. Start builds the
 * child's command line and environment and hands them to the owned ChildProcess; WaitUntil, Wait,
 * Kill and Running all act on that one child, so Start must come first and each of them returns at
 * once when it has not. The marker variable that Start sets is what RunningAsChildTest reads on
 * the child side. MountSmallTmpfs and MakeFolderReadOnly are meant to run inside such a child.
 */
#include "tests/support/child_test.h"

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/run_program.h"

namespace pressa::test {

namespace {

constexpr char kChildVariable[] = "PRESSA_CHILD_TEST";

std::string ThisProgram() {
    std::string buf(4096, '\0');
    // readlink writes no terminating NUL, so the buffer is cut to the n bytes it wrote; on failure
    // the empty result makes Start answer ENOENT.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace

int ChildTest::Start(const std::string& testName, const std::vector<std::string>& settings,
                     const ChildTestOptions& options) {
    const std::string self = ThisProgram();
    if (self.empty()) return ENOENT;
    std::vector<std::string> argv;
    // With the option, self becomes unshare's command, e.g. {"unshare", "--mount",
    // "--propagation", "private", "/path/tests", "--gtest_filter=Suite.Name", "--gtest_brief=1"};
    // private propagation keeps the child's mounts from spreading back to the parent's namespace.
    if (options.ownMountNamespace) argv = {"unshare", "--mount", "--propagation", "private"};
    argv.push_back(self);
    argv.push_back("--gtest_filter=" + testName);
    argv.push_back("--gtest_brief=1");
    std::vector<std::string> env = settings;
    // The marker is appended after the caller's settings and lets the child-side test tell that it
    // was started from here.
    env.push_back(std::string(kChildVariable) + "=1");
    ChildEnvironment environment(env);
    pressa::os::ChildSpec spec(argv);
    spec.environment = environment.get();
    return child_.Start(spec);
}

bool ChildTest::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        // Once the child has ended or the time is up, the condition is asked one last time, so a
        // change made just before the child ended still counts.
        if (!Running() || std::chrono::steady_clock::now() >= end) return condition();
        // The child's progress is watched, not waited for: a short look every few milliseconds.
        child_.WaitFor(std::chrono::milliseconds(5));
    }
}

void ChildTest::Kill() {
    if (!child_.Started()) return;
    child_.Signal(SIGKILL);
    child_.Wait();
}

int ChildTest::Wait(std::chrono::milliseconds limit) {
    // Without a start, and on a timeout (after the child has been killed and reaped), the answer
    // is -1.
    if (!child_.Started()) return -1;
    if (!child_.WaitFor(limit)) {
        Kill();
        return -1;
    }
    return child_.ExitCode();
}

bool ChildTest::Running() { return child_.Started() && !child_.TryWait(); }

bool RunningAsChildTest() {
    const char* v = std::getenv(kChildVariable);
    // Only the exact value "1" counts.
    return v && std::strcmp(v, "1") == 0;
}

int MountSmallTmpfs(const std::string& folder, unsigned long long bytes) {
    // E.g. bytes 262144 gives the option string "size=262144".
    const std::string data = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, data.c_str()) == 0 ? 0 : errno;
}

int MakeFolderReadOnly(const std::string& folder) {
    // A bind mount cannot be made read-only in the call that creates it; the second call remounts
    // that bind with MS_RDONLY.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return errno;
    return ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
}

}  // namespace pressa::test
