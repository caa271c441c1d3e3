// Shows the message box over a main-window stand-in on the GTK host and saves a picture of
// that part of the screen. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_message_box_shot --out /tmp/box.png'
//
// The compositor (xcompmgr, without its own shadows) lets the translucent mask and the box's
// shadow blend as they do on a desktop. --hold-ms N waits that long for the compositor before
// the picture is taken.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit/winapi.h"
#include "tests/ui/tools/screen_capture.h"
#include "tests/ui/ui_resources.h"

int main(int argc, char** argv) {
    uitest::ShotOptions options = uitest::ParseShotOptions(argc, argv, {"message_box.png", 1500, ""});
    std::unique_ptr<SOUI::SApplication> started = uitest::StartShotApp();
    if (!started) return 2;
    SOUI::SApplication& app = *started;
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("pressa-shot-" + std::to_string(getpid()));
    if (!uitest::LoadProgramResources(app, PRESSA_SOURCE_DIR, scratch)) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        uitest::LayOutAsMainWindow(main);
        uitest::ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.holdMs);
            pressa::kit::TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                              std::chrono::milliseconds(options.holdMs + 1000));
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(24, 24);
            saved = uitest::SaveScreen(area, options.out);
            dlg->EndDialog(1);
        });
        main.DestroyWindow();
    }
    std::filesystem::remove_all(scratch);
    return uitest::FinishShot(saved, options.out);
}
