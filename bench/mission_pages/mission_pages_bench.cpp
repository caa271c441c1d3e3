// The GIF, video, Word and PDF pages on the headless host, each against its missions alone (the
// GIF, video and document benchmarks measured those against gifsicle, ffmpeg and gs): the files
// are handed
// over, probed, listed and compressed through the page (loader thread, mission worker,
// per-file messages, usage events, the one-second timer, the result box), or probed and run
// one mission after another on this thread. The page may add at most 2 % in time: the wall
// and processor times of both sides are printed, and the interface thread's own processor
// time during the page's runs (the page's added work) is judged against the limit. Then the
// pages' one-second refresh (the total progress over every row and the redraw of the rows in
// view) with 1,000 rows, which must stay under 2 ms.
//
//   mission_pages_bench [--full | --quick] [--rounds N] [--only gif|video|office|pdf|refresh] [--summary]
//
// The default run is quick (8 of the GIF benchmark's 20 animations, the video benchmark's
// first two clips cut to 6 s, 3 Word packages and 4 photo PDFs: a few minutes); --full runs
// all of the benchmarks' files at full length. Each of the three rounds runs both ways,
// alternating which goes first; a side's time is the best of its rounds, and the median
// processor time (this process's threads and gifsicle's) is printed beside it. Run it on an
// idle machine, or under `taskset -c 0-2`. --quick runs one round of 4 animations, one clip
// cut to 4 s and the documents; --summary adds the lines of bench/run-all's table (the page
// against its missions alone; the refresh has no peer).
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/documents/bench_documents.h"
#include "bench/documents/bench_photos.h"
#include "bench/summary.h"
#include "modules/gif/gif_mission.h"
#include "modules/gif/page/gif_compress_part.h"
#include "modules/mission/page/page_services.h"
#include "modules/office/page/office_compress_part.h"
#include "modules/pdf/page/pdf_compress_part.h"
#include "modules/video/page/video_compress_part.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_options.h"
#include "platform/kit/app.h"
#include "platform/kit/testing/test_driver.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/page/page_host.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_resources.h"
#include "ui/control_registration.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pressa::kit::TestDriver;
using pressa::test::RunFfmpeg;
using pressa::video::kVideoModeBalance;
using pressa::video::kVideoOutputMp4;
using pressa::video::kVideoPercentDefault;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// User and system time of this process's threads and of its waited-for children (gifsicle),
// in seconds: steadier than wall time on a shared machine.
double ProcessorSeconds() {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Processor time of the calling thread, in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs both sides `rounds` times, alternating which goes first, and prints the comparison.
template <class Bench>
void Compare(const char* what, size_t files, int rounds, const RunFlags& flags, Bench& bench,
             const std::function<double()>& alone, const std::function<void()>& between) {
    auto page = [&] { return bench.Run(); };
    std::vector<double> pageWall, aloneWall, pageCpu, aloneCpu, interfaceCpu;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            bool pageSide = (side + r) % 2 == 0;
            double cpu = ProcessorSeconds();
            double wall = pageSide ? page() : alone();
            cpu = ProcessorSeconds() - cpu;
            (pageSide ? pageWall : aloneWall).push_back(wall);
            (pageSide ? pageCpu : aloneCpu).push_back(cpu);
            if (pageSide) interfaceCpu.push_back(bench.interfaceSeconds);
            between();
        }
        std::printf("  round %d: page %.3f s (processor %.3f s), missions alone %.3f s (processor %.3f s)\n", r + 1,
                    pageWall.back(), pageCpu.back(), aloneWall.back(), aloneCpu.back());
        std::fflush(stdout);
    }
    double p = Best(pageWall), a = Best(aloneWall);
    double pc = Median(pageCpu), ac = Median(aloneCpu);
    double own = Median(interfaceCpu);
    std::printf(
        "%s: %zu files, best of %d: page %.3f s, missions alone %.3f s, time ratio %.4f; processor-time "
        "ratio %.4f\n",
        what, files, rounds, p, a, p / a, pc / ac);
    // What the page adds is the work of the interface thread while the missions run (the probes
    // and the missions themselves run on the loader and worker threads as they run alone): it
    // is measured on its own, since wall times on a shared machine vary by more than 2 %.
    std::printf("%s adds %.1f ms of interface-thread work = %.2f %% of the missions' time (limit 2 %%) %s\n", what,
                own * 1000, own / a * 100, own / a <= 0.02 ? "ok" : "OVER");
    std::string module = what;  // "GIF page" -> "gif page", as the table names modules
    for (char& c : module) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PrintSummary(flags, {module, std::to_string(files) + (files == 1 ? " file" : " files") + " through the page",
                         "its missions alone", p, a});
}

