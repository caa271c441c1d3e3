#pragma once
// gifsicle's command-line entry, hosted apart: the entry runs Debian's gifsicle program as a
// child process, so that nothing gifsicle does (a fatal error, running out of memory, a
// crash) can end or damage the calling process. Any number of threads may call it at once.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pressa::gifsicle {

// Called about every 100 ms while the run lasts, and once more with done = total = 1 when the
// program has ended on its own. A non-zero answer stops the run.
using GifsicleProgressCallback = int (*)(void* context, uint64_t done, uint64_t total);

// Results other than the program's own exit status.
inline constexpr int kGifsicleStopped = -1;        // the callback asked to stop
inline constexpr int kGifsicleBadArguments = -22;  // empty or malformed type string
inline constexpr int kGifsicleNotStarted = 127;    // the program could not be started
// A program ended by a signal answers 128 + the signal's number.

}  // namespace pressa::gifsicle

// `types` holds one 's' per argument string that follows; the strings form the command line,
// program name first (it names the program to the child; Debian's gifsicle is what runs).
// Answers 0 when gifsicle succeeded, else non-zero. Paths handed over must not begin with
// '-': callers pass absolute paths.
int RunGifsicle(void* context, pressa::gifsicle::GifsicleProgressCallback callback, const char* types, ...);

namespace pressa::gifsicle {

// The same with the command line as a vector.
int RunGifsicleArgs(void* context, GifsicleProgressCallback callback, const std::vector<std::string>& args);
// What the calling thread's last run wrote to its standard error (the start of it).
std::string GifsicleLastErrorText();

struct ChildOptions {
    std::chrono::milliseconds pollInterval{100};
    // How long a stopped child gets to end after SIGTERM before it is killed.
    std::chrono::milliseconds stopGrace{2000};
};

// Runs `program` (searched in PATH) with `args` as its argument vector (args[0] is its name),
// stdin from /dev/null, stdout discarded, stderr captured into `errorText`. The result
// follows RunGifsicle's rules.
int RunWithProgress(const std::string& program, const std::vector<std::string>& args, void* context,
                    GifsicleProgressCallback callback, std::string* errorText, const ChildOptions& options = {});

}  // namespace pressa::gifsicle
