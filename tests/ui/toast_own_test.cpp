// The program's toast: its lines and icon, one second on screen on a fake clock (a second
// showing starts over), its size from its content, and its place over the top window.
#include "ui/toast_own.h"

#include "tests/ui/ui_fixture.h"
#include "ui/tip_china.h"

using namespace pressa::test;

namespace {

class ToastOwnTest : public UiTest {
protected:
    // A fresh hidden toast for each test; the ASSERT ends the test if creation fails.
    void SetUp() override {
        UiTest::SetUp();
        toast_ = std::make_unique<SDlgToastOwn>();
        ASSERT_TRUE(toast_->CreateHidden());
    }
    // The toast is destroyed before the base fixture tears down.
    void TearDown() override {
        toast_.reset();
        UiTest::TearDown();
    }
    std::vector<std::wstring> LineTexts() const {
        std::vector<std::wstring> texts;
        for (SOUI::SWindow* e : toast_->FindChildByName(L"toast_wnd_tip")->GetChildren())
            texts.push_back(e->GetWindowText());
        return texts;
    }
    static CPoint Centre(const CRect& rc) { return CPoint(rc.left + rc.Width() / 2, rc.top + rc.Height() / 2); }
    std::unique_ptr<SDlgToastOwn> toast_;
};

TEST_F(ToastOwnTest, MadeHiddenAsStartUpMakesIt) {
    EXPECT_FALSE(toast_->IsWindowVisible());
    EXPECT_TRUE(LineTexts().empty());
    // The hidden window's title is "tool".
    EXPECT_EQ(toast_->GetWindowText(), L"tool");
    EXPECT_TRUE(toast_->CreateHidden()) << "a second call keeps the window";
}

TEST_F(ToastOwnTest, OneSecondOnScreenAndAgainFromTheStart) {
    // Captured before Show, to check that showing the toast does not take the activation.
    HWND active = ::GetActiveWindow();
    toast_->Show(L"配置成功", L"");
    EXPECT_TRUE(toast_->IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), active) << "the focus stays where it was";
    EXPECT_TRUE(toast_->GetExStyle() & WS_EX_TOPMOST);
    // `clock_` is a fake clock; halfway through the second, the toast is still fully opaque.
    clock_.Advance(500);
    EXPECT_TRUE(toast_->IsWindowVisible());
    EXPECT_EQ(toast_->GetWindowAlpha(), 255);
    // Shown again half-way: the new text, for a whole second from now.
    toast_->Show(L"已复制", L"");
    EXPECT_EQ(LineTexts(), std::vector<std::wstring>{L"已复制"});
    EXPECT_EQ(toast_->GetLineElements().size(), 1u);
    clock_.Advance(990);
    EXPECT_TRUE(toast_->IsWindowVisible());
    EXPECT_LT(toast_->GetWindowAlpha(), 255) << "fading out";
    clock_.Advance(10);
    EXPECT_FALSE(toast_->IsWindowVisible());
    // And a third showing, long after.
    clock_.Advance(5000);
    toast_->Show(L"配置成功", L"");
    EXPECT_TRUE(toast_->IsWindowVisible());
    EXPECT_EQ(toast_->GetWindowAlpha(), 255);
    EXPECT_EQ(LineTexts(), std::vector<std::wstring>{L"配置成功"});
}

