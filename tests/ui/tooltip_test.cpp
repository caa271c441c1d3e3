// Toasts and tooltips on a fake clock: the toast's fade, the default tip's rest-show-pop
// cycle, the page tip's placement, and the manager's routing.
#include "ui/tooltip.h"
#include "tests/ui/ui_fixture.h"
#include "ui/help_tip.h"
#include "ui/toast.h"

using namespace pressa::test;

namespace {

// Three elements in a 400 by 300 page: btn and list carry tips, plain has none. In the raw string
// the list's tip holds a backslash and an n as two characters. The page tip turns them into a line
// break, and the default tip shows them as written.
const char* kPage = R"(<SOUI name="page" width="400" height="300"><root>
    <window name="btn" pos="20,20,@100,@40" tip="默认提示"/>
    <window name="plain" pos="200,20,@100,@40"/>
    <window name="list" pos="20,150,@200,@60" tip="第一行\n第二行"/></root></SOUI>)";

// Counts UpdateContent calls. Each ShowToast is expected to make exactly one, so three showings
// leave updates at 3.
class Toast : public SDlgToastBase {
public:
    Toast() : SDlgToastBase(L"LAYOUT:toast") {}
    void UpdateContent() override { ++updates; }
    int updates = 0;
};

class TooltipTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts({{"LAYOUT:page", kPage},
                    {"LAYOUT:toast", R"(<SOUI width="200" height="60" translucent="1"><root/></SOUI>)"}});
    }
    // The page is released before the base tear-down, which destroys any hosts still left and then
    // the application.
    void TearDown() override {
        page_.reset();
        UiTest::TearDown();
    }
    // A page at (x, y) with its manager's default tip.
    TestDriver OpenPage(int x, int y) {
        // The window's screen origin is (x, y), so the placement checks map a client point to the
        // screen by adding 100 on each axis.
        page_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:page");
        page_->Create(nullptr, x, y, 0, 0);
        page_->ShowWindow(SW_SHOWNORMAL);
        return TestDriver(page_.get());
    }
    // Rests the mouse on an element: the first move names the tip, the next starts its timer.
    static CPoint Rest(TestDriver& d, const wchar_t* name) {
        CPoint pt = d.CenterOf(d.Find(name));
        d.MoveTo(pt);
        d.MoveTo(pt);
        return pt;
    }
    std::unique_ptr<SDlgBaseWnd> page_;
};

TEST_F(TooltipTest, AToastStaysOpaqueThenFadesInItsLast200Milliseconds) {
    Toast toast;
    toast.Create(nullptr, 0, 0, 0, 0);
    HWND active = ::GetActiveWindow();
    toast.ShowToast();
    EXPECT_EQ(toast.updates, 1);
    EXPECT_TRUE(toast.IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), active) << "shown without taking the focus";
    EXPECT_TRUE(toast.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(clock_.Period(toast.m_hWnd, SDlgToastBase::kFadeTimer), 10);
    struct Step {
        long at;  // milliseconds since ShowToast
        int alpha;
        bool visible;
    };
    // The fade is linear over the last 200 of 1000 ms and truncated. At 810 ms it is 190/200 of
    // 255, or 242.25, giving 242. At 900 it is 127.5, giving 127, and at 990 it is 12.75, giving
    // 12. At 1000 the window hides and keeps its last alpha.
    const Step steps[] = {{0, 255, true},   {790, 255, true}, {800, 255, true}, {810, 242, true},
                          {900, 127, true}, {990, 12, true},  {1000, 12, false}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first showing" : "shown again");
        long start = clock_.Now();
        for (const Step& s : steps) {
            clock_.Advance(start + s.at - clock_.Now());
            EXPECT_EQ(toast.GetWindowAlpha(), s.alpha) << "at " << s.at;
            EXPECT_EQ(toast.IsWindowVisible() != 0, s.visible) << "at " << s.at;
        }
        // Once hidden, the fade timer is stopped and the full 1000 ms are back, so the next
        // ShowToast begins a whole cycle.
        EXPECT_FALSE(clock_.IsRunning(toast.m_hWnd, SDlgToastBase::kFadeTimer));
        EXPECT_EQ(toast.GetRemaining(), 1000.f);
        // This showing starts the next round, whose start is read without advancing the clock.
        // After the second round it is the third call, hence updates is 3.
        toast.ShowToast();
        EXPECT_EQ(toast.GetWindowAlpha(), 255) << "a new showing starts opaque";
    }
    EXPECT_EQ(toast.updates, 3);
}

