// The image page's four compression-mode radios on the GTK host, clicked with the pointer in
// every order (each of the 24 orders, then its first radio again). After every click the tool
// counts the checked radios, names the one the settings hold, and saves a picture of the
// option panel. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c
//     'build-asan/tests/modules/image/page/image_modes_shot --out /tmp/modes'
//
// --out names a folder (made when missing) for the pictures "order-ABCD-step-N.png"; --scale N
// draws at N percent. The exit code is 1 when any click left other than one radio checked.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

const char* kFrame = R"(<SOUI name="image_modes_shot" title="砾森图片压缩软件" width="1204" height="640" trCtx="text">
 <root layout="vbox" colorBkgnd="#FFFFFF" colorBorder="#D9DDE4" margin="1">
  <part name="part_image" size="-2,0" weight="1"/>
 </root>
</SOUI>)";

const wchar_t* const kRadios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"};

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"image-modes", 300, 100, ""});
    const fs::path outDir = opt.out;
    fs::create_directories(outDir);
    const fs::path scratch = fs::temp_directory_path() / ("pressa-modes-shot-" + std::to_string(getpid()));
    fs::create_directories(scratch / "data");
    setenv("PRESSA_DATA_DIR", (scratch / "data").c_str(), 1);

    shot::ToolApp tool("image_modes_shot", kFrame);
    if (tool.failure()) return tool.failure();
    pressa::ui::RegisterControls(tool.app());
    if (VIPS_INIT(argv[0])) return 1;
    // One picture, so that the option panel takes input.
    const fs::path picture = scratch / "照片.jpg";
    VipsImage* img = nullptr;
    if (vips_black(&img, 64, 48, "bands", 3, nullptr) != 0 || vips_jpegsave(img, picture.c_str(), nullptr) != 0)
        return 1;
    g_object_unref(img);

    GlobalSetting::Instance().doneCreatDir = false;
    CiBllMain& bll = CiBllMain::GetInstance();
    bll.GetSettings().workArgs.dir = Utf8ToWString(scratch.string()) + L"/";
    bll.GetSettings().workArgs.mode = 0;

    int wrong = 0, pictures = 0;
    {
        SDlgBaseWnd main(L"LAYOUT:image_modes_shot");
        main.Create(nullptr, 60, 40, 0, 0);
        if (opt.scale != 100) {
            SOUI::CRect rc = main.GetWindowRect();
            pressa::ui::ApplyDpiScale(&main, opt.scale, SOUI::CRect(rc.TopLeft(), rc.Size()));
        }
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        auto* part = main.FindChildByName2<SCtrlPart>(L"part_image");
        auto page = std::make_unique<SPartMoudleImageController>(&main, part);
        AttachPartHandler(&main, part, page.get());
        CiFileItem record;
        if (bll.GetPool().AnalyzeFile(Utf8ToWString(picture.string()), main.m_hWnd, record) == ImgTaskState::Analysed)
            bll.GetList().Add(record);
        page->RefreshListState();
        page->OnActivate(1, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
        shot::Hold(opt.holdMs);

        SOUI::SWindow* panel = main.FindChildByName(L"winImageRight");
        std::vector<int> order = {0, 1, 2, 3};
        do {
            std::string name;
            for (int m : order) name += static_cast<char>('A' + m);
            std::vector<int> clicks = order;
            clicks.push_back(order.front());
            for (size_t step = 0; step < clicks.size(); ++step) {
                SOUI::SWindow* radio = main.FindChildByName(kRadios[clicks[step]]);
                if (!radio || !panel) return 1;
                const SOUI::CPoint at = radio->GetWindowRect().CenterPoint();
                main.OnNativeMouse(WM_MOUSEMOVE, 0, at);
                main.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
                main.OnNativeMouse(WM_LBUTTONUP, 0, at);
                shot::Hold(60);
                int checked = 0;
                std::string which;
                for (int r = 0; r < 4; ++r) {
                    if (main.FindChildByName(kRadios[r])->IsChecked()) {
                        ++checked;
                        which += static_cast<char>('A' + r);
                    }
                }
                const int mode = bll.GetSettings().workArgs.mode;
                const bool ok = checked == 1 && which[0] - 'A' == clicks[step] && mode == clicks[step];
                if (!ok) ++wrong;
                std::printf("order %s step %zu: clicked %c, checked %s, settings mode %c%s\n", name.c_str(), step,
                            'A' + clicks[step], which.empty() ? "none" : which.c_str(), 'A' + mode,
                            ok ? "" : "  <-- wrong");
                SOUI::CRect area = panel->GetWindowRect();
                area.OffsetRect(main.GetWindowRect().TopLeft());
                const fs::path png = outDir / ("order-" + name + "-step-" + std::to_string(step) + ".png");
                if (shot::SaveScreen(area, png.string())) ++pictures;
            }
        } while (std::next_permutation(order.begin(), order.end()));
        main.DestroyWindow();
        page.reset();
    }
    fs::remove_all(scratch);
    std::printf("%d pictures in %s; %d clicks left other than one radio checked\n", pictures, outDir.c_str(), wrong);
    return wrong == 0 ? 0 : 1;
}
