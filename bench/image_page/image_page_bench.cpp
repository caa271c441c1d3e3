// The image page over 500 photographs in quick mode, against the image core alone and vips.
//
// Corpus: the photographs of Debian's gnome-backgrounds (shipped as WebP), decoded, scaled to
// several sizes and saved as JPEG until there are 500 files. Contenders, each in child
// processes of its own so that every peak is its own:
//   page  - the image page on the headless host: a stand-in main window, the page's loader
//           analyses the files, the start button runs them; its progress timer runs as in
//           the program. Timed from the start to the end of the run.
//   core  - the image task pool alone, the same settings and workers, results taken by a
//           message window.
//   vips  - "vips copy" per file, as many processes at a time as the pool has workers, with
//           the libvips threads per process the pool gives each conversion.
// Also: the cost of the page's progress refresh at 500 rows (the walk of the list and the
// redraw of the rows in view), per refresh and as a share of its period.
//
//   pressa_image_page_bench [photo-folder] [files]   (default /usr/share/backgrounds/gnome 500)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vips/vips.h>

#include "bench/summary.h"
#include "modules/image/page/ci_bll_main.h"
#include "modules/image/page/part_image_controller.h"
#include "platform/kit/app.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/support/run_program.h"
#include "tests/ui/ui_resources.h"
#include "ui/control_registration.h"

using pressa::ui::AttachPartHandler;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This value is only printed and passed as Q to the vips contender. The page and core children get
// their settings from QuickMode instead.
constexpr int kQuickQuality = 35;  // quick mode at its first level

// Holds one contender's result: wall seconds, the largest ru_maxrss seen (KiB on Linux), and the
// number of failed runs.
struct Outcome {
    double seconds = 0;
    long peakKb = 0;
    int failures = 0;
};

// One command per item, `parallel` at a time; the peak is the largest of one process.
Outcome RunCommands(const std::vector<std::vector<std::string>>& commands, int parallel) {
    Outcome out;
    std::mutex lock;
    // Each runner takes the next index with an atomic fetch-and-increment, so every command runs
    // exactly once across the threads.
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> runners;
    for (int k = 0; k < parallel; ++k) {
        // The runners capture by reference. `out` is touched only under the lock, while `next`
        // needs no lock.
        runners.emplace_back([&] {
            pressa::test::RunOptions options;
            options.out = pressa::test::Output::Null;
            // `i` is assigned in the condition before it is used. A runner stops once the index
            // passes the end of the list.
            for (size_t i; (i = next++) < commands.size();) {
                const pressa::test::ProgramRun run = pressa::test::RunProgram(commands[i], options);
                std::lock_guard guard(lock);
                // This takes one child's own ru_maxrss, so the outcome keeps the highest peak of
                // any single process, not a sum.
                out.peakKb = std::max(out.peakKb, run.usage.ru_maxrss);
                out.failures += run.Ok() ? 0 : 1;
            }
        });
    }
    for (auto& t : runners) t.join();
    // The time is measured after all runners have joined, so it spans the whole command list.
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

// Empty lines are dropped, so a trailing newline adds no entry.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// ---- children -----------------------------------------------------------------------------

// Decoded photographs, scaled to sizes between a third and the whole, saved as JPEG.
int PrepareCorpusChild(const fs::path& source, const fs::path& corpus, int count) {
    if (VIPS_INIT("pressa_image_page_bench")) return 1;
    fs::create_directories(corpus);
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(source))
        if (e.path().extension() == ".webp" && fs::file_size(e.path()) > 4096) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) return 1;
    std::vector<VipsImage*> decoded;
    for (const auto& in : inputs) {
        VipsImage* img = vips_image_new_from_file(in.c_str(), nullptr);
        // Each photograph is decoded into memory once, so every output resizes from memory instead
        // of decoding the WebP again.
        VipsImage* mem = img ? vips_image_copy_memory(img) : nullptr;
        if (img) g_object_unref(img);
        if (mem) decoded.push_back(mem);
    }
    // This is ceiling division. With 120 photographs and count 500, variants is 5, and file i uses
    // photograph i % 120 at variant i / 120.
    const int variants = (count + static_cast<int>(decoded.size()) - 1) / static_cast<int>(decoded.size());
    for (int i = 0; i < count; ++i) {
        VipsImage* base = decoded[static_cast<size_t>(i) % decoded.size()];
        const int variant = i / static_cast<int>(decoded.size());
        // Scales are spread evenly from 0.33 to 1.0. With 5 variants, variant 0 is 0.33, variant 2
        // is 0.665 and variant 4 is 1.0. A single variant keeps full size.
        const double scale = variants > 1 ? 0.33 + 0.67 * variant / (variants - 1) : 1.0;
        VipsImage* scaled = nullptr;
        if (vips_resize(base, &scaled, scale, nullptr)) return 1;
        char name[32];
        // Zero-padded numbers make the names sort in creation order.
        std::snprintf(name, sizeof name, "photo_%04d.jpg", i);
        const int rc = vips_jpegsave(scaled, (corpus / name).c_str(), "Q", 90, nullptr);
        g_object_unref(scaled);
        if (rc) return 1;
    }
    for (VipsImage* img : decoded) g_object_unref(img);
    return 0;
}

