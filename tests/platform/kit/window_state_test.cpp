// The host's window state follows the window manager's both ways, and a window that meets the
// screen's edges (maximised, tiled) drops its shadow frame and its round outer corners.
#include "tests/platform/kit/kit_fixture.h"

namespace pressa::test {
namespace {

const char kFramedLayout[] = R"(<SOUI name="framed" width="400" height="300" translucent="1">
  <root skin="frame_skin" padding="7">
    <window name="body" size="-2,-2" colorBkgnd="#FFFFFF" round="6,6" layout="vbox">
      <window name="bar" size="-2,40" colorBkgnd="#EEEEEE" round="6,6"/>
      <window name="tile" size="100,60" colorBkgnd="#2F7BFF" round="12,12" pos="50,80"/>
    </window>
  </root>
</SOUI>)";

class WindowState : public KitTest {
protected:
    // WM_SIZE kinds the window received, in order.
    std::vector<WPARAM> sizes_;
    std::unique_ptr<SOUI::SHostWnd> Framed() {
        auto host = MakeHost(kFramedLayout);
        host->ShowWindow(SW_SHOWNORMAL);
        return host;
    }
};

TEST_F(WindowState, MinimiseWorksAgainAfterTheWindowManagerRestoredTheWindow) {
    auto host = Framed();
    host->ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(host->IsIconic());
    // The user brings the window back from the task bar: the window manager, not the program.
    host->OnNativeState(false, false, false);
    EXPECT_FALSE(host->IsIconic());
    host->ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(host->IsIconic()) << "the program's own minimise works again";
    // And the window manager minimising it is seen too.
    host->ShowWindow(SW_RESTORE);
    host->OnNativeState(true, false, false);
    EXPECT_TRUE(host->IsIconic());
    host->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(host->IsIconic());
}

TEST_F(WindowState, AWindowAtTheScreensEdgesDrawsNoFrameAndNoOuterRounding) {
    struct Case {
        const char* name;
        std::function<void(SOUI::SHostWnd&)> act;
        bool edgeToEdge;
    } cases[] = {
        {"normal", [](SOUI::SHostWnd&) {}, false},
        {"maximised by the program", [](SOUI::SHostWnd& h) { h.ShowWindow(SW_MAXIMIZE); }, true},
        {"restored by the program", [](SOUI::SHostWnd& h) { h.ShowWindow(SW_RESTORE); }, false},
        {"maximised by the window manager", [](SOUI::SHostWnd& h) { h.OnNativeState(false, true, false); }, true},
        {"restored by the window manager", [](SOUI::SHostWnd& h) { h.OnNativeState(false, false, false); }, false},
        {"tiled to a screen edge", [](SOUI::SHostWnd& h) { h.OnNativeState(false, false, true); }, true},
        {"untiled", [](SOUI::SHostWnd& h) { h.OnNativeState(false, false, false); }, false},
    };
    auto host = Framed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*host);
        host->UpdateLayoutNow();
        EXPECT_EQ(host->IsEdgeToEdge(), c.edgeToEdge);
        SOUI::SWindow* root = host->GetRoot();
        SOUI::SWindow* body = host->FindChildByName(L"body");
        SOUI::SWindow* bar = host->FindChildByName(L"bar");
        SOUI::SWindow* tile = host->FindChildByName(L"tile");
        ASSERT_TRUE(body && bar && tile);
        // The content fills the window, with no margin for the shadow.
        EXPECT_EQ(body->GetWindowRect() == root->GetWindowRect(), c.edgeToEdge);
        EXPECT_EQ(root->GetStyle().GetPadding(100), c.edgeToEdge ? SOUI::CRect() : SOUI::CRect(7, 7, 7, 7));
        // Square corners where the window meets the screen; inner elements keep theirs.
        const SOUI::CPoint square(0, 0), six(6, 6);
        EXPECT_EQ(body->DrawnRound(), c.edgeToEdge ? square : six);
        EXPECT_EQ(bar->DrawnRound(), c.edgeToEdge ? square : six);
        EXPECT_EQ(tile->DrawnRound(), SOUI::CPoint(12, 12));
    }
}

}  // namespace
}  // namespace pressa::test