struct Options {
    bool full = false;
    int rounds = 0;
    std::string only;
};

// The GIF benchmark's animations: 50 to 300 frames of generated video.
std::vector<fs::path> MakeAnimations(const fs::path& dir, int count) {
    const char* generators[] = {"testsrc", "testsrc2", "mandelbrot", "smptebars", "rgbtestsrc"};
    const char* sizes[] = {"160x120", "240x180", "320x240", "200x150"};
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const int frames = 50 + i * 250 / 19;
        fs::path path = dir / ("anim" + std::to_string(i) + ".gif");
        std::string input = std::string(generators[i % 5]) + "=size=" + sizes[i % 4] + ":rate=10";
        if (!RunFfmpeg({"-f", "lavfi", "-i", input, "-frames:v", std::to_string(frames), path.string()})) return {};
        files.push_back(path);
    }
    return files;
}

// The video benchmark's clips (720p and 1080p with stereo sound), cut to `seconds` unless 0.
std::vector<fs::path> MakeClips(const fs::path& dir, int count, int seconds) {
    struct Clip {
        const char* name;
        const char* source;
        int seconds;
    };
    const Clip clips[] = {
        {"bars1080", "smptehdbars=size=1920x1080:rate=30,noise=alls=12:allf=t", 20},
        {"test720", "testsrc2=size=1280x720:rate=30", 30},
        {"test1080", "testsrc2=size=1920x1080:rate=25", 20},
        {"life720",
         "life=size=1280x720:rate=25:mold=10:ratio=0.3:life_color=#00ff00:death_color=#c83232,format=yuv420p", 40},
        {"fast720", "testsrc=size=1280x720:rate=60,noise=alls=8:allf=t", 20},
    };
    std::vector<fs::path> files;
    for (int c = 0; c < count; ++c) {
        fs::path path = dir / (std::string(clips[c].name) + ".mp4");
        std::string t = std::to_string(seconds ? seconds : clips[c].seconds);
        if (!RunFfmpeg({"-f",         "lavfi",   "-i",       clips[c].source,
                        "-f",         "lavfi",   "-i",       "sine=frequency=330:sample_rate=48000",
                        "-t",         t,         "-ac",      "2",
                        "-c:v",       "libx264", "-preset",  "veryfast",
                        "-crf",       "16",      "-pix_fmt", "yuv420p",
                        "-c:a",       "aac",     "-b:a",     "192k",
                        path.string()}))
            return {};
        files.push_back(path);
    }
    return files;
}

