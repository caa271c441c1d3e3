// File intake: a folder of 10,000 files (100 folders of 100) dropped on the image tile of the
// main window, whose page is a stand-in that takes every regular file (one stat per path):
// time from the drop to the end of the load (the loading dialog closed, the module shown) and
// the growth of the program's peak resident set, against `find DIR -type f` plus the same
// stat per path over the same tree, as a ratio. Meanwhile a 16 ms timer asks the window for a frame: the
// frames it got show that the window kept painting while the files loaded. A drop of a single
// file shows the part of the time that does not grow with the number of files.
//
//   build-bench/bench/app/pressa_intake_bench [rounds]      (headless, no display needed)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dlg_main.h"
#include "app/program_ui.h"
#include "bench/summary.h"
#include "platform/kit/msgloop.h"
#include "platform/kit/native.h"
#include "platform/kit/testing/test_driver.h"
#include "tests/app/standin/standin_page.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Ours {
    double ms = 0;
    int frames = 0;
    size_t files = 0;
};

Ours DropOnce(const fs::path& tree, size_t expected) {
    Ours result;
    pressa::test::StandInPage* page = nullptr;
    pressa::app::MainWindowSetup setup;
    setup.pages[pressa::ui::ModuleId::Image] = [&page](SDlgBaseWnd* host, SCtrlPart* part) {
        auto p = std::make_unique<pressa::test::StandInPage>(host, part, 1);
        page = p.get();
        return std::unique_ptr<ICompressPart>(std::move(p));
    };
    SDlgMain::Configure(std::move(setup));
    SDlgMain* main = SDlgMain::GetInstance();
    pressa::kit::TestDriver driver(main);
    pressa::kit::MessageLoop::RunUntilIdle();

    // Frames while the load runs.
    bool counting = true;
    HWND ticker = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && counting) {
            if (SOUI::IBitmap* frame = main->RenderToBitmap()) {
                frame->Release();
                ++result.frames;
            }
        }
        return 0;
    });
    ::SetTimer(ticker, 1, 16);

    const auto start = Clock::now();
    driver.DropFiles(L"moudle_imagecompress", {tree.wstring()});
    pressa::kit::MessageLoop::RunUntil(
        [&] {
            return page->FileCount() == expected && !main->GetLoadingDialog() &&
                   main->GetPartManager()->GetCurrentModuleId() == 1;
        },
        std::chrono::minutes(5));
    result.ms = Ms(start, Clock::now());
    counting = false;
    result.files = page->FileCount();
    ::KillTimer(ticker, 1);
    ::DestroyWindow(ticker);
    SDlgMain::DeleteInstance();
    pressa::kit::MessageLoop::RunUntilIdle();
    return result;
}

struct Peer {
    double ms = 0;
    size_t files = 0;
};

Peer FindAndStat(const fs::path& tree) {
    Peer peer;
    pressa::test::RunOptions options;
    options.out = pressa::test::Output::Captured;
    const auto start = Clock::now();
    pressa::test::ProgramRun run = pressa::test::RunProgram({"find", tree.string(), "-type", "f"}, options);
    std::istringstream lines(run.out);
    std::string path;
    while (std::getline(lines, path)) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++peer.files;
    }
    peer.ms = Ms(start, Clock::now());
    return peer;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    pressa::test::TempDir dir("pressa-intake-bench");
    setenv("PRESSA_DATA_DIR", (dir / "data").c_str(), 1);
    const fs::path tree = dir / "photos";
    const fs::path single = dir / "one";
    fs::create_directories(single);
    std::ofstream(single / "IMG_1.jpg") << "x";
    for (int f = 0; f < bench::kFolders; ++f) {
        const fs::path folder = tree / ("album " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < bench::kFilesPerFolder; ++i)
            std::ofstream(folder / ("IMG_" + std::to_string(10000 + i) + ".jpg")) << "x";
    }

    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    pressa::kit::SetHeadlessScreen(1920, 1080);
    pressa::app::ProgramUi ui(SOUI::HostKind::Headless, std::string(PRESSA_SOURCE_DIR) + "/resources");

    const long before = bench::PeakKiB();
    std::vector<double> ours, peers, fixed;
    int frames = 0;
    for (int r = 0; r < rounds; ++r) {
        fixed.push_back(bench::DropOnce(single, 1).ms);
        bench::Ours a = bench::DropOnce(tree, bench::kFolders * bench::kFilesPerFolder);
        bench::Peer b = bench::FindAndStat(tree);
        if (a.files != b.files) {
            std::fprintf(stderr, "round %d: the page took %zu files, find found %zu\n", r, a.files, b.files);
            return 1;
        }
        ours.push_back(a.ms);
        peers.push_back(b.ms);
        frames = r == 0 ? a.frames : std::min(frames, a.frames);
    }
    const long growth = bench::PeakKiB() - before;
    std::sort(ours.begin(), ours.end());
    std::sort(peers.begin(), peers.end());
    std::sort(fixed.begin(), fixed.end());
    const double o = ours[ours.size() / 2], p = peers[peers.size() / 2];
    std::printf("%d files dropped as one folder, median of %d rounds\n", bench::kFolders * bench::kFilesPerFolder,
                rounds);
    std::printf("  Pressa: drop to loaded         %8.1f ms, peak grew %ld KiB\n", o, growth);
    std::printf("  find -type f + stat per path   %8.1f ms\n", p);
    std::printf("  ratio                          %8.2f\n", o / p);
    std::printf("  (a drop of one file takes %.1f ms: the loading dialog, the switch to the module)\n",
                fixed[fixed.size() / 2]);
    std::printf("  frames painted during the load (fewest of the rounds): %d (%.0f per second)\n", frames,
                frames * 1000.0 / o);
    bench::PrintSummary(flags, {"app", std::to_string(bench::kFolders * bench::kFilesPerFolder) + " files dropped",
                                "find -type f + stat", o / 1000.0, p / 1000.0});
    return 0;
}
