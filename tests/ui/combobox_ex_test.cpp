// The combo box and list box extensions: the drop-down's height, width and placement, picks
// and their events, the wheel, the list's attributes, its class fallback and its tips.
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/controls_fixture.h"
#include "ui/combo_dropdown.h"
#include "ui/combobox_ex.h"
#include "ui/tooltip.h"

using namespace pressa::test;
using SOUI::CSize;

namespace {

// Items(5) gives item0 to item4 with data 100 to 104; a non-empty longText replaces only item 1's
// text.
std::string Items(int n, const std::string& longText = "") {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "<item text=\"" + (i == 1 && !longText.empty() ? longText : "item" + std::to_string(i)) + "\" data=\"" +
             std::to_string(100 + i) + "\"/>";
    return s;
}

class ComboExTest : public ControlsTest {
protected:
    // A combo box at (20, 20), 150 x 28, with its list of five 28-pixel items.
    SComboBoxEx* Build(const std::string& attrs, const std::string& listAttrs = "",
                       const std::string& items = Items(5)) {
        // The list's itemHeight of 28 makes five items 140 pixels tall; picks_ and kitChanges_ are
        // not cleared here, so they accumulate over several builds in one test.
        Host(R"(<comboboxEx name="cb" pos="20,20,@150,@28" curSel="0" )" + attrs + R"(>
                  <listStyle itemHeight="28" )" +
             listAttrs + R"(/><items>)" + items + R"(</items></comboboxEx>
                <button name="btn" pos="250,20,@80,@30">OK</button>)");
        cb_ = Find<SComboBoxEx>(L"cb");
        EXPECT_NE(cb_, nullptr);
        if (!cb_) return nullptr;
        cb_->GetEventSet()->subscribeEvent(EventCBSelChanging::EventID, [this](SOUI::EventArgs* e) {
            auto* p = static_cast<EventCBSelChanging*>(e);
            picks_.emplace_back(p->nOldSel, p->nNewSel);
            // Reading the selection inside the handler shows whether it already changed; -2, the
            // initial value, remains when the handler never ran.
            readInHandler_ = cb_->GetCurSel();
            return true;
        });
        // The kit's own change event is recorded apart from the program's EventCBSelChanging so
        // tests can tell which of the two fired.
        cb_->GetEventSet()->subscribeEvent(SOUI::EVT_CB_SELCHANGE, [this](SOUI::EventArgs* e) {
            kitChanges_.push_back(static_cast<SOUI::EventCBSelChange*>(e)->nCurSel);
            return false;
        });
        return cb_;
    }
    // The drop-down's rectangle on the screen after opening it.
    CRect Open() {
        cb_->DropDown();
        SOUI::SDropDownWnd* d = cb_->GetDropDownWnd();
        EXPECT_TRUE(d && cb_->IsDropdown());
        return d ? d->GetWindowRect() : CRect();
    }
    CRect ComboOnScreen() const {
        CRect rc = cb_->GetWindowRect();
        // The combo box's rectangle is relative to the host, so the host's screen origin is added
        // to compare it with the drop-down's screen rectangle.
        rc.OffsetRect(host_->GetWindowRect().TopLeft());
        return rc;
    }
    // Presses and releases the button over an item of the open drop-down.
    void PickInDropDown(int item) {
        // The items live in the drop-down window, so the driver clicks there, at item coordinates
        // of the list inside it.
        TestDriver drop(cb_->GetDropDownWnd());
        drop.ClickAt(cb_->GetListBox()->GetItemBox(item).CenterPoint());
        TestDriver::RunUntilIdle();
    }

    SComboBoxEx* cb_ = nullptr;
    std::vector<std::pair<int, int>> picks_;
    std::vector<int> kitChanges_;
    int readInHandler_ = -2;
};

TEST_F(ComboExTest, DropDownHeightComesFromTheItemsUpToDropHeight) {
    // Five items of 28 pixels need 140; dropHeight caps that at 100, but 400 does not stretch the
    // list beyond its content.
    struct Case {
        const char* attrs;
        int height;
    } cases[] = {{"", 140}, {R"(dropHeight="100")", 100}, {R"(dropHeight="400")", 140}};
    for (const Case& c : cases) {
        Build(c.attrs);
        EXPECT_EQ(Open().Height(), c.height) << c.attrs;
        // The drop-down is closed and pending work run before the next Build replaces the combo
        // box.
        cb_->CloseUp();
        TestDriver::RunUntilIdle();
    }
}

