// What both window bases add to the kit's host windows: theme styles from their own layout,
// growth on a display change, and the program's tooltip manager.
#include <string>
#include <type_traits>

#include "tests/ui/ui_fixture.h"
#include "ui/dlg_base.h"
#include "ui/dlg_base_wnd.h"
#include "ui/tooltip.h"

using namespace pressa::test;

namespace {

// Two default blocks give cls_x different colours so the test can tell which block was taken, and
// cls_panda exists only under the panda theme; with default as the current theme, as the test
// expects, t1 should read #112233 from the first default block and t2 should fall back to opaque
// black.
const char* kThemed = R"(<SOUI name="themed" width="300" height="200">
  <themeStyle>
    <style theme="default"><class name="cls_x" colorText="#112233"/></style>
    <style theme="panda"><class name="cls_x" colorText="#445566"/><class name="cls_panda" colorText="#778899"/></style>
    <style theme="dark"><class name="cls_x" colorText="#AABBCC"/></style>
    <style theme="default"><class name="cls_x" colorText="#DDEEFF"/></style>
  </themeStyle>
  <root><text name="t1" class="cls_x" pos="0,0,@10,@10"/><text name="t2" class="cls_panda" pos="0,0,@10,@10"/></root></SOUI>)";

// Registers three layouts for every test here: themed with theme styles, sized with a minimum
// equal to its 800×600 size, and free with neither minimum nor theme styles.
class DlgBaseTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts({{"LAYOUT:themed", kThemed},
                    {"LAYOUT:sized", R"(<SOUI width="800" height="600" minsize="800,600"><root/></SOUI>)"},
                    {"LAYOUT:free", R"(<SOUI width="800" height="600"><root/></SOUI>)"}});
    }
};

// The modeless base and the modal one (built here without its modal run) share these.
template <class Base>
class BothBasesTest : public DlgBaseTest {};

// Gives each typed run a readable name, so a failure names SDlgBase or SDlgBaseWnd; the int
// argument is the type's index and is not used.
struct BaseName {
    template <class Base>
    static std::string GetName(int) {
        return std::is_same_v<Base, SDlgBase> ? "SDlgBase" : "SDlgBaseWnd";
    }
};
using Bases = ::testing::Types<SDlgBaseWnd, SDlgBase>;
// Each TYPED_TEST below runs once for SDlgBaseWnd and once for SDlgBase.
TYPED_TEST_SUITE(BothBasesTest, Bases, BaseName);

