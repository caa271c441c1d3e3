#include "platform/gifsicle/gifsicle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

extern char** environ;

namespace pressa::gifsicle {
namespace {

using Clock = std::chrono::steady_clock;

// Enough of gifsicle's messages to explain a failure; the rest is read and dropped so that the
// child never blocks on a full pipe.
constexpr size_t kMaxErrorText = 16 * 1024;

// Reads what the pipe holds now. False once the pipe has reached its end (or failed).
bool DrainPipe(int fd, std::string* text) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (text && text->size() < kMaxErrorText)
                text->append(buffer, std::min(static_cast<size_t>(n), kMaxErrorText - text->size()));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// Reaps the child when it has ended. `status` is -1 when its status cannot be known (the
// process ignores SIGCHLD and the system reaped it already).
bool TryReap(pid_t pid, int* status) {
    for (;;) {
        pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            *status = -1;
            return true;
        }
        return false;
    }
}

void Reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) {
            *status = -1;
            return;
        }
    }
}

// Waits for the child's end for up to `limit`; true when it has ended (and was reaped).
bool WaitForEnd(pid_t pid, int pidfd, Clock::duration limit, int* status) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (TryReap(pid, status)) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 10)));
        }
    }
}

int StatusToResult(int status) {
    if (status == -1) return 1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

}  // namespace

int RunWithProgress(const std::string& program, const std::vector<std::string>& args, void* context,
                    GifsicleProgressCallback callback, std::string* errorText, const ChildOptions& options) {
    if (errorText) errorText->clear();
    if (args.empty()) return kGifsicleBadArguments;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return kGifsicleNotStarted;

    pid_t pid = 0;
    int spawnError = 0;
    {
        SpawnSetup setup;
        ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 2);
        // The child gets nothing else of ours: no other thread's files or sockets.
        ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
        ::posix_spawnattr_setsigmask(&setup.attr, &none);
        ::posix_spawnattr_setsigdefault(&setup.attr, &defaults);
        ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        spawnError = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    }
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        if (errorText) *errorText = program + ": " + std::strerror(spawnError);
        return kGifsicleNotStarted;
    }
    int errFd = pipeFds[0];
    ::fcntl(errFd, F_SETFL, ::fcntl(errFd, F_GETFL) | O_NONBLOCK);
    int pidfd = ::pidfd_open(pid, 0);

    const auto interval = options.pollInterval;
    auto nextReport = Clock::now() + interval;
    int status = 0;
    bool ended = false;
    bool stopped = false;
    while (!ended) {
        pollfd fds[2];
        nfds_t count = 0;
        if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
        if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextReport - Clock::now()).count();
        if (wait < 0) wait = 0;
        // Without a process descriptor nothing wakes us when the child ends: look often.
        if (pidfd < 0 && wait > 10) wait = 10;
        ::poll(fds, count, static_cast<int>(wait));
        if (errFd >= 0 && !DrainPipe(errFd, errorText)) {
            ::close(errFd);
            errFd = -1;
        }
        if (TryReap(pid, &status)) {
            ended = true;
            break;
        }
        if (Clock::now() >= nextReport) {
            nextReport = Clock::now() + interval;
            if (callback && callback(context, 0, 1) != 0) {
                stopped = true;
                break;
            }
        }
    }

    if (stopped) {
        ::kill(pid, SIGTERM);
        if (!WaitForEnd(pid, pidfd, options.stopGrace, &status)) {
            ::kill(pid, SIGKILL);
            Reap(pid, &status);
        }
    }
    // What the child left in the pipe; never wait for its end, since a process the child
    // started may still hold it.
    if (errFd >= 0) {
        DrainPipe(errFd, errorText);
        ::close(errFd);
    }
    if (pidfd >= 0) ::close(pidfd);
    if (stopped) return kGifsicleStopped;
    if (callback) callback(context, 1, 1);
    return StatusToResult(status);
}

}  // namespace pressa::gifsicle

namespace {

thread_local std::string t_lastErrorText;

}  // namespace

int RunGifsicleArgs(void* context, GifsicleProgressCallback callback, const std::vector<std::string>& args) {
    try {
        t_lastErrorText.clear();
        return pressa::gifsicle::RunWithProgress("gifsicle", args, context, callback, &t_lastErrorText);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int RunGifsicle(void* context, GifsicleProgressCallback callback, const char* types, ...) {
    if (!types || !*types) return kGifsicleBadArguments;
    std::vector<std::string> args;
    va_list list;
    va_start(list, types);
    bool valid = true;
    try {
        for (const char* t = types; *t && valid; ++t) {
            // Only strings are known; anything else cannot be read off the list safely.
            if (*t != 's') {
                valid = false;
                break;
            }
            const char* arg = va_arg(list, const char*);
            if (!arg) valid = false;
            else args.emplace_back(arg);
        }
    } catch (const std::bad_alloc&) {
        va_end(list);
        return ENOMEM;
    }
    va_end(list);
    if (!valid) return kGifsicleBadArguments;
    return RunGifsicleArgs(context, callback, args);
}

std::string GifsicleLastErrorText() { return t_lastErrorText; }
