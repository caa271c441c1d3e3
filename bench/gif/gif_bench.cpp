// The GIF mission against the gifsicle command with the same arguments, on twenty animations
// of 50 to 300 frames made with FFmpeg from generated video. Usage: gif_mission_bench [rounds]
//
// Each round runs every file both ways, alternating which goes first; a file's time on each
// side is the median of its rounds. Prints per-file times and the ratio of the totals.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "modules/gif/gif_mission.h"
#include "modules/gif/gif_settings.h"
#include "modules/mission/info_item.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

using pressa::gif::BuildGifsicleArguments;
using pressa::gif::GifArguments;
using pressa::gif::GifColourCount;
using pressa::gif::GifMayUnoptimize;
using pressa::gif::GifScaledSize;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program with stdin and stderr on /dev/null; true when it exits with 0.
bool RunCommand(const std::vector<std::string>& args) {
    return pressa::test::RunProgram(args, {.err = pressa::test::Output::Null, .inputNull = true}).Ok();
}

// Takes the vector by value, so sorting leaves the caller's times in round order. For an even
// count it picks the upper middle: times {1.0, 2.0} give index 1, so 2.0. Needs at least one
// value; rounds is never below 1.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Holds one animation's state across all rounds. item is created in the probe loop and released
// after its report row.
struct Source {
    fs::path path;
    CPInfoItem* item = nullptr;
    std::vector<std::string> gifsicleArgs;
    // Each side gets one entry per round.
    std::vector<double> missionSeconds, commandSeconds;
    // Overwritten each round, so the sizes summed at the end are those of the last round.
    uintmax_t missionBytes = 0, commandBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    // A first argument that is not a number gives atoi 0 and so one round. Without an argument,
    // quick mode runs 1 round and the normal mode 3.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    const int count = flags.quick ? 8 : 20;
    const pressa::test::TempDir folder("pressa-gif-bench");
    const fs::path& work = folder.path();
    // Points the modules' data folder into the temporary tree before any mission code runs.
    setenv("PRESSA_DATA_DIR", (work / "data").c_str(), 1);
    fs::create_directories(work / "in");
    fs::create_directories(work / "out");
    fs::create_directories(work / "cmd");

