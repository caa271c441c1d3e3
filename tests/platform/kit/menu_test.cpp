// Menus on the headless host: loaded from an SMENUEX resource, tracked at a scale, answering
// with WM_COMMAND (code 0) to the owner, dismissed by a press outside or Escape.
#include <vector>

#include "platform/kit/menu.h"
#include "platform/kit/native.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

// A window that records the commands it receives.
class OwnerWnd : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    // WM_COMMAND is recorded as (HIWORD, LOWORD) of wParam, so a menu choice with notification
    // code 0 and id 1 becomes {0, 1}. Returning TRUE keeps the base class from handling it. Every
    // other message goes to SHostWnd unchanged.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD id) override {
        if (uMsg == WM_COMMAND) {
            commands.push_back({HIWORD(wParam), LOWORD(wParam)});
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
    }
    // Kept in arrival order. The tests compare the whole vector, so an extra or repeated command
    // fails them as surely as a missing one.
    std::vector<std::pair<int, int>> commands;  // notification code, id
};

class MenuTest : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The menu has five entries in this order: ids 14 and 1, a separator, id 4 (disabled) and
        // id 6 (checked). The item and keyboard tests below depend on that order and on those
        // flags.
        AddResources({
            {"LAYOUT:owner",
             R"(<SOUI width="300" height="200"><root><button name="btn" pos="10,10,@80,@30">OK</button></root></SOUI>)"},
            {"SMENUEX:menu",
             R"(<menuRoot class="cls_menu" font="size:14" align="center" itemHeight="30dp" width="120dp">
                <menuItem id="14">通用设置</menuItem>
                <menuItem id="1">软件教程</menuItem>
                <sep/>
                <menuItem id="4" enable="0">检查更新</menuItem>
                <menuItem id="6" check="1">关于我们</menuItem>
              </menuRoot>)"},
        });
        owner_ = std::make_unique<OwnerWnd>(L"LAYOUT:owner");
        // ASSERT in SetUp stops the test before its body runs if the owner window or the menu
        // cannot be made.
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 0, 0), nullptr);
        owner_->ShowWindow(SW_SHOW);
        ASSERT_TRUE(menu_.LoadMenu(L"SMENUEX:menu"));
    }
    void TearDown() override {
        // The owner window is destroyed before the base fixture's teardown runs, so its
        // destruction still happens inside the fixture's lifetime.
        owner_.reset();
        KitTest::TearDown();
    }
    std::unique_ptr<OwnerWnd> owner_;
    SMenuEx menu_;
};

// The hook runs inside TrackPopupMenu while the menu is open. Without TPM_RETURNCMD the call
// answers TRUE, and the menu is closed by the time it returns. The command only reaches the owner
// after RunUntilIdle, so it is queued rather than delivered during tracking.
TEST_F(MenuTest, ChosenItemGoesToTheOwnerAsCommand) {
    SMenuEx::SetNextTrackHook([](SMenuEx* m) {
        ASSERT_TRUE(m->IsOpen());
        // A real click on the item.
        TestDriver drv(m->GetHost());
        drv.Click(m->GetMenuItem(1));
    });
    EXPECT_TRUE(menu_.TrackPopupMenu(0, 200, 300, owner_->m_hWnd));
    EXPECT_FALSE(menu_.IsOpen());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(owner_->commands, (std::vector<std::pair<int, int>>{{0, 1}}));
}

// Item 4 has enable="0". Neither ChooseItem nor a real click selects it, and the menu stays open.
// Choosing 6 ends tracking, and with TPM_RETURNCMD its id comes back as the result, with no
// WM_COMMAND queued for the owner.
TEST_F(MenuTest, ReturnCmdAnswersTheIdAndDisabledItemsCannotBeChosen) {
    SMenuEx::SetNextTrackHook([](SMenuEx* m) {
        EXPECT_TRUE(m->GetMenuItem(6)->IsChecked());
        EXPECT_FALSE(m->ChooseItem(4));  // disabled
        TestDriver drv(m->GetHost());
        drv.Click(m->GetMenuItem(4));  // a click on it does nothing either
        EXPECT_TRUE(m->IsOpen());
        EXPECT_TRUE(m->ChooseItem(6));
    });
    EXPECT_EQ(menu_.TrackPopupMenu(TPM_RETURNCMD, 200, 300, owner_->m_hWnd), 6u);
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(owner_->commands.empty());
}

