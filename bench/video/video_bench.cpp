// The video mission at each speed preset against the ffmpeg command with the same encoder
// options, on five generated 720p and 1080p clips of 20 to 40 s.
// Usage: video_mission_bench [rounds] [first last]   (clips numbered 0 to 4)
//
// Both sides pick their thread counts from the processors the process may use; run it under
// `taskset -c 0-2` (for example) to keep it off a shared machine's other cores. Each round runs
// every clip and preset both ways, alternating which goes first; a pair's time on each side is
// the median of its rounds. Prints wall times, the time ratio, the processor-time ratio (user and
// system time of all threads: steadier than wall time on a busy machine) and the output-size
// ratio per pair and for the totals.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "modules/mission/info_item.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_options.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pressa::test::RunFfmpeg;
using pressa::video::kVideoAudioKbpsMax;
using pressa::video::kVideoModeQuality;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputMp4;
using pressa::video::kVideoPercentDefault;
using pressa::video::VideoEncoderOptions;
using pressa::video::VideoFrameRateFactor;

// User and system time of this process's threads (`who` RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), in seconds.
double ProcessorSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Clip {
    const char* name;
    const char* source;  // lavfi graph
    int seconds;
};

// 720p and 1080p content of different difficulty, with stereo sound.
const Clip kClips[] = {
    {"bars1080", "smptehdbars=size=1920x1080:rate=30,noise=alls=12:allf=t", 20},
    {"test720", "testsrc2=size=1280x720:rate=30", 30},
    {"test1080", "testsrc2=size=1920x1080:rate=25", 20},
    {"life720", "life=size=1280x720:rate=25:mold=10:ratio=0.3:life_color=#00ff00:death_color=#c83232,format=yuv420p",
     40},
    {"fast720", "testsrc=size=1280x720:rate=60,noise=alls=8:allf=t", 20},
};

const char* const kModeNames[] = {"veryfast", "medium", "veryslow"};

struct Pair {
    std::string clip;
    int mode = 0;
    CPInfoItem* item = nullptr;
    std::vector<std::string> command;
    fs::path commandOutput;
    std::vector<double> missionSeconds, commandSeconds;
    std::vector<double> missionCpu, commandCpu;
    uint64_t missionBytes = 0, commandBytes = 0;
    long missionPeakKb = 0, commandPeakKb = 0;  // the highest of the rounds
};

