#pragma once
// What every benchmark offers bench/run-all, besides its own report:
//   --quick    fewer rounds and smaller inputs, so that all benchmarks together finish in
//              minutes;
//   --summary  one line per job for the common table, tab-separated:
//              summary  module  job  peer  pressa_s  peer_s  time_ratio  size_ratio  mem_ratio
//              (ratios are Pressa over the peer; "-" where the benchmark does not measure it).
// bench/run-all runs every benchmark program that holds kSummaryMarker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

inline constexpr char kSummaryMarker[] = "pressa-bench-summary-v1";

struct RunFlags {
    bool quick = false;
    bool summary = false;
};

// Takes --quick and --summary out of argv, so that the benchmark reads its other arguments
// as before. --summary-version prints kSummaryMarker and ends the program.
inline RunFlags TakeRunFlags(int& argc, char** argv) {
    RunFlags flags;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            flags.quick = true;
        } else if (std::strcmp(argv[i], "--summary") == 0) {
            flags.summary = true;
        } else if (std::strcmp(argv[i], "--summary-version") == 0) {
            std::printf("%s\n", kSummaryMarker);
            std::exit(0);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return flags;
}

// The peak resident memory of this process, in KiB, since the last ResetPeakMemory() (the
// kernel's high-water mark, which writing "5" to clear_refs starts again); for a job run in
// this process, against a peer's ru_maxrss.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline long PeakMemoryKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct SummaryLine {
    std::string module;
    std::string job;
    std::string peer;
    double pressaSeconds = 0;
    double peerSeconds = 0;
    double sizeRatio = -1;  // negative: not measured
    double memRatio = -1;
};

inline void PrintSummary(const RunFlags& flags, const SummaryLine& line) {
    if (!flags.summary) return;
    auto ratio = [](double value) {
        if (!(value >= 0)) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        return std::string(text);
    };
    std::printf("summary\t%s\t%s\t%s\t%.4g\t%.4g\t%s\t%s\t%s\n", line.module.c_str(), line.job.c_str(),
                line.peer.c_str(), line.pressaSeconds, line.peerSeconds,
                ratio(line.peerSeconds > 0 ? line.pressaSeconds / line.peerSeconds : -1).c_str(),
                ratio(line.sizeRatio).c_str(), ratio(line.memRatio).c_str());
    std::fflush(stdout);
}

}  // namespace bench