TEST_F(TooltipTest, TheDefaultTipShowsAfterRestingAndGoesAwayByItself) {
    TestDriver d = OpenPage(100, 100);
    STooltipCmn* tip = page_->GetTooltipMgr()->GetDefaultTip();
    CPoint pt = Rest(d, L"btn");
    EXPECT_EQ(tip->GetTipText(), L"默认提示");
    clock_.Advance(299);
    EXPECT_FALSE(tip->IsWindowVisible());
    clock_.Advance(1);
    ASSERT_TRUE(tip->IsWindowVisible());
    CRect rc = tip->GetWindowRect();
    // The page sits at (100, 100), so the cursor's screen point is the client point plus 100 on
    // each axis.
    EXPECT_EQ(rc.TopLeft(), CPoint(100 + pt.x, 100 + pt.y + 24)) << "24 pixels below the cursor";
    EXPECT_TRUE(tip->GetExStyle() & WS_EX_TOPMOST);
    tip->UpdateLayoutNow();
    EXPECT_EQ(tip->FindChildByName(L"txt_tip")->GetWindowText(), L"默认提示");
    // The 5 seconds run from the show, not from the rest. 4999 ms keeps the tip, one more pops it,
    // and the pop also empties its text.
    clock_.Advance(4999);
    EXPECT_TRUE(tip->IsWindowVisible());
    clock_.Advance(1);
    EXPECT_FALSE(tip->IsWindowVisible()) << "auto-pop after 5 seconds";
    EXPECT_TRUE(tip->GetTipText().empty());
}

// A pointer that comes to rest on an element with its very first move (a jump, or a slow
// hand) gets the tip all the same: the default one after its delay, a page's at once.
TEST_F(TooltipTest, OneMoveOntoTheElementIsEnough) {
    TestDriver d = OpenPage(100, 100);
    STooltipCmn* tip = page_->GetTooltipMgr()->GetDefaultTip();
    // A single move, where Rest makes two. The text is named at once, and the usual 300 ms delay
    // still applies.
    d.MoveTo(d.CenterOf(d.Find(L"btn")));
    EXPECT_EQ(tip->GetTipText(), L"默认提示");
    clock_.Advance(300);
    EXPECT_TRUE(tip->IsWindowVisible());
}

TEST_F(TooltipTest, LeavingTheElementOrPressingAButtonHidesTheTip) {
    struct Case {
        const char* what;
        std::function<void(TestDriver&, CPoint)> act;
        bool visible;
    };
    // The point (390, 290) lies outside btn, plain and list. The step of (3, 2) from btn's centre
    // stays inside its 100 by 40 box.
    const Case cases[] = {
        {"a move inside keeps it", [](TestDriver& d, CPoint pt) { d.MoveTo(CPoint(pt.x + 3, pt.y + 2)); }, true},
        {"a move to an element without a tip", [](TestDriver& d, CPoint) { d.MoveTo(d.CenterOf(d.Find(L"plain"))); },
         false},
        {"a move out to empty background", [](TestDriver& d, CPoint) { d.MoveTo(CPoint(390, 290)); }, false},
        {"a button press", [](TestDriver& d, CPoint pt) { d.ClickAt(pt); }, false},
        {"a right press", [](TestDriver& d, CPoint) { d.RightClick(L"btn"); }, false},
    };
    TestDriver d = OpenPage(100, 100);
    STooltipCmn* tip = page_->GetTooltipMgr()->GetDefaultTip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Going to empty background first hides whatever the previous case left visible, so each
        // case starts from a hidden tip.
        d.MoveTo(CPoint(390, 290));
        CPoint pt = Rest(d, L"btn");
        clock_.Advance(300);
        ASSERT_TRUE(tip->IsWindowVisible());
        c.act(d, pt);
        EXPECT_EQ(tip->IsWindowVisible() != 0, c.visible);
    }
}

