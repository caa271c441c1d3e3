// The image page on the GTK host in the middle of a run: a main-window frame holding the page,
// a list of real pictures being converted (some done, some running, some waiting, one that
// failed), the option panel set to the size mode, and a picture of that part of the screen.
// A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr &
//     build-asan/tests/modules/image/page/image_page_shot --out /tmp/image_page.png'
//
// --hold-ms N waits that long for the compositor; --scale N draws at N percent; --mode N shows
// compression mode N (0 to 3) in the option panel; --done P takes the picture once P percent
// of the files are converted.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <vips/vips.h>

#include "modules/image/page/ci_bll_main.h"
#include "modules/image/page/part_image_controller.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/control_registration.h"
#include "ui/dpi.h"

using pressa::ui::AttachPartHandler;

namespace {

namespace fs = std::filesystem;

// A main-window frame: caption, the module row, the page's part, the bottom bar.
const char* kFrame = R"(<SOUI name="image_page_shot" title="砾森图片压缩软件" width="1204" height="688" trCtx="text">
 <root layout="vbox" colorBkgnd="#FFFFFF" colorBorder="#D9DDE4" margin="1">
  <window layout="hbox" size="-2,40" gravity="center" padding="16,0,16,0" interval="8" colorBkgnd="#FFFFFF">
   <iconex src2="app_logo:20"/>
   <text font="size:14,bold:1" colorText="#1F2329">砾森图片压缩软件</text>
   <window size="0,0" weight="1"/>
   <text font="size:13" colorText="#8F959E">—      ▢      ✕</text>
  </window>
  <window size="-2,1" colorBkgnd="#EDEFF3"/>
  <window layout="hbox" size="-2,44" gravity="center" padding="16,0,16,0" interval="6" colorBkgnd="#FFFFFF">
   <text size="-1,30" padding="14,0,14,0" font="size:14" colorText="#5F6673">返回首页</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14,bold:1" colorText="#FFFFFF" colorBkgnd="#2F7BFF" round="15,15">图片压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">视频压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">音频压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">PDF压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">GIF压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">Word压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">Excel压缩</text>
   <text size="-1,30" padding="16,0,16,0" font="size:14" colorText="#5F6673">PPT压缩</text>
  </window>
  <part name="part_image" size="-2,0" weight="1"/>
  <window size="-2,1" colorBkgnd="#EDEFF3"/>
  <window layout="hbox" size="-2,36" gravity="center" padding="16,0,16,0" colorBkgnd="#FFFFFF">
   <text font="size:12" colorText="#8F959E">版本 1.0.0</text>
  </window>
 </root>
</SOUI>)";

// A noisy colour picture, saved by its extension (JPEG or PNG).
bool MakePicture(const fs::path& path, int width, int height) {
    VipsImage* bands[3] = {};
    VipsImage *joined = nullptr, *out = nullptr;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        ok = vips_gaussnoise(&bands[i], width, height, "mean", 110.0 + 25 * i, "sigma", 40.0, nullptr) == 0;
    ok = ok && vips_bandjoin(bands, &joined, 3, nullptr) == 0 && vips_cast_uchar(joined, &out, nullptr) == 0;
    if (ok) {
        ok = path.extension() == ".png" ? vips_pngsave(out, path.c_str(), nullptr) == 0
                                        : vips_jpegsave(out, path.c_str(), "Q", 92, nullptr) == 0;
    }
    for (VipsImage* img : {bands[0], bands[1], bands[2], joined, out})
        if (img) g_object_unref(img);
    return ok;
}

struct Options {
    shot::Options base;
    int mode = 3;
    int donePercent = 30;
};

}  // namespace

