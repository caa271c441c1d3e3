// Real windows under a window manager (openbox on the test display): the host's state follows
// the manager's both ways, a maximised window fills the work area with no shadow frame, and a
// window larger than the work area opens at the largest size that fits, centred.
#include <gtk/gtk.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/window_manager.h"

using namespace SOUI;

namespace {

using pressa::kit::TestDriver;

// The title every host in this suite gets; FindXWindow looks the X window up by it, so at most one
// window with it may exist at a time, which is why the size cases wait for each window to
// disappear before the next one.
const char kTitle[] = "PressaWindowStateTest";

class GtkWindowManager : public pressa::test::KitTest {
protected:
    // Repeats KitTest's own setup rather than calling it, but with HostKind::Gtk, so app_ is a GTK
    // application; TearDown still goes through KitTest::TearDown.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // Keeps GTK from opening an accessibility bus connection for these windows.
        setenv("NO_AT_BRIDGE", "1", 1);
        // HOME and XDG_CONFIG_HOME point into the test data folder, and the memory GSettings
        // backend keeps settings in memory only, so no user configuration reaches these windows.
        std::string home = (pressa::test::data_dir() / "home").string();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // One manager for the whole suite: a manager that stops leaves its check window named
        // on the root window for a moment, so that a new one would seem to answer before it
        // manages anything.
        if (!wm_) wm_ = std::make_unique<pressa::test::WindowManager>();
        // Checked in every test, so a suite without openbox fails on every test with the same
        // hint.
        ASSERT_TRUE(wm_->ok()) << "openbox is installed (scripts/deps/kit.list)";
        pressa::kit::MessageLoop::Resume();
        SLayoutSize::setDefUnit(SLayoutSize::px);
        app_ = std::make_unique<SApplication>(nullptr, nullptr, L"PressaKitWm", HostKind::Gtk);
        // When the display does not open, the application comes up with another host kind; the
        // test is skipped rather than failed.
        if (app_->GetHostKind() != HostKind::Gtk) GTEST_SKIP() << "the display does not open";
    }
    void TearDown() override {
        // The host goes first and its pending events are run while the GTK application still
        // exists; KitTest::TearDown then drops app_.
        host_.reset();
        TestDriver::RunUntilIdle();
        KitTest::TearDown();
    }
    // Runs once, after the suite's last test, so each test shares the manager started by the first
    // SetUp.
    static void TearDownTestSuite() { wm_.reset(); }
    // Opens a 400 x 300 translucent window whose root leaves a 7 pixel padding for its frame skin
    // around the rounded body, then waits until it is drawn and the manager has mapped it under
    // kTitle, storing its X id in xid_ for StateHas.
    void Show() {
        host_ = MakeHost(std::string(R"(<SOUI name="framed" title=")") + kTitle +
                         R"(" width="400" height="300" translucent="1" resizable="1">
          <root skin="frame_skin" padding="7">
            <window name="body" size="-2,-2" colorBkgnd="#2F7BFF" round="6,6"/>
          </root></SOUI>)");
        host_->ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return host_->GetNative()->IsDrawn(); }));
        ASSERT_TRUE(TestDriver::RunUntil([&] { return (xid_ = pressa::test::FindXWindow(kTitle)) != 0; }));
    }
    // A substring test on the window's _NET_WM_STATE as text; xid_ must have been set by Show
    // first.
    bool StateHas(const char* atom) { return pressa::test::NetWmState(xid_).find(atom) != std::string::npos; }

    static inline std::unique_ptr<pressa::test::WindowManager> wm_;
    std::unique_ptr<SHostWnd> host_;
    unsigned long xid_ = 0;
};

TEST_F(GtkWindowManager, MinimiseRestoreFromTheManagerMinimiseAgain) {
    // ASSERT failures inside Show only leave Show, so the wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(Show());
    // Three rounds show that minimising from the program still works after a restore that came
    // from outside.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        host_->ShowWindow(SW_MINIMIZE);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return StateHas("_NET_WM_STATE_HIDDEN"); }))
            << "the program's minimise reached the window manager";
        // The user restores the window from the task bar.
        ASSERT_TRUE(pressa::test::RunProgram({"xdotool", "windowactivate", std::to_string(xid_)}).Ok());
        // Both sides must agree: the manager cleared the hidden state and the host no longer
        // reports itself iconic.
        ASSERT_TRUE(TestDriver::RunUntil([&] { return !StateHas("_NET_WM_STATE_HIDDEN") && !host_->IsIconic(); }))
            << "the host saw the manager's restore";
    }
}

