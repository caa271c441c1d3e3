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

#include "tests/ui/ui_resources.h"

namespace {

bool SaveScreen(const SOUI::CRect& area, const std::string& path) {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return false;
    SOUI::CRect screen(0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    SOUI::CRect rc;
    if (!rc.IntersectRect(area, screen)) return false;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, rc.left, rc.top, rc.Width(), rc.Height());
    if (!pb) return false;
    GError* err = nullptr;
    bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr);
    if (err) {
        std::fprintf(stderr, "%s\n", err->message);
        g_error_free(err);
    }
    g_object_unref(pb);
    return ok;
}

}  // namespace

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
    std::filesystem::create_directories(scratch / "layout");
    std::ofstream(scratch / "layout" / "main.xml") << pressa::test::kMainStandIn;
    std::ofstream(scratch / "index.xml")
        << R"(<resource><LAYOUT><file name="main_standin" path="layout/main.xml"/></LAYOUT></resource>)";
    if (!pressa::test::AddResourceFolder(app, std::string(PRESSA_SOURCE_DIR) + "/resources") ||
        !pressa::test::AddResourceFolder(app, scratch.string()) || !pressa::test::LoadGlobalDefs(app)) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:main_standin");
        main.Create(nullptr, 160, 90, 0, 0);
        pressa::test::ShowPromptOverMain(main, [&](SOUI::SHostDialog* dlg) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
            pressa::kit::TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                              std::chrono::milliseconds(holdMs + 1000));
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(24, 24);
            saved = SaveScreen(area, out);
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
