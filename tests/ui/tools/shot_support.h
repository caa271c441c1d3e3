#pragma once
// What the screenshot tools share: the program's resources with a layout of the tool's own,
// and a picture of part of the screen.
#include <gdk/gdk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/kit/testing/test_driver.h"
#include "tests/ui/ui_resources.h"

namespace shot {

// The program's resources, the global UI definitions, and one layout ("LAYOUT:name") written
// to a scratch folder for as long as the object lives.
class ToolResources {
public:
    ToolResources(SOUI::SApplication& app, const std::string& layoutName, const char* layoutXml)
        : scratch_(std::filesystem::temp_directory_path() / ("pressa-shot-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(scratch_ / "layout");
        std::ofstream(scratch_ / "layout" / "tool.xml") << layoutXml;
        std::ofstream(scratch_ / "index.xml")
            << "<resource><LAYOUT><file name=\"" << layoutName << "\" path=\"layout/tool.xml\"/></LAYOUT></resource>";
        ok_ = pressa::test::AddResourceFolder(app, std::string(PRESSA_SOURCE_DIR) + "/resources") &&
              pressa::test::AddResourceFolder(app, scratch_.string()) && pressa::test::LoadGlobalDefs(app);
    }
    ~ToolResources() { std::filesystem::remove_all(scratch_); }
    ToolResources(const ToolResources&) = delete;
    ToolResources& operator=(const ToolResources&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path scratch_;
    bool ok_ = false;
};

// The tools' options: --out FILE, --hold-ms N (time for the compositor before the picture),
// --scale N (percent), --scene NAME (what a tool with several scenes shows).
struct Options {
    std::string out;
    int holdMs = 1500;
    int scale = 100;
    std::string scene;
};

inline Options ParseOptions(int argc, char** argv, Options options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--out") options.out = argv[i + 1];
        else if (a == "--hold-ms") options.holdMs = std::atoi(argv[i + 1]);
        else if (a == "--scale") options.scale = std::atoi(argv[i + 1]);
        else if (a == "--scene") options.scene = argv[i + 1];
    }
    return options;
}

// The application on the GTK host, sized in dp, with the program's resources and the tool's
// layout. failure() is the exit code to end with when that could not be had (after saying
// why), else 0.
class ToolApp {
public:
    ToolApp(const std::string& layoutName, const char* layoutXml)
        : prepared_(Prepare()), app_(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk) {
        if (app_.GetHostKind() != SOUI::HostKind::Gtk) {
            std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
            failure_ = 2;
            return;
        }
        resources_ = std::make_unique<ToolResources>(app_, layoutName, layoutXml);
        if (!resources_->ok()) {
            std::fprintf(stderr, "the program's resources did not load\n");
            failure_ = 1;
        }
    }
    SOUI::SApplication& app() { return app_; }
    int failure() const { return failure_; }

private:
    static bool Prepare() {
        setenv("NO_AT_BRIDGE", "1", 1);
        SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
        return true;
    }
    bool prepared_;
    SOUI::SApplication app_;
    std::unique_ptr<ToolResources> resources_;
    int failure_ = 0;
};

// The application on the GTK host with layouts in dp, for tools that load resources of their
// own; null (after saying so) without a display.
inline std::unique_ptr<SOUI::SApplication> StartApp() {
    setenv("NO_AT_BRIDGE", "1", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"MainClsLsPicCompressor", SOUI::HostKind::Gtk);
    if (app->GetHostKind() == SOUI::HostKind::Gtk) return app;
    std::fprintf(stderr, "no display: run under xvfb-run or on a desktop\n");
    return nullptr;
}

// The tool's exit code, after naming the picture or saying that it was not saved.
inline int Finish(bool saved, const std::string& out) {
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

// Runs the loop for that long (the compositor draws meanwhile).
inline void Hold(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pressa::kit::TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                      std::chrono::milliseconds(ms + 1000));
}

// Saves that part of the screen as a PNG.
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

}  // namespace shot