TEST_F(ComboExTest, DropDownWidthFollowsContentMinimumAndListMargins) {
    const std::string longItems = Items(5, "a very long item text that is wider than the combo box itself");
    Build("", "", longItems);
    CRect combo = ComboOnScreen();
    CRect drop = Open();
    EXPECT_EQ(drop.left, combo.left);
    EXPECT_EQ(drop.Width(), combo.Width()) << "without wrapping the drop-down is as wide as the combo box";
    EXPECT_EQ(drop.top, combo.bottom);

    // combo from the first build is reused, as every Build places the box at the same spot.
    Build(R"(dropDwonWrapContent="1")", "", longItems);
    drop = Open();
    EXPECT_GT(drop.Width(), combo.Width());
    // With wrapping the width becomes the list's natural width for its longest item.
    EXPECT_EQ(drop.Width(), cb_->GetListBox()->GetDesiredSize(-1, -1).cx);

    Build(R"(dropDwonMinWidth="220")");
    EXPECT_EQ(Open().Width(), 220);

    // The list's margins widen it on both sides; offsets move it.
    Build(R"(dropDwonOffsetX="5" dropDwonOffsetY="4")", R"(margin="3")");
    drop = Open();
    // The margin of 3 widens the drop-down by 3 on each side and the offset of 5 moves it right, a
    // net shift of 2.
    EXPECT_EQ(drop.left, combo.left - 3 + 5);
    EXPECT_EQ(drop.Width(), combo.Width() + 6);
    EXPECT_EQ(drop.top, combo.bottom + 4);
}

TEST_F(ComboExTest, OffsetGoesUpWhenTheDropDownOpensAbove) {
    Build(R"(dropDwonOffsetY="4")");
    // The host starts 120 pixels above y 1080, which leaves less than the list's 140 pixels below
    // the combo box, so the drop-down opens above and the Y offset moves it up.
    host_->MoveWindow(100, 1080 - 120, 400, 300);
    CRect combo = ComboOnScreen();
    CRect drop = Open();
    EXPECT_FALSE(cb_->IsDropDownBelow());
    EXPECT_EQ(drop.bottom, combo.top - 4);
}

TEST_F(ComboExTest, APickRaisesTheEventAfterTheSelectionChanged) {
    Build("");
    Open();
    PickInDropDown(2);
    EXPECT_FALSE(cb_->IsDropdown()) << "a pick closes the drop-down";
    // curSel starts at 0, so the pick reports the pair (0, 2).
    EXPECT_EQ(picks_, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(readInHandler_, 2) << "the handler reads the new selection";
    EXPECT_EQ(kitChanges_, std::vector<int>({2}));
    EXPECT_EQ(cb_->GetWindowText(), L"item2");

    // The item that is already selected: the event all the same, with equal indices.
    Open();
    PickInDropDown(2);
    EXPECT_FALSE(cb_->IsDropdown());
    EXPECT_EQ(picks_.back(), std::make_pair(2, 2));
    EXPECT_EQ(picks_.size(), 2u);
}

// A combo box in the program's style shows its focus through its frame's skin: after its list
// was opened and a value chosen, no box is drawn inside the frame around the text.
TEST_F(ComboExTest, APickLeavesTheStyledFieldAsItWas) {
    Build(R"(class="cls_combobox")");
    auto picture = [&] {
        std::vector<uint32_t> pixels;
        SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
        shot.Attach(host_->RenderToBitmap());
        // The text's field inside the frame, whose colour follows the hover and the focus.
        CRect rc = cb_->GetTextRect();
        rc.DeflateRect(0, 2);
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) pixels.push_back(shot->GetPixel(x, y));
        return pixels;
    };
    // Selecting item 2 beforehand makes the text before and after the pick the same, so any pixel
    // difference comes from focus or hover drawing.
    cb_->SetCurSel(2);
    host_->UpdateLayoutNow();
    const std::vector<uint32_t> before = picture();
    ASSERT_TRUE(drv_->Click(L"cb")) << "opened as a user opens it";
    ASSERT_TRUE(cb_->IsDropdown());
    PickInDropDown(2);
    ASSERT_FALSE(cb_->IsDropdown());
    ASSERT_TRUE(cb_->IsFocused()) << "the click left the focus on the combo box";
    host_->UpdateLayoutNow();
    EXPECT_TRUE(picture() == before);
}

