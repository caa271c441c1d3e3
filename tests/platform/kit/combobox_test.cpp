// List boxes and combo boxes on the headless host: selection events, keyboard, scrolling,
// the drop-down's placement and height, picking, dismissing and the editable combo box.
#include <string>
#include <vector>

#include "platform/kit/combobox.h"
#include "platform/kit/native.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

// A 200 by 100 list box with eight items 20 high, so five show at once; every selection change is
// logged, and a change to veto_ is cancelled.
class ListBoxTest : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        host_ = MakeHost(R"(<SOUI width="300" height="300"><root>
            <listbox name="lb" pos="10,10,@200,@100" itemHeight="20" colorItemSelBkgnd="#FF0000" colorItemHotBkgnd="#00FF00" hotTrack="1">
              <items>
                <item text="zero" data="100"/><item text="one" icon="1" data="101"/><item text="two"/>
                <item text="three"/><item text="four"/><item text="five"/><item text="six"/><item text="seven"/>
              </items>
            </listbox></root></SOUI>)");
        drv_ = std::make_unique<TestDriver>(host_.get());
        lb_ = host_->FindChildByName2<SListBox>(L"lb");
        ASSERT_NE(lb_, nullptr);
        lb_->GetEventSet()->subscribeEvent(EVT_LB_SELCHANGING, [this](EventArgs* e) {
            auto* c = static_cast<EventLBSelChanging*>(e);
            events_.push_back("changing " + std::to_string(c->nOldSel) + ">" + std::to_string(c->nNewSel));
            // veto_ starts at -2, which no selection reaches, so nothing is refused until a test
            // sets it.
            c->bCancel = c->nNewSel == veto_;
            return false;
        });
        lb_->GetEventSet()->subscribeEvent(EVT_LB_SELCHANGED, [this](EventArgs* e) {
            auto* c = static_cast<EventLBSelChanged*>(e);
            events_.push_back("changed " + std::to_string(c->nOldSel) + ">" + std::to_string(c->nNewSel));
            return false;
        });
    }
    // The middle of item i, used as the place to click or hover.
    CPoint ItemCenter(int i) const { return lb_->GetItemRect(i).CenterPoint(); }

    std::unique_ptr<SHostWnd> host_;
    std::unique_ptr<TestDriver> drv_;
    SListBox* lb_ = nullptr;
    std::vector<std::string> events_;
    int veto_ = -2;
};

TEST_F(ListBoxTest, ItemsComeFromTheLayout) {
    ASSERT_EQ(lb_->GetCount(), 8);
    EXPECT_EQ(lb_->GetText(1), L"one");
    EXPECT_EQ(lb_->GetItemData(1), 101);
    EXPECT_EQ(lb_->GetItemImage(1), 1);
    // An item with no icon attribute answers -1.
    EXPECT_EQ(lb_->GetItemImage(2), -1);
    EXPECT_EQ(lb_->GetCurSel(), -1);
}

// Clicking item 2 gives -1>2; clicking it again gives nothing; Down gives 2>3 and Home 3>0; the
// click on 4 is refused after "changing", so no "changed" follows and 0 stays selected.
TEST_F(ListBoxTest, ClicksAndKeysSelectWithEvents) {
    drv_->ClickAt(ItemCenter(2));
    EXPECT_EQ(lb_->GetCurSel(), 2);
    drv_->ClickAt(ItemCenter(2));  // the selected item again: no events
    drv_->Key(VK_DOWN);
    drv_->Key(VK_HOME);
    veto_ = 4;
    drv_->ClickAt(ItemCenter(4));  // refused by the handler
    EXPECT_EQ(lb_->GetCurSel(), 0);
    const std::vector<std::string> expect = {"changing -1>2", "changed -1>2", "changing 2>3", "changed 2>3",
                                             "changing 3>0",  "changed 3>0",  "changing 0>4"};
    EXPECT_EQ(events_, expect);
    // Selecting from code tells nobody.
    events_.clear();
    EXPECT_TRUE(lb_->SetCurSel(5));
    // Eight items are numbered 0 to 7, so 8 is refused.
    EXPECT_FALSE(lb_->SetCurSel(8));
    EXPECT_TRUE(events_.empty());
}

TEST_F(ListBoxTest, ScrollingKeepsTheSelectionInView) {
    // Five items fit; the end of the list scrolls into view.
    drv_->Click(L"lb");
    drv_->Key(VK_END);
    EXPECT_EQ(lb_->GetCurSel(), 7);
    // With five of eight rows in view, showing row 7 puts row 3 at the top.
    EXPECT_EQ(lb_->GetTopIndex(), 3);
    EXPECT_TRUE(lb_->HasScrollBar(true));
    EXPECT_EQ(lb_->HitTest(ItemCenter(7)), 7);
    lb_->SetTopIndex(0);
    EXPECT_EQ(lb_->HitTest(lb_->GetItemRect(0).CenterPoint()), 0);
    // A downward wheel step moves the top index off 0.
    drv_->Wheel(L"lb", -1);
    EXPECT_GT(lb_->GetTopIndex(), 0);
}