// Resets the work arguments to their defaults, then sets the mode fields and the output folder. It
// returns the same settings so the caller can chain ToConvertParam.
CiFileArgCmps& QuickMode(CiFileArgCmps& settings, const std::string& outDir) {
    settings.workArgs = CiCompressArgs();
    settings.workArgs.mode = 0;
    settings.workArgs.fastLevel = 0;
    settings.workArgs.outputType = 1;
    settings.workArgs.dir = Utf8ToWString(outDir) + L"/";
    return settings;
}

// The image core alone: the pool converts every file; a message window takes the results.
int CoreChild(const std::string& outDir, const std::vector<std::string>& files, const fs::path& report) {
    CiTaskPool pool;
    size_t done = 0, failed = 0;
    // Every result message is counted, and the result object passed through WPARAM is deleted
    // here. Other messages are ignored.
    HWND hwnd = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_IMG_CONVERT_RESULT) {
            auto* r = reinterpret_cast<CImgTaskResult*>(w);
            ++done;
            failed += r->state == ImgTaskState::Converted ? 0 : 1;
            delete r;
        }
        return 0;
    });
    CiFileArgCmps settings;
    ImgConvertParam param = QuickMode(settings, outDir).ToConvertParam();
    param.productSubFolder = false;
    // The clock starts before submission, so the time includes queueing every file.
    const auto start = Clock::now();
    for (const auto& f : files) {
        CiFileItem item;
        item.sourcePath = Utf8ToWString(f);
        pool.SubmitConvert(item, param, hwnd);
    }
    // Messages are pumped until every file has reported, for at most 30 minutes. If the wait times
    // out, `done` falls short and the child returns 1.
    pressa::kit::MessageLoop::RunUntil([&] { return done == files.size(); }, std::chrono::minutes(30));
    // Only the run time is written. The parent reads it as the first line of the report.
    std::ofstream(report) << std::chrono::duration<double>(Clock::now() - start).count() << "\n";
    return failed == 0 && done == files.size() ? 0 : 1;
}

// This main-window layout holds only the image part, stretched to fill the window. PageChild
// writes it to disk and opens it as LAYOUT:bench_main.
const char* kStandIn = R"(<SOUI name="bench_main" title="bench" width="1204" height="688" trCtx="text">
 <root><part name="part_image" pos="0,0,-0,-0"/></root></SOUI>)";

