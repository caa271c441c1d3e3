#pragma once
// What the screenshot tools share: the program's resources with a main-window stand-in, a
// wait on the running loop, and a picture of part of the screen.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit/testing/test_driver.h"
#include "tests/ui/ui_resources.h"

namespace uitest {

// The program's resources, the stand-in's layout (written into `scratch`) and the global UI
// definitions.
inline bool LoadShotResources(SOUI::SApplication& app, const std::string& sourceDir,
                              const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch / "layout");
    std::ofstream(scratch / "layout" / "main.xml") << kMainStandIn;
    std::ofstream(scratch / "index.xml")
        << R"(<resource><LAYOUT><file name="main_standin" path="layout/main.xml"/></LAYOUT></resource>)";
    return AddResourceFolder(app, sourceDir + "/resources") && AddResourceFolder(app, scratch.string()) &&
           LoadGlobalDefs(app);
}

// Runs the loop for that long (the compositor and animations catch up).
inline void RunFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pressa::kit::TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                      std::chrono::milliseconds(ms + 1000));
}

// Saves what the screen shows of `area` as a PNG.
inline bool SaveScreen(const SOUI::CRect& area, const std::string& path) {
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

}  // namespace uitest