TEST_F(GtkWindowManager, AMaximisedWindowFillsTheWorkAreaWithoutItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Show());
    host_->ShowWindow(SW_MAXIMIZE);
    ASSERT_TRUE(TestDriver::RunUntil(
        [&] { return StateHas("_NET_WM_STATE_MAXIMIZED_HORZ") && StateHas("_NET_WM_STATE_MAXIMIZED_VERT"); }));
    // The work area of the monitor that holds the maximised window.
    const CRect work = pressa::kit::GetWorkArea(host_->GetWindowRect());
    // The size arrives from the manager asynchronously, so each poll lays out again before
    // comparing.
    ASSERT_TRUE(TestDriver::RunUntil([&] {
        host_->UpdateLayoutNow();
        return host_->GetWindowRect().Size() == work.Size();
    })) << "the window has the work area's size";
    EXPECT_TRUE(host_->IsEdgeToEdge());
    SWindow* body = host_->FindChildByName(L"body");
    // The body is sized -2,-2 inside the root, so equal rectangles mean the root's 7 pixel padding
    // was dropped.
    EXPECT_EQ(body->GetWindowRect(), host_->GetRoot()->GetWindowRect()) << "no margin for a shadow";
    // The body's 6,6 rounding is drawn as none while edge to edge.
    EXPECT_EQ(body->DrawnRound(), CPoint(0, 0));
    host_->ShowWindow(SW_RESTORE);
    ASSERT_TRUE(TestDriver::RunUntil([&] { return !StateHas("_NET_WM_STATE_MAXIMIZED_HORZ"); }));
    ASSERT_TRUE(TestDriver::RunUntil([&] { return !host_->IsEdgeToEdge(); }));
    host_->UpdateLayoutNow();
    // After the restore the padding returns: the body is 7 pixels inside the root on each side
    // again.
    EXPECT_NE(body->GetWindowRect(), host_->GetRoot()->GetWindowRect()) << "the frame is back";
}

// The size the X server gives a window (xdotool), as WIDTH x HEIGHT.
CSize XWindowSize(unsigned long xid) {
    // Parses xdotool's shell form, one KEY=value per line, such as WIDTH=400 and HEIGHT=300.
    std::istringstream shell(
        pressa::test::CaptureProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)}));
    CSize size;
    for (std::string line; std::getline(shell, line);) {
        // rfind with position 0 is a prefix test; substr(6) skips the six characters of "WIDTH=".
        if (line.rfind("WIDTH=", 0) == 0) size.cx = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) size.cy = std::stoi(line.substr(7));
    }
    return size;
}

// Each case opens a window of the given layout and minimum size; a dimension larger than the work
// area is cut to the work area's, even when the minimum is larger too.
TEST_F(GtkWindowManager, AWindowLargerThanTheWorkAreaOpensAtTheLargestSizeThatFitsCentred) {
    const CRect work = pressa::kit::GetWorkArea(pressa::kit::GetScreenRect());
    ASSERT_GT(work.Width(), 0);
    struct Case {
        const char* name;
        CSize layout, minimum;
        CSize expected;  // 0: the work area's
    } cases[] = {
        {"fits", {400, 300}, {300, 200}, {400, 300}},
        {"too tall", {600, 4000}, {500, 3000}, {600, 0}},
        {"too wide", {4000, 300}, {3000, 200}, {0, 300}},
        {"larger than the work area, its minimum too", {4000, 3000}, {3500, 2500}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero in expected stands for the work area's dimension: with a work area 1024 high,
        // "too tall" expects 600 x 1024.
        const CSize expected(c.expected.cx ? c.expected.cx : work.Width(),
                             c.expected.cy ? c.expected.cy : work.Height());
        host_ = MakeHost(std::string(R"(<SOUI name="big" title=")") + kTitle + R"(" width=")" +
                         std::to_string(c.layout.cx) + R"(" height=")" + std::to_string(c.layout.cy) +
                         R"(" minsize=")" + std::to_string(c.minimum.cx) + "," + std::to_string(c.minimum.cy) +
                         R"(" resizable="1"><root colorBkgnd="#2F7BFF"/></SOUI>)");
        // Centred before showing; the manager may still move it, hence the wait on the centre
        // below.
        host_->CenterWindow(nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return host_->GetNative()->IsDrawn(); }));
        ASSERT_TRUE(TestDriver::RunUntil([&] { return (xid_ = pressa::test::FindXWindow(kTitle)) != 0; }));
        // The window manager may place the window after it is drawn: wait for where it settles.
        TestDriver::RunUntil([&] { return host_->GetWindowRect().CenterPoint() == work.CenterPoint(); },
                             std::chrono::seconds(5));
        const CRect rc = host_->GetWindowRect();
        EXPECT_EQ(rc.Size(), expected);
        EXPECT_EQ(rc.CenterPoint(), work.CenterPoint()) << "centred on the work area";
        // The host's idea of its size is not enough: the X server must report the same size for
        // the window.
        EXPECT_TRUE(TestDriver::RunUntil([&] { return XWindowSize(xid_) == expected; }))
            << "the window itself has that size: " << XWindowSize(xid_).cx << "x" << XWindowSize(xid_).cy;
        // Destroys the window and waits until no X window has the title, so the next case's
        // FindXWindow cannot find this one.
        host_.reset();
        TestDriver::RunUntilIdle();
        ASSERT_TRUE(TestDriver::RunUntil([&] { return pressa::test::FindXWindow(kTitle) == 0; }));
    }
}

}  // namespace
