// Runs a list of commands, a given number at a time, and reports the wall time of the whole
// list, the largest peak resident set of any one of them and how many failed.
//
//   pressa_image_bench_runner PARALLEL COMMAND-FILE RESULT-FILE
//
// COMMAND-FILE holds one command a line, its arguments separated by tabs. RESULT-FILE gets
// "seconds peak-KiB failures". A small program of its own: a child's peak is never below the
// resident set of the process that started it, so the starter must stay small.
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"

namespace {

std::vector<std::vector<std::string>> ReadCommands(const char* path) {
    std::vector<std::vector<std::string>> commands;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> args;
        std::stringstream fields(line);
        std::string arg;
        while (std::getline(fields, arg, '\t')) args.push_back(arg);
        commands.push_back(std::move(args));
    }
    return commands;
}

// Waits until at least one of the running children has ended.
void WaitForAny(std::vector<pressa::os::ChildProcess>& running) {
    std::vector<pollfd> fds;
    for (auto& c : running) {
        if (c.Pidfd() < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return;
        }
        fds.push_back({c.Pidfd(), POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PARALLEL COMMAND-FILE RESULT-FILE\n", argv[0]);
        return 2;
    }
    const size_t parallel = static_cast<size_t>(std::max(1, std::atoi(argv[1])));
    const auto commands = ReadCommands(argv[2]);
    int failures = 0;
    std::vector<pressa::os::ChildProcess> running;
    size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    while (next < commands.size() || !running.empty()) {
        while (running.size() < parallel && next < commands.size()) {
            pressa::os::ChildSpec spec(commands[next++]);
            spec.fds = {{0, -1, false}, {1, -1, true}};
            pressa::os::ChildProcess child;
            if (child.Start(spec) != 0) {
                ++failures;
                continue;
            }
            running.push_back(std::move(child));
        }
        if (running.empty()) break;
        WaitForAny(running);
        for (size_t i = 0; i < running.size();) {
            if (running[i].TryWait()) {
                if (!running[i].ExitedOk()) ++failures;
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    FILE* out = std::fopen(argv[3], "w");
    if (!out) return 1;
    std::fprintf(out, "%.6f %ld %d\n", seconds, children.ru_maxrss, failures);
    std::fclose(out);
    return 0;
}
