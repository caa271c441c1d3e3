// Shows one scene of the program's windows and the kit's controls on the GTK host and saves a
// picture of that part of the screen, to look at how they come out at a display's scaling.
// A tool, not a test. Scenes:
//   demo   the kit's controls (caption, image, texts, checks, radios, progress, slider, buttons,
//          tabs, scroll view) with the default tooltip of the close button
//   list   edit, list box and list view with its header, and the combo box dropped down
//   tips   the page tooltip (dark, with its arrow) over a cell
//   imgex  image controls with pictures loaded from files: stretched, cut to a circle, the
//          whole control clipped to its ellipse, tiled
//
// At 100 %, at GDK's factor 2 and at a font resolution of 144 DPI (xrdb; -noreset keeps
// the resource after xrdb itself disconnects), with S="-screen 0 2560x1600x24":
// clang-format off
//   xvfb-run -a -s "$S" sh -c 'xcompmgr & build/tests/ui/ui_display_shot --scene demo --out /tmp/demo.png'
//   GDK_SCALE=2 xvfb-run -a -s "$S" sh -c 'xcompmgr & build/tests/ui/ui_display_shot --scene demo --out /tmp/demo2.png'
//   xvfb-run -a -s "$S -noreset" sh -c 'echo Xft.dpi: 144 | xrdb -merge; xcompmgr & build/tests/ui/ui_display_shot --scene demo --out /tmp/demo144.png'
// clang-format on
#include <cairo.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit/testing/test_driver.h"
#include "platform/kit/winapi.h"
#include "tests/platform/kit/demo_list_adapter.h"
#include "tests/ui/tools/shot_support.h"
#include "tests/ui/ui_resources.h"
#include "ui/image_wnd_ex.h"
#include "ui/tooltip.h"

namespace {

using pressa::kit::TestDriver;
using SOUI::CRect;

void Wait(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // A timer keeps the loop waking while it waits.
    guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    TestDriver::RunUntil([&] { return std::chrono::steady_clock::now() >= until; },
                         std::chrono::milliseconds(ms + 1000));
    g_source_remove(tick);
}

// A modeless window of the program, scaled for the display as the main window is.
std::unique_ptr<SDlgBaseWnd> Open(const wchar_t* layout, int x, int y) {
    auto w = std::make_unique<SDlgBaseWnd>(layout);
    w->Create(nullptr, x, y, 0, 0);
    pressa::test::LayOutAsMainWindow(*w);
    w->ShowWindow(SW_SHOWNORMAL);
    TestDriver::RunUntil([&] { return w->GetNative()->IsDrawn(); }, std::chrono::seconds(10));
    return w;
}

// Rests the mouse on an element, as a user would to see its tip.
void Rest(SOUI::SHostWnd* host, const wchar_t* name) {
    TestDriver d(host);
    SOUI::CPoint pt = d.CenterOf(d.Find(name));
    d.MoveTo(pt);
    d.MoveTo(pt);
}

// A picture with something to see in it: a diagonal gradient with rings.
void WritePicture(const std::string& path, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.18, 0.48, 1.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 1.0, 0.55, 0.2);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    cairo_set_line_width(cr, 3);
    for (int r = 8; r < w; r += 14) {
        cairo_arc(cr, w * 0.3, h * 0.35, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

const char* kImgexLayout = R"(<SOUI name="imgex_demo" title="imgex" width="560" height="200">
 <root colorBkgnd="#FFFFFF" layout="hbox" padding="20" interval="20" gravity="center">
  <imgex name="stretched" size="120,80" url="{pic}"/>
  <imgex name="circle" size="80,80" shape="circle" url="{pic}"/>
  <imgex name="clipped" size="120,80" shape="circle" wndShapeChange="1" colorBkgnd="#2F7BFF" url="{pic}"/>
  <imgex name="tiled" size="120,80" tile="2" url="{small}"/>
 </root>
</SOUI>)";

std::string Replace(std::string s, const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options options = shot::ParseOptions(argc, argv, {"display.png", 1200, 100, "demo"});
    std::unique_ptr<SOUI::SApplication> started = shot::StartApp();
    if (!started) return 2;
    SOUI::SApplication& app = *started;
    app.RegisterWindowClass<SImageWndEx>();
    std::string src = PRESSA_SOURCE_DIR;
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("pressa-display-shot-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    WritePicture((scratch / "pic.png").string(), 240, 160);
    WritePicture((scratch / "small.png").string(), 40, 40);
    std::string layout = Replace(Replace(kImgexLayout, "{pic}", "file://" + (scratch / "pic.png").string()), "{small}",
                                 "file://" + (scratch / "small.png").string());
    auto* demo = new SOUI::SResProviderFiles;
    bool ok = demo->Init(src + "/resources/demo");
    if (ok) app.AddResProvider(demo, L"UIDEF:init");
    demo->Release();
    if (!ok || !pressa::test::LoadProgramResources(app, src, scratch, {{"imgex_demo", layout}})) {
        std::fprintf(stderr, "the resources did not load\n");
        return 1;
    }

    std::vector<std::unique_ptr<SDlgBaseWnd>> windows;
    CRect area;
    pressa::test::DemoListAdapter* adapter = nullptr;
    if (options.scene == "demo") {
        windows.push_back(Open(L"LAYOUT:demo_main", 400, 300));
        Rest(windows.back().get(), L"btn_close");
        Wait(options.holdMs);
        area = windows.back()->GetWindowRect();
        STooltipCmn* tip = windows.back()->GetTooltipMgr()->GetDefaultTip();
        if (tip && tip->IsWindowVisible()) area.UnionRect(area, tip->GetWindowRect());
    } else if (options.scene == "list") {
        windows.push_back(Open(L"LAYOUT:demo_list", 400, 300));
        if (auto* lv = windows.back()->FindChildByName2<SOUI::SMCListView>(L"lv_files")) {
            adapter = new pressa::test::DemoListAdapter(200);
            lv->SetAdapter(adapter);
        }
        TestDriver(windows.back().get()).Click(L"cbx_format");
        Wait(options.holdMs);
        area = windows.back()->GetWindowRect();
        area.bottom += 200;
    } else if (options.scene == "tips") {
        windows.push_back(Open(L"LAYOUT:demo_list", 400, 300));
        auto* pageTip = new STooltip;
        pageTip->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0);
        ::SendMessage(pageTip->m_hWnd, WM_INITDIALOG, 0, 0);
        pageTip->ShowWindow(SW_HIDE);
        SOUI::SWindow* target = windows.back()->FindChildByName(L"lb_modes");
        target->SetToolTipText(L"快速压缩：保持画质\n体积减小约 60%");
        windows.back()->GetTooltipMgr()->SetWindowToolTip(target, pageTip);
        Rest(windows.back().get(), L"lb_modes");
        Wait(options.holdMs);
        area = windows.back()->GetWindowRect();
        if (pageTip->IsWindowVisible()) area.UnionRect(area, pageTip->GetWindowRect());
    } else if (options.scene == "imgex") {
        windows.push_back(Open(L"LAYOUT:imgex_demo", 400, 300));
        Wait(options.holdMs);
        area = windows.back()->GetWindowRect();
    } else {
        std::fprintf(stderr, "scenes: demo, list, tips, imgex\n");
        return 2;
    }
    area.InflateRect(24, 24);
    bool saved = shot::SaveScreen(area, options.out);
    for (auto& w : windows)
        if (w->m_hWnd) w->DestroyWindow();
    windows.clear();
    if (adapter) adapter->Release();
    std::filesystem::remove_all(scratch);
    return shot::Finish(saved, options.out);
}
