// Stars, switch and icon controls, also at 150 % and 200 %, and the state flags.
#include <string>
#include <vector>

#include "tests/ui/controls_fixture.h"
#include "ui/icon_ex.h"
#include "ui/stars_rating.h"
#include "ui/state_util.h"
#include "ui/switch_control.h"

using namespace pressa::test;
using SOUI::CSize;

namespace {

class SmallControlsTest : public ControlsTest {};

// Stars are 20 wide at 100 % and grow with the scale, but the gap of 4 does not, so at 150 % the
// control is 5 × 30 + 4 × 4 = 166 wide.
TEST_F(SmallControlsTest, StarsFollowTheMouseAtEveryScale) {
    Host(R"(<starsrating name="stars" pos="20,20" starfore="gs_star_off" starchoose="gs_star_on" stargap="4"
                          starnums="5" starchoosenums="0x1"/>
            <starsrating name="wide" pos="20,80,@300,@30" starfore="gs_star_off" starchoose="gs_star_on" starnums="3"/>)");
    auto* stars = Find<SStarsRating>(L"stars");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->GetChosenCount(), 1);
    for (int scale : {100, 150, 200}) {
        host_->SetScale(scale);
        host_->UpdateLayoutNow();
        int w = 20 * scale / 100;
        EXPECT_EQ(stars->GetWindowRect().Size(), CSize(5 * w + 4 * 4, w)) << scale << ": the gap is not scaled";
        CRect rc = stars->GetClientRect();
        struct Case {
            int x, lit;
        } cases[] = {{0, 1}, {w + 5, 2}, {2 * (w + 4) + 1, 3}, {4 * (w + 4) + 1, 5}, {w / 2, 1}};
        for (const Case& c : cases) {
            drv_->MoveTo(CPoint(rc.left + c.x, rc.top + 2));
            EXPECT_EQ(stars->GetChosenCount(), c.lit) << scale << " at " << c.x;
        }
    }
    // Stars 20 wide with a gap of 4, the pointer 50 pixels in: the third star is the last lit.
    host_->SetScale(100);
    host_->UpdateLayoutNow();
    // x = 50 lies between 48 and 67, the span of the third star.
    drv_->MoveTo(CPoint(stars->GetClientRect().left + 50, stars->GetClientRect().top + 2));
    EXPECT_EQ(stars->GetChosenCount(), 3);
    // Right of the last star, inside the control: nothing changes.
    auto* wide = Find<SStarsRating>(L"wide");
    CRect wrc = wide->GetClientRect();
    // The first move lights one star, which gives a known count to compare after the move past the
    // stars.
    drv_->MoveTo(CPoint(wrc.left + 10, wrc.top + 2));
    drv_->MoveTo(CPoint(wrc.left + 200, wrc.top + 2));
    EXPECT_EQ(wide->GetChosenCount(), 1);
}

// Builds a 36 × 20 switch with margins of 2 on each side and appends the test's own attributes;
// each select-change event's bSelect is recorded in order.
class SwitchTest : public ControlsTest {
protected:
    SWitchControl* Build(const std::string& attrs) {
        Host(R"(<switchcontrol name="sw" pos="20,20,@36,@20" bkgndSkin="gs_switch_off" bkgndSkinSelect="gs_switch_on"
                               thumbSkin="gs_switch_thumb" left-margin="2" right-margin="2" top-margin="2"
                               bottom-margin="2" )" +
             attrs + "/>");
        sw_ = Find<SWitchControl>(L"sw");
        EXPECT_NE(sw_, nullptr);
        if (sw_)
            sw_->GetEventSet()->subscribeEvent(L"on_switch_select_change", [this](SOUI::EventArgs* e) {
                events_.push_back(static_cast<EventWBSelChanging*>(e)->bSelect);
                return true;
            });
        return sw_;
    }
    // Sends the move timer by hand, so a test advances the animation one step at a time instead of
    // waiting for the real timer.
    void Tick() { sw_->SSendMessage(WM_TIMER, static_cast<WPARAM>(SWitchControl::kMoveTimer)); }

    SWitchControl* sw_ = nullptr;
    std::vector<bool> events_;
};

