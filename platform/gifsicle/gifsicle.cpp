#include "platform/gifsicle/gifsicle.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

#include "platform/os/child_process.h"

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

}  // namespace

int RunWithProgress(const std::string& program, const std::vector<std::string>& args, void* context,
                    GifsicleProgressCallback callback, std::string* errorText, const ChildOptions& options) {
    if (errorText) errorText->clear();
    if (args.empty()) return kGifsicleBadArguments;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return kGifsicleNotStarted;

    pressa::os::ChildProcess child;
    pressa::os::ChildSpec spec(args);
    spec.program = program;
    spec.fds = {{0, -1, false}, {1, -1, true}, {2, pipeFds[1]}};
    const int spawnError = child.Start(spec);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        if (errorText) *errorText = program + ": " + std::strerror(spawnError);
        return kGifsicleNotStarted;
    }
    int errFd = pipeFds[0];
    ::fcntl(errFd, F_SETFL, ::fcntl(errFd, F_GETFL) | O_NONBLOCK);
    const int pidfd = child.Pidfd();

    const auto interval = options.pollInterval;
    auto nextReport = Clock::now() + interval;
    bool stopped = false;
    for (;;) {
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
        if (child.TryWait()) break;
        if (Clock::now() >= nextReport) {
            nextReport = Clock::now() + interval;
            if (callback && callback(context, 0, 1) != 0) {
                stopped = true;
                break;
            }
        }
    }

    if (stopped) child.Stop(options.stopGrace);
    // What the child left in the pipe; never wait for its end, since a process the child
    // started may still hold it.
    if (errFd >= 0) {
        DrainPipe(errFd, errorText);
        ::close(errFd);
    }
    if (stopped) return kGifsicleStopped;
    if (callback) callback(context, 1, 1);
    return child.ExitCode();
}

namespace {

thread_local std::string t_lastErrorText;

}  // namespace

int RunGifsicleArgs(void* context, GifsicleProgressCallback callback, const std::vector<std::string>& args) {
    try {
        t_lastErrorText.clear();
        // gifsicle ends with the thread that started it: a killed program leaves no writer
        // behind that would make a temporary output again after the next start cleared it.
        std::vector<std::string> wrapped = {"setpriv", "--pdeathsig", "KILL", "--"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return RunWithProgress("setpriv", wrapped, context, callback, &t_lastErrorText);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

}  // namespace pressa::gifsicle

int RunGifsicle(void* context, pressa::gifsicle::GifsicleProgressCallback callback, const char* types, ...) {
    using pressa::gifsicle::kGifsicleBadArguments;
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
    return pressa::gifsicle::RunGifsicleArgs(context, callback, args);
}

namespace pressa::gifsicle {

std::string GifsicleLastErrorText() { return t_lastErrorText; }

}  // namespace pressa::gifsicle