// The page: headless host, the loader, the start button, the run to its end; then the
// progress refresh at the list's full length.
int PageChild(const std::string& outDir, const std::vector<std::string>& files, const fs::path& report) {
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    pressa::kit::SetHeadlessScreen(1920, 1080);
    SOUI::SApplication app(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Headless);
    // The layout folder sits beside outDir inside the work folder, so the parent's final cleanup
    // removes it.
    const fs::path layouts = fs::path(outDir).parent_path() / "bench-layout";
    fs::create_directories(layouts / "layout");
    std::ofstream(layouts / "layout" / "main.xml") << kStandIn;
    std::ofstream(layouts / "index.xml")
        << R"(<resource><LAYOUT><file name="bench_main" path="layout/main.xml"/></LAYOUT></resource>)";
    // Exit code 2 marks a resource setup failure, apart from the 1 of a conversion failure. The
    // parent counts either one as a failure.
    if (!pressa::test::AddResourceFolder(app, std::string(PRESSA_SOURCE_DIR) + "/resources") ||
        !pressa::test::AddResourceFolder(app, layouts.string()) || !pressa::test::LoadGlobalDefs(app))
        return 2;
    pressa::ui::RegisterControls(app);
    GlobalSetting::Instance().doneCreatDir = false;

    CiBllMain& bll = CiBllMain::GetInstance();
    // The settings go into the CiBllMain singleton before the window and page are built.
    QuickMode(bll.GetSettings(), outDir);
    int failed = 0;
    double loadSeconds = 0, runSeconds = 0, refreshMs = 0, paintMs = 0;
    {
        SDlgBaseWnd main(L"LAYOUT:bench_main");
        main.Create(nullptr, 0, 0, 0, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        auto* part = main.FindChildByName2<SCtrlPart>(L"part_image");
        SPartMoudleImageController page(&main, part);
        AttachPartHandler(&main, part, &page);

        std::vector<std::wstring> paths;
        for (const auto& f : files) paths.push_back(Utf8ToWString(f));
        auto t0 = Clock::now();
        page.LoadFiles(paths);
        loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // Pending messages are drained after loading, so work queued by the load does not fall
        // into the run timing.
        pressa::kit::MessageLoop::RunUntilIdle();
        page.RefreshListState();

        t0 = Clock::now();
        bll.StartOrStop();
        // Both conditions must hold. Otherwise the 30-minute cap ends the wait.
        pressa::kit::MessageLoop::RunUntil(
            [&] { return !bll.HasState(CiBllMain::kStateConverting) && bll.GetPool().GetTaskCount() == 0; },
            std::chrono::minutes(30));
        runSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // The list is counted after the run, so any row whose state is not 1, including rows the
        // run never reached, counts as failed.
        for (size_t i = 0; i < bll.GetList().Count(); ++i) failed += bll.GetList().GetAt(i).state == 1 ? 0 : 1;

        // The refresh alone, and with the redraw of the rows in view that it asks for.
        constexpr int kRefreshes = 200;
        t0 = Clock::now();
        // The cost is averaged over 200 calls with the list at its full length.
        for (int i = 0; i < kRefreshes; ++i) page.UpdateProgress();
        refreshMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRefreshes;
        t0 = Clock::now();
        // This loop runs a quarter as many rounds, each with a full offscreen render whose bitmap
        // is released at once. The average includes the refresh itself.
        for (int i = 0; i < kRefreshes / 4; ++i) {
            page.UpdateProgress();
            main.RenderToBitmap()->Release();
        }
        paintMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / (kRefreshes / 4);
        main.DestroyWindow();
    }
    // Four lines, in the order the parent reads them: run, load, refresh, redraw.
    std::ofstream(report) << runSeconds << "\n" << loadSeconds << "\n" << refreshMs << "\n" << paintMs << "\n";
    return failed == 0 ? 0 : 1;
}

// The peak is passed in already converted, so the vips line can scale one process's peak by the
// worker count.
void Print(const char* name, const Outcome& o, size_t files, double peakMiB) {
    std::printf("%-6s %7.2f s  %7.2f files/s  peak %7.1f MiB  failures %d\n", name, o.seconds, files / o.seconds,
                peakMiB, o.failures);
}

}  // namespace