// Each tick adds 10, so ten ticks reach 100; the event is raised only on the eleventh tick, which
// ends the movement.
TEST_F(SwitchTest, AClickMovesTheThumbInStepsAndTellsOnceItArrives) {
    Build(R"(changeTime="200")");
    EXPECT_EQ(sw_->GetMovePeriod(), 5u) << "100 x 10 / 200";
    drv_->Click(L"sw");
    EXPECT_TRUE(sw_->IsOn());
    EXPECT_TRUE(sw_->IsMoving());
    std::vector<int> values;
    for (int i = 0; i < 10; ++i) {
        Tick();
        values.push_back(sw_->GetValue());
    }
    EXPECT_EQ(values, std::vector<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(events_.empty()) << "no event before the thumb arrives";
    drv_->Click(L"sw");  // ignored while moving
    EXPECT_TRUE(sw_->IsOn());
    Tick();  // the eleventh tick ends the movement
    EXPECT_FALSE(sw_->IsMoving());
    EXPECT_EQ(events_, std::vector<bool>({true}));

    // Back, on the loop's own timer this time.
    drv_->Click(L"sw");
    ASSERT_TRUE(TestDriver::RunUntil([&] { return !sw_->IsMoving(); }, std::chrono::seconds(10)));
    EXPECT_EQ(sw_->GetValue(), 0);
    EXPECT_EQ(events_, std::vector<bool>({true, false}));
}

// With max 95 the tenth tick stops at 95 instead of 100, and one more tick at 95 ends the
// movement; the cap of 20 keeps a switch that never stops from hanging the test.
TEST_F(SwitchTest, TheLastStepStopsAtTheEndOfTheRange) {
    Build(R"(changeTime="200" max="95")");
    sw_->Toggle();
    std::vector<int> values;
    while (sw_->IsMoving() && values.size() < 20) {
        Tick();
        values.push_back(sw_->GetValue());
    }
    EXPECT_EQ(values, std::vector<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 95}));
    CRect thumb = sw_->GetSwitchThumbRect(), rc = sw_->GetClientRect();
    EXPECT_EQ(thumb.right, rc.right - 2) << "at the end, inset by the right margin";
}

// Without changeTime a click sets the value to 100 at once and raises the event straight away.
TEST_F(SwitchTest, WithoutChangeTimeTheSwitchJumps) {
    Build("");
    drv_->Click(L"sw");
    EXPECT_FALSE(sw_->IsMoving());
    EXPECT_EQ(sw_->GetValue(), 100);
    EXPECT_EQ(events_, std::vector<bool>({true}));
}

// The state is toggled only when the parsed value differs from the current one, so setting 1 twice
// gives one event; "False" counts as false, and an empty string as true.
TEST_F(SwitchTest, CurrentStateTogglesOnlyOnADifference) {
    Build("");
    sw_->SetAttribute(L"currentState", L"1");
    EXPECT_TRUE(sw_->IsOn());
    sw_->SetAttribute(L"currentState", L"1");
    EXPECT_TRUE(sw_->IsOn());
    sw_->SetAttribute(L"currentState", L"False");
    EXPECT_FALSE(sw_->IsOn());
    sw_->SetAttribute(L"currentState", L"");
    EXPECT_TRUE(sw_->IsOn()) << "only \"0\" and \"false\" are false";
    EXPECT_EQ(events_, std::vector<bool>({true, false, true}));
}

// Numbers in attributes are decimal (or hexadecimal after "0x"); a leading zero does not make
// them octal.
TEST_F(SmallControlsTest, StarNumbersWithALeadingZeroAreDecimal) {
    // The gap is 8, with ten stars of which nine are chosen, so the width is 10 × 20 + 9 × 8 =
    // 272.
    Host(R"(<starsrating name="stars" pos="20,20" starfore="gs_star_off" starchoose="gs_star_on" stargap="08"
                          starnums="010" starchoosenums="09"/>)");
    auto* stars = Find<SStarsRating>(L"stars");
    ASSERT_NE(stars, nullptr);
    host_->UpdateLayoutNow();
    EXPECT_EQ(stars->GetChosenCount(), 9);
    EXPECT_EQ(stars->GetWindowRect().Size(), CSize(10 * 20 + 9 * 8, 20));
}

TEST_F(SwitchTest, NumbersWithALeadingZeroAreDecimal) {
    Build(R"(changeTime="0200")");
    EXPECT_EQ(sw_->GetMovePeriod(), 5u) << "100 x 10 / 200";
    struct Case {
        const wchar_t* attr;
        const wchar_t* value;
        int inset;  // of the thumb's side that the margin moves
        bool right;
    } cases[] = {{L"left-margin", L"010", 10, false}, {L"right-margin", L"012", 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SOUI::S_CW2A(c.attr));
        // Moves the thumb to the side whose margin the case changes, ticking until it stops,
        // because only that side's inset can be checked.
        if (sw_->IsOn() != c.right) sw_->Toggle();
        while (sw_->IsMoving()) Tick();
        ASSERT_EQ(sw_->SetAttribute(c.attr, c.value), S_OK);
        CRect thumb = sw_->GetSwitchThumbRect(), rc = sw_->GetClientRect();
        if (c.right) EXPECT_EQ(thumb.right, rc.right - c.inset);
        else EXPECT_EQ(thumb.left, rc.left + c.inset);
    }
}

