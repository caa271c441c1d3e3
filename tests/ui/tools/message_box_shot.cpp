// Shows the message box over a main-window stand-in on the GTK host and saves a picture of
// that part of the screen. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_message_box_shot --out /tmp/box.png'
//
// The compositor (xcompmgr, without its own shadows) lets the translucent mask and the box's
// shadow blend as they do on a desktop. --hold-ms N waits that long for the compositor before
// the picture is taken.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/ui/tools/screen_shot.h"
#include "tests/ui/ui_resources.h"

int main(int argc, char** argv) {
    std::map<std::string, std::string> options = uitest::ShotOptions(argc, argv);
    std::string out = options.count("out") ? options["out"] : "message_box.png";
    int holdMs = options.count("hold-ms") ? std::atoi(options["hold-ms"].c_str()) : 1500;
    uitest::ShotApp shot("main_standin", uitest::kMainStandIn);
    if (!shot.ok()) return shot.app().GetHostKind() != SOUI::HostKind::Gtk ? 2 : 1;

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        uitest::ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            uitest::Hold(holdMs);
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(24, 24);
            saved = uitest::SaveScreen(area, out);
            dlg->EndDialog(1);
        });
        main.DestroyWindow();
    }
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