// The ffmpeg command doing what the mission asks of the engine: x264 at the listed bit rate with
// the mode's options, the engine's group of pictures, B-frames and rate-curve settings for
// H.264, the reduced frame rate, and AAC at up to 128 kbit/s and 44100 Hz.
std::vector<std::string> CommandFor(const CPInfoItem& item, int mode, const fs::path& output) {
    const double fps = static_cast<double>(item.frameRateNum) / item.frameRateDen;
    const double factor = VideoFrameRateFactor(item.frameRateNum, item.frameRateDen, item.percent);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6f", fps * factor);
    char audio[32];
    std::snprintf(audio, sizeof audio, "%dk", static_cast<int>(std::min(item.audioKbps, kVideoAudioKbpsMax)));
    std::vector<std::string> args = {"-i",     WStringToUtf8(item.path),
                                     "-map",   "0:v:0",
                                     "-map",   "0:a:0",
                                     "-c:v",   "libx264",
                                     "-b:v",   std::to_string(item.targetVideoBitRate),
                                     "-g",     "250",
                                     "-bf",    "2",
                                     "-qcomp", "0.5"};
    for (const auto& [key, value] : VideoEncoderOptions(mode)) {
        args.push_back("-" + key);
        args.push_back(value);
    }
    if (factor < 1.0) {
        args.push_back("-r");
        args.push_back(rate);
    }
    for (const char* a : {"-c:a", "aac", "-b:a", static_cast<const char*>(audio), "-ar", "44100"}) args.push_back(a);
    args.push_back(output.string());
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Quick: one 720p clip, cut to a few seconds.
    int first = flags.quick ? 1 : 0, last = flags.quick ? 1 : 4;
    const int longest = flags.quick ? 6 : 3600;
    if (argc > 3) {
        first = std::clamp(std::atoi(argv[2]), 0, 4);
        last = std::clamp(std::atoi(argv[3]), first, 4);
    }
    const pressa::test::TempDir folder("pressa-video-bench");
    const fs::path& work = folder.path();
    setenv("PRESSA_DATA_DIR", (work / "data").c_str(), 1);
    for (const char* sub : {"in", "out", "cmd"}) fs::create_directories(work / sub);

    GlobalSetting::Instance().doneCreatDir = false;
    CVVideoOutParam param;
    param.outdir = Utf8ToWString((work / "out").string()) + L"/";
    param.outputType = 1;
    param.OutputFormat = kVideoOutputMp4;

    std::vector<Pair> pairs;
    for (int c = first; c <= last; ++c) {
        const Clip& clip = kClips[c];
        const fs::path source = work / "in" / (std::string(clip.name) + ".mp4");
        const int length = std::min(clip.seconds, longest);
        std::printf("making %s (%d s)...\n", clip.name, length);
        std::fflush(stdout);
        const std::string seconds = std::to_string(length);
        if (!RunFfmpeg({"-f",           "lavfi",   "-i",       clip.source,
                        "-f",           "lavfi",   "-i",       "sine=frequency=330:sample_rate=48000",
                        "-t",           seconds,   "-ac",      "2",
                        "-c:v",         "libx264", "-preset",  "veryfast",
                        "-crf",         "16",      "-pix_fmt", "yuv420p",
                        "-c:a",         "aac",     "-b:a",     "192k",
                        source.string()})) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", source.c_str());
            return 1;
        }
        for (int mode = kVideoModeSpeed; mode <= kVideoModeQuality; ++mode) {
            Pair p;
            p.clip = clip.name;
            p.mode = mode;
            p.item = new CPInfoItem(Utf8ToWString(source.string()));
            if (p.item->LoadInfo() != CPInfoItem::LoadResult::Accepted) {
                std::fprintf(stderr, "probe refused %s\n", source.c_str());
                return 1;
            }
            // As the page lists a file at the default percentage.
            p.item->videoMode = mode;
            p.item->percent = kVideoPercentDefault;
            p.item->targetVideoBitRate = int64_t{kVideoPercentDefault} * p.item->videoKbps / 100 * 1000;
            p.commandOutput = work / "cmd" / (p.clip + "-" + kModeNames[mode] + ".mp4");
            p.command = CommandFor(*p.item, mode, p.commandOutput);
            pairs.push_back(std::move(p));
        }
    }

    auto runMission = [&](Pair& p) {
        p.item->ResetForRun();
        bench::ResetPeakMemory();
        const double cpu = ProcessorSeconds(RUSAGE_SELF);
        auto start = Clock::now();
        int rc = CVVideoCompressMission(p.item, param).Run();
        p.missionSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        p.missionCpu.push_back(ProcessorSeconds(RUSAGE_SELF) - cpu);
        p.missionPeakKb = std::max(p.missionPeakKb, bench::PeakMemoryKb());
        if (rc != 0) std::fprintf(stderr, "mission failed on %s: %d\n", p.clip.c_str(), rc);
        const fs::path output(WStringToUtf8(p.item->outputPath));
        std::error_code ec;
        p.missionBytes = fs::file_size(output, ec);
        fs::remove(output, ec);
    };
    auto runCommand = [&](Pair& p) {
        const double cpu = ProcessorSeconds(RUSAGE_CHILDREN);
        auto start = Clock::now();
        std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        ffmpeg.insert(ffmpeg.end(), p.command.begin(), p.command.end());
        const pressa::test::ProgramRun run = pressa::test::RunProgram(ffmpeg);
        const bool ok = run.Ok();
        p.commandPeakKb = std::max(p.commandPeakKb, static_cast<long>(run.usage.ru_maxrss));
        p.commandSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        p.commandCpu.push_back(ProcessorSeconds(RUSAGE_CHILDREN) - cpu);
        if (!ok) std::fprintf(stderr, "ffmpeg failed on %s\n", p.clip.c_str());
        std::error_code ec;
        p.commandBytes = fs::file_size(p.commandOutput, ec);
        fs::remove(p.commandOutput, ec);
    };

    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            if ((r + i) % 2 == 0) {
                runMission(pairs[i]);
                runCommand(pairs[i]);
            } else {
                runCommand(pairs[i]);
                runMission(pairs[i]);
            }
            std::printf(".");
            std::fflush(stdout);
        }
    }
    std::printf("\n");

    double missionTotal = 0, commandTotal = 0, missionCpuTotal = 0, commandCpuTotal = 0;
    uint64_t missionBytes = 0, commandBytes = 0;
    std::printf("%-10s %-9s %10s %10s %7s %7s %12s %12s %7s\n", "clip", "preset", "mission s", "ffmpeg s", "time",
                "cpu", "mission B", "ffmpeg B", "size");
    for (auto& p : pairs) {
        const double m = Median(p.missionSeconds), c = Median(p.commandSeconds);
        const double mc = Median(p.missionCpu), cc = Median(p.commandCpu);
        missionTotal += m;
        commandTotal += c;
        missionCpuTotal += mc;
        commandCpuTotal += cc;
        missionBytes += p.missionBytes;
        commandBytes += p.commandBytes;
        std::printf("%-10s %-9s %10.2f %10.2f %7.3f %7.3f %12llu %12llu %7.3f\n", p.clip.c_str(), kModeNames[p.mode], m,
                    c, m / c, mc / cc, static_cast<unsigned long long>(p.missionBytes),
                    static_cast<unsigned long long>(p.commandBytes),
                    static_cast<double>(p.missionBytes) / static_cast<double>(p.commandBytes));
        p.item->Release();
    }
    std::printf(
        "total: mission %.2f s, ffmpeg %.2f s, time ratio %.3f, processor-time ratio %.3f, size ratio %.3f "
        "(%d rounds)\n",
        missionTotal, commandTotal, missionTotal / commandTotal, missionCpuTotal / commandCpuTotal,
        static_cast<double>(missionBytes) / static_cast<double>(commandBytes), rounds);
    for (int mode = kVideoModeSpeed; mode <= kVideoModeQuality; ++mode) {
        double m = 0, c = 0;
        uint64_t mb = 0, cb = 0;
        long mk = 0, ck = 0;
        std::string clips;
        for (const auto& p : pairs) {
            if (p.mode != mode) continue;
            m += Median(p.missionSeconds);
            c += Median(p.commandSeconds);
            mb += p.missionBytes;
            cb += p.commandBytes;
            mk = std::max(mk, p.missionPeakKb);
            ck = std::max(ck, p.commandPeakKb);
            clips += (clips.empty() ? "" : ",") + p.clip;
        }
        bench::PrintSummary(flags, {"video", std::string(kModeNames[mode]) + ": " + clips, "ffmpeg", m, c,
                                    static_cast<double>(mb) / static_cast<double>(std::max<uint64_t>(1, cb)),
                                    ck > 0 ? static_cast<double>(mk) / static_cast<double>(ck) : -1});
    }
    return 0;
}