// With min equal to max the thumb still sits at the margin of whichever end the switch is on, and
// the control still renders to a bitmap.
TEST_F(SwitchTest, AnEmptyRangeKeepsTheThumbAtAnEnd) {
    Build(R"(min="50" max="50")");
    CRect rc = sw_->GetClientRect();
    EXPECT_EQ(sw_->GetSwitchThumbRect().left, rc.left + 2);
    sw_->Toggle();
    EXPECT_EQ(sw_->GetSwitchThumbRect().right, rc.right - 2);
    SOUI::SAutoRefPtr<SOUI::IBitmap> bmp;
    // Attach takes over the returned bitmap without adding a reference.
    bmp.Attach(host_->RenderToBitmap());
    EXPECT_NE(bmp.get(), nullptr);
}

// Build has no changeTime, so Toggle jumps at once and each scale checks the other side; at 200 %
// the track is 40 high, the thumb 32 wide and 40 − 4 = 36 high.
TEST_F(SwitchTest, ThumbAndTrackAtEveryScale) {
    Build("");
    for (int scale : {100, 150, 200}) {
        host_->SetScale(scale);
        host_->UpdateLayoutNow();
        CRect rc = sw_->GetClientRect();
        CRect track = sw_->GetTrackRect(), thumb = sw_->GetSwitchThumbRect();
        EXPECT_EQ(track.Height(), 20 * scale / 100) << scale;
        EXPECT_EQ(track.Width(), rc.Width()) << scale;
        EXPECT_EQ(thumb.Width(), 16 * scale / 100) << scale;
        EXPECT_EQ(thumb.Height(), 20 * scale / 100 - 4) << scale << ": margins are pixels";
        EXPECT_EQ(thumb.left, rc.left + (sw_->IsOn() ? rc.Width() - thumb.Width() - 2 : 2)) << scale;
        sw_->Toggle();
    }
}

// A size after the colon sets 24, which scales to 30 at 125 %; a name alone keeps the icon's own
// 64, which still scales, to 96 at 150 %.
TEST_F(SmallControlsTest, IconLoadsAtTheWindowsScale) {
    Host(R"(<iconex name="logo" pos="10,10" src2="app_logo:24"/><iconex name="own" pos="60,10" src2="app_logo"/>)");
    auto* logo = Find<SCtrlIConEx>(L"logo");
    auto* own = Find<SCtrlIConEx>(L"own");
    ASSERT_TRUE(logo && own);
    EXPECT_EQ(logo->GetIconSize(), 24);
    EXPECT_EQ(logo->GetIconPixelSize(), CSize(24, 24));
    EXPECT_EQ(own->GetIconSize(), 64) << "a name alone: the icon's own size";
    struct Case {
        int scale, px;
    } cases[] = {{150, 36}, {200, 48}, {100, 24}, {125, 30}};
    for (const Case& c : cases) {
        host_->SetScale(c.scale);
        host_->UpdateLayoutNow();
        EXPECT_EQ(logo->GetIconPixelSize(), CSize(c.px, c.px)) << c.scale;
        EXPECT_EQ(logo->GetWindowRect().Size(), CSize(c.px, c.px)) << c.scale;
        EXPECT_EQ(own->GetIconPixelSize().cx, 64 * c.scale / 100) << c.scale;
    }
    // A name that cannot be found gives E_INVALIDARG and also clears the icon that was loaded
    // before.
    EXPECT_EQ(logo->SetAttribute(L"src2", L"no_such_icon:24"), E_INVALIDARG);
    EXPECT_EQ(logo->GetIconPixelSize(), CSize(0, 0)) << "the old icon is gone";
}

class Flags : public CStateUtil {};

// HasState is true only when every asked bit is set, so the empty mask is true; the top bit,
// passed as a negative int32, behaves like any other bit.
TEST(StateUtilTest, BitsAreSetClearedAndTested) {
    Flags f;
    EXPECT_EQ(f.GetStateWord(), 0u);
    EXPECT_TRUE(f.HasState(0));
    f.AddState(0x1);
    EXPECT_FALSE(f.HasState(0x3)) << "every bit must be set";
    f.AddState(0x2);
    EXPECT_TRUE(f.HasState(0x3));
    f.RemoveState(0x8);
    EXPECT_EQ(f.GetStateWord(), 0x3u) << "clearing a clear bit changes nothing";
    f.RemoveState(0x1);
    EXPECT_EQ(f.GetStateWord(), 0x2u);
    // SetState replaces the whole word, so the 0x2 left from before is cleared.
    f.SetState(static_cast<std::int32_t>(0x80000000u));
    EXPECT_TRUE(f.HasState(static_cast<std::int32_t>(0x80000000u)));
    EXPECT_TRUE(f.HasState(0));
    EXPECT_FALSE(f.HasState(0x2));
}

}  // namespace
