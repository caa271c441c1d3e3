// Shows the GIF or the video page on a main-window stand-in on the GTK host, in the middle of
// a run over files made here (some done, one converting, the rest waiting), and saves a
// picture of that part of the screen. With --scene settings the per-video settings of a
// listed video are shown over the video page; with --scene empty the page before any file.
// A tool for looking at the result, not a test:
//
// clang-format off
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/modules/mission/page/mission_page_shot --page gif --out /tmp/gif.png'
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/modules/mission/page/mission_page_shot --page video --out /tmp/video.png'
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/modules/mission/page/mission_page_shot --page video --scene settings --out /tmp/settings.png'
// clang-format on
//
// --hold-ms N waits that long for the compositor; --scale N shows the window at N percent.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/gif/page/gif_compress_part.h"
#include "modules/mission/page/page_services.h"
#include "modules/video/page/dlg_video_compress_setting.h"
#include "modules/video/page/video_compress_part.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/page/page_host.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/control_registration.h"
#include "ui/dpi.h"

namespace {

namespace fs = std::filesystem;
using pressa::kit::TestDriver;
using pressa::test::RunFfmpeg;

struct Options {
    std::string page = "gif";
    std::string scene = "run";
};

// Animations of different weight, so that the run is caught with some done and one going.
std::vector<fs::path> MakeGifs(const fs::path& dir) {
    const char* const names[] = {"产品演示动画_01.gif", "表情包_开心.gif",   "加载动画.gif",      "旅行回忆_海边.gif",
                                 "会议纪要_图解.gif",   "教程_第三步.gif",   "宠物日常_猫咪.gif", "节日贺卡.gif",
                                 "界面交互演示.gif",    "天气动图_下雨.gif", "数据看板_月报.gif", "logo_loop.gif"};
    const char* const sources[] = {"mandelbrot=size=%s:rate=12", "testsrc=size=%s:rate=12",
                                   "life=size=%s:rate=12:mold=10", "cellauto=size=%s:rate=12:rule=110"};
    const char* const sizes[] = {"640x480", "560x420", "480x360", "720x540"};
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        char graph[128];
        std::snprintf(graph, sizeof graph, sources[i % 4], sizes[(i * 3) % 4]);
        fs::path out = dir / names[i];
        if (RunFfmpeg({"-f", "lavfi", "-i", graph, "-frames:v", std::to_string(60 + 20 * (i % 3)), out.string()}))
            files.push_back(out);
    }
    // One that cannot be compressed: its row ends failed.
    fs::path broken = dir / "损坏的动画.gif";
    std::string bytes;
    {
        FILE* f = std::fopen(files.front().string().c_str(), "rb");
        if (f) {
            char buf[4096];
            size_t n = std::fread(buf, 1, sizeof buf, f);
            bytes.assign(buf, n);
            std::fclose(f);
        }
    }
    FILE* f = std::fopen(broken.string().c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size() / 2, f);
        std::fclose(f);
        files.insert(files.begin() + 2, broken);
    }
    return files;
}

std::vector<fs::path> MakeVideos(const fs::path& dir) {
    const char* const names[] = {"年会开场视频.mp4",  "产品发布会_剪辑.mov",   "旅行vlog_第2集.mkv",
                                 "培训课程_01.avi",   "航拍素材_城市夜景.mp4", "客户访谈.mp4",
                                 "屏幕录制_演示.mkv", "宣传片_30秒.mp4"};
    const char* const sources[] = {"testsrc2=size=960x540:rate=30", "smptehdbars=size=1280x720:rate=25",
                                   "mandelbrot=size=640x360:rate=30", "testsrc=size=854x480:rate=25"};
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i) {
        fs::path out = dir / names[i];
        std::string seconds = std::to_string(4 + (i % 3) * 2);
        bool avi = out.extension() == ".avi";
        if (RunFfmpeg({"-f",        "lavfi",
                       "-t",        seconds,
                       "-i",        sources[i % 4],
                       "-f",        "lavfi",
                       "-i",        "sine=frequency=440:duration=" + seconds,
                       "-c:v",      avi ? "mpeg4" : "libx264",
                       "-q:v",      "3",
                       "-preset",   "ultrafast",
                       "-b:v",      "4M",
                       "-pix_fmt",  "yuv420p",
                       "-c:a",      avi ? "libmp3lame" : "aac",
                       out.string()}))
            files.push_back(out);
    }
    return files;
}

// From now on every dialog is closed as soon as it shows (the run's result when it is stopped).
void CloseEveryDialog() {
    TestDriver::AnswerNextModal([](SOUI::SHostDialog* d) {
        CloseEveryDialog();
        d->EndDialog(8);
    });
}

