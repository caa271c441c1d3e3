// Shows the message box over a main-window stand-in on the GTK host and saves a picture of
// that part of the screen. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_message_box_shot --out /tmp/box.png'
//
// The compositor (xcompmgr, without its own shadows) lets the translucent mask and the box's
// shadow blend as they do on a desktop. --hold-ms N waits that long for the compositor before
// the picture is taken.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui/tools/screen_shot.h"

int main(int argc, char** argv) {
    std::string out = "message_box.png";
    int holdMs = 1500;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--out") out = argv[i + 1];
        else if (a == "--hold-ms") holdMs = std::atoi(argv[i + 1]);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    SOUI::SApplication app(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
    if (app.GetHostKind() != SOUI::HostKind::Gtk) {
        std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
        return 2;
    }
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("pressa-shot-" + std::to_string(getpid()));
    if (!uitest::LoadShotResources(app, PRESSA_SOURCE_DIR, scratch)) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        uitest::ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            uitest::RunFor(holdMs);
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(24, 24);
            saved = uitest::SaveScreen(area, out);
            dlg->EndDialog(1);
        });
        main.DestroyWindow();
    }
    std::filesystem::remove_all(scratch);
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
