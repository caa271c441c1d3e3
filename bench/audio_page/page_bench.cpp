// The audio page against the audio task manager alone, over the audio benchmark's work:
// twenty 3-minute WAV files to MP3 in quick mode, the compression pool at its worker limit.
//   page     - the page on the headless host: a stand-in main window, the page's loader lists
//              the files, the start button runs them, the page's progress timer (500 ms) walks
//              the list and redraws the rows as in the program, and the end of the run is
//              judged by the business layer. Timed from the start button to the judged end.
//   manager  - the task manager with the module's progress sink, reports taken by a message
//              window. Timed from the submission to the last report.
// Rounds alternate which goes first; the figure is the best of the rounds for each, and their
// ratio (the page may add at most 2 %). Also: the cost of one progress refresh of the page,
// with the window drawn once after it.
//
//   audio_page_bench [rounds] [files] [seconds]   (default 3 20 180)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/audio/audio_bench_support.h"
#include "bench/summary.h"
#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/ca_bll_main.h"
#include "modules/audio/page/part_module_audio_controller.h"
#include "platform/kit/app.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_resources.h"
#include "ui/control_registration.h"
#include "ui/dlg_base_wnd.h"

using pressa::audio::kAudioFormatMp3;
using pressa::audio::kCaTaskKindCompress;
using pressa::ui::AttachPartHandler;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kMainLayout = R"xml(<SOUI name="bench_main" title="Pressa" width="1204" height="688">
 <root><part name="part_audio" pos="0,0,-0,-0" src="layout:part_audio_compress"/></root></SOUI>)xml";