TEST_F(ToastOwnTest, ItsContentGivesItsSize) {
    struct Case {
        const char* what;
        const wchar_t* text;
        const wchar_t* skin;
        size_t lines;
    };
    const Case cases[] = {
        {"text alone", L"配置成功", L"", 1},
        {"an empty text shows an empty box", L"", L"", 0},
        {"an icon before the text", L"配置成功", L"gs_btn_close", 1},
    };
    // Boxes are kept by case name so their widths can be compared after the loop.
    std::map<std::string, CRect> boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toast_->Show(c.text, c.skin);
        toast_->UpdateLayoutNow();
        EXPECT_TRUE(toast_->IsWindowVisible());
        EXPECT_EQ(toast_->GetLineElements().size(), c.lines);
        EXPECT_EQ(LineTexts().size(), c.lines);
        SOUI::SWindow* icon = toast_->FindChildByName(L"toast_img_tip");
        EXPECT_EQ(icon->GetAttribute(L"skin"), c.skin);
        // With a skin the icon is 24 wide; with none it is 0.
        EXPECT_EQ(icon->GetWindowRect().Width(), *c.skin ? 24 : 0) << "no icon takes no room";
        boxes[c.what] = toast_->GetWindowRect();
        // One second hides the toast, so each case starts from a hidden toast.
        clock_.Advance(1000);
        EXPECT_FALSE(toast_->IsWindowVisible());
    }
    CRect text = boxes["text alone"], empty = boxes["an empty text shows an empty box"],
          icon = boxes["an icon before the text"];
    EXPECT_GT(text.Width(), empty.Width());
    // The icon adds more than its 24 pixels, so some gap comes with it.
    EXPECT_GT(icon.Width(), text.Width() + 24);
    // The box: 7 around the dark panel, whose content is 16 in from the sides, 8 from top and
    // bottom.
    SOUI::SWindow* line = nullptr;
    toast_->Show(L"配置成功", L"");
    toast_->UpdateLayoutNow();
    line = toast_->GetLineElements()[0];
    CRect lineRc = line->GetWindowRect();
    // 23 = 7 shadow + 16 padding; the width adds 2 × 23 = 46 and the height adds 2 × (7 + 8) = 30.
    EXPECT_EQ(lineRc.left, 7 + 16);
    EXPECT_EQ(toast_->GetWindowRect().Width(), lineRc.Width() + 2 * (7 + 16));
    EXPECT_EQ(toast_->GetWindowRect().Height(), lineRc.Height() + 2 * (7 + 8));
}

TEST_F(ToastOwnTest, CentredOverTheTopWindow) {
    SDlgBaseWnd main(L"LAYOUT:main_standin");
    AddLayouts({{"LAYOUT:main_standin", kMainLayout}});
    ASSERT_TRUE(main.Create(nullptr, 300, 150, 0, 0));
    main.ShowWindow(SW_SHOWNORMAL);
    {
        SCOPED_TRACE("no window at all: the screen's work area");
        toast_->Show(L"配置成功", L"");
        // With no owner registered, the toast centres on the 1920 × 1080 work area, at (960, 540).
        EXPECT_EQ(Centre(toast_->GetWindowRect()), Centre(CRect(0, 0, 1920, 1080)));
        clock_.Advance(1000);
    }
    // Registers the main window, so later showings centre over it.
    CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
    {
        SCOPED_TRACE("the main window");
        toast_->Show(L"配置成功", L"");
        CPoint c = Centre(toast_->GetWindowRect()), want = Centre(main.GetWindowRect());
        // A tolerance of 1 allows for halves lost when centring.
        EXPECT_LE(std::abs(c.x - want.x), 1);
        EXPECT_LE(std::abs(c.y - want.y), 1);
        clock_.Advance(1000);
    }
    {
        SCOPED_TRACE("a dialog open over it");
        SDlgTipChina box(L"提示", L"确定", L"");
        box.AddText(L"一个很长很长的提示，使对话框比主窗口窄得多但不在它的正中");
        CPoint c, want;
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
            // Moves the dialog to (400, 200) so its centre differs from the main window's; the
            // toast is shown from inside the dialog's loop and must follow it.
            dlg->SetWindowPos(nullptr, 400, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            toast_->Show(L"配置成功", L"");
            c = Centre(toast_->GetWindowRect());
            want = Centre(dlg->GetWindowRect());
            dlg->EndDialog(1);
        });
        box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
        EXPECT_LE(std::abs(c.x - want.x), 1);
        EXPECT_LE(std::abs(c.y - want.y), 1);
    }
    main.DestroyWindow();
}

// One toast for the process, made on the first call without a window.
TEST_F(ToastOwnTest, TheProcessHasOneToast) {
    // Repeated calls return the same pointer, and the toast has no window until it is shown.
    SDlgToastOwn* toast = GetToastOwn();
    EXPECT_EQ(GetToastOwn(), toast);
    EXPECT_EQ(toast->m_hWnd, nullptr);
    toast->Show(L"配置成功", L"");
    EXPECT_TRUE(toast->IsWindowVisible()) << "a toast without a window makes one rather than lose the text";
    // Destroyed here because the shared toast outlives the test.
    toast->DestroyWindow();
}

}  // namespace