TYPED_TEST(BothBasesTest, OnlyTheFirstBlockOfTheCurrentThemeStyles) {
    SOUI::SStylePoolMgr& pools = SOUI::SStylePoolMgr::getSingleton();
    // The global stack count before any window exists; each window must push its own pool and pop
    // it again when it goes away.
    int before = pools.GetCount();
    {
        TypeParam wnd(L"LAYOUT:themed");
        wnd.Create(nullptr, 0, 0, 0, 0);
        // Only cls_x from the first default block is taken; later blocks of the same theme and
        // blocks of other themes add nothing.
        EXPECT_EQ(wnd.GetStylePool()->GetCount(), 1);
        EXPECT_EQ(wnd.FindChildByName(L"t1")->GetStyle().GetTextColor(0), SOUI::RGBA(0x11, 0x22, 0x33, 0xFF));
        EXPECT_EQ(wnd.FindChildByName(L"t2")->GetStyle().GetTextColor(0), SOUI::RGBA(0, 0, 0, 0xFF))
            << "a class of another theme does not exist for this window";
        // Built a second time, the window's pool is refilled, not added to or stacked again.
        int withWindow = pools.GetCount();
        // Destroying and then creating the same object makes the base build its theme pool again
        // from the layout.
        wnd.DestroyWindow();
        wnd.Create(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(wnd.GetStylePool()->GetCount(), 1);
        EXPECT_EQ(pools.GetCount(), withWindow);
    }
    EXPECT_EQ(pools.GetCount(), before) << "the pools leave the stack with their windows";
    // A window built after the others are gone starts from a stack that holds none of their pools.
    TypeParam plain(L"LAYOUT:free");
    plain.Create(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(plain.GetStylePool()->IsEmpty()) << "a layout without theme styles has none";
}

TYPED_TEST(BothBasesTest, AWindowShorterThanItsMinimumGrowsOnADisplayChange) {
    struct Case {
        const char* what;
        const wchar_t* layout;
        int w, h;  // window before
        int screenW, screenH;
        int expectW, expectH;
    };
    // The window grows only when its height is below the minimum. Each side then becomes at least
    // the minimum, capped by the screen. For example, 700×400 on a 640×480 screen becomes
    // min(max(700,800),640)=640 by min(max(400,600),480)=480. At 900×400 on 1024×500 the width is
    // kept at 900 and the height becomes 500. At 700×600 the height is not short, so the narrow
    // width is kept.
    const Case cases[] = {
        {"shorter: grows to the minimum height", L"LAYOUT:sized", 800, 400, 1920, 1080, 800, 600},
        {"narrower and shorter", L"LAYOUT:sized", 700, 400, 1920, 1080, 800, 600},
        {"within a small screen", L"LAYOUT:sized", 700, 400, 640, 480, 640, 480},
        {"wide enough, short screen", L"LAYOUT:sized", 900, 400, 1024, 500, 900, 500},
        {"at the minimum height: kept", L"LAYOUT:sized", 700, 600, 1920, 1080, 700, 600},
        {"no minimum: kept", L"LAYOUT:free", 300, 200, 1920, 1080, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeParam wnd(c.layout);
        wnd.Create(nullptr, 50, 60, 0, 0);
        // The start size is set after Create, so each case begins at its own width and height and
        // not at the layout's.
        wnd.MoveWindow(50, 60, c.w, c.h);
        // lParam carries the new screen width in its low word and the height in its high word; the
        // handler must answer 0.
        EXPECT_EQ(::SendMessage(wnd.m_hWnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(c.screenW, c.screenH)), 0);
        // The top-left corner stays at (50, 60); only the size may change.
        EXPECT_EQ(Rect(wnd.GetWindowRect()), Rect(CRect(50, 60, 50 + c.expectW, 60 + c.expectH)));
    }
}

TYPED_TEST(BothBasesTest, TheTooltipManagerLivesAsLongAsTheWindow) {
    TypeParam wnd(L"LAYOUT:free");
    wnd.Create(nullptr, 0, 0, 0, 0);
    SMgrTooltip* mgr = wnd.GetTooltipMgr();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(wnd.GetToolTip(), mgr);
    // The tip's handle is kept as a plain HWND, so IsWindow can check it after the manager is
    // gone.
    HWND tipWnd = mgr->GetDefaultTip()->m_hWnd;
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.GetTooltipMgr(), nullptr);
    EXPECT_EQ(wnd.GetToolTip(), nullptr);
    EXPECT_FALSE(::IsWindow(tipWnd));
}

// Uses SDlgBaseWnd only, because the message-filter checks need a modeless window while the
// application's loop is running.
TEST_F(DlgBaseTest, EveryHostGetsTheTooltipManagerExceptTheTooltipsThemselves) {
    auto wnd = std::make_unique<SDlgBaseWnd>(L"LAYOUT:free");
    wnd->Create(nullptr, 0, 0, 0, 0);
    SMgrTooltip* mgr = wnd->GetTooltipMgr();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(wnd->GetToolTip(), mgr);
    STooltipCmn* tip = mgr->GetDefaultTip();
    ASSERT_NE(tip, nullptr);
    HWND tipWnd = tip->m_hWnd;
    EXPECT_TRUE(::IsWindow(tipWnd));
    EXPECT_FALSE(tip->IsWindowVisible());
    EXPECT_EQ(tip->GetToolTip(), nullptr) << "a tooltip has no tooltip of its own";
    EXPECT_EQ(pressa::kit::GetWindowTextString(tipWnd), L"template_stooltipcmn");

    // The manager filters the loop's messages: a mouse move reaches the default tip.
    MSG m;
    m.hwnd = wnd->m_hWnd;
    m.message = WM_MOUSEMOVE;
    // The default tip gets a tool rectangle and text, so the mouse move has something to show.
    tip->UpdateTip(SOUI::TIPID{1, 0}, CRect(0, 0, 10, 10), L"tip", 100);
    EXPECT_FALSE(app_->GetMsgLoop()->PreTranslateMessage(&m)) << "tooltips never swallow a message";
    // The move is passed on, but it starts the tip's show timer on the tip window.
    EXPECT_TRUE(clock_.IsRunning(tipWnd, pressa::ui::kTipShowTimer));

    wnd->DestroyWindow();
    EXPECT_EQ(wnd->GetToolTip(), nullptr);
    EXPECT_FALSE(::IsWindow(tipWnd)) << "the default tip goes with its host";
    // After the host is destroyed, the loop has no tooltip filter left to run.
    EXPECT_FALSE(app_->GetMsgLoop()->PreTranslateMessage(&m)) << "and the filter is gone";
}

}  // namespace