TEST_F(ComboExTest, SelectingFromCodeRaisesOnlyTheKitEvent) {
    Build("");
    EXPECT_TRUE(cb_->SetCurSel(3));
    // Index 9 is beyond the five items, so it fails and raises nothing.
    EXPECT_FALSE(cb_->SetCurSel(9));
    // The program's event stays silent for selections made in code; only the kit's change for
    // index 3 arrives.
    EXPECT_TRUE(picks_.empty());
    EXPECT_EQ(kitChanges_, std::vector<int>({3}));
    EXPECT_EQ(cb_->GetItemData(3), 103);
    EXPECT_EQ(cb_->GetListBox()->GetItemImage(3), 0) << "items without an icon take image 0";
}

TEST_F(ComboExTest, TheWheelIsConsumedAndOnlyMovesTheSelectionWhenAllowed) {
    for (bool canWheel : {false, true}) {
        // The uppercase FALSE checks that the boolean attribute reads false in any letter case.
        Build(canWheel ? R"(canWheel="true")" : R"(canWheel="FALSE")");
        BOOL handled = FALSE;
        // The high word of wParam is the wheel delta; -120 is one notch toward the user, which
        // moves the selection from 0 to 1 when the wheel is allowed.
        cb_->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0, &handled);
        EXPECT_TRUE(handled) << "the window behind never scrolls";
        EXPECT_EQ(cb_->GetCurSel(), canWheel ? 1 : 0);
    }
}

TEST_F(ComboExTest, TextRectangleLeavesRoomForTheImageAndOffsets) {
    Build("", R"(iconSkin="gs_outdir_icons")");
    CRect plain = cb_->GetTextRect();
    EXPECT_EQ(plain.left, cb_->GetChildrenLayoutRect().left + 16) << "the image's room";
    Build(R"(x-offset="6" y-offset="3" spacing="10")", R"(iconSkin="gs_outdir_icons")");
    CRect image = cb_->GetImageRect();
    EXPECT_EQ(image.Size(), CSize(16, 16));
    // (28 - 16) / 2 = 6 pixels above the image in a 28-pixel box.
    EXPECT_EQ(image.top - cb_->GetClientRect().top, (28 - 16) / 2) << "centred vertically";
    CRect text = cb_->GetTextRect();
    // x-offset moves the text's left edge by 6, y-offset its top by 3, and spacing takes 10 off
    // its right edge.
    EXPECT_EQ(text.left, plain.left + 6);
    EXPECT_EQ(text.top, plain.top + 3);
    EXPECT_EQ(text.right, plain.right - 10);
}

TEST_F(ComboExTest, ListAttributesAreCheckedExactly) {
    Build("");
    SListBoxEx* list = cb_->GetListBox();
    // imageType values are case-sensitive, and an unknown one gives E_FAIL, whereas an itemPadding
    // with other than four numbers gives E_INVALIDARG.
    EXPECT_EQ(list->SetAttribute(L"imageType", L"Icon"), E_FAIL);
    EXPECT_EQ(list->SetAttribute(L"imageType", L"radio"), S_OK);
    EXPECT_EQ(list->GetImageType(), SListBoxEx::ImageType::Radio);
    EXPECT_EQ(list->SetAttribute(L"itemPadding", L"1,2,3"), E_INVALIDARG);
    EXPECT_EQ(list->SetAttribute(L"itemPadding", L"1,2,3,4,5"), E_INVALIDARG);
    EXPECT_EQ(list->SetAttribute(L"itemPadding", L"1,2,3,4"), S_OK);
}

