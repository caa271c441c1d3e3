#pragma once
// What the screenshot tools share: their options, a GTK application with the program's
// resources and a layout of the tool's own, waiting on the loop, and pictures of the screen
// (GTK host, under Xvfb or on a desktop).
#include <gdk/gdk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/testing/test_driver.h"
#include "tests/ui/ui_resources.h"

namespace uitest {

// "--name value" pairs of the command line, by name without the dashes.
inline std::map<std::string, std::string> ShotOptions(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]).rfind("--", 0) == 0) options[argv[i] + 2] = argv[i + 1];
    return options;
}

// The tool's GTK application: the program's resources, its global UI definitions and the
// tool's own layout as LAYOUT:`layoutName`. ok() is false (after saying why) without a
// display or when the resources do not load.
class ShotApp {
public:
    ShotApp(const std::string& layoutName, const std::string& layoutXml) {
        setenv("NO_AT_BRIDGE", "1", 1);
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
        if (app_->GetHostKind() != SOUI::HostKind::Gtk) {
            std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
            return;
        }
        scratch_ = std::filesystem::temp_directory_path() / ("pressa-shot-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch_ / "layout");
        std::ofstream(scratch_ / "layout" / "shot.xml") << layoutXml;
        std::ofstream(scratch_ / "index.xml")
            << "<resource><LAYOUT><file name=\"" + layoutName + "\" path=\"layout/shot.xml\"/></LAYOUT></resource>";
        ok_ = AddResourceFolder(*app_, std::string(PRESSA_SOURCE_DIR) + "/resources") &&
              AddResourceFolder(*app_, scratch_.string()) && LoadGlobalDefs(*app_);
        if (!ok_) std::fprintf(stderr, "the program's resources did not load\n");
    }
    ~ShotApp() {
        app_.reset();
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    }
    bool ok() const { return ok_; }
    SOUI::SApplication& app() { return *app_; }

private:
    std::unique_ptr<SOUI::SApplication> app_;
    std::filesystem::path scratch_;
    bool ok_ = false;
};

// Runs the loop for `ms` milliseconds (the compositor catches up meanwhile).
inline void Hold(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pressa::kit::TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                      std::chrono::milliseconds(ms + 1000));
}

// Saves the part of the screen inside `area` (screen coordinates) as a PNG.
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
