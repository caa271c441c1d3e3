/*
 * Starts a helper with three pipes mapped to its standard input, output and error. A
 * single-threaded poll loop then writes the input and drains both outputs at the same time, so
 * neither side stalls on a full pipe. The loop ends once both read ends are closed, after which
 * the child is reaped. SIGPIPE is blocked for the whole exchange, so writing to a helper that has
 * gone away gives EPIPE.
 */
#include "modules/audio/readers/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/os/child_process.h"

namespace pressa::audio {
namespace {

// Ceiling on how much standard error is kept in diagnostics.
constexpr size_t kMaxDiagnostics = 4096;

struct Pipe {
    int fd[2] = {-1, -1};
    bool Make() { return pipe2(fd, O_CLOEXEC) == 0; }
    // Setting f to -1 makes a second close a no-op, so ends closed early are not closed again by
    // the destructor.
    static void CloseFd(int& f) {
        if (f >= 0) close(f);
        f = -1;
    }
    ~Pipe() {
        CloseFd(fd[0]);
        CloseFd(fd[1]);
    }
};

// Writing to a helper that has gone away must give EPIPE here, not end this process.
class SigpipeBlock {
public:
    // Only this thread's mask changes; the previous mask is saved for the destructor.
    SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() {
        // Restoring the mask while a SIGPIPE is still pending would deliver it, so a zero-timeout
        // sigtimedwait consumes it first.
        if (raised_) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            const timespec zero{};
            while (sigtimedwait(&set, nullptr, &zero) > 0) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void Raised() { raised_ = true; }

private:
    sigset_t old_{};
    bool raised_ = false;
};

}  // namespace

HelperRun RunHelper(const std::vector<std::string>& argv, std::span<const uint8_t> input, size_t maxOutput) {
    HelperRun run;
    if (argv.empty()) return run;
    Pipe in, out, err;
    if (!in.Make() || !out.Make() || !err.Make()) return run;

    pressa::os::ChildProcess child;
    pressa::os::ChildSpec spec(argv);
    spec.fds = {{0, in.fd[0]}, {1, out.fd[1]}, {2, err.fd[1]}};
    // If the start fails, started stays false and the Pipe destructors close all six ends.
    if (child.Start(spec) != 0) return run;
    run.started = true;

    // The parent closes the child's ends so that its own reads see end-of-file once the helper
    // exits.
    Pipe::CloseFd(in.fd[0]);
    Pipe::CloseFd(out.fd[1]);
    Pipe::CloseFd(err.fd[1]);
    // Non-blocking ends let a write into a full pipe return partly or with EAGAIN, instead of
    // stalling while the helper waits for its output to be read.
    for (int f : {in.fd[1], out.fd[0], err.fd[0]}) fcntl(f, F_SETFL, fcntl(f, F_GETFL) | O_NONBLOCK);

    SigpipeBlock sigpipe;
    size_t written = 0;
    // With no input, the helper gets end-of-file on standard input at once.
    if (input.empty()) Pipe::CloseFd(in.fd[1]);
    uint8_t chunk[65536];
    // Only the two output pipes keep the loop going; standard input may still be open when it
    // ends.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
        if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
        // With a timeout of -1, poll waits until some end is ready; an interrupted wait is
        // retried.
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in.fd[1]) {
                const ssize_t w = write(in.fd[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 && errno == EPIPE) sigpipe.Raised();
                // Standard input is closed once all of the input is written, giving the helper
                // end-of-file, or when the write fails.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) Pipe::CloseFd(in.fd[1]);
            } else if (fds[i].fd == out.fd[0]) {
                const ssize_t r = read(out.fd[0], chunk, sizeof chunk);
                if (r > 0) {
                    // For example, with maxOutput 1000, 900 bytes held and 200 read, 100 bytes are
                    // taken; the run is marked truncated and the child is killed.
                    const size_t room = maxOutput - run.output.size();
                    const size_t take = static_cast<size_t>(r) < room ? static_cast<size_t>(r) : room;
                    run.output.insert(run.output.end(), chunk, chunk + take);
                    if (take < static_cast<size_t>(r)) {
                        run.truncated = true;
                        child.Signal(SIGKILL);
                        Pipe::CloseFd(in.fd[1]);
                        Pipe::CloseFd(out.fd[0]);
                        Pipe::CloseFd(err.fd[0]);
                        // Leaves the inner loop; with both read ends now closed, the outer loop
                        // ends too.
                        break;
                    }
                } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                    Pipe::CloseFd(out.fd[0]);
                }
            } else if (fds[i].fd == err.fd[0]) {
                const ssize_t r = read(err.fd[0], chunk, sizeof chunk);
                if (r > 0) {
                    // Standard error past the ceiling is still read and discarded, so the helper
                    // cannot block on it.
                    const size_t room = kMaxDiagnostics - run.diagnostics.size();
                    run.diagnostics.append(reinterpret_cast<const char*>(chunk),
                                           static_cast<size_t>(r) < room ? static_cast<size_t>(r) : room);
                } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                    Pipe::CloseFd(err.fd[0]);
                }
            }
        }
    }
    // The helper may close its output before it has read all of its input.
    Pipe::CloseFd(in.fd[1]);
    child.Wait();
    // A truncated run never counts as exitedOk.
    run.exitedOk = !run.truncated && child.ExitedOk();
    return run;
}

}  // namespace pressa::audio
