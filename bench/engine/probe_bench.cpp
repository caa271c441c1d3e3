// Probing 100 small media files: the engine's probe against ffprobe on the same files, in
// the same run. The files are made here with ffmpeg (five kinds, twenty copies each).
//
// ffprobe runs once per file, as a caller without the engine would use it, so its figure
// includes starting the program; the engine's probe runs in this process. ffprobe's start-up
// alone is measured as well, so the probing work can be compared without it. A second engine
// figure is taken with MediaInfoLib unavailable, to show what its fallback queries cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "engine/media_probe.h"
#include "engine/mediainfo_binding.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

using pressa::engine::SetMediaInfoLibraryName;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool RunQuiet(const std::vector<std::string>& args) {
    return pressa::test::RunProgram(args, {.out = pressa::test::Output::Null}).Ok();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double BestOf(int rounds, F&& once) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        once();
        best = std::min(best, Seconds(Clock::now() - t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    const pressa::test::TempDir folder("pressa-probe-bench");
    const fs::path& dir = folder.path();

    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"mp4",
         {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", "sine=duration=2",
          "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mkv",
         {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", "sine=duration=2",
          "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}},
        {"mp3", {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "libmp3lame", "-b:a", "128k"}},
        {"wav", {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "pcm_s16le"}},
        {"gif", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"}},
    };
    std::vector<fs::path> files;
    for (const auto& [ext, args] : kinds) {
        fs::path first = dir / ("f000." + ext);
        std::vector<std::string> all = args;
        all.push_back(first.string());
        if (!pressa::test::RunFfmpeg(all)) {
            std::fprintf(stderr, "ffmpeg could not make the %s file\n", ext.c_str());
            return 1;
        }
        for (int i = 0; i < 20; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "f%03d.%s", i, ext.c_str());
            if (i > 0) fs::copy_file(first, dir / name);
            files.push_back(dir / name);
        }
    }

    int failures = 0;
    auto probeAll = [&] {
        for (const auto& f : files) {
            MCMediaProbe probe;
            std::unique_ptr<MCMediaInfo> info(probe.Open(f.c_str()));
            if (!info) ++failures;
        }
    };
    // What starting ffprobe costs by itself, to compare the probing work alone too.
    auto ffprobeStartAll = [&] {
        for (size_t i = 0; i < files.size(); ++i) RunQuiet({"ffprobe", "-v", "error", "-version"});
    };
    auto ffprobeAll = [&] {
        for (const auto& f : files) {
            if (!RunQuiet({"ffprobe", "-v", "error", "-show_format", "-show_streams", f.string()})) ++failures;
        }
    };

    probeAll();  // warm the page cache and load the libraries once
    const double engine = BestOf(rounds, probeAll);
    const double ffprobe = BestOf(rounds, ffprobeAll);
    const double ffprobeStart = BestOf(rounds, ffprobeStartAll);
    const double ffprobeWork = std::max(ffprobe - ffprobeStart, 1e-9);
    SetMediaInfoLibraryName("libmediainfo-unavailable.so");
    const double engineNoMi = BestOf(rounds, probeAll);

    std::printf("probe of %zu small files (best of %d rounds)\n", files.size(), rounds);
    std::printf("  engine probe                 %8.1f ms  (%.2f ms/file)\n", engine * 1000,
                engine * 1000 / files.size());
    std::printf("  engine probe, no MediaInfo   %8.1f ms  (%.2f ms/file)\n", engineNoMi * 1000,
                engineNoMi * 1000 / files.size());
    std::printf("  ffprobe, one run per file    %8.1f ms  (%.2f ms/file)\n", ffprobe * 1000,
                ffprobe * 1000 / files.size());
    std::printf("  ffprobe start-up alone       %8.1f ms  (%.2f ms/file)\n", ffprobeStart * 1000,
                ffprobeStart * 1000 / files.size());
    std::printf("  ffprobe less its start-up    %8.1f ms  (%.2f ms/file)\n", ffprobeWork * 1000,
                ffprobeWork * 1000 / files.size());
    std::printf("  ratio engine / ffprobe                  %6.3f\n", engine / ffprobe);
    std::printf("  ratio engine / ffprobe less start-up    %6.3f\n", engine / ffprobeWork);
    std::printf("  ratio engine (no MediaInfo) / same      %6.3f\n", engineNoMi / ffprobeWork);
    if (failures) std::printf("  %d probes failed\n", failures);
    const std::string job = "probe of " + std::to_string(files.size()) + " small files";
    bench::PrintSummary(flags, {"engine", job, "ffprobe, one run per file", engine, ffprobe});
    // ffprobe's own work is a difference of two timings: in a short run it can drown in their
    // noise, and then it is no yardstick.
    if (ffprobe - ffprobeStart > 0.1 * ffprobe)
        bench::PrintSummary(flags, {"engine", job, "ffprobe less its start-up", engine, ffprobeWork});

    return failures ? 1 : 0;
}
