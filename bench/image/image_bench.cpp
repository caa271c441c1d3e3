// Image compression against vips and ImageMagick's convert, in one run.
//
// Corpus: the photographs of Debian's gnome-backgrounds, decoded once into JPEG and PNG
// files (the package ships them as WebP). Each contender converts every file to JPEG at
// quality 21 (the "quick" mode at level 1) with the same number of workers: Pressa's image
// task pool at its worker limit in one process; vips and convert as that many processes at
// a time, one per file. Reported: files per second (best of three rounds) and peak resident
// memory per worker, and their ratios. Every contender runs in child processes, so that
// each peak is its own.
//
//   pressa_image_bench [corpus-folder]      (default /usr/share/backgrounds/gnome)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <vips/vips.h>

#include "modules/image/compress_args.h"
#include "modules/image/img_task_pool.h"
#include "platform/kit/message.h"
#include "services/app_messages.h"
#include "services/text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQuality = 21;  // quick mode, level 1
constexpr int kRounds = 3;

struct Outcome {
    double seconds = 0;
    long peakKb = 0;  // the largest resident set of one worker process
    int failures = 0;
};

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs one command per file, `parallel` at a time.
Outcome RunCommands(const std::vector<std::vector<std::string>>& commands, int parallel) {
    Outcome out;
    auto start = Clock::now();
    size_t next = 0;
    int running = 0;
    while (next < commands.size() || running > 0) {
        while (running < parallel && next < commands.size()) {
            if (Spawn(commands[next++]) > 0) ++running;
            else ++out.failures;
        }
        int status = 0;
        struct rusage ru {};
        pid_t pid = wait4(-1, &status, 0, &ru);
        if (pid <= 0) break;
        --running;
        out.peakKb = std::max(out.peakKb, ru.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++out.failures;
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

// The child that runs Pressa's pool over the list of files.
int RunPressaChild(const std::vector<std::string>& files, const std::string& outDir) {
    CiTaskPool pool;
    size_t done = 0, failed = 0;
    HWND hwnd = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_IMG_CONVERT_RESULT) {
            auto* r = reinterpret_cast<CImgTaskResult*>(w);
            ++done;
            if (r->state != 2) {
                ++failed;
                std::fprintf(stderr, "failed: %s: %s\n", WStringToUtf8(r->inputPath).c_str(),
                             WStringToUtf8(r->errorText).c_str());
            }
            delete r;
        }
        return 0;
    });
    CiFileArgCmps args;
    args.workArgs.mode = 0;
    args.workArgs.fastLevel = 1;
    args.workArgs.SetFormatByExt(L"jpg");
    args.workArgs.outputType = 1;
    args.workArgs.dir = Utf8ToWString(outDir);
    ImgConvertParam param = args.ToConvertParam();
    param.productSubFolder = false;
    for (const auto& f : files) {
        CiFileItem item;
        item.sourcePath = Utf8ToWString(f);
        pool.SubmitConvert(item, param, hwnd);
    }
    pressa::kit::MessageLoop::RunUntil([&] { return done == files.size(); }, std::chrono::minutes(30));
    return failed == 0 && done == files.size() ? 0 : 1;
}

// In a child of its own, so that the decoded pictures never count in this process's memory:
// a child's peak includes the resident set of the process it was started from.
int PrepareCorpusChild(const fs::path& source, const fs::path& corpus) {
    if (VIPS_INIT("pressa_image_bench")) return 1;
    fs::create_directories(corpus);
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(source))
        if (e.path().extension() == ".webp" && fs::file_size(e.path()) > 4096) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    for (const auto& in : inputs) {
        VipsImage* img = vips_image_new_from_file(in.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (!img) continue;
        VipsImage* mem = vips_image_copy_memory(img);
        g_object_unref(img);
        if (!mem) continue;
        fs::path jpg = corpus / (in.stem().string() + ".jpg");
        fs::path png = corpus / (in.stem().string() + ".png");
        vips_jpegsave(mem, jpg.c_str(), "Q", 92, nullptr);
        vips_pngsave(mem, png.c_str(), nullptr);
        g_object_unref(mem);
    }
    return 0;
}

