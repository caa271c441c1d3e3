// How the GTK host divides a display's scaling with GDK. GDK draws every window at its
// monitor's integer scale factor (GDK_SCALE=2 here, set before GTK starts, so this suite is
// a program of its own); the kit scales layouts for the font resolution alone. A window at
// scale factor 2 therefore keeps its size in pixels and is drawn with four device pixels per
// pixel, and only a change of the font resolution tells a window that its DPI changed.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;

namespace {

TEST(LayoutDpi, ComesFromTheFontResolutionAlone) {
    const std::pair<double, int> cases[] = {{96, 96},     {144, 144}, {143.6, 144}, {192, 192},
                                            {120.4, 120}, {0, 96},    {-1, 96}};
    for (auto [resolution, dpi] : cases)
        EXPECT_EQ(pressa::kit::LayoutDpiForFontResolution(resolution), dpi) << resolution;
}

// A host that records the DPI changes it is told of.
class RecordingHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD mapId = 0) override {
        if (msg == WM_DPICHANGED) dpiChanges.push_back(HIWORD(wParam));
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, mapId);
    }
    std::vector<int> dpiChanges;
};

class GtkScale : public pressa::test::KitTest {
protected:
    void SetUp() override {
        app_ = pressa::test::StartGtkAtScale2(L"PressaKitGtkScale");
        if (!app_) GTEST_SKIP() << "no X display";
        screen_ = gdk_screen_get_default();
        gdk_screen_set_resolution(screen_, 96);
        AddResources({{"LAYOUT:box", R"(<SOUI width="200" height="100"><root colorBkgnd="#2060C0">
            <window pos="0,0,@100,@50" colorBkgnd="#E02020"/></root></SOUI>)"}});
        host_ = std::make_unique<RecordingHost>(L"LAYOUT:box");
        ASSERT_NE(host_->Create(nullptr, 30, 30, 0, 0), nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host_->GetNative()->IsDrawn(); }));
        pressa::kit::TestDriver::RunUntilIdle();
    }
    void TearDown() override {
        if (host_) host_->DestroyWindow();
        host_.reset();
        if (screen_) gdk_screen_set_resolution(screen_, 96);
        KitTest::TearDown();
    }
    int WindowScaleFactor() const {
        GdkWindow* w = gdk_get_default_root_window();
        return w ? gdk_window_get_scale_factor(w) : 1;
    }

    GdkScreen* screen_ = nullptr;
    std::unique_ptr<RecordingHost> host_;
};

TEST_F(GtkScale, AWindowKeepsItsPixelSizeAndIsDrawnInDevicePixels) {
    ASSERT_EQ(WindowScaleFactor(), 2) << "GDK_SCALE=2 took effect";
    EXPECT_EQ(pressa::kit::GetDpiForWindow(host_->m_hWnd), 96) << "the scale factor does not enter the layout DPI";
    EXPECT_EQ(host_->GetWindowRect().Size(), CSize(200, 100));
    SAutoRefPtr<IBitmap> shown;
    shown.Attach(host_->GetNative()->Capture());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Size(), CSize(400, 200)) << "two device pixels per pixel each way";
    EXPECT_TRUE(pressa::test::ColorNear(shown->GetPixel(198, 98), 0xFFE02020)) << "the inner box ends at 100,50";
    EXPECT_TRUE(pressa::test::ColorNear(shown->GetPixel(202, 102), 0xFF2060C0));
    EXPECT_TRUE(host_->dpiChanges.empty());
}

TEST_F(GtkScale, OnlyANewFontResolutionTellsTheWindowOfADpiChange) {
    gdk_screen_set_resolution(screen_, 144);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_EQ(pressa::kit::GetDpiForWindow(host_->m_hWnd), 144);
    ASSERT_EQ(host_->dpiChanges, std::vector<int>{144});
    gdk_screen_set_resolution(screen_, 144);
    g_object_notify(G_OBJECT(screen_), "resolution");
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_EQ(host_->dpiChanges, std::vector<int>{144}) << "the same resolution again changes nothing";
    gdk_screen_set_resolution(screen_, 96);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_EQ(host_->dpiChanges, (std::vector<int>{144, 96}));
}

}  // namespace
