// The GTK host under a display (Xvfb in CI): the demo window drawn by GTK matches the
// headless picture, and real input reaches the element tree.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using kittest::ColorNear;

namespace {

class GtkHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        pressa::kit::MessageLoop::Resume();
        // The accessibility bridge keeps a session-bus connection for the life of the process.
        setenv("NO_AT_BRIDGE", "1", 1);
        app_ = std::make_unique<SApplication>(nullptr, nullptr, L"PressaKitGtk", HostKind::Gtk);
        if (app_->GetHostKind() != HostKind::Gtk) GTEST_SKIP() << "the display does not open";
        kittest::LoadDemo(*app_);
    }
    void TearDown() override {
        host_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
        app_.reset();
        pressa::kit::MessageLoop::RunUntilIdle();
    }
    void Show() {
        host_ = std::make_unique<SHostWnd>(L"LAYOUT:demo_main");
        ASSERT_NE(host_->Create(nullptr, 40, 40, 0, 0), nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host_->GetNative()->IsDrawn(); }));
        pressa::kit::TestDriver::RunUntilIdle();
    }
    std::unique_ptr<SApplication> app_;
    std::unique_ptr<SHostWnd> host_;
};

TEST_F(GtkHost, DemoWindowAgreesWithTheHeadlessPicture) {
    Show();
    SAutoRefPtr<IBitmap> shown, headless;
    shown.Attach(host_->GetNative()->Capture());
    ASSERT_TRUE(shown);
    headless.Attach(host_->RenderToBitmap());
    ASSERT_EQ(shown->Size(), headless->Size());

    // Known points of the layout: exact colours in both pictures.
    auto at = [&](const wchar_t* name, int dx, int dy) {
        CRect r = host_->FindChildByName(name)->GetWindowRect();
        return CPoint(r.left + dx, r.top + dy);
    };
    const std::pair<CPoint, std::uint32_t> points[] = {
        {CPoint(300, 3), 0xFF2A2B32},
        {CPoint(636, 416), 0xFFF5F6FA},
        {at(L"logo", 1, 1), 0xFFFF8800},
        {at(L"btn_ok", 2, 2), 0xFF017FFF},
        {at(L"progress", 10, 5), 0xFF017FFF},
        {at(L"progress", 250, 5), 0xFFE5E5E5},
    };
    for (const auto& [pt, color] : points) {
        EXPECT_TRUE(ColorNear(shown->GetPixel(pt.x, pt.y), color)) << pt.x << "," << pt.y;
        EXPECT_TRUE(ColorNear(headless->GetPixel(pt.x, pt.y), color)) << pt.x << "," << pt.y;
    }
    // And the pictures as a whole: text may be hinted differently, nothing else.
    long long diff = 0;
    int far = 0;
    for (int y = 0; y < shown->Height(); ++y)
        for (int x = 0; x < shown->Width(); ++x) {
            std::uint32_t a = shown->GetPixel(x, y), b = headless->GetPixel(x, y);
            int d = 0;
            for (int s = 0; s < 24; s += 8) d += std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff));
            diff += d;
            far += d > 96;
        }
    int total = shown->Width() * shown->Height();
    EXPECT_LT(far, total / 50) << "pixels that differ a lot";
    EXPECT_LT(diff / total, 6) << "mean difference per pixel";
}

TEST_F(GtkHost, PointerInputReachesTheTree) {
    Show();
    int clicks = 0;
    host_->FindChildByName(L"btn_ok")->GetEventSet()->subscribeEvent(EVT_CMD, [&](EventArgs*) { return ++clicks, true; });
    CRect ok = host_->FindChildByName(L"btn_ok")->GetWindowRect();
    // A real click through the X server (xdotool moves the pointer and presses).
    CPoint c = ok.CenterPoint();
    POINT screen = c;
    ::ClientToScreen(host_->m_hWnd, &screen);
    std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0) << "xdotool is installed";
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return clicks > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(host_->FindChildByName(L"btn_ok")->GetState() & WndState_Hover);
}

}  // namespace