void Print(const char* name, const Outcome& o, size_t files, long peakPerWorkerKb) {
    std::printf("%-8s %6.2f s  %6.2f files/s  peak %7.1f MiB/worker  failures %d\n", name, o.seconds, files / o.seconds,
                peakPerWorkerKb / 1024.0, o.failures);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--pressa-child") {
        std::vector<std::string> files(argv + 3, argv + argc);
        return RunPressaChild(files, argv[2]);
    }
    if (argc == 4 && std::string(argv[1]) == "--prepare") return PrepareCorpusChild(argv[2], argv[3]);
    const fs::path source = argc > 1 ? argv[1] : "/usr/share/backgrounds/gnome";
    char tmpl[] = "/tmp/pressa-image-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    setenv("PRESSA_DATA_DIR", (work / "data").c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    RunCommands({{self, "--prepare", source.string(), (work / "corpus").string()}}, 1);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(work / "corpus")) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no pictures under %s\n", source.c_str());
        return 1;
    }
    const int workers = CiTaskPool::WorkerLimitFor(std::thread::hardware_concurrency());
    std::printf("corpus: %zu files (JPEG and PNG from %s), %d workers, JPEG quality %d\n", files.size(), source.c_str(),
                workers, kQuality);

    // Pressa: one process with the pool. vips and convert: one process per file, `workers`
    // at a time. Every contender runs kRounds times, in turns, so that a busy moment of the
    // machine does not fall on one of them alone; the best time and the largest peak count.
    std::vector<std::string> child = {self, "--pressa-child", (work / "out-pressa").string()};
    child.insert(child.end(), files.begin(), files.end());
    std::vector<std::vector<std::string>> vipsCmds, convertCmds;
    for (const auto& f : files) {
        const std::string stem = fs::path(f).filename().string();
        vipsCmds.push_back(
            {"vips", "copy", f, (work / "out-vips" / stem).string() + ".jpg[Q=" + std::to_string(kQuality) + "]"});
        convertCmds.push_back(
            {"convert", f, "-quality", std::to_string(kQuality), (work / "out-convert" / stem).string() + ".jpg"});
    }
    Outcome pressa, vipsRun, convertRun;
    auto keep = [](Outcome& best, const Outcome& now, bool first) {
        if (first || now.seconds < best.seconds) best.seconds = now.seconds;
        best.peakKb = std::max(best.peakKb, now.peakKb);
        best.failures += now.failures;
    };
    for (int round = 0; round < kRounds; ++round) {
        for (const char* out : {"out-pressa", "out-vips", "out-convert"}) {
            fs::remove_all(work / out);
            fs::create_directories(work / out);
        }
        keep(pressa, RunCommands({child}, 1), round == 0);
        keep(vipsRun, RunCommands(vipsCmds, workers), round == 0);
        keep(convertRun, RunCommands(convertCmds, workers), round == 0);
    }

    const long pressaPerWorker = pressa.peakKb / workers;
    Print("pressa", pressa, files.size(), pressaPerWorker);
    Print("vips", vipsRun, files.size(), vipsRun.peakKb);
    Print("convert", convertRun, files.size(), convertRun.peakKb);
    std::printf("speed:  %.2fx vips, %.2fx convert\n", vipsRun.seconds / pressa.seconds,
                convertRun.seconds / pressa.seconds);
    std::printf("memory per worker: %.2f of vips, %.2f of convert (Pressa: whole process / workers)\n",
                double(pressaPerWorker) / vipsRun.peakKb, double(pressaPerWorker) / convertRun.peakKb);
    struct rusage own {};
    getrusage(RUSAGE_SELF, &own);
    // A child's peak is at least the resident set of the process that started it.
    std::printf("(a child's peak is never below this launcher's %.1f MiB)\n", own.ru_maxrss / 1024.0);
    std::error_code ec;
    fs::remove_all(work, ec);
    return pressa.failures == 0 ? 0 : 1;
}
