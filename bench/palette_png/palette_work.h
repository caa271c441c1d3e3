#pragma once
// The work the palette PNG benchmark measures, run in child processes of the benchmark
// program (after) and of palette_png_bench_before (before): each prints one line a file,
// "TAG NAME SECONDS CPU_SECONDS BYTES", TAG "stage" or "office".
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Time taken by a piece of work: on the clock, and by all the process's threads together.
struct Spent {
    double seconds = 0, cpuSeconds = 0;
};

template <class Work>
Spent Measure(Work&& work) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpu();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu() - cpuStart};
}

inline constexpr int kPaletteStrength = 50;  // the Office pages' default

// Each picture decoded and made ready as the converter makes it for PNG at `quality`, held in
// memory; then the PNG stage alone is timed: the palette PNG as the imaging layer encodes it,
// or (vipsPeer) as libvips writes one itself at zlib's best level. The files go to `out`
// under their names.
int RunPaletteStage(const std::filesystem::path& out, int quality, bool vipsPeer,
                    const std::vector<std::string>& files);

// The Office package compressor at kPaletteStrength on each package, its output in `out`.
int RunOfficePackages(const std::filesystem::path& out, const std::vector<std::string>& packages);

// Runs the mode named by argv[1] ("--stage", "--vips" or "--office"); -1 for any other.
int RunPaletteWork(int argc, char** argv);

}  // namespace bench
