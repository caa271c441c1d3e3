// DPI scaling of host windows: the measured scale, its normalisation to the kit's steps, and
// how a window is scaled and placed when it is first laid out or its DPI changes.
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;

namespace {

// Fixture with two 400 x 300 layouts, the second adding a minsize of 500,400 for the minimum test.
class DpiTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts({{"LAYOUT:win400", R"(<SOUI width="400" height="300"><root/></SOUI>)"},
                    {"LAYOUT:win400min", R"(<SOUI width="400" height="300" minsize="500,400"><root/></SOUI>)"}});
    }
    // A modeless window from (400, 250) to (800, 550) at 100 %, laid out for the first time.
    std::unique_ptr<SDlgBaseWnd> FirstLayout(const wchar_t* layout) {
        auto w = std::make_unique<SDlgBaseWnd>(layout);
        w->Create(nullptr, 400, 250, 0, 0);
        // Create is given no size, so the window gets its 400 x 300 here, before the WM_INITDIALOG
        // that serves as its first layout.
        w->MoveWindow(400, 250, 400, 300);
        ::SendMessage(w->m_hWnd, WM_INITDIALOG, 0, 0);
        return w;
    }
};

TEST(DpiScale, MeasuredScalesAndTheirKitSteps) {
    struct Case {
        double dpi;
        int percent;
        int normalised;
    };
    // The percent is DPI / 96 * 100, e.g. 124.8 gives 130, and zero or negative DPI measures 100.
    // Normalising takes the kit step at or below the percent, floored at 100 and capped at 300 in
    // these cases: 130 becomes 125, 110 becomes 100, 350 becomes 300, and 75 rises to 100.
    const Case cases[] = {
        {96, 100, 100},    {120, 125, 125}, {144, 150, 150}, {168, 175, 175}, {192, 200, 200}, {105.6, 110, 100},
        {124.8, 130, 125}, {336, 350, 300}, {72, 75, 100},   {0, 100, 100},   {-1, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(pressa::ui::ScaleFromDpi(c.dpi), c.percent);
        EXPECT_EQ(SOUI::NormalizeScale(c.percent), c.normalised);
    }
    // The DPI arrives packed in the WPARAM words; 144 measures exactly 150 %, which is already a
    // step.
    EXPECT_EQ(pressa::ui::ScaleFromDpiChanged(MAKEWPARAM(144, 144)), 150);
    EXPECT_EQ(pressa::ui::ScaleFromDpiChanged(MAKEWPARAM(100, 100)), 100) << "104 % is the 100 % step";
    // 400 DPI measures about 416 % and is capped at the 300 % step.
    EXPECT_EQ(pressa::ui::ScaleFromDpiChanged(MAKEWPARAM(400, 400)), 300);
}

TEST(DpiScale, TheProposedRectangleKeepsTheCentre) {
    // The 400 x 300 box centred on (600, 400) becomes 600 x 450 about the same centre.
    EXPECT_EQ(Rect(pressa::ui::ProposedRectForScale(CRect(400, 250, 800, 550), 150)), "300,175,900,625");
    EXPECT_EQ(Rect(pressa::ui::ProposedRectForScale(CRect(400, 250, 800, 550), 100)), "400,250,800,550");
    // Centre (50, 25) and size 126 x 63; halves 63 and 31 give left -13 and top -6, then right and
    // bottom add the full width and height.
    EXPECT_EQ(Rect(pressa::ui::ProposedRectForScale(CRect(0, 0, 101, 51), 125)), "-13,-6,113,57")
        << "sizes and halves truncate";
}

TEST_F(DpiTest, AWindowFirstLaidOutAt150PercentGrowsAroundItsCentre) {
    SetDisplayScale(150);
    auto w = FirstLayout(L"LAYOUT:win400");
    EXPECT_EQ(w->GetScale(), 150);
    EXPECT_EQ(Rect(w->GetWindowRect()), "300,175,900,625");
    // Already at that scale: a second pass moves nothing.
    w->MoveWindow(10, 20, 600, 450);
    ::SendMessage(w->m_hWnd, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(Rect(w->GetWindowRect()), "10,20,610,470");
}

TEST_F(DpiTest, TheLayoutMinimumWinsOverTheScaledSize) {
    SetDisplayScale(150);
    auto w = FirstLayout(L"LAYOUT:win400min");
    // The scaled minimum, 500 x 400 * 1.5 = 750 x 600, replaces the 600 x 450 size, while the
    // top-left stays at the proposal's (300, 175).
    EXPECT_EQ(Rect(w->GetWindowRect()), Rect(CRect(300, 175, 300 + 750, 175 + 600)));
}

TEST_F(DpiTest, TheMonitorsDpiIsTakenAtTheStepBelow) {
    // 106 DPI measures 110 %, 125 DPI 130 %, 336 DPI 350 %, 72 DPI 75 %.
    for (auto [dpi, step] : {std::pair{106, 100}, {125, 125}, {336, 300}, {72, 100}, {144, 150}}) {
        SCOPED_TRACE(dpi);
        pressa::kit::SetHeadlessDpi(dpi);
        auto w = FirstLayout(L"LAYOUT:win400");
        EXPECT_EQ(w->GetScale(), step);
        // For 336 DPI: 400 * 300 / 100 = 1200.
        EXPECT_EQ(w->GetWindowRect().Width(), 400 * step / 100);
    }
}

TEST_F(DpiTest, ADpiChangeTakesTheProposedPlaceAndScalesBySteps) {
    SetDisplayScale(150);
    auto w = FirstLayout(L"LAYOUT:win400");
    RECT proposed{1000, 100, 1800, 700};
    // As with the real message, the suggested rectangle travels as a pointer in lParam, and the
    // handler returns 0.
    EXPECT_EQ(::SendMessage(w->m_hWnd, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&proposed)), 0);
    EXPECT_EQ(w->GetScale(), 200);
    EXPECT_EQ(Rect(w->GetWindowRect()), "1000,100,1800,700") << "600 x 450 grown by 200 / 150";
}

TEST_F(DpiTest, OnlyLayoutsInDpUnitsAreScaled) {
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
    SetDisplayScale(200);
    auto w = FirstLayout(L"LAYOUT:win400");
    EXPECT_EQ(w->GetScale(), 100);
    EXPECT_EQ(Rect(w->GetWindowRect()), "400,250,800,550");
}

TEST_F(DpiTest, DialogsAreScaledBeforeTheyShow) {
    SetDisplayScale(125);
    AddLayouts(
        {{"LAYOUT:dlg400",
          R"(<SOUI width="400" height="300"><root><button name="btn_ok" id="1" pos="0,0,@10,@10"/></root></SOUI>)"}});
    SDlgBase dlg(L"LAYOUT:dlg400");
    CRect rc;
    int scale = 0;
    // Read inside the modal loop, before EndDialog(1) closes it: 400 x 300 at 125 % is 500 x 375.
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        rc = d->GetWindowRect();
        scale = d->GetScale();
        d->EndDialog(1);
    });
    dlg.DoModal(nullptr);
    EXPECT_EQ(scale, 125);
    EXPECT_EQ(rc.Size(), SOUI::CSize(500, 375));
}

}  // namespace
