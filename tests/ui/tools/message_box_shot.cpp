// Shows the message box over a main-window stand-in on the GTK host and saves a picture of
// that part of the screen. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_message_box_shot --out /tmp/box.png'
//
// The compositor (xcompmgr, without its own shadows) lets the translucent mask and the box's
// shadow blend as they do on a desktop. --hold-ms N waits that long for the compositor before
// the picture is taken.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/ui/tools/shot_support.h"

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"message_box.png", 1500, 100, ""});
    shot::ToolApp tool("main_standin", pressa::test::kMainStandIn);
    if (tool.failure()) return tool.failure();

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        pressa::test::LayOutAsMainWindow(main);
        pressa::test::ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            shot::Hold(opt.holdMs);
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(24, 24);
            saved = shot::SaveScreen(area, opt.out);
            dlg->EndDialog(1);
        });
        main.DestroyWindow();
    }
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", opt.out.c_str());
    return 0;
}
