// Conversion speed and memory: the engine facade against the ffmpeg command doing the same
// work with the same settings, in the same run.
//
//   engine_convert_bench [rounds]
//
// Two jobs, made here with ffmpeg: a 1080p 20-second clip to H.264 "medium" at a fixed bit
// rate with AAC 128k, and a 3-minute WAV to MP3 192k. The ffmpeg command gets the settings
// the engine gives its encoders (group of pictures, B-frames, quantiser compression), so both
// do the same work. Each run happens in a child process (for the engine, this program started
// again with --engine), so peak memory (maximum resident set) is measured the same way for
// both. Rounds alternate which side goes first; the best time of each is kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "engine/converter.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program with its stdout on /dev/null: its time and peak memory.
Measure Run(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pressa::test::ProgramRun run = pressa::test::RunProgram(args, {.out = pressa::test::Output::Null});
    Measure m;
    if (run.exitCode < 0) return m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakKb = run.usage.ru_maxrss;
    m.ok = run.Ok();
    return m;
}

bool Ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all).ok;
}

struct Job {
    std::string name;
    std::string input;
    std::string engineOut, ffmpegOut;
    MCConvertParam param;
    std::vector<std::string> ffmpegArgs;
};

// Lengths of the clip and of the WAV file, in seconds.
struct Lengths {
    int clip = 20;
    int wav = 180;
};

// The two jobs, on the inputs made in `dir`.
std::vector<Job> MakeJobs(const fs::path& dir, const Lengths& lengths = {}) {
    const std::string clip = (dir / "clip1080.mp4").string();
    const std::string wav = (dir / "music.wav").string();
    std::vector<Job> jobs;
    {
        Job j;
        j.name = "1080p " + std::to_string(lengths.clip) + " s -> H.264 medium 4 Mbit/s + AAC 128k";
        j.input = clip;
        j.engineOut = (dir / "engine.mp4").string();
        j.ffmpegOut = (dir / "ffmpeg.mp4").string();
        j.param.allowStreamCopy = 0;
        j.param.useHwEncoder = 0;
        j.param.videoQuality = 0;
        j.param.videoBitRate = 4000000;
        j.param.videoEncoderOptions["preset"] = "medium";
        j.param.audioBitRateKbps = 128;
        // What the engine sets on its H.264 encoder for this picture size.
        j.ffmpegArgs = {"-i",       clip,      "-c:v", "libx264", "-preset", "medium", "-b:v",
                        "4000000",  "-g",      "250",  "-bf",     "2",       "-qcomp", "0.5",
                        "-pix_fmt", "yuv420p", "-c:a", "aac",     "-b:a",    "128k",   j.ffmpegOut};
        jobs.push_back(j);
    }
    {
        Job j;
        j.name = "WAV " + std::to_string(lengths.wav) + " s -> MP3 192k";
        j.input = wav;
        j.engineOut = (dir / "engine.mp3").string();
        j.ffmpegOut = (dir / "ffmpeg.mp3").string();
        j.param.allowStreamCopy = 0;
        j.param.audioBitRateKbps = 192;
        j.ffmpegArgs = {"-i", wav, "-c:a", "libmp3lame", "-b:a", "192k", j.ffmpegOut};
        jobs.push_back(j);
    }
    return jobs;
}

