/*
 * Starts a child with posix_spawn or posix_spawnp, giving it only the descriptors its ChildSpec
 * names, an empty signal mask and default handling for common signals, and then tracks it by pid
 * and, where the kernel offers one, a process descriptor. pid_, pidfd_, ended_, status_ and usage_
 * are shared by all the methods: TryWait, WaitFor and Wait reap through wait4 and fill status_ and
 * usage_, which ExitCode and EndSignal then read. Close kills and reaps a child still running
 * before it releases the descriptor, and runs from the destructor, from move assignment and from
 * Start, so one object holds at most one child. SpawnDetached hands a started child to a detached
 * thread that blocks in Wait.
 */
#include "platform/os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace pressa::os {
namespace {

using Clock = std::chrono::steady_clock;

// Destroyed on every return from Start, the early error returns included, so the spawn objects and
// the parent's descriptor copies are released; the child keeps its own dup2'd descriptors.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
        for (int fd : copies) ::close(fd);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    std::vector<int> copies;  // our descriptors moved out of the targets' way
};

}  // namespace

// The moved-from object is left with pid -1, so its destructor's Close leaves the child alone.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      ended_(std::exchange(other.ended_, false)),
      status_(std::exchange(other.status_, 0)),
      usage_(std::exchange(other.usage_, rusage{})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Any child this object still runs is killed and reaped before it takes over the other's
        // child.
        Close();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        ended_ = std::exchange(other.ended_, false);
        status_ = std::exchange(other.status_, 0);
        usage_ = std::exchange(other.usage_, rusage{});
    }
    return *this;
}

ChildProcess::~ChildProcess() { Close(); }

// The kill and wait run while pid_ is still valid; the reset that follows makes Started false.
void ChildProcess::Close() {
    if (pid_ > 0 && !ended_) {
        Signal(SIGKILL);
        Wait();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    ended_ = false;
    status_ = 0;
    usage_ = rusage{};
}

int ChildProcess::Start(const ChildSpec& spec) {
    Close();
    if (spec.argv.empty()) return EINVAL;
    const std::string& program = spec.program.empty() ? spec.argv.front() : spec.program;

    SpawnSetup setup;
    // Starts at 2 so the closing below begins above stderr: with no fds named, the loop over 3
    // does nothing and closefrom(3) closes everything above stderr. With targets 0, 1, 2 and 5,
    // the copies land at 6 or above, 3 and 4 are closed, and everything from 6 up is closed.
    int highestTarget = 2;
    for (const auto& f : spec.fds) highestTarget = std::max(highestTarget, f.target);
    for (const auto& f : spec.fds) {
        if (f.source < 0) {
            ::posix_spawn_file_actions_addopen(&setup.actions, f.target, "/dev/null", f.writable ? O_WRONLY : O_RDONLY,
                                               0);
            continue;
        }
        // A source at or below the highest target could be overwritten by an earlier dup2,
        // or be its own target and keep its close-on-exec flag: hand over a copy above them.
        const int copy = ::fcntl(f.source, F_DUPFD_CLOEXEC, highestTarget + 1);
        // No child has started yet and pid_ is still -1 from Close; setup closes the copies made
        // so far.
        if (copy < 0) return errno;
        setup.copies.push_back(copy);
        ::posix_spawn_file_actions_adddup2(&setup.actions, copy, f.target);
    }
    // The child gets nothing else of ours: no other thread's files or sockets.
    for (int fd = 3; fd < highestTarget; ++fd) {
        if (std::none_of(spec.fds.begin(), spec.fds.end(), [fd](const ChildFd& f) { return f.target == fd; }))
            ::posix_spawn_file_actions_addclose(&setup.actions, fd);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, highestTarget + 1);
    if (!spec.folder.empty()) ::posix_spawn_file_actions_addchdir_np(&setup.actions, spec.folder.c_str());
    // An empty mask and default dispositions keep the child from inheriting blocked signals or an
    // ignored SIGPIPE.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&setup.attr, &none);
    ::posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(spec.argv.size() + 1);
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A null environment gives the child this process's own environ.
    char* const* env = spec.environment ? spec.environment : environ;
    pid_t pid = -1;
    const int rc = spec.searchPath
                       ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env)
                       : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env);
    // posix_spawn returns its error number directly rather than setting errno.
    if (rc != 0) return rc;
    pid_ = pid;
    // Through syscall(): the point-release <sys/pidfd.h> declares pidfd_open without C linkage.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

void ChildProcess::Signal(int sig) {
    // Once reaped, the pid may belong to another process, so no signal is sent then.
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

bool ChildProcess::TryWait() {
    if (pid_ <= 0 || ended_) return ended_;
    for (;;) {
        // wait4 rather than waitpid: the same, and it tells what this child used.
        const pid_t r = ::wait4(pid_, &status_, WNOHANG, &usage_);
        if (r == pid_) break;
        if (r < 0 && errno == EINTR) continue;
        // 0 means the child is still running; any other error, such as ECHILD, falls through to an
        // unknown status.
        if (r == 0) return false;
        status_ = -1;  // the system reaped it already (SIGCHLD ignored)
        break;
    }
    ended_ = true;
    return true;
}

// Each round reaps if it can, then sleeps until the deadline or until the process descriptor turns
// readable at the child's end. A limit of 0 gives one TryWait only; without a descriptor a 100 ms
// limit is spent in rounds of at most 10 ms.
bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (TryWait()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            // Nothing wakes us at the end without a process descriptor: look often.
            ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left, 10)));
        }
    }
}

void ChildProcess::Wait() {
    if (pid_ <= 0 || ended_) return;
    // EINTR is retried; any other error leaves the status unknown.
    while (::wait4(pid_, &status_, 0, &usage_) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            break;
        }
    }
    ended_ = true;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    Signal(SIGTERM);
    // WaitFor reaps the child when it ends, so SIGKILL is sent only when the grace period runs
    // out.
    if (!WaitFor(grace)) {
        Signal(SIGKILL);
        Wait();
    }
}

int ChildProcess::ExitCode() const {
    // With a child ended by SIGKILL (9) this gives 137.
    if (!ended_ || status_ == -1) return 1;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return 1;
}

int ChildProcess::EndSignal() const {
    if (!ended_ || status_ == -1 || !WIFSIGNALED(status_)) return 0;
    return WTERMSIG(status_);
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    ChildProcess child;
    // ChildSpec's defaults search PATH, pass environ and name no fds, so the child keeps 0-2 and
    // loses everything above them.
    if (child.Start(ChildSpec(argv)) != 0) return false;
    // Reap the child when it ends so that it leaves no zombie behind.
    std::thread([child = std::move(child)]() mutable { child.Wait(); }).detach();
    return true;
}

}  // namespace pressa::os
