#pragma once
// One child process: started with posix_spawn and an argument vector (never a shell), with
// only the descriptors it is given, default signal handling, and always reaped. Callers wire
// its standard streams to their own pipes and read them as they need.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace pressa::os {

// What the child finds at descriptor `target`: our descriptor `source`, or /dev/null when
// `source` is -1 (opened for writing when `writable`).
struct ChildFd {
    int target = -1;
    int source = -1;
    bool writable = false;
};

struct ChildSpec {
    explicit ChildSpec(std::vector<std::string> arguments) : argv(std::move(arguments)) {}

    std::vector<std::string> argv;  // argv[0] is the name the child sees
    std::string program;            // empty: argv[0]; a path, or a name looked up in PATH
    bool searchPath = true;
    char* const* environment = nullptr;  // null: ours
    // The child's working folder, where a relative program path is taken from; empty: ours.
    std::string folder;
    // Descriptors the child gets; 0-2 not named here stay as ours, everything above them
    // that is not named is closed.
    std::vector<ChildFd> fds;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // A child still running is killed and reaped: none is left behind.
    ~ChildProcess();

    // 0 when the child has started, else the errno-style reason it has not.
    int Start(const ChildSpec& spec);

    bool Started() const { return pid_ > 0; }
    // Readable once the child has ended; -1 when the kernel offers no process descriptor.
    int Pidfd() const { return pidfd_; }
    // Sends `sig` while the child has not been reaped.
    void Signal(int sig);
    // True once the child has ended; it is reaped then.
    bool TryWait();
    // Waits up to `limit` for the end; true when the child has ended.
    bool WaitFor(std::chrono::milliseconds limit);
    void Wait();
    // SIGTERM, then SIGKILL if the child has not ended within `grace`; reaped either way.
    void Stop(std::chrono::milliseconds grace);

    // After the end: the exit status, 128 + the signal's number for a child ended by one,
    // or 1 when its status cannot be known (the system reaped it already).
    int ExitCode() const;
    bool ExitedOk() const { return ended_ && status_ != -1 && ExitCode() == 0; }
    // After the end: the signal that ended the child, 0 when it exited (or its status cannot
    // be known).
    int EndSignal() const;
    // After the end: what the child used (its maximum resident set, its processor time);
    // zeros when that cannot be known.
    const rusage& Usage() const { return usage_; }

private:
    void Close();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int status_ = 0;  // waitpid's, -1 when unknown
    rusage usage_{};
};

// Starts `argv` (argv[0] searched in PATH) and does not wait; the child is reaped in the
// background. False when the program could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace pressa::os
