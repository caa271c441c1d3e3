// Shows the result box, the general settings dialog or the toast over a main-window stand-in
// on the GTK host and saves a picture of that part of the screen. A tool for looking at them,
// not a test. Scenes (--scene): result, settings, toast.
//
// clang-format off
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/ui/ui_dialogs_shot --scene result --out /tmp/result.png'
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/ui/ui_dialogs_shot --scene settings --out /tmp/settings.png'
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build/tests/ui/ui_dialogs_shot --scene toast --out /tmp/toast.png'
// clang-format on
// With GDK_SCALE=2 before xvfb-run (and a larger screen) the scene is drawn at 200 %.
// The settings are read from a scratch data folder, never the user's.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kit/native.h"
#include "services/global_setting.h"
#include "tests/ui/fake_clock.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/dlg_file_com_set.h"
#include "ui/dlg_tip_h.h"
#include "ui/toast_own.h"

namespace {

using pressa::kit::TestDriver;

// Runs the dialog over the main window and takes the picture from inside its loop.
bool ShootDialog(SDlgBase& dlg, SDlgBaseWnd& main, const shot::Options& opt) {
    bool saved = false;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* host) {
        TestDriver::RunUntil(
            [&] {
                SDlgBaseWnd* mask = dlg.GetMaskWnd();
                return host->GetNative()->IsDrawn() && (!mask || mask->GetNative()->IsDrawn());
            },
            std::chrono::seconds(10));
        shot::Hold(opt.holdMs);
        SOUI::CRect area = main.GetWindowRect();
        area.InflateRect(24, 24);
        saved = shot::SaveScreen(area, opt.out);
        host->EndDialog(8);
    });
    dlg.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"dialogs.png", 1500, 100, "result"});
    auto scratch = std::filesystem::temp_directory_path() / ("pressa-dialogs-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    setenv("PRESSA_DATA_DIR", scratch.c_str(), 1);

    bool saved = false;
    int failure = 0;
    {
        shot::ToolApp tool("main_standin", pressa::test::kMainStandIn);
        failure = tool.failure();
        if (!failure) {
            SDlgBaseWnd main(L"LAYOUT:main_standin");
            main.Create(nullptr, 160, 90, 0, 0);
            pressa::test::LayOutAsMainWindow(main);
            main.ShowWindow(SW_SHOWNORMAL);
            CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
            TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
            if (opt.scene == "result") {
                SDlgTipH box(SDlgTipH::kModeExportSuccess, L"", L"", L"导出成功", L"确认", L"取消");
                saved = ShootDialog(box, main, opt);
            } else if (opt.scene == "settings") {
                GlobalSetting::Instance().videoHw = false;
                SDlgFileComSet dlg(L"LAYOUT:dlg_file_com_set", main.m_hWnd, 320, 148);
                saved = ShootDialog(dlg, main, opt);
            } else if (opt.scene == "toast") {
                // A clock that never moves keeps the toast on screen for the picture.
                pressa::test::FakeClock still;
                pressa::ui::SetTimerService(&still);
                SDlgToastOwn* toast = GetToastOwn();
                toast->CreateHidden();
                toast->Show(SOUI::TR(L"配置成功", L"text"), L"");
                TestDriver::RunUntil([&] { return toast->GetNative()->IsDrawn(); }, std::chrono::seconds(10));
                shot::Hold(opt.holdMs);
                SOUI::CRect area = main.GetWindowRect();
                area.InflateRect(24, 24);
                saved = shot::SaveScreen(area, opt.out);
                toast->DestroyWindow();
                pressa::ui::SetTimerService(nullptr);
            } else {
                std::fprintf(stderr, "unknown scene %s (result, settings, toast)\n", opt.scene.c_str());
                failure = 2;
            }
            main.DestroyWindow();
        }
    }
    std::filesystem::remove_all(scratch);
    return failure ? failure : shot::Finish(saved, opt.out);
}