TEST_F(ComboExTest, AListClassThatIsNoListBoxExGivesWayToTheDefault) {
    // listbox and button name existing classes that are no listboxEx, nosuchclass names none; each
    // falls back to a working listboxEx holding all five items.
    for (const char* cls : {"listbox", "button", "nosuchclass"}) {
        Build("", std::string("wndclass=\"") + cls + "\"");
        ASSERT_NE(cb_->GetListBox(), nullptr) << cls;
        EXPECT_TRUE(cb_->GetListBox()->IsClass(L"listboxEx")) << cls;
        EXPECT_EQ(cb_->GetCount(), 5);
        Open();
        PickInDropDown(4);
        EXPECT_EQ(cb_->GetCurSel(), 4) << cls;
    }
}

TEST_F(ComboExTest, DropDownTipsGoThroughTheProgramsTooltipManager) {
    Build("");
    Open();
    auto* drop = dynamic_cast<SDropDownWndEx_ComboBox*>(cb_->GetDropDownWnd());
    ASSERT_NE(drop, nullptr);
    EXPECT_NE(drop->GetTooltipMgr(), nullptr);
    // The drop-down's tooltip is the manager itself, seen through the IToolTip interface.
    EXPECT_EQ(drop->GetToolTip(), static_cast<SOUI::IToolTip*>(drop->GetTooltipMgr()));
    // Hovering an item makes its text the tip, one tip per item.
    SListBoxEx* list = cb_->GetListBox();
    TestDriver(drop).MoveTo(list->GetItemBox(3).CenterPoint());
    EXPECT_EQ(list->GetToolTipText(), L"item3");
    SOUI::SwndToolTipInfo info;
    ASSERT_TRUE(list->OnUpdateToolTip(list->GetItemBox(3).CenterPoint(), info));
    EXPECT_EQ(info.strTip, L"item3");
    EXPECT_EQ(info.rcTarget, list->GetItemBox(3));
    SOUI::SwndToolTipInfo other;
    list->OnUpdateToolTip(list->GetItemBox(1).CenterPoint(), other);
    EXPECT_NE(other.dwCookie, info.dwCookie);
    cb_->CloseUp();
    TestDriver::RunUntilIdle();

    Build(R"(cusToolTip="0")");
    Open();
    // With cusToolTip off the drop-down is not the program's subclass.
    EXPECT_EQ(dynamic_cast<SDropDownWndEx_ComboBox*>(cb_->GetDropDownWnd()), nullptr);
}

TEST_F(ComboExTest, ListDesiredSizeCountsImageOffsetsTextAndGaps) {
    Build("", R"(iconSkin="gs_outdir_icons" text-x="8" icon-x="2" interval="4" margin="1")");
    SListBoxEx* list = cb_->GetListBox();
    CSize want = list->GetDesiredSize(-1, -1);
    int text = MeasureWindowText(list, L"item0").cx;
    // Width: 16 for the image, icon-x 2, text-x 8, the text, and 1 of margin on each side.
    EXPECT_EQ(want.cx, 16 + 2 + 8 + text + 2);
    // Height: margin 1 on top and bottom, five 28-pixel items and four gaps of 4 between them, 2 +
    // 140 + 16 = 158.
    EXPECT_EQ(want.cy, 2 + 28 * 5 + 4 * 4);
    EXPECT_EQ(MeasureWindowText(list, L""), CSize(0, 0));
    // Gaps are not items (the list is laid out while the drop-down is open).
    Open();
    CRect first = list->GetItemBox(0), second = list->GetItemBox(1);
    EXPECT_EQ(second.top - first.bottom, 4);
    // A point one pixel below the first item lies in the gap and hits no item.
    EXPECT_EQ(list->ItemFromPoint(CPoint(first.left + 2, first.bottom + 1)), -1);
    EXPECT_EQ(list->ItemFromPoint(second.CenterPoint()), 1);
}

TEST_F(ComboExTest, ScaleReachesTheListOutsideTheTree) {
    Build("");
    host_->SetScale(150);
    EXPECT_EQ(cb_->GetListBox()->GetScale(), 150);
    // At 150 percent the 28-pixel item height becomes 42.
    EXPECT_EQ(cb_->GetListBox()->GetItemHeight(), 42);
}

}  // namespace