void EmptyFolder(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

// One page on the stand-in main window of the tests, on the headless host.
template <class Page>
class PageBench {
public:
    PageBench(const char* part, const char* layout, const wchar_t* convert = L"btn_convert",
              const std::function<void(Page&)>& prepare = {})
        : convert_(convert) {
        host_ = std::make_unique<pressa::test::PageHost>();
        host_->Create(nullptr, 0, 0, 0, 0);
        host_->ShowWindow(SW_SHOWNORMAL);
        auto* partCtrl = host_->FindChildByName2<SCtrlPart>(SOUI::SStringW(Utf8ToWString(part)));
        page_ = std::make_unique<Page>(host_.get(), partCtrl);
        if (prepare) prepare(*page_);
        host_->Attach(page_.get(), static_cast<int>(page_->GetModuleId()));
        (void)layout;
    }
    ~PageBench() {
        host_->JoinLoader();
        host_->Detach();
        page_.reset();
        host_->DestroyWindow();
    }
    Page& page() { return *page_; }
    pressa::test::PageHost& host() { return *host_; }

    // Hands the files over as a drop would, starts the run once they are listed and waits for
    // the run's result box; answers the seconds from the hand-over to the result.
    // The files each run hands over.
    std::vector<fs::path> inputs;
    double Run() {
        bool ended = false;
        pressa::mission::SetResultBox([&](HWND) {
            ended = true;
            return 0;
        });
        size_t imports = host_->imports.size();
        const double threadStart = ThreadSeconds();
        auto start = Clock::now();
        auto* list = new std::vector<std::wstring>;
        for (const auto& f : inputs) list->push_back(Utf8ToWString(f.string()));
        ::PostMessage(host_->m_hWnd, WM_LOAD_FILES, reinterpret_cast<WPARAM>(list),
                      static_cast<LPARAM>(page_->GetModuleId()));
        TestDriver::RunUntil([&] { return host_->imports.size() > imports; }, std::chrono::hours(1));
        TestDriver(host_.get()).Click(convert_);
        TestDriver::RunUntil([&] { return ended; }, std::chrono::hours(1));
        double seconds = Seconds(Clock::now() - start);
        interfaceSeconds = ThreadSeconds() - threadStart;
        pressa::mission::SetResultBox(nullptr);
        page_->GetAdapter()->ClearAll();
        return seconds;
    }

    // Processor time of the interface thread during the last run: the page's own work (the
    // probes ran on the loader thread, the missions on the worker, as when they run alone).
    double interfaceSeconds = 0;

private:
    const wchar_t* convert_;
    std::unique_ptr<pressa::test::PageHost> host_;
    std::unique_ptr<Page> page_;
};

// The GIF files through the page and through their missions alone.
void CompareGif(const std::vector<fs::path>& files, const fs::path& out, int rounds, const RunFlags& flags) {
    PageBench<CGGifCompressPart> bench("part_gif", "part_gif_compress");
    bench.inputs = files;
    CGGifOutParam& param = bench.page().GetParam();
    param.outdir = Utf8ToWString(out.string()) + L"/";
    param.outputType = 1;
    param.compresslevel = 1;
    param.pixratio = 50;
    auto alone = [&] {
        auto start = Clock::now();
        for (const auto& f : files) {
            CPInfoItem* item = new CPInfoItem(Utf8ToWString(f.string()));
            if (item->LoadInfo() == CPInfoItem::LoadResult::Accepted) CGGifCompressMission(item, param).Run();
            item->Release();
        }
        return Seconds(Clock::now() - start);
    };
    Compare("GIF page", files.size(), rounds, flags, bench, alone, [&] { EmptyFolder(out); });
}

// The video files through the page and through their missions alone, with the settings the
// page gives new rows.
void CompareVideo(const std::vector<fs::path>& files, const fs::path& out, int rounds, const RunFlags& flags) {
    PageBench<CVVideoCompressPart> bench("part_video", "part_video_compress");
    bench.inputs = files;
    CVVideoOutParam& param = bench.page().GetParam();
    param.outdir = Utf8ToWString(out.string()) + L"/";
    param.outputType = 1;
    param.OutputFormat = pressa::video::kVideoOutputMp4;
    param.compresslevel = pressa::video::kVideoModeBalance;
    param.compresspercent = pressa::video::kVideoPercentDefault;
    auto alone = [&] {
        auto start = Clock::now();
        for (const auto& f : files) {
            CPInfoItem* item = new CPInfoItem(Utf8ToWString(f.string()));
            if (item->LoadInfo() == CPInfoItem::LoadResult::Accepted) {
                item->videoMode = param.compresslevel;
                item->percent = param.compresspercent;
                item->audioBitRate = CVVideoCompressPart::EstimateAudioBitRate(item->audioKbps);
                item->targetVideoBitRate = CVVideoCompressPart::TargetBitRate(param.compresspercent, item->videoKbps);
                CVVideoCompressMission(item, param).Run();
            }
            item->Release();
        }
        return Seconds(Clock::now() - start);
    };
    Compare("video page", files.size(), rounds, flags, bench, alone, [&] { EmptyFolder(out); });
}

// The document benchmarks' files: packages of 10 to 30 photographs (every other one a
// presentation, which the Word page refuses: only the .docx go through both sides) and
// documents of four photographs.
std::vector<fs::path> MakeDocuments(const fs::path& dir, bool pdf, int count) {
    const auto pictures = BackgroundPictures();
    if (pictures.empty()) {
        std::fprintf(stderr, "gnome-backgrounds is not installed\n");
        return {};
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        fs::path path = dir / ((pdf ? "photos" : "report") + std::to_string(i) + (pdf ? ".pdf" : ".docx"));
        bool made = pdf ? MakePhotoPdf(dir, pictures, i, path)
                        : MakeBenchPackage(dir, path, true, 10 + i * 2 * 20 / 9, pictures, i * 2);
        if (!made) {
            std::fprintf(stderr, "could not make %s\n", path.c_str());
            return {};
        }
        files.push_back(path);
    }
    return files;
}

// The documents through a document page and through their missions alone, with the page's
// settings.
template <class Page, class Mission>
void CompareDocuments(const char* what, const char* part, const char* layout, const wchar_t* convert,
                      const std::function<void(Page&)>& prepare, const std::vector<fs::path>& files,
                      const fs::path& out, int rounds, const RunFlags& flags, bool lowerCaseExtension) {
    PageBench<Page> bench(part, layout, convert, prepare);
    bench.inputs = files;
    pressa::document::CDocOutParamBase& param = bench.page().GetParam();
    param.outputdir = Utf8ToWString(out.string()) + L"/";
    param.outputType = 1;
    param.model = 0;
    param.level = 1;
    auto alone = [&] {
        const auto settings = pressa::document::CDocMissionSettings::From(param);
        auto start = Clock::now();
        for (const auto& f : files) {
            auto* record = new CDocInfoItem(Utf8ToWString(f.string()), lowerCaseExtension);
            Mission(record, settings).Run();
            record->Release();
        }
        return Seconds(Clock::now() - start);
    };
    Compare(what, files.size(), rounds, flags, bench, alone, [&] { EmptyFolder(out); });
}

// The timer's refresh of a page holding 1,000 rows in every state, some of them moving on
// between ticks: the total over all rows, and the rows in view drawn again.
void MeasureRefresh(const fs::path& dir) {
    const int kRows = 1000, kTicks = 300;
    fs::path one = dir / "one.gif";
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-frames:v", "3", one.string()})) return;
    std::vector<std::wstring> paths;
    for (int i = 0; i < kRows; ++i) {
        fs::path link = dir / ("动画_" + std::to_string(i) + ".gif");
        fs::create_hard_link(one, link);
        paths.push_back(Utf8ToWString(link.string()));
    }
    PageBench<CGGifCompressPart> bench("part_gif", "part_gif_compress");
    bench.page().LoadFiles(paths);
    TestDriver::RunUntilIdle();
    std::vector<CPInfoItem*> items = bench.page().GetAdapter()->GetItems();
    if (static_cast<int>(items.size()) != kRows) {
        std::fprintf(stderr, "only %zu rows were listed\n", items.size());
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        CPInfoItem* item = items[static_cast<size_t>(i)];
        switch (i % 4) {
            case 0:
                item->runState = CPInfoItem::RunState::Finished;
                item->resultState = CPInfoItem::ResultState::Done;
                item->progress = 100;
                break;
            case 1:
                item->runState = CPInfoItem::RunState::QueuedOrRunning;
                item->progress = i % 100;
                break;
            case 2:
                item->runState = CPInfoItem::RunState::Finished;
                item->resultState = CPInfoItem::ResultState::Failed;
                break;
            default:
                break;
        }
    }
    HWND main = bench.host().m_hWnd;
    std::vector<double> tick, tickAndPaint;
    for (int t = 0; t < kTicks; ++t) {
        // The running rows in view move on, as they would between two ticks.
        for (int i = 1; i < 16; i += 4) items[static_cast<size_t>(i)]->progress = (t + i) % 100;
        auto start = Clock::now();
        ::SendMessage(main, WM_TIMER, pressa::mission::kProgressTimerId, 0);
        tick.push_back(Ms(Clock::now() - start));
        bench.host().RenderToBitmap()->Release();
        tickAndPaint.push_back(Ms(Clock::now() - start));
    }
    // The rows go back to idle before the page is closed.
    for (CPInfoItem* item : items) item->runState = CPInfoItem::RunState::Idle;
    std::sort(tick.begin(), tick.end());
    std::sort(tickAndPaint.begin(), tickAndPaint.end());
    auto at = [](const std::vector<double>& v, double q) { return v[static_cast<size_t>(q * (v.size() - 1))]; };
    std::printf(
        "refresh at %d rows: median %.3f ms, p95 %.3f ms, max %.3f ms (limit 2 ms) %s; "
        "with the window painted: median %.3f ms\n",
        kRows, at(tick, 0.5), at(tick, 0.95), tick.back(), at(tick, 0.95) < 2.0 ? "ok" : "OVER", at(tickAndPaint, 0.5));
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    bench::Options opt;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--full")) opt.full = true;
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) opt.rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) opt.only = argv[++i];
    }
    if (opt.rounds == 0) opt.rounds = flags.quick ? 1 : 3;
    const pressa::test::TempDir work("pressa-mission-pages-bench");
    setenv("PRESSA_DATA_DIR", (work.path() / "data").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    for (const char* sub : {"gif", "video", "office", "pdf", "out", "rows"})
        std::filesystem::create_directories(work.path() / sub);

    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    SOUI::SApplication app(nullptr, nullptr, L"PressaMissionPagesBench", SOUI::HostKind::Headless);
    if (!pressa::test::AddResourceFolder(app, std::string(PRESSA_SOURCE_DIR) + "/resources") ||
        !pressa::test::LoadGlobalDefs(app))
        return 1;
    pressa::ui::RegisterControls(app);
    // The host's layout: the stand-in main window of the page tests, one page's part.
    GlobalSetting::Instance().doneCreatDir = false;
    pressa::mission::SetShowInFolder([](HWND, const std::wstring&) { return true; });

    auto withHost = [&](const char* part, const char* layout, auto run) {
        pressa::test::TempDir layouts("pressa-mission-pages-layout");
        layouts.write("layout/host.xml", pressa::test::PageHostLayout(part, layout));
        layouts.write(
            "index.xml",
            R"(<resource><LAYOUT><file name="mission_page_host" path="layout/host.xml"/></LAYOUT></resource>)");
        pressa::test::AddResourceFolder(app, layouts.str());
        run();
    };

    const std::filesystem::path out = work.path() / "out";
    if (opt.only.empty() || opt.only == "gif") {
        std::printf("making the GIF benchmark's animations...\n");
        std::fflush(stdout);
        auto files = bench::MakeAnimations(work.path() / "gif", opt.full ? 20 : flags.quick ? 4 : 8);
        if (files.empty()) return 1;
        withHost("part_gif", "part_gif_compress", [&] { bench::CompareGif(files, out, opt.rounds, flags); });
    }
    if (opt.only.empty() || opt.only == "video") {
        std::printf("making the video benchmark's clips...\n");
        std::fflush(stdout);
        auto files = bench::MakeClips(work.path() / "video",
                                      opt.full      ? 5
                                      : flags.quick ? 1
                                                    : 2,
                                      opt.full      ? 0
                                      : flags.quick ? 4
                                                    : 6);
        if (files.empty()) return 1;
        withHost("part_video", "part_video_compress", [&] { bench::CompareVideo(files, out, opt.rounds, flags); });
    }
    if (opt.only.empty() || opt.only == "office") {
        std::printf("making the Office benchmark's packages...\n");
        std::fflush(stdout);
        auto files = bench::MakeDocuments(work.path() / "office", false, opt.full ? 5 : 3);
        if (files.empty()) return 1;
        withHost("part_word", "part_office_compress", [&] {
            bench::CompareDocuments<COfficeCompressPart, COfficeCompressMission>(
                "Word page", "part_word", "part_office_compress", L"btnOfficeConvert",
                [](COfficeCompressPart& page) { page.SetDocType(1); }, files, out, opt.rounds, flags, true);
        });
    }
    if (opt.only.empty() || opt.only == "pdf") {
        std::printf("making the PDF benchmark's documents...\n");
        std::fflush(stdout);
        auto files = bench::MakeDocuments(work.path() / "pdf", true, opt.full ? 10 : 4);
        if (files.empty()) return 1;
        withHost("part_pdf", "part_pdf_compress", [&] {
            bench::CompareDocuments<CPDFCompressPart, CPDFCompressMission>("PDF page", "part_pdf", "part_pdf_compress",
                                                                           L"btnPDFConvert", {}, files, out, opt.rounds,
                                                                           flags, false);
        });
    }
    if (opt.only.empty() || opt.only == "refresh")
        withHost("part_gif", "part_gif_compress", [&] { bench::MeasureRefresh(work.path() / "rows"); });
    return 0;
}