TEST_F(ListBoxTest, HotTrackingAndSelectionPaint) {
    drv_->ClickAt(ItemCenter(1));
    drv_->MoveTo(ItemCenter(3));
    EXPECT_EQ(lb_->GetHoverItem(), 3);
    SAutoRefPtr<IBitmap> bmp;
    bmp.Attach(host_->RenderToBitmap());
    CPoint sel = lb_->GetItemRect(1).TopLeft(), hot = lb_->GetItemRect(3).TopLeft();
    // Two pixels in from the corners, the selected row shows colorItemSelBkgnd and the hovered row
    // colorItemHotBkgnd.
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(sel.x + 2, sel.y + 2), 0xFFFF0000));
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(hot.x + 2, hot.y + 2), 0xFF00FF00));
}

// Each test builds a 150 by 28 combo box at the chosen top, with three items by default and list
// rows 28 high, plus an OK button, and records the index of each EVT_CB_SELCHANGE.
class ComboTest : public pressa::test::KitTest {
protected:
    void Build(const std::string& comboAttrs, int top = 10, const std::string& items = "") {
        std::string list = items.empty()
                               ? R"(<item text="jpg" data="0"/><item text="png" data="1"/><item text="bmp" data="2"/>)"
                               : items;
        host_ = MakeHost(R"(<SOUI width="400" height="300"><root>
            <combobox name="cb" pos="20,)" +
                         std::to_string(top) + R"(,@150,@28" )" + comboAttrs + R"(>
              <listStyle itemHeight="28" colorItemSelBkgnd="#FF0000"/>
              <items>)" + list +
                         R"(</items>
            </combobox>
            <button name="btn" pos="250,20,@80,@30">OK</button></root></SOUI>)");
        // The host is shown before the driver is made and the combo box is clicked.
        host_->ShowWindow(SW_SHOW);
        drv_ = std::make_unique<TestDriver>(host_.get());
        cb_ = host_->FindChildByName2<SComboBox>(L"cb");
        ASSERT_NE(cb_, nullptr);
        cb_->GetEventSet()->subscribeEvent(EVT_CB_SELCHANGE, [this](EventArgs* e) {
            changes_.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
            return false;
        });
    }
    SDropDownWnd* Drop() { return cb_->GetDropDownWnd(); }
    // Moves the combo box's rectangle by the host window's origin, so it can be compared with the
    // drop-down's own window rectangle.
    CRect ScreenRectOfCombo() const {
        CRect rc = cb_->GetWindowRect();
        rc.OffsetRect(host_->GetWindowRect().TopLeft());
        return rc;
    }

    std::unique_ptr<SHostWnd> host_;
    std::unique_ptr<TestDriver> drv_;
    SComboBox* cb_ = nullptr;
    std::vector<int> changes_;
};

TEST_F(ComboTest, InitialSelectionAndSelectingFromCode) {
    Build(R"(curSel="1")");
    EXPECT_EQ(cb_->GetCurSel(), 1);
    EXPECT_EQ(cb_->GetWindowText(), L"png");
    EXPECT_EQ(cb_->GetItemData(2), 2);
    // Unlike the list box, selecting from code here raises one change event, for 2.
    EXPECT_TRUE(cb_->SetCurSel(2));
    // Three items, so index 3 is refused and no event is added.
    EXPECT_FALSE(cb_->SetCurSel(3));
    EXPECT_EQ(cb_->GetWindowText(), L"bmp");
    EXPECT_EQ(changes_, std::vector<int>({2}));
    EXPECT_EQ(cb_->GetListBox()->GetID(), IDC_DROPDOWN_LIST);
}

TEST_F(ComboTest, DropDownOpensBelowOrAboveOnItsMonitor) {
    struct Case {
        int screenH;
        int top;
        bool below;
    } cases[] = {{1080, 10, true}, {300, 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenH);
        pressa::kit::SetHeadlessScreen(1920, c.screenH);
        Build("", c.top);
        host_->MoveWindow(0, 0, 400, 300);
        ASSERT_TRUE(drv_->Click(L"cb"));
        ASSERT_TRUE(cb_->IsDropdown());
        CRect combo = ScreenRectOfCombo(), drop = Drop()->GetWindowRect();
        EXPECT_EQ(cb_->IsDropDownBelow(), c.below);
        EXPECT_EQ(drop.Height(), 3 * 28);  // no dropHeight: the items' height
        EXPECT_EQ(drop.left, combo.left);
        EXPECT_EQ(drop.Width(), combo.Width());
        if (c.below) EXPECT_EQ(drop.top, combo.bottom);
        else EXPECT_EQ(drop.bottom, combo.top);
        cb_->CloseUp();
        // The host is dropped so the next case builds a fresh one on the new screen size.
        host_.reset();
    }
    // Puts back the screen size other tests expect.
    pressa::kit::SetHeadlessScreen(1920, 1080);
}