// The press lands on the owner's button, outside the menu shown at 200,300. It only closes the
// menu: the button's EVT_CMD never fires, so clicks stays 0. TrackPopupMenu then answers FALSE.
// Escape with TPM_RETURNCMD answers 0.
TEST_F(MenuTest, APressOutsideOrEscapeDismisses) {
    int clicks = 0;
    owner_->FindChildByName(L"btn")->GetEventSet()->subscribeEvent(EVT_CMD, [&](EventArgs*) { return ++clicks, true; });
    SMenuEx::SetNextTrackHook([this](SMenuEx*) { TestDriver(owner_.get()).Click(L"btn"); });
    EXPECT_FALSE(menu_.TrackPopupMenu(0, 200, 300, owner_->m_hWnd));
    EXPECT_EQ(clicks, 0);
    SMenuEx::SetNextTrackHook([this](SMenuEx*) { TestDriver(owner_.get()).Key(VK_ESCAPE); });
    EXPECT_EQ(menu_.TrackPopupMenu(TPM_RETURNCMD, 200, 300, owner_->m_hWnd), 0u);
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(owner_->commands.empty());
}

// The keys are sent through the owner's driver, not the menu's host, yet they move the open menu.
// Three downs go 14 → 1 → 6, skipping the separator and the disabled item 4, and Return answers 6.
TEST_F(MenuTest, KeysMoveOverEnabledItems) {
    SMenuEx::SetNextTrackHook([this](SMenuEx*) {
        TestDriver drv(owner_.get());
        drv.Key(VK_DOWN);  // 14
        drv.Key(VK_DOWN);  // 1
        drv.Key(VK_DOWN);  // 6: the disabled item and the separator are passed over
        drv.Key(VK_RETURN);
    });
    EXPECT_EQ(menu_.TrackPopupMenu(TPM_RETURNCMD, 200, 300, owner_->m_hWnd), 6u);
}

// Width is 120dp times the scale: 120 at 100 and 180 at 150. Height is four item heights of 30dp
// (30 or 45 px) plus a fixed extra that grows from 9 to 14 with the scale. In the third case 1900
// + 120 passes 1920 and 1070 + 129 passes 1080. The menu therefore opens at 1780, 941, to the left
// of and above the point.
TEST_F(MenuTest, ScaleSizesTheMenuAndTheScreenEdgeFlipsIt) {
    struct Case {
        int scale;
        int x, y;
        int expectW, expectH;
        CPoint expectTopLeft;
    } cases[] = {
        {100, 200, 300, 120, 4 * 30 + 9, CPoint(200, 300)},
        {150, 200, 300, 180, 4 * 45 + 14, CPoint(200, 300)},
        // Near the bottom right corner of a 1920 x 1080 screen: to the left and above.
        {100, 1900, 1070, 120, 129, CPoint(1900 - 120, 1070 - 129)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        CRect shown;
        // The window rect is read while the menu is shown, and EndMenu then lets TrackPopupMenu
        // return. Its result is not checked here.
        SMenuEx::SetNextTrackHook([&](SMenuEx* m) {
            shown = m->GetHost()->GetWindowRect();
            m->EndMenu();
        });
        // The last argument is the scale as a percentage, 100 being unscaled.
        menu_.TrackPopupMenu(TPM_RETURNCMD, c.x, c.y, owner_->m_hWnd, c.scale);
        EXPECT_EQ(shown.Width(), c.expectW);
        EXPECT_EQ(shown.Height(), c.expectH);
        EXPECT_EQ(shown.TopLeft(), c.expectTopLeft);
    }
}

}  // namespace