TEST_F(TooltipTest, NearTheScreenEdgeTheTipStaysInsideTheWorkArea) {
    pressa::kit::SetHeadlessScreen(800, 600);
    TestDriver d = OpenPage(800 - 400, 600 - 300);  // the page in the bottom-right corner
    STooltipCmn* tip = page_->GetTooltipMgr()->GetDefaultTip();
    // The tip's area covers the whole page. Placed 24 pixels below the cursor at screen (790,
    // 590), the long text would cross both the bottom and the right edge of the 800 by 600 screen.
    tip->UpdateTip(SOUI::TIPID{1, 0}, CRect(0, 0, 400, 300), L"一条相当长的提示文字，放在屏幕的右下角附近", 100);
    d.MoveTo(CPoint(390, 290));
    clock_.Advance(300);
    ASSERT_TRUE(tip->IsWindowVisible());
    CRect rc = tip->GetWindowRect();
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 600);
    // A width over 100 shows the tip was moved back inside rather than squeezed to fit.
    EXPECT_GT(rc.Width(), 100);
}

TEST_F(TooltipTest, ATipWithoutTextNeverShows) {
    TestDriver d = OpenPage(100, 100);
    STooltipCmn* tip = page_->GetTooltipMgr()->GetDefaultTip();
    // The area covers the whole page, yet with empty text the tip stays hidden a full second after
    // two moves.
    tip->UpdateTip(SOUI::TIPID{1, 0}, CRect(0, 0, 400, 300), L"", 100);
    d.MoveTo(CPoint(10, 10));
    d.MoveTo(CPoint(11, 10));
    clock_.Advance(1000);
    EXPECT_FALSE(tip->IsWindowVisible());
    // An empty rectangle never hides the tip on moves; the timer does.
    tip->UpdateTip(SOUI::TIPID{1, 0}, CRect(), L"无区域", 100);
    d.MoveTo(CPoint(10, 10));
    clock_.Advance(300);
    ASSERT_TRUE(tip->IsWindowVisible());
    d.MoveTo(CPoint(300, 250));
    EXPECT_TRUE(tip->IsWindowVisible());
    clock_.Advance(5000);
    EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(TooltipTest, APageTipShowsAtOnceCentredAboveItsCell) {
    TestDriver d = OpenPage(100, 100);
    // Tooltip objects are allocated with new and never deleted here: destroying the window deletes
    // them.
    auto* pageTip = new STooltip;
    ASSERT_NE(pageTip->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0), nullptr);
    ::SendMessage(pageTip->m_hWnd, WM_INITDIALOG, 0, 0);
    pageTip->ShowWindow(SW_HIDE);
    SOUI::SWindow* list = d.Find(L"list");
    page_->GetTooltipMgr()->SetWindowToolTip(list, pageTip);
    EXPECT_EQ(page_->GetTooltipMgr()->GetToolTipFor(list->GetSwnd()), pageTip);

    Rest(d, L"list");
    // The layout's backslash and n arrive here as a real newline, unlike in the default tip two
    // tests below.
    EXPECT_EQ(pageTip->GetTipText(), L"第一行\n第二行") << "backslash-n breaks the line";
    EXPECT_EQ(pageTip->GetTipHost(), page_->m_hWnd);
    // The manager routes the list to its page tip, so the default tip must not both hold text and
    // be visible.
    EXPECT_FALSE(page_->GetTooltipMgr()->GetDefaultTip()->GetTipText().empty() &&
                 page_->GetTooltipMgr()->GetDefaultTip()->IsWindowVisible());
    clock_.Advance(9);
    EXPECT_FALSE(pageTip->IsWindowVisible());
    clock_.Advance(1);
    ASSERT_TRUE(pageTip->IsWindowVisible()) << "a 0 ms delay is the timers' shortest period";
    CRect cell = list->GetWindowRect();
    // The cell's rectangle is in page coordinates. Offsetting it by the page's (100, 100) puts it
    // in screen coordinates, like the tip's.
    cell.OffsetRect(100, 100);
    CRect rc = pageTip->GetWindowRect();
    EXPECT_EQ((rc.left + rc.right) / 2, (cell.left + cell.right) / 2);
    EXPECT_EQ(rc.bottom, cell.top - 2);
    pageTip->UpdateLayoutNow();
    SOUI::SWindow* text = pageTip->FindChildByName(L"txt_tip");
    // At least two lines tall: the newline splits the text onto a second line.
    EXPECT_GE(text->GetWindowRect().Height(), 2 * text->MeasureText(L"第一行").cy);
    SOUI::SWindow* arrow = pageTip->FindChildByName(L"img_arrow");
    SOUI::SWindow* box = pageTip->FindChildByName(L"tip_box");
    EXPECT_EQ(arrow->GetWindowRect().bottom, rc.Height()) << "the arrow is the window's lowest part";
    EXPECT_EQ(box->GetWindowRect().bottom - arrow->GetWindowRect().top, 12) << "overlapping the box by 12 pixels";
    EXPECT_EQ(arrow->GetWindowRect().CenterPoint().x, box->GetWindowRect().CenterPoint().x);

    // A second tooltip for the same element replaces the first.
    auto* second = new STooltip;
    second->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0);
    page_->GetTooltipMgr()->SetWindowToolTip(list, second);
    EXPECT_EQ(page_->GetTooltipMgr()->GetToolTipFor(list->GetSwnd()), second);
    second->DestroyWindow();
    pageTip->DestroyWindow();
}

