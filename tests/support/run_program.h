#pragma once
// Runs a program to its end for tests and benchmarks: fixtures made by ffmpeg, gs or zip,
// peer tools timed against ours, children that must crash.
#include <sys/resource.h>

#include <string>
#include <vector>

namespace pressa::test {

// Where a standard stream of the program goes.
enum class Output { Ours, Null, Captured };

struct RunOptions {
    Output out = Output::Ours;
    Output err = Output::Ours;
    bool inputNull = false;              // standard input from /dev/null rather than ours
    std::string folder = {};             // working folder; empty: ours
    char* const* environment = nullptr;  // null: ours
};

struct ProgramRun {
    // The exit status, 128 + the signal's number for a program ended by one, or -1 when it
    // could not be started.
    int exitCode = -1;
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;  // what it wrote, when captured
    std::string err;
    rusage usage{};  // what it used: maximum resident set, processor time

    bool Ok() const { return exitCode == 0; }
};

// Runs argv (argv[0] looked up in PATH unless it is a path) and waits for its end.
ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// What the program writes to its standard output when it succeeds; empty when it fails.
// Its standard error goes to /dev/null.
std::string CaptureProgram(const std::vector<std::string>& argv);

// Our environment with `settings` ("NAME=value") in place of the entries of the same names,
// in the form ChildSpec::environment and RunOptions::environment take.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::string>& settings);
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

}  // namespace pressa::test
