#pragma once
// What the picture tools share: their options, their GTK application and saving part of the
// screen as a PNG.
#include <gdk/gdk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/types.h"

namespace uitest {

// --out FILE, --hold-ms N (how long to wait for the compositor) and --scene NAME.
struct ShotOptions {
    std::string out;
    int holdMs = 1500;
    std::string scene;
};

inline ShotOptions ParseShotOptions(int argc, char** argv, ShotOptions options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--out") options.out = argv[i + 1];
        else if (a == "--scene") options.scene = argv[i + 1];
        else if (a == "--hold-ms") options.holdMs = std::atoi(argv[i + 1]);
    }
    return options;
}

// The tool's application on the GTK host, with layouts in dp as the program has them; null
// (after saying so) without a display.
inline std::unique_ptr<SOUI::SApplication> StartShotApp() {
    setenv("NO_AT_BRIDGE", "1", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
    if (app->GetHostKind() == SOUI::HostKind::Gtk) return app;
    std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
    return nullptr;
}

// Part of the screen (screen coordinates of the windows; device pixels in the file).
inline bool SaveScreen(const SOUI::CRect& area, const std::string& path) {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return false;
    SOUI::CRect screen(0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    SOUI::CRect rc;
    if (!rc.IntersectRect(area, screen)) return false;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, rc.left, rc.top, rc.Width(), rc.Height());
    if (!pb) return false;
    bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
    return ok;
}

// The tool's exit code, after naming the picture or saying that it was not saved.
inline int FinishShot(bool saved, const std::string& out) {
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace uitest