int main(int argc, char** argv) {
    Options opt{shot::ParseOptions(argc, argv, {"image_page.png", 1500, 100, ""})};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--mode") opt.mode = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--done") opt.donePercent = std::atoi(argv[i + 1]);
    }
    // Everything the run writes stays in a scratch folder.
    const fs::path scratch = fs::temp_directory_path() / ("pressa-image-shot-" + std::to_string(getpid()));
    fs::create_directories(scratch / "data");
    setenv("PRESSA_DATA_DIR", (scratch / "data").c_str(), 1);
    const fs::path src = scratch / "图片" / "2024 春季旅行";
    const fs::path out = scratch / "压缩结果";
    fs::create_directories(src);
    fs::create_directories(out);

    shot::ToolApp tool("image_page_shot", kFrame);
    if (tool.failure()) return tool.failure();
    pressa::ui::RegisterControls(tool.app());
    if (VIPS_INIT(argv[0])) return 1;

    // Photographs of several sizes and kinds, and one cut short that will fail.
    const char* stems[] = {"旅行照片", "IMG", "产品展示图", "家庭合影", "屏幕截图", "DSC"};
    std::vector<fs::path> files;
    for (int i = 0; i < 24; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%04d.jpg", stems[i % 6], 1207 + i * 13);
        files.push_back(src / name);
        MakePicture(files.back(), 1400 + (i % 5) * 300, 1050 + (i % 4) * 220);
    }
    files.push_back(src / "证件照_蓝底.png");
    MakePicture(files.back(), 413, 579);
    // A picture cut after its first half: it is listed, and its conversion fails.
    files.insert(files.begin() + 3, src / "扫描件_损坏.jpg");
    MakePicture(files[3], 1200, 900);
    fs::resize_file(files[3], fs::file_size(files[3]) / 2);

    GlobalSetting::Instance().doneCreatDir = false;
    CiBllMain& bll = CiBllMain::GetInstance();
    CiFileArgCmps& settings = bll.GetSettings();
    settings.workArgs.dir = Utf8ToWString(out.string()) + L"/";
    settings.workArgs.outputType = 1;
    settings.workArgs.mode = opt.mode;
    settings.workArgs.fileSize = 300 * 1024;
    bll.GetPool().SetWorkerLimit(2);

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:image_page_shot");
        main.Create(nullptr, 120, 80, 0, 0);
        if (opt.base.scale != 100) {
            SOUI::CRect rc = main.GetWindowRect();
            pressa::ui::ApplyDpiScale(&main, opt.base.scale, SOUI::CRect(rc.TopLeft(), rc.Size()));
        }
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        auto* part = main.FindChildByName2<SCtrlPart>(L"part_image");
        auto page = std::make_unique<SPartMoudleImageController>(&main, part);
        AttachPartHandler(&main, part, page.get());
        for (const auto& f : files) {
            CiFileItem record;
            if (bll.GetPool().AnalyzeFile(Utf8ToWString(f.string()), main.m_hWnd, record) == ImgTaskState::Analysed)
                bll.GetList().Add(record);
        }
        page->RefreshListState();
        page->OnActivate(1, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));

        bll.StartOrStop();
        const size_t total = bll.GetList().Count();
        auto converted = [&] {
            size_t n = 0;
            for (size_t i = 0; i < total; ++i) n += bll.GetList().GetAt(i).state >= 0 ? 1 : 0;
            return n;
        };
        pressa::kit::TestDriver::RunUntil([&] { return converted() * 100 >= total * opt.donePercent; },
                                          std::chrono::seconds(300));
        // Time for the compositor, then the rows in view run from finished ones through the
        // running ones to waiting ones, and the pointer rests on a row, as a person's would.
        shot::Hold(opt.base.holdMs);
        SMCListViewEx* lv = page->GetListView();
        size_t running = 0;
        while (running < total && bll.GetList().GetAt(running).state != -1) ++running;
        const int top = std::max(0, static_cast<int>(running) - 4);
        lv->SetScrollPos(true, lv->GetItemLocator()->Item2Position(top));
        SOUI::CRect row = lv->GetItemRect(top + 1);
        main.OnNativeMouse(WM_MOUSEMOVE, 0, SOUI::CPoint(row.left + 200, row.CenterPoint().y));
        page->UpdateProgress();
        shot::Hold(250);
        SOUI::CRect area = main.GetWindowRect();
        area.InflateRect(16, 16);
        saved = shot::SaveScreen(area, opt.base.out);
        // Leave without a result dialog: the window goes first, then the workers.
        main.DestroyWindow();
        bll.GetPool().CancelAll(true);
        page.reset();
    }
    fs::remove_all(scratch);
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", opt.base.out.c_str());
    return 0;
}