CaConvertArgs QuickMp3(const fs::path& out) {
    CaConvertArgs args;
    args.type = 0;
    args.typeCompressLevel = 0;
    args.format = GetAudioFormatInfo(kAudioFormatMp3);
    args.outputType = 1;
    args.dir = Utf8ToWString(out.string()) + L"/";
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    const int fileCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : flags.quick ? 8 : 20;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : flags.quick ? 60 : 180;

    const pressa::test::TempDir folder("pressa-audio-page-bench");
    const fs::path& dir = folder.path();
    setenv("PRESSA_DATA_DIR", (dir / "data").c_str(), 1);
    const fs::path src = dir / "src", outPage = dir / "out-page", outManager = dir / "out-manager";
    std::vector<std::wstring> files;
    for (const fs::path& f : bench::MakeWavCorpus(src, fileCount, seconds)) files.push_back(Utf8ToWString(f.string()));
    if (files.empty()) return 1;
    GlobalSetting::Instance().doneCreatDir = false;

    // ---- the page on the headless host ----
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    SOUI::SApplication app(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Headless);
    const fs::path scratch = dir / "res";
    fs::create_directories(scratch / "layout");
    {
        std::FILE* f = std::fopen((scratch / "layout" / "main.xml").c_str(), "w");
        std::fputs(kMainLayout, f);
        std::fclose(f);
    }
    {
        std::FILE* f = std::fopen((scratch / "index.xml").c_str(), "w");
        std::fputs("<resource><LAYOUT><file name=\"bench_main\" path=\"layout/main.xml\"/></LAYOUT></resource>", f);
        std::fclose(f);
    }
    if (!pressa::test::AddResourceFolder(app, std::string(PRESSA_SOURCE_DIR) + "/resources") ||
        !pressa::test::AddResourceFolder(app, scratch.string()) || !pressa::test::LoadGlobalDefs(app)) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }
    pressa::ui::RegisterControls(app);
    int resultBoxes = 0;
    pressa::audio::SetResultBox([&](HWND, int, const std::wstring&, const std::wstring&, const std::wstring&,
                                    const std::wstring&, const std::wstring&) {
        ++resultBoxes;
        return 0;
    });

    auto main = std::make_unique<SDlgBaseWnd>(L"LAYOUT:bench_main");
    main->Create(nullptr, 0, 0, 0, 0);
    main->ShowWindow(SW_SHOWNORMAL);
    auto* part = main->FindChildByName2<SCtrlPart>(L"part_audio");
    auto page = std::make_unique<SPartModuleAudioController>(main.get(), part);
    CaBllMain& bll = *CaBllMain::GetInstance();
    bll.settings.current = QuickMp3(outPage);
    AttachPartHandler(main.get(), part, page.get());
    page->LoadFiles(files);
    pressa::kit::MessageLoop::RunUntilIdle();
    page->RefreshListState();
    if (bll.taskManager.files.Count() != files.size()) {
        std::fprintf(stderr, "the page listed %zu of %zu files\n", bll.taskManager.files.Count(), files.size());
        return 1;
    }
    const int workers = bll.taskManager.GetPool(kCaTaskKindCompress)->GetWorkerLimit();

    auto runPage = [&] {
        bench::ClearFolder(outPage);
        const int boxes = resultBoxes;
        bll.StartAll();
        pressa::kit::MessageLoop::RunUntil([&] { return resultBoxes > boxes; }, std::chrono::hours(1));
    };

    // ---- the task manager alone ----
    int reports = 0, failures = 0;
    auto manager = std::make_unique<CaTaskManager>();
    bench::ListProgress sink(*manager);
    manager->progressSink = &sink;
    HWND counter = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_AUDIO_TASK_FINISHED) {
            auto* r = reinterpret_cast<CaTaskReport*>(w);
            ++reports;
            if (r->code != 0) ++failures;
            delete r;
        }
        if (msg == WM_AUDIO_TASK_STARTED) delete reinterpret_cast<CaTaskReport*>(w);
        return 0;
    });
    for (const auto& f : files) {
        manager->AddFile(f);
        manager->RunInfoTask(f, counter);
    }
    manager->SetArgs(QuickMp3(outManager));
    auto runManager = [&] {
        bench::ClearFolder(outManager);
        const int target = reports + static_cast<int>(files.size());
        manager->SubmitCompressAll(counter);
        pressa::kit::MessageLoop::RunUntil([&] { return reports >= target; }, std::chrono::hours(1));
    };

    double bestPage = 1e30, bestManager = 1e30;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool pageFirst = (r + k) % 2 == 0;
            const auto t0 = Clock::now();
            pageFirst ? runPage() : runManager();
            const double t = bench::Seconds(Clock::now() - t0);
            double& best = pageFirst ? bestPage : bestManager;
            best = std::min(best, t);
        }
    }

    // One progress refresh of the page with every row in the run.
    for (size_t i = 0; i < bll.taskManager.files.Count(); ++i) {
        bll.taskManager.files.MarkInProgressAt(i);
        bll.taskManager.files.SetProgressAt(i, 0.5);
    }
    const int refreshes = 200;
    const auto r0 = Clock::now();
    for (int i = 0; i < refreshes; ++i) {
        ::SendMessage(main->m_hWnd, WM_REFRESH_PROGRESS, 0, 0);
        main->UpdateLayoutNow();
        // The whole window drawn, as a display would after the rows changed.
        main->RenderToBitmap()->Release();
    }
    const double refreshMs = bench::Seconds(Clock::now() - r0) * 1000.0 / refreshes;

    std::printf("%d WAV files of %d s to MP3 in quick mode, %d at once (best of %d rounds)\n", fileCount, seconds,
                workers, rounds);
    std::printf("  audio page            %8.2f s\n", bestPage);
    std::printf("  task manager alone    %8.2f s\n", bestManager);
    std::printf("  ratio page / manager     %6.3f  (at most 1.020)\n", bestPage / bestManager);
    std::printf("  output bytes: page %ju, manager %ju\n", bench::BytesIn(outPage), bench::BytesIn(outManager));
    std::printf("  one progress refresh of %zu rows: %.3f ms (%.2f %% of its 500 ms period)\n",
                bll.taskManager.files.Count(), refreshMs, refreshMs / 5.0);
    if (failures) std::printf("  %d conversions of the manager failed\n", failures);
    bench::PrintSummary(flags,
                        {"audio page", std::to_string(fileCount) + " WAV of " + std::to_string(seconds) + " s to MP3",
                         "task manager alone", bestPage, bestManager,
                         static_cast<double>(bench::BytesIn(outPage)) /
                             static_cast<double>(std::max<uintmax_t>(1, bench::BytesIn(outManager)))});

    manager->files.Clear();
    manager.reset();
    DestroyWindow(counter);
    part->SetHandler(nullptr);
    page.reset();
    main->DestroyWindow();
    pressa::audio::SetResultBox(nullptr);
    return failures ? 1 : 0;
}
