// The entry field's editing state (focus, a click outside, its end key), its destruction
// while editing, its disabled look; the chat edit's Enter event and links.
#include <string>
#include <vector>

#include "platform/kit/msgloop.h"
#include "tests/ui/controls_fixture.h"
#include "ui/chat_edit.h"
#include "ui/edit_ex.h"

using namespace pressa::test;

namespace {

// Fixture that hosts an edit2 field, a plain edit, a button and a chat edit, and logs every
// editing-state change of the field in order.
class EditExTest : public ControlsTest {
protected:
    void Build(const std::string& editAttrs = "") {
        // The extra attributes go inside the edit2 tag, so tests can set the end key or the
        // colours.
        Host(R"(<edit2 name="ed" pos="20,20,@160,@30" cueText="请输入" )" + editAttrs + R"(/>
                <edit name="other" pos="20,70,@160,@30"/>
                <button name="btn" pos="220,20,@80,@30">OK</button>
                <chatedit name="chat" pos="20,120,@200,@30"/>)");
        ed_ = Find<SCtrlEditEx>(L"ed");
        ASSERT_NE(ed_, nullptr);
        ed_->GetEventSet()->subscribeEvent(SEvtEditStateChanged::EventID, [this](SOUI::EventArgs* e) {
            states_.push_back(static_cast<SEvtEditStateChanged*>(e)->bEditing);
            return true;
        });
    }
    // Whether the field's filter is among the loop's: a press outside would reach it.
    bool FilterSeesPresses() {
        bool before = ed_->IsEditing();
        MSG m;
        m.hwnd = host_->m_hWnd;
        m.message = WM_LBUTTONDOWN;
        // (390, 290) lies outside the field, which sits at 20,20 and is 160 x 30. The message goes
        // straight to the loop's PreTranslateMessage, so only a registered filter can react, and
        // the result is true only when editing was on and the press ended it.
        m.lParam = MAKELPARAM(390, 290);
        app_->GetMsgLoop()->PreTranslateMessage(&m);
        return before && !ed_->IsEditing();
    }

    SCtrlEditEx* ed_ = nullptr;
    std::vector<bool> states_;
};

TEST_F(EditExTest, EditingFollowsTheFocusAndShowsAsChecked) {
    Build();
    drv_->Click(L"ed");
    EXPECT_TRUE(ed_->IsEditing());
    EXPECT_TRUE(ed_->IsChecked());
    drv_->Key(VK_TAB);  // to the next field
    EXPECT_FALSE(ed_->IsEditing());
    EXPECT_FALSE(ed_->IsChecked());
    drv_->Key(VK_TAB, SOUI::ACCEL_SHIFT);  // back
    EXPECT_TRUE(ed_->IsEditing());
    EXPECT_EQ(states_, std::vector<bool>({true, false, true}));
}

TEST_F(EditExTest, AClickOutsideEndsEditingBeforeTheTargetReacts) {
    Build();
    bool editingWhenClicked = true;
    int clicks = 0;
    host_->FindChildByName(L"btn")->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [&](SOUI::EventArgs*) {
        // Read inside the button's command handler, so it shows the state the button sees.
        editingWhenClicked = ed_->IsEditing();
        ++clicks;
        return true;
    });
    drv_->Click(L"ed");
    ASSERT_TRUE(ed_->IsEditing());
    drv_->Click(L"btn");
    EXPECT_EQ(clicks, 1) << "the click still reaches the button";
    EXPECT_FALSE(editingWhenClicked);
    EXPECT_EQ(states_, std::vector<bool>({true, false}));
    // A click inside the field keeps it editing.
    drv_->Click(L"ed");
    // The first click restarts editing after the button ended it; the second, inside the field,
    // must not end it.
    drv_->Click(L"ed");
    EXPECT_TRUE(ed_->IsEditing());
}

TEST_F(EditExTest, TheEndKeyEndsEditingAndCanChangeWhileEditing) {
    Build(R"(accel="ctrl+enter")");
    drv_->Click(L"ed");
    drv_->Key(VK_RETURN, SOUI::ACCEL_CTRL);
    EXPECT_FALSE(ed_->IsEditing());

    drv_->Click(L"ed");
    // The end key is replaced while editing; f2 is the key sent below as VK_F1 + 1.
    ed_->SetAttribute(L"accel", L"f2");
    drv_->Key(VK_RETURN, SOUI::ACCEL_CTRL);
    EXPECT_TRUE(ed_->IsEditing()) << "the old key no longer ends editing";
    drv_->Key((VK_F1 + 1));
    EXPECT_FALSE(ed_->IsEditing());
    // Not editing: the key is nobody's.
    EXPECT_EQ(ed_->GetEndKey(), static_cast<DWORD>((VK_F1 + 1)));
    drv_->Key((VK_F1 + 1));
    // The press while not editing adds nothing to the four changes.
    EXPECT_EQ(states_, std::vector<bool>({true, false, true, false}));
}