    const char* generators[] = {"testsrc", "testsrc2", "mandelbrot", "smptebars", "rgbtestsrc"};
    const char* sizes[] = {"160x120", "240x180", "320x240", "200x150"};
    std::vector<Source> sources;
    std::printf("making %d animations...\n", count);
    for (int i = 0; i < count; ++i) {
        // Uses integer division to spread frames from 50 to 300: i=0 gives 50, i=7 gives
        // 50+1750/19=142, i=19 gives 300. Quick mode stops at 142.
        const int frames = 50 + i * 250 / 19;
        Source s;
        s.path = work / "in" / ("anim" + std::to_string(i) + ".gif");
        // Generators cycle by 5 and sizes by 4. For i=6 the input is
        // "testsrc2=size=320x240:rate=10".
        std::string input = std::string(generators[i % 5]) + "=size=" + sizes[i % 4] + ":rate=10";
        if (!RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", input, "-frames:v",
                         std::to_string(frames), s.path.string()})) {
            std::fprintf(stderr, "ffmpeg failed on %s\n", s.path.c_str());
            return 1;
        }
        sources.push_back(std::move(s));
    }

    GlobalSetting::Instance().doneCreatDir = false;
    // The same param drives the mission and the gifsicle arguments below, so both sides get the
    // same colour count and scaling.
    CGGifOutParam param;
    param.outdir = Utf8ToWString((work / "out").string()) + L"/";
    param.outputType = 1;
    param.compresslevel = 1;
    param.pixratio = 50;

    for (auto& s : sources) {
        s.item = new CPInfoItem(Utf8ToWString(s.path.string()));
        if (s.item->LoadInfo() != CPInfoItem::LoadResult::Accepted) {
            std::fprintf(stderr, "probe refused %s\n", s.path.c_str());
            return 1;
        }
        std::string bytes(11, '\0');
        FILE* f = std::fopen(s.path.c_str(), "rb");
        size_t got = f ? std::fread(bytes.data(), 1, 11, f) : 0;
        if (f) std::fclose(f);
        // In a GIF header, byte 10 is the logical screen descriptor's packed field. Its low three
        // bits give the global colour table size as 2^(n+1) entries. A file shorter than 11 bytes
        // falls back to 7, the 256-colour maximum.
        const int bits = got == 11 ? static_cast<unsigned char>(bytes[10]) & 7 : 7;
        GifArguments a;
        a.outWidth = GifScaledSize(s.item->width, param.pixratio);
        a.outHeight = GifScaledSize(s.item->height, param.pixratio);
        a.colours = GifColourCount(param.compresslevel, bits);
        a.unoptimize = GifMayUnoptimize(s.item->width, s.item->height, s.item->frameCount);
        a.input = fs::absolute(s.path).string();
        // runCommand treats the last gifsicle argument as this output file.
        a.output = (work / "cmd" / s.path.filename()).string();
        s.gifsicleArgs = BuildGifsicleArguments(a);
    }

    auto runMission = [&](Source& s) {
        // Resets the item before the clock starts, so every round begins from the same state.
        s.item->ResetForRun();
        auto start = Clock::now();
        CGGifCompressMission mission(s.item, param);
        int rc = mission.Run();
        // The time is recorded even when the mission fails, and then goes into the median.
        s.missionSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (rc != 0) std::fprintf(stderr, "mission failed on %s: %d\n", s.path.c_str(), rc);
        std::error_code ec;
        s.missionBytes = fs::file_size(fs::path(WStringToUtf8(s.item->outputPath)), ec);
        // The output is measured and then deleted, so later rounds do not find leftovers.
        fs::remove(fs::path(WStringToUtf8(s.item->outputPath)));
    };
    auto runCommand = [&](Source& s) {
        auto start = Clock::now();
        bool ok = RunCommand(s.gifsicleArgs);
        s.commandSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) std::fprintf(stderr, "gifsicle failed on %s\n", s.path.c_str());
        std::error_code ec;
        // Takes the output path from the last gifsicle argument.
        s.commandBytes = fs::file_size(s.gifsicleArgs.back(), ec);
        fs::remove(s.gifsicleArgs.back());
    };

    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < sources.size(); ++i) {
            // Neighbouring files and consecutive rounds swap which side runs first. For file 0,
            // round 0 runs the mission first and round 1 runs gifsicle first.
            if ((r + i) % 2 == 0) {
                runMission(sources[i]);
                runCommand(sources[i]);
            } else {
                runCommand(sources[i]);
                runMission(sources[i]);
            }
        }
    }

    double missionTotal = 0, commandTotal = 0;
    uintmax_t missionBytes = 0, commandBytes = 0;
    std::printf("%-12s %8s %10s %10s %8s\n", "file", "frames", "mission s", "gifsicle s", "ratio");
    for (auto& s : sources) {
        // Totals add up per-file medians rather than whole-round totals.
        double m = Median(s.missionSeconds), c = Median(s.commandSeconds);
        missionTotal += m;
        commandTotal += c;
        missionBytes += s.missionBytes;
        commandBytes += s.commandBytes;
        std::printf("%-12s %8lld %10.3f %10.3f %8.3f\n", s.path.filename().c_str(),
                    static_cast<long long>(s.item->frameCount), m, c, m / c);
        // frameCount is read just above, so the item is released only after its last use.
        s.item->Release();
    }
    std::printf("total: mission %.3f s, gifsicle %.3f s, time ratio %.3f (%d rounds)\n", missionTotal, commandTotal,
                missionTotal / commandTotal, rounds);
    bench::PrintSummary(flags, {"gif", std::to_string(sources.size()) + " animations", "gifsicle", missionTotal,
                                commandTotal, double(missionBytes) / double(std::max<uintmax_t>(1, commandBytes))});
    return 0;
}