int main(int argc, char** argv) {
    // The binary re-runs itself in these modes, so each contender lives in a process of its own
    // and has a peak of its own.
    if (argc >= 5 && (std::string(argv[1]) == "--page-child" || std::string(argv[1]) == "--core-child")) {
        std::vector<std::string> files = ReadLines(argv[4]);
        return std::string(argv[1]) == "--page-child" ? PageChild(argv[2], files, argv[3])
                                                      : CoreChild(argv[2], files, argv[3]);
    }
    if (argc == 5 && std::string(argv[1]) == "--prepare")
        return PrepareCorpusChild(argv[2], argv[3], std::atoi(argv[4]));

    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = flags.quick ? 1 : 3;
    const fs::path source = argc > 1 ? argv[1] : "/usr/share/backgrounds/gnome";
    // An explicit count wins. Otherwise quick mode uses 100 files and a full run uses 500.
    const int count = argc > 2 ? std::atoi(argv[2]) : flags.quick ? 100 : 500;
    char tmpl[] = "/tmp/pressa-image-page-bench-XXXXXX";
    // mkdtemp replaces the X's in tmpl in place, so `work` names the folder it created.
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    // Children inherit this variable, so app data lands in the temporary folder. Removing
    // work/data before each round starts every page child fresh.
    setenv("PRESSA_DATA_DIR", (work / "data").c_str(), 1);
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const int workers = CiTaskPool::WorkerLimitFor(hw);
    // The thread budget: the pool's workers times the libvips threads of one conversion.
    const int threadsPerConversion = hw < 2 ? 1 : static_cast<int>(hw / static_cast<unsigned>(workers));
    // It is set in this process so every child, including each vips copy, inherits it.
    setenv("VIPS_CONCURRENCY", std::to_string(threadsPerConversion).c_str(), 1);
    // The path of the running binary, used to start the child modes.
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // The corpus is built in a child so its decoded images never count toward this process. Any
    // failure, including a folder with no usable photographs, ends the benchmark.
    if (RunCommands({{self, "--prepare", source.string(), (work / "corpus").string(), std::to_string(count)}}, 1)
            .failures) {
        std::fprintf(stderr, "no photographs under %s\n", source.c_str());
        return 1;
    }
    std::vector<std::string> files;
    // The sorted list goes to files.txt, which both children read, so page and core get the files
    // in the same order.
    for (const auto& e : fs::directory_iterator(work / "corpus")) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    {
        std::ofstream list(work / "files.txt");
        for (const auto& f : files) list << f << "\n";
    }
    uintmax_t bytes = 0;
    for (const auto& f : files) bytes += fs::file_size(f);
    std::printf(
        "corpus: %zu JPEG photographs (%.1f MiB) from %s; %d workers x %d libvips threads; quick mode "
        "(JPEG quality %d)\n",
        files.size(), bytes / 1048576.0, source.c_str(), workers, threadsPerConversion, kQuickQuality);

    Outcome page, core, vips;
    // These start very high so the first successful round's values win the minimum.
    double loadSeconds = 1e9, refreshMs = 1e9, paintMs = 1e9;
    // Keeps the best time over rounds, with the first round always setting it, but the worst peak
    // and the sum of failures.
    auto keep = [](Outcome& best, const Outcome& now, double seconds, bool first) {
        if (first || seconds < best.seconds) best.seconds = seconds;
        best.peakKb = std::max(best.peakKb, now.peakKb);
        best.failures += now.failures;
    };
    std::vector<std::vector<std::string>> vipsCmds;
    for (const auto& f : files)
        vipsCmds.push_back(
            {"vips", "copy", f,
             (work / "out-vips" / fs::path(f).filename()).string() + "[Q=" + std::to_string(kQuickQuality) + "]"});
    uintmax_t outBytes[3] = {0, 0, 0};
    for (int round = 0; round < rounds; ++round) {
        // The output folders are emptied every round so the byte totals count only that round.
        for (const char* out : {"out-page", "out-core", "out-vips"}) {
            fs::remove_all(work / out);
            fs::create_directories(work / out);
        }
        fs::remove_all(work / "data");
        // Only one child runs at a time, so the reported peak is that process's own.
        Outcome o = RunCommands({{self, "--page-child", (work / "out-page").string(), (work / "page.txt").string(),
                                  (work / "files.txt").string()}},
                                1);
        std::vector<std::string> times = ReadLines(work / "page.txt");
        // Four lines mean the child reached its report. Otherwise the round counts as a page
        // failure and its times are ignored.
        if (times.size() == 4) {
            keep(page, o, std::stod(times[0]), round == 0);
            loadSeconds = std::min(loadSeconds, std::stod(times[1]));
            refreshMs = std::min(refreshMs, std::stod(times[2]));
            paintMs = std::min(paintMs, std::stod(times[3]));
        } else {
            ++page.failures;
        }
        o = RunCommands({{self, "--core-child", (work / "out-core").string(), (work / "core.txt").string(),
                          (work / "files.txt").string()}},
                        1);
        times = ReadLines(work / "core.txt");
        if (!times.empty()) keep(core, o, std::stod(times[0]), round == 0);
        else ++core.failures;
        // The vips copies run `workers` at a time, matching the pool's concurrency.
        o = RunCommands(vipsCmds, workers);
        keep(vips, o, o.seconds, round == 0);
        int k = 0;
        // The totals are overwritten each round, so the last round's output is what gets reported.
        for (const char* out : {"out-page", "out-core", "out-vips"}) {
            outBytes[k] = 0;
            for (const auto& e : fs::recursive_directory_iterator(work / out))
                if (e.is_regular_file()) outBytes[k] += e.file_size();
            ++k;
        }
    }

    std::printf("\nthe run (best of %d; peak resident memory of the whole contender)\n", rounds);
    Print("page", page, files.size(), page.peakKb / 1024.0);
    Print("core", core, files.size(), core.peakKb / 1024.0);
    // The vips peak is the largest of any one process, multiplied by the worker count as if that
    // many ran at once at that peak.
    Print("vips", vips, files.size(), vips.peakKb * workers / 1024.0);
    std::printf("output bytes: page %.1f MiB, core %.1f MiB, vips %.1f MiB\n", outBytes[0] / 1048576.0,
                outBytes[1] / 1048576.0, outBytes[2] / 1048576.0);
    // A ratio above 1 means the page took longer or used more memory than the core alone.
    std::printf("\npage over core: time %.3fx (goal <= 1.05), memory %.2fx\n", page.seconds / core.seconds,
                double(page.peakKb) / core.peakKb);
    std::printf("page against vips: time %.2fx, memory %.2fx (vips: one process's peak x %d)\n",
                page.seconds / vips.seconds, double(page.peakKb) / (vips.peakKb * workers), workers);
    std::printf("loading %zu files through the page's loader (analysis): %.2f s\n", files.size(), loadSeconds);
    std::printf(
        "progress refresh at %zu rows: %.3f ms (list walk and row refresh), %.3f ms with the redraw; "
        "%.2f%% of its %u ms period\n",
        files.size(), refreshMs, paintMs, 100.0 * paintMs / SPartMoudleImageController::kProgressPeriodMs,
        SPartMoudleImageController::kProgressPeriodMs);
    const std::string job = "page, " + std::to_string(files.size()) + " photographs, quick mode";
    // The third ratio compares output bytes. Its divisor has a floor of 1, so an empty output
    // folder cannot divide by zero.
    bench::PrintSummary(flags, {"image page", job, "image core alone", page.seconds, core.seconds,
                                double(outBytes[0]) / double(std::max<uintmax_t>(1, outBytes[1])),
                                double(page.peakKb) / double(core.peakKb)});
    bench::PrintSummary(flags, {"image page", job, "vips", page.seconds, vips.seconds,
                                double(outBytes[0]) / double(std::max<uintmax_t>(1, outBytes[2])),
                                double(page.peakKb) / double(vips.peakKb * workers)});
    std::error_code ec;
    fs::remove_all(work, ec);
    // vips failures are printed but do not affect the exit code; only page and core failures do.
    return page.failures + core.failures == 0 ? 0 : 1;
}