TEST_F(EditExTest, DestroyedWhileEditingLeavesNoFilterAndNoKey) {
    Build(R"(accel="f2")");
    drv_->Click(L"ed");
    ASSERT_TRUE(ed_->IsEditing());
    SOUI::SWindow* ed = ed_;
    // The filter pointer is kept only to compare it after the field is gone; it is never called.
    SOUI::IMessageFilter* filter = ed_;
    ed_ = nullptr;
    ASSERT_TRUE(ed->GetParent()->DestroyChild(ed));
    // Neither a press anywhere nor the key reaches the dead field.
    MSG m;
    m.hwnd = host_->m_hWnd;
    m.message = WM_LBUTTONDOWN;
    m.lParam = MAKELPARAM(390, 290);
    // False means no remaining filter claimed the press.
    EXPECT_FALSE(app_->GetMsgLoop()->PreTranslateMessage(&m));
    drv_->Click(L"btn");
    drv_->Key((VK_F1 + 1));
    EXPECT_FALSE(app_->GetMsgLoop()->RemoveMessageFilter(filter)) << "the field's filter was taken out with it";
}

TEST_F(EditExTest, TheFilterLivesOnlyWhileEditing) {
    Build();
    drv_->Click(L"ed");
    EXPECT_TRUE(FilterSeesPresses());
    // The first call ends editing and so removes the filter; the second press finds none.
    EXPECT_FALSE(FilterSeesPresses()) << "not editing: nothing listens";
}

TEST_F(EditExTest, DisabledFieldUsesTheDisabledColourAndDimsItsCue) {
    Build(R"(cueColor="#FF0000FF" colorText="#112233" colorTextDisable="#AAAAAA")");
    // The empty value is refused, so the red cue colour from Build stays.
    EXPECT_EQ(ed_->SetAttribute(L"cueColor", L""), E_FAIL);
    ed_->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(ed_->GetDefaultTextColor(), SOUI::RGBA(0xAA, 0xAA, 0xAA, 0xFF));
    SOUI::SAutoRefPtr<SOUI::IBitmap> bmp;
    bmp.Attach(host_->RenderToBitmap());
    // The cue's red strokes carry 178 of 255 of their colour over white.
    CRect rc = ed_->GetWindowRect();
    int reddest = 255;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint32_t p = bmp->GetPixel(x, y);
            // Only pixels with red above 0xF0 count, white included; the lowest green among them
            // marks the strongest cue stroke, since red at alpha 178 over white leaves about 255 -
            // 178 = 77 green.
            if (((p >> 16) & 0xFF) > 0xF0) reddest = std::min<int>(reddest, static_cast<int>((p >> 8) & 0xFF));
        }
    EXPECT_GE(reddest, 255 - 178 - 2) << "no cue pixel is redder than alpha 178 allows";
    // If no cue were drawn, reddest would stay at 255 and fail this bound; the slack of 40 allows
    // strokes that never reach full cover.
    EXPECT_LE(reddest, 255 - 178 + 40) << "the cue is drawn";
    EXPECT_EQ(SOUI::GetAValue(ed_->GetCueColor()), 0xFF) << "the cue colour comes back after painting";
    ed_->EnableWindow(TRUE, TRUE);
    EXPECT_EQ(ed_->GetDefaultTextColor(), SOUI::RGBA(0x11, 0x22, 0x33, 0xFF));
}

TEST_F(EditExTest, ChatEditTellsEnterAndStillTakesTheKey) {
    Build();
    auto* chat = Find<SChatEdit>(L"chat");
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->GetEventMask() & SOUI::ENM_LINK);
    int returns = 0;
    chat->GetEventSet()->subscribeEvent(L"on_chatedit_key_return", [&](SOUI::EventArgs*) {
        ++returns;
        return true;
    });
    drv_->Click(L"chat");
    drv_->Type(L"ab");
    drv_->Key(VK_RETURN);
    drv_->Key('A');
    EXPECT_EQ(returns, 1);
    // Only the typed text remains: neither Enter nor the later 'A' key adds a character, and only
    // Enter raised the event.
    EXPECT_EQ(chat->GetWindowText(), L"ab");
}

}  // namespace