// Tooltip windows delete themselves with their window: the manager must not reach one that
// is gone, and the element's tips go back to the default tip.
TEST_F(TooltipTest, AGoneTooltipIsDroppedFromTheManager) {
    TestDriver d = OpenPage(100, 100);
    SMgrTooltip* mgr = page_->GetTooltipMgr();
    auto* pageTip = new STooltip;
    pageTip->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0);
    ::SendMessage(pageTip->m_hWnd, WM_INITDIALOG, 0, 0);
    SOUI::SWindow* list = d.Find(L"list");
    mgr->SetWindowToolTip(list, pageTip);
    // The manager still holds the registration for a tooltip that no longer exists, and resting on
    // list must not reach it.
    pageTip->DestroyWindow();  // the object is gone now
    Rest(d, L"list");
    // After the rest and ClearTip, the list is answered by the default tip instead of the
    // destroyed one.
    mgr->ClearTip();
    EXPECT_EQ(mgr->GetToolTipFor(list->GetSwnd()), mgr->GetDefaultTip());
    // Moving to plain and resting on list again makes the manager take up list's tip anew, now
    // through the default tip.
    d.MoveTo(d.CenterOf(d.Find(L"plain")));
    Rest(d, L"list");
    clock_.Advance(300);
    EXPECT_TRUE(mgr->GetDefaultTip()->IsWindowVisible());
    // The expected string holds a backslash and an n, just as the layout wrote them.
    EXPECT_EQ(mgr->GetDefaultTip()->GetTipText(), L"第一行\\n第二行") << "the default tip keeps the text as written";
    // An explicit unregistration works as well.
    auto* again = new STooltip;
    again->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0);
    mgr->SetWindowToolTip(list, again);
    mgr->SetWindowToolTip(list, nullptr);
    EXPECT_EQ(mgr->GetToolTipFor(list->GetSwnd()), mgr->GetDefaultTip());
    again->DestroyWindow();
}

TEST_F(TooltipTest, AHelpButtonTakesItsTextAndThePagesTooltipWhenThereIsOne) {
    TestDriver d = OpenPage(100, 100);
    auto* pageTip = new STooltip;
    ASSERT_NE(pageTip->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0), nullptr);
    SMgrTooltip* mgr = page_->GetTooltipMgr();
    struct Case {
        const wchar_t* button;
        SOUI::IToolTip* tooltip;
        SOUI::IToolTip* serves;
    };
    // With a tooltip given, that tooltip serves the button. With nullptr, the manager falls back
    // to its default tip.
    const Case cases[] = {{L"btn", pageTip, pageTip}, {L"plain", nullptr, mgr->GetDefaultTip()}};
    for (const Case& c : cases) {
        SOUI::SWindow* button = d.Find(c.button);
        pressa::ui::SetHelpTip(page_.get(), button, c.tooltip, L"范围：1～100");
        EXPECT_EQ(std::wstring(button->GetToolTipText()), L"范围：1～100");
        EXPECT_EQ(mgr->GetToolTipFor(button->GetSwnd()), c.serves);
    }
    // Without a host, or without a button, nothing breaks.
    pressa::ui::SetHelpTip(nullptr, d.Find(L"plain"), pageTip, L"无主");
    EXPECT_EQ(std::wstring(d.Find(L"plain")->GetToolTipText()), L"无主");
    pressa::ui::SetHelpTip(page_.get(), nullptr, pageTip, L"无");
    pageTip->DestroyWindow();
}

}  // namespace