// The engine's side of job `index`, run in the process started for it.
int ConvertWithEngine(const fs::path& dir, const char* index) {
    const std::vector<Job> jobs = MakeJobs(dir);
    const size_t i = std::strtoul(index, nullptr, 10);
    if (i >= jobs.size()) return 2;
    MCConverter converter;
    return converter.Convert(jobs[i].input, jobs[i].engineOut, jobs[i].param) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--engine") == 0) return ConvertWithEngine(argv[2], argv[3]);
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 2 : 4;
    const Lengths lengths = flags.quick ? Lengths{6, 60} : Lengths{};
    const pressa::test::TempDir folder("pressa-convert-bench");
    const fs::path& dir = folder.path();
    const std::vector<Job> jobs = MakeJobs(dir, lengths);
    const std::string& clip = jobs[0].input;
    const std::string& wav = jobs[1].input;
    std::printf("making inputs in %s ...\n", dir.c_str());
    if (!Ffmpeg({"-f",       "lavfi",
                 "-i",       "testsrc2=size=1920x1080:rate=25:duration=" + std::to_string(lengths.clip),
                 "-f",       "lavfi",
                 "-i",       "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(lengths.clip),
                 "-c:v",     "libx264",
                 "-preset",  "ultrafast",
                 "-crf",     "18",
                 "-pix_fmt", "yuv420p",
                 "-c:a",     "aac",
                 "-b:a",     "192k",
                 clip}) ||
        !Ffmpeg({"-f", "lavfi", "-i",
                 "aevalsrc=0.4*sin(2*PI*440*t)*sin(2*PI*0.5*t)|0.3*sin(2*PI*660*t):s=44100:d=" +
                     std::to_string(lengths.wav),
                 "-c:a", "pcm_s16le", wav})) {
        std::fprintf(stderr, "could not make the inputs\n");
        return 1;
    }

    std::printf("%-48s %10s %10s %7s %10s %10s %7s %7s\n", "job", "engine s", "ffmpeg s", "time", "engine MB",
                "ffmpeg MB", "memory", "size");
    for (size_t index = 0; index < jobs.size(); ++index) {
        const Job& j = jobs[index];
        Measure bestEngine, bestFfmpeg;
        bestEngine.seconds = bestFfmpeg.seconds = 1e30;
        for (int r = 0; r < rounds; ++r) {
            fs::remove(j.engineOut);
            std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
            args.insert(args.end(), j.ffmpegArgs.begin(), j.ffmpegArgs.end());
            // The first run of a job pays for a cold start: each side goes first in turn.
            Measure e, f;
            if (r % 2 == 0) {
                e = Run({"/proc/self/exe", "--engine", dir.string(), std::to_string(index)});
                f = Run(args);
            } else {
                f = Run(args);
                e = Run({"/proc/self/exe", "--engine", dir.string(), std::to_string(index)});
            }
            if (!e.ok || !f.ok) {
                std::fprintf(stderr, "%s: a run failed (engine %d, ffmpeg %d)\n", j.name.c_str(), e.ok, f.ok);
                return 1;
            }
            if (e.seconds < bestEngine.seconds) bestEngine.seconds = e.seconds;
            if (f.seconds < bestFfmpeg.seconds) bestFfmpeg.seconds = f.seconds;
            bestEngine.peakKb = std::max(bestEngine.peakKb, e.peakKb);
            bestFfmpeg.peakKb = std::max(bestFfmpeg.peakKb, f.peakKb);
        }
        const double sizeRatio = static_cast<double>(fs::file_size(j.engineOut)) / fs::file_size(j.ffmpegOut);
        std::printf("%-48s %10.2f %10.2f %7.3f %10.1f %10.1f %7.3f %7.3f\n", j.name.c_str(), bestEngine.seconds,
                    bestFfmpeg.seconds, bestEngine.seconds / bestFfmpeg.seconds, bestEngine.peakKb / 1024.0,
                    bestFfmpeg.peakKb / 1024.0, static_cast<double>(bestEngine.peakKb) / bestFfmpeg.peakKb, sizeRatio);
        bench::PrintSummary(flags, {"engine", j.name, "ffmpeg", bestEngine.seconds, bestFfmpeg.seconds, sizeRatio,
                                    static_cast<double>(bestEngine.peakKb) / static_cast<double>(bestFfmpeg.peakKb)});
    }
    std::printf("time, memory and size are engine / ffmpeg (goal: time <= 1.05, size within 2%%)\n");
    return 0;
}
