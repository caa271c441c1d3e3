// Twenty 3-minute WAV files to MP3 in quick mode: the audio task manager with its compression
// pool at its worker limit, against the ffmpeg command given the same encoder settings (bit
// rate, sample rate, channels, as the module chooses them) and run with the same number of
// processes at once. Both write into folders of their own; the figure is the best of the
// rounds for each, and their ratio.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/audio/audio_bench_support.h"
#include "bench/summary.h"
#include "modules/audio/ca_encode_params.h"
#include "modules/audio/ca_task.h"
#include "modules/audio/ca_task_manager.h"
#include "platform/kit/message.h"
#include "platform/os/child_process.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

using pressa::audio::kAudioFormatMp3;
using pressa::audio::kCaTaskKindCompress;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Waits until one of the children has ended and drops it; true when it exited with 0.
bool WaitForOne(std::vector<pressa::os::ChildProcess>& running, long& peakKb) {
    for (;;) {
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (!it->TryWait()) continue;
            const bool ok = it->ExitedOk();
            peakKb = std::max(peakKb, static_cast<long>(it->Usage().ru_maxrss));
            running.erase(it);
            return ok;
        }
        // Woken by the first end; poll skips a child without a process descriptor, whom the
        // short time-out looks at again.
        std::vector<pollfd> ends;
        for (const auto& child : running) ends.push_back({child.Pidfd(), POLLIN, 0});
        ::poll(ends.data(), ends.size(), 10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    const int fileCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : flags.quick ? 8 : 20;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : flags.quick ? 60 : 180;

    const pressa::test::TempDir folder("pressa-audio-bench");
    const fs::path& dir = folder.path();
    setenv("PRESSA_DATA_DIR", (dir / "data").c_str(), 1);
    const fs::path src = dir / "src", outModule = dir / "out-module", outFfmpeg = dir / "out-ffmpeg";

    const std::vector<fs::path> files = bench::MakeWavCorpus(src, fileCount, seconds);
    if (files.empty()) return 1;
    const fs::path& first = files.front();

    GlobalSetting::Instance().doneCreatDir = false;
    int idle = 0, failures = 0;
    CaTaskManager manager;
    bench::ListProgress sink(manager);
    manager.progressSink = &sink;
    HWND counter = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_TASKPOOL_IDLE) ++idle;
        if (msg == WM_AUDIO_TASK_FINISHED) {
            auto* r = reinterpret_cast<CaTaskReport*>(w);
            if (r->code != 0) ++failures;
            delete r;
        }
        if (msg == WM_AUDIO_TASK_STARTED) delete reinterpret_cast<CaTaskReport*>(w);
        return 0;
    });
    for (const auto& f : files) {
        manager.AddFile(Utf8ToWString(f.string()));
        if (!manager.RunInfoTask(Utf8ToWString(f.string()), counter)) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
    }
    CaConvertArgs args;
    args.type = 0;
    args.typeCompressLevel = 0;
    args.format = GetAudioFormatInfo(kAudioFormatMp3);
    args.outputType = 1;
    args.dir = Utf8ToWString(outModule.string()) + L"/";
    manager.SetArgs(args);
    const int workers = manager.GetPool(kCaTaskKindCompress)->GetWorkerLimit();

    // The same choice the tasks make, for the ffmpeg command.
    const CaAudioItem item = manager.GetFile(Utf8ToWString(first.string()));
    int32_t channels = item.media.audio.channels, rate = item.media.audio.sampleRate, formatId = 0;
    double kbps = item.media.audio.bitRateKbps;
    ChooseAudioEncodeParams(item, args, &channels, &rate, &kbps, &formatId);

    // Peak memory: the manager's process, against as many ffmpeg processes at their peak as
    // run at once.
    long modulePeakKb = 0, ffmpegPeakKb = 0;
    auto runModule = [&] {
        bench::ClearFolder(outModule);
        bench::ResetPeakMemory();
        const int target = idle + 1;
        manager.SubmitCompressAll(counter);
        pressa::kit::MessageLoop::RunUntil([&] { return idle >= target; }, std::chrono::hours(1));
        modulePeakKb = std::max(modulePeakKb, bench::PeakMemoryKb());
    };
    auto runFfmpeg = [&] {
        bench::ClearFolder(outFfmpeg);
        size_t next = 0;
        std::vector<pressa::os::ChildProcess> running;
        while (next < files.size() || !running.empty()) {
            while (static_cast<int>(running.size()) < workers && next < files.size()) {
                const fs::path out = outFfmpeg / (files[next].stem().string() + ".mp3");
                pressa::os::ChildSpec spec({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", files[next].string(),
                                            "-vn", "-c:a", "libmp3lame", "-b:a",
                                            std::to_string(static_cast<int>(kbps)) + "k", "-ar", std::to_string(rate),
                                            "-ac", std::to_string(channels), out.string()});
                spec.fds = {{1, -1, true}};  // stdout on /dev/null
                pressa::os::ChildProcess child;
                if (child.Start(spec) != 0) ++failures;
                else running.push_back(std::move(child));
                ++next;
            }
            if (!running.empty() && !WaitForOne(running, ffmpegPeakKb)) ++failures;
        }
    };

    double bestModule = 1e30, bestFfmpeg = 1e30;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first so that neither always meets a warm or a cold cache.
        for (int k = 0; k < 2; ++k) {
            const bool module = (r + k) % 2 == 0;
            const auto t0 = Clock::now();
            module ? runModule() : runFfmpeg();
            const double t = bench::Seconds(Clock::now() - t0);
            (module ? bestModule : bestFfmpeg) = std::min(module ? bestModule : bestFfmpeg, t);
        }
    }

    std::printf("%d WAV files of %d s to MP3 %d kbit/s %d Hz %d ch, %d at once (best of %d rounds)\n", fileCount,
                seconds, static_cast<int>(kbps), rate, channels, workers, rounds);
    std::printf("  audio task manager   %8.2f s\n", bestModule);
    std::printf("  ffmpeg command       %8.2f s\n", bestFfmpeg);
    std::printf("  ratio manager / ffmpeg   %6.3f\n", bestModule / bestFfmpeg);
    // The same work on both sides shows as outputs of about the same size.
    std::printf("  output bytes: manager %ju, ffmpeg %ju\n", bench::BytesIn(outModule), bench::BytesIn(outFfmpeg));
    if (failures) std::printf("  %d conversions failed\n", failures);
    bench::PrintSummary(flags, {"audio", std::to_string(fileCount) + " WAV of " + std::to_string(seconds) + " s to MP3",
                                "ffmpeg", bestModule, bestFfmpeg,
                                static_cast<double>(bench::BytesIn(outModule)) /
                                    static_cast<double>(std::max<uintmax_t>(1, bench::BytesIn(outFfmpeg))),
                                ffmpegPeakKb > 0 ? static_cast<double>(modulePeakKb) /
                                                       static_cast<double>(ffmpegPeakKb * std::min(workers, fileCount))
                                                 : -1});

    manager.files.Clear();
    return failures ? 1 : 0;
}