template <class Page>
int Shoot(shot::ToolApp& tool, const shot::Options& opt, const Options& what, const std::vector<fs::path>& files,
          fs::path outdir) {
    const bool gif = what.page == "gif";
    pressa::test::PageHost host;
    host.Create(nullptr, 120, 60, 0, 0);
    if (opt.scale != 100) {
        SOUI::CRect rc = host.GetWindowRect();
        pressa::ui::ApplyDpiScale(&host, opt.scale, SOUI::CRect(rc.TopLeft(), rc.Size()));
    }
    host.ShowWindow(SW_SHOWNORMAL);
    CDlgModalStack::GetInstance().AddOwnerWindow(host.m_hWnd);
    auto* part = host.FindChildByName2<SCtrlPart>(gif ? L"part_gif" : L"part_video");
    if (!part) return 1;
    auto page = std::make_unique<Page>(&host, part);
    page->GetParam().outdir = Utf8ToWString(outdir.string()) + L"/";
    page->GetParam().outputType = 1;
    host.Attach(page.get(), static_cast<int>(page->GetModuleId()));
    TestDriver::RunUntil([&] { return host.GetNative()->IsDrawn(); }, std::chrono::seconds(10));

    int result = 0;
    if (what.scene != "empty") {
        auto* list = new std::vector<std::wstring>;
        for (const auto& f : files) list->push_back(Utf8ToWString(f.string()));
        ::PostMessage(host.m_hWnd, WM_LOAD_FILES, reinterpret_cast<WPARAM>(list),
                      static_cast<LPARAM>(page->GetModuleId()));
        TestDriver::RunUntil([&] { return !host.imports.empty(); }, std::chrono::seconds(120));
    }
    SOUI::CRect area = host.GetWindowRect();
    area.InflateRect(16, 16);
    bool saved = false;
    if (what.scene == "run") {
        TestDriver(&host).Click(L"btn_convert");
        CPCompressAdapter* adapter = page->GetAdapter();
        // Caught with a few rows done and one going (a video row part of the way through; gifsicle
        // tells only the start and the end of a file).
        auto midRun = [&] {
            int done = 0;
            bool going = false;
            for (CPInfoItem* item : adapter->GetItems()) {
                if (item->resultState.load() != CPInfoItem::ResultState::None) ++done;
                int p = item->progress.load();
                if (item->runState.load() == CPInfoItem::RunState::QueuedOrRunning && (gif || (p >= 25 && p <= 75)))
                    going = true;
            }
            return done >= 4 && going;
        };
        if (!TestDriver::RunUntil(midRun, std::chrono::seconds(120)))
            std::fprintf(stderr, "the run was not caught mid-way\n");
        ::SendMessage(host.m_hWnd, WM_TIMER, pressa::mission::kProgressTimerId, 0);
        shot::Hold(opt.holdMs);
        saved = shot::SaveScreen(area, opt.out);
        CloseEveryDialog();
        page->GetManager().StopAll();
        TestDriver::RunUntil([&] { return page->GetManager().GetRunningCount() == 0; }, std::chrono::seconds(60));
    } else if (what.scene == "settings" && !gif) {
        CPInfoItem* item = page->GetAdapter()->GetItem(0);
        SDlgVideoCompressSetting dialog(item, item->videoMode, item->targetVideoBitRate,
                                        SDlgVideoCompressSetting::SuggestedBitRate(*item));
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
            TestDriver::RunUntil([&] { return d->GetNative()->IsDrawn(); }, std::chrono::seconds(10));
            shot::Hold(opt.holdMs);
            SOUI::CRect box = d->GetWindowRect();
            box.InflateRect(16, 16);
            saved = shot::SaveScreen(what.scene == "settings" ? area : box, opt.out);
            d->EndDialog(8);
        });
        dialog.DoModal(host.m_hWnd);
    } else {
        shot::Hold(opt.holdMs);
        saved = shot::SaveScreen(area, opt.out);
    }
    TestDriver::RunUntilIdle();
    host.JoinLoader();
    host.Detach();
    page.reset();
    host.DestroyWindow();
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"mission_page.png", 1200, 100, ""});
    Options what;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--page") what.page = argv[i + 1];
        else if (a == "--scene") what.scene = argv[i + 1];
    }
    pressa::test::TempDir data("pressa-shot-data"), files("pressa-shot-files"), out("pressa-shot-out");
    setenv("PRESSA_DATA_DIR", data.str().c_str(), 1);
    const bool gif = what.page == "gif";
    std::string layout = pressa::test::PageHostLayout(gif ? "part_gif" : "part_video",
                                                      gif ? "part_gif_compress" : "part_video_compress");
    shot::ToolApp tool("mission_page_host", layout.c_str());
    if (tool.failure()) return tool.failure();
    pressa::ui::RegisterControls(tool.app());
    GlobalSetting::Instance().doneCreatDir = false;
    pressa::mission::SetShowInFolder([](HWND, const std::wstring&) { return true; });
    std::vector<fs::path> sources = what.scene == "empty" ? std::vector<fs::path>()
                                    : gif                 ? MakeGifs(files.path())
                                                          : MakeVideos(files.path());
    int rc = gif ? Shoot<CGGifCompressPart>(tool, opt, what, sources, out.path())
                 : Shoot<CVVideoCompressPart>(tool, opt, what, sources, out.path());
    if (rc == 0) std::printf("%s\n", opt.out.c_str());
    return rc;
}
