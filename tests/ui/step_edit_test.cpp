// The step edit as the pages use it: typing, stepping and the buttons' states, for each kind
// of edit the pages hold (percent edits whose down button stops at the minimum, and value
// edits whose down button stays enabled there, with a small or a large maximum).
#include <string>
#include <vector>

#include "platform/kit/edit.h"
#include "services/text.h"
#include "tests/ui/controls_fixture.h"
#include "ui/step_edit.h"

using namespace pressa::test;
using pressa::ui::CStepEdit;
using pressa::ui::DownAtMinimum;

namespace {

// One page's kind of step edit: the range always runs from 1 to `maximum`, and `downAtMinimum`
// says whether the down button stays enabled when the value sits at 1.
struct Kind {
    const char* name;
    int maximum;
    DownAtMinimum downAtMinimum;
};

// Percent and value share the maximum 100 and differ only in `downAtMinimum`, so any difference in
// their results comes from that flag; 49999 fills all five characters that `maxBuf="5"` allows in
// `Build`.
const Kind kKinds[] = {
    {"percent", 100, DownAtMinimum::Disabled},
    {"value", 100, DownAtMinimum::Enabled},
    {"pixels", 49999, DownAtMinimum::Enabled},
};

class StepEditTest : public ControlsTest {
protected:
    // Hosts fresh controls for each kind and clears `stored_`; the step edit finds its controls by
    // name through the host and appends every value it stores to `stored_`, so the tests can see
    // exactly what was written.
    void Build(const Kind& kind) {
        Host(R"(<edit2 name="ed" pos="20,20,@120,@32" number="1" maxBuf="5"/>
                <imgbtn name="up" pos="150,20,@16,@12"/>
                <imgbtn name="down" pos="150,36,@16,@12"/>)");
        stored_.clear();
        edit_ = std::make_unique<CStepEdit>([this](const wchar_t* name) { return host_->FindChildByName(name); },
                                            pressa::ui::StepEditNames{L"ed", L"up", L"down"},
                                            pressa::services::SettingRange{1, kind.maximum},
                                            [this](int value) { stored_.push_back(value); }, kind.downAtMinimum);
    }
    SOUI::SWindow* W(const wchar_t* name) { return host_->FindChildByName(name); }
    std::wstring Text() { return W(L"ed")->GetWindowText().c_str(); }
    // Inverts `IsDisabled` so the expectations read as button states.
    bool Enabled(const wchar_t* name) { return !W(name)->IsDisabled(); }

    std::unique_ptr<CStepEdit> edit_;
    // Each value handed to the store callback, in order; tests clear it before an action so
    // `back()` or an equality check covers that action alone.
    std::vector<int> stored_;
};

TEST_F(StepEditTest, ShownValuesStoreNothingAndEnableDownAboveZero) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Build(kind);
        // Every test subscribes before showing, typing or clicking.
        edit_->Subscribe();
        struct Case {
            int value;
            bool up, down;
        };
        // Show does not clamp: 0 lies below the minimum of 1 yet is shown as "0", with down
        // disabled; at the maximum only up is disabled.
        const Case cases[] = {{1, true, true}, {0, true, false}, {50, true, true}, {kind.maximum, false, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            edit_->Show(c.value);
            EXPECT_EQ(Text(), FormatWString(L"%d", c.value));
            EXPECT_EQ(Enabled(L"up"), c.up);
            EXPECT_EQ(Enabled(L"down"), c.down);
        }
        // Showing alone stores nothing, for any of the four values.
        EXPECT_TRUE(stored_.empty());
    }
}

TEST_F(StepEditTest, TypingKeepsToTheRange) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Build(kind);
        edit_->Subscribe();
        // True for the value and pixels kinds, false for percent.
        const bool downAtMin = kind.downAtMinimum == DownAtMinimum::Enabled;
        const std::wstring max = FormatWString(L"%d", kind.maximum);
        const std::wstring over = FormatWString(L"%d", kind.maximum + 1);
        struct Case {
            std::wstring typed, shown;
            int stored;
            bool up, down;
        };
        // Below-range input is raised: "0" and "" both show and store 1. Above-range input is
        // lowered: for percent, "101" becomes "100" and stores 100; for pixels, "50000" becomes
        // "49999".
        const Case cases[] = {
            {L"37", L"37", 37, true, true},         {L"0", L"1", 1, true, downAtMin},
            {L"", L"1", 1, true, downAtMin},        {L"1", L"1", 1, true, downAtMin},
            {over, max, kind.maximum, false, true}, {max, max, kind.maximum, false, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(WStringToUtf8(c.typed));
            stored_.clear();
            // Setting the text stands in for typing, and the checks follow at once, so clamping
            // and storing are expected to happen synchronously.
            W(L"ed")->SetWindowText(c.typed.c_str());
            EXPECT_EQ(Text(), c.shown);
            // Stops the case here so that `back()` never runs on an empty vector.
            ASSERT_FALSE(stored_.empty());
            EXPECT_EQ(stored_.back(), c.stored);
            EXPECT_EQ(Enabled(L"up"), c.up);
            EXPECT_EQ(Enabled(L"down"), c.down);
        }
        // A bound written back leaves the caret at its end.
        W(L"ed")->SetWindowText(over.c_str());
        // The caret index equals the text length of the maximum: 3 for "100", 5 for "49999".
        EXPECT_EQ(static_cast<SOUI::SEdit*>(W(L"ed"))->GetCaretIndex(), static_cast<int>(max.size()));
    }
}

TEST_F(StepEditTest, StepsInsideTheRangeOnly) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Build(kind);
        edit_->Subscribe();
        const bool downAtMin = kind.downAtMinimum == DownAtMinimum::Enabled;
        // Up from one below the maximum reaches it; a further step changes nothing.
        edit_->Show(kind.maximum - 1);
        ASSERT_TRUE(drv_->Click(L"up"));
        EXPECT_EQ(Text(), FormatWString(L"%d", kind.maximum));
        EXPECT_EQ(stored_, std::vector<int>{kind.maximum});
        EXPECT_FALSE(Enabled(L"up"));
        EXPECT_TRUE(Enabled(L"down"));
        stored_.clear();
        // Step returns false at a bound and neither changes the text nor stores anything.
        EXPECT_FALSE(edit_->Step(1));
        EXPECT_EQ(Text(), FormatWString(L"%d", kind.maximum));
        EXPECT_TRUE(stored_.empty());
        // Down from 2 reaches 1; the down button stays enabled there only where the page
        // asks for it, and a further step changes nothing.
        edit_->Show(2);
        ASSERT_TRUE(drv_->Click(L"down"));
        EXPECT_EQ(Text(), L"1");
        EXPECT_EQ(stored_, std::vector<int>{1});
        EXPECT_EQ(Enabled(L"down"), downAtMin);
        EXPECT_TRUE(Enabled(L"up"));
        stored_.clear();
        EXPECT_FALSE(edit_->Step(-1));
        EXPECT_EQ(Text(), L"1");
        EXPECT_TRUE(stored_.empty());
        // After a refused step at 1, down is disabled for every kind, even the kinds whose down
        // button stayed enabled after the click.
        EXPECT_FALSE(Enabled(L"down"));
    }
}

}  // namespace