TEST_F(ComboTest, DropHeightCapsTheDropDown) {
    std::string many;
    for (int i = 0; i < 20; ++i) many += "<item text=\"item " + std::to_string(i) + "\"/>";
    Build(R"(dropHeight="100")", 10, many);
    cb_->DropDown();
    // Twenty items of 28 would need 560, so dropHeight's 100 is used and the list scrolls.
    EXPECT_EQ(Drop()->GetWindowRect().Height(), 100);
    EXPECT_TRUE(cb_->GetListBox()->HasScrollBar(true));
    cb_->CloseUp();
}

TEST_F(ComboTest, PickingAnItemSelectsAndCloses) {
    Build("");
    ASSERT_TRUE(drv_->Click(L"cb"));
    ASSERT_TRUE(cb_->IsDropdown());
    SListBox* list = cb_->GetListBox();
    // While open, the list lives under the drop-down window's root and has the focus.
    EXPECT_EQ(list->GetParent(), Drop()->GetRoot());
    EXPECT_TRUE(list->IsFocused());
    // The click goes to the drop-down window through a driver of its own.
    TestDriver drop(Drop());
    drop.ClickAt(list->GetItemRect(2).CenterPoint());
    EXPECT_FALSE(cb_->IsDropdown());
    EXPECT_EQ(cb_->GetCurSel(), 2);
    EXPECT_EQ(cb_->GetWindowText(), L"bmp");
    EXPECT_EQ(changes_, std::vector<int>({2}));
    // The list is the combo box's again, outside any tree; the closed window goes.
    EXPECT_EQ(list->GetParent(), nullptr);
    HWND dropWnd = Drop()->m_hWnd;
    // The drop-down window is destroyed only once pending work runs.
    TestDriver::RunUntilIdle();
    EXPECT_FALSE(::IsWindow(dropWnd));
    // It opens again.
    ASSERT_TRUE(drv_->Click(L"cb"));
    EXPECT_TRUE(cb_->IsDropdown());
    cb_->CloseUp();
}

TEST_F(ComboTest, APressOutsideOrEscapeClosesWithoutPicking) {
    Build(R"(curSel="0")");
    int clicks = 0;
    // Counts the OK button's commands, to show the press that closes the drop-down does not reach
    // it.
    host_->FindChildByName(L"btn")->GetEventSet()->subscribeEvent(EVT_CMD, [&](EventArgs*) { return ++clicks, true; });
    ASSERT_TRUE(drv_->Click(L"cb"));
    ASSERT_TRUE(cb_->IsDropdown());
    ASSERT_TRUE(drv_->Click(L"btn"));
    EXPECT_FALSE(cb_->IsDropdown());
    EXPECT_EQ(clicks, 0);  // the press only closed the drop-down
    ASSERT_TRUE(drv_->Click(L"cb"));
    drv_->Key(VK_ESCAPE);
    EXPECT_FALSE(cb_->IsDropdown());
    // Neither way of closing changed the selection or raised an event.
    EXPECT_EQ(cb_->GetCurSel(), 0);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ComboTest, KeysAndWheelChangeTheSelection) {
    Build(R"(curSel="0")");
    changes_.clear();
    ASSERT_TRUE(drv_->Click(L"cb"));
    // Open: the arrows move in the list, Enter picks.
    drv_->Key(VK_DOWN);
    drv_->Key(VK_RETURN);
    EXPECT_FALSE(cb_->IsDropdown());
    EXPECT_EQ(cb_->GetCurSel(), 1);
    // Closed: the arrows and the wheel step through the items.
    drv_->Key(VK_DOWN);
    EXPECT_EQ(cb_->GetCurSel(), 2);
    drv_->Key(VK_DOWN);
    EXPECT_EQ(cb_->GetCurSel(), 2);
    drv_->Wheel(L"cb", 1);
    EXPECT_EQ(cb_->GetCurSel(), 1);
    EXPECT_EQ(changes_, std::vector<int>({1, 2, 1}));
}

TEST_F(ComboTest, EditableComboBoxShowsAndTakesText) {
    // With dropDown set to 0, the combo box has an edit control for its text.
    Build(R"(dropDown="0")");
    SEdit* edit = cb_->GetEditCtrl();
    ASSERT_NE(edit, nullptr);
    int editChanges = 0;
    edit->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* e) {
        editChanges += static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE;
        return false;
    });
    cb_->SetCurSel(1);
    EXPECT_EQ(edit->GetWindowText(), L"png");
    // Selecting from code fills the edit without an EN_CHANGE.
    EXPECT_EQ(editChanges, 0);  // set quietly
    ASSERT_TRUE(drv_->Click(edit));
    drv_->Key(VK_END);
    drv_->Type(L"8");
    // The combo box's text follows what is typed in the edit.
    EXPECT_EQ(cb_->GetWindowText(), L"png8");
    EXPECT_EQ(editChanges, 1);
    // The button at the right still drops the list.
    CRect rc = cb_->GetWindowRect();
    // Four pixels in from the right edge lies the drop button, not the edit.
    drv_->ClickAt(CPoint(rc.right - 4, rc.CenterPoint().y));
    EXPECT_TRUE(cb_->IsDropdown());
    cb_->CloseUp();
}

}  // namespace
