/*
 * Runs a program to its end for tests. RunProgram turns RunOptions into a ChildSpec, opens a pipe
 * for each captured stream and maps its write end onto the stream. After the start it closes its
 * own write ends, drains both pipes at once, then waits and fills in a ProgramRun.
 * ChildEnvironment builds an environment array from environ with given settings replacing
 * same-named entries.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "platform/os/child_process.h"

extern char** environ;

namespace pressa::test {
namespace {

class Pipe {
public:
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    // O_CLOEXEC keeps the ends out of programs exec'd meanwhile; the child gets its write end only
    // through the spec's mapping.
    bool Open() { return ::pipe2(fds_, O_CLOEXEC) == 0; }
    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    // Setting -1 makes a second close a no-op and tells Drain that this source is finished.
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

// Reads both pipes (either may be closed) until their writers are gone; one at a time would
// stall a program that fills the other.
void Drain(Pipe& out, std::string& outText, Pipe& err, std::string& errText) {
    struct Source {
        Pipe& pipe;
        std::string& text;
    } sources[] = {{out, outText}, {err, errText}};
    char buffer[65536];
    for (;;) {
        pollfd fds[2];
        // poll ignores negative descriptors, so a closed or never-opened pipe takes no part.
        for (int i = 0; i < 2; ++i) fds[i] = {sources[i].pipe.ReadEnd(), POLLIN, 0};
        if (fds[0].fd < 0 && fds[1].fd < 0) return;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) sources[i].text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) sources[i].pipe.CloseRead();
        }
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramRun run;
    os::ChildSpec spec(argv);
    spec.environment = options.environment;
    spec.folder = options.folder;
    if (options.inputNull) spec.fds.push_back({0, -1, false});
    Pipe out, err;
    for (auto [target, how, pipe] : {std::tuple{1, options.out, &out}, std::tuple{2, options.err, &err}}) {
        if (how == Output::Null) spec.fds.push_back({target, -1, true});
        if (how != Output::Captured) continue;
        // A failed pipe or start returns the default run with exitCode -1.
        if (!pipe->Open()) return run;
        spec.fds.push_back({target, pipe->WriteEnd()});
    }
    os::ChildProcess child;
    if (child.Start(spec) != 0) return run;
    // The parent's write ends must go, or the pipes never reach end of file and Drain would wait
    // for ever.
    out.CloseWrite();
    err.CloseWrite();
    Drain(out, run.out, err, run.err);
    child.Wait();
    run.exitCode = child.ExitCode();
    run.signal = child.EndSignal();
    run.usage = child.Usage();
    return run;
}

std::string CaptureProgram(const std::vector<std::string>& argv) {
    ProgramRun run = RunProgram(argv, {.out = Output::Captured, .err = Output::Null});
    // Output is dropped on any non-zero exit, partial or not.
    return run.Ok() ? std::move(run.out) : std::string();
}

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& settings) {
    // The name keeps its '=', so "PATH=" does not match "PATHX=...".
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& s : settings) replaced = replaced || name(s) == name(entry);
        if (!replaced) entries_.push_back(entry);
    }
    entries_.insert(entries_.end(), settings.begin(), settings.end());
    // Pointers are taken only after entries_ is complete, since growing the vector moves strings
    // and can change their data pointers; the final null ends the array.
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

}  // namespace pressa::test
