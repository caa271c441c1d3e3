// Edits on the headless host: typing, number-only and length limits, notifications, keyboard
// selection, the clipboard, the input method's composition, the context menu and Tab.
#include <string>
#include <vector>

#include "platform/kit/clipboard.h"
#include "platform/kit/edit.h"
#include "platform/kit/menu.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

class EditTest : public pressa::test::KitTest {
protected:
    // Builds a host holding the edit under test, "e", with the given attributes. A second edit,
    // "other", gives the focus somewhere to go, and extra XML is appended after it. Every
    // EVT_RE_NOTIFY code "e" raises is appended to notes_.
    void Build(const std::string& editAttrs, const std::string& extra = "") {
        host_ = MakeHost(R"(<SOUI width="400" height="200"><root>
            <edit name="e" pos="10,10,@200,@30" )" +
                         editAttrs + R"(/>
            <edit name="other" pos="10,60,@200,@30"/>)" +
                         extra + R"(
          </root></SOUI>)");
        drv_ = std::make_unique<TestDriver>(host_.get());
        edit_ = host_->FindChildByName2<SEdit>(L"e");
        ASSERT_NE(edit_, nullptr);
        edit_->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, [this](EventArgs* e) {
            notes_.push_back(static_cast<EventRENotify*>(e)->iNotify);
            return false;
        });
    }
    // How many times the edit raised this notification since notes_ was last cleared.
    int Count(DWORD code) const { return static_cast<int>(std::count(notes_.begin(), notes_.end(), code)); }
    SStringW Text() const { return edit_->GetWindowText(); }

    // Owns the host. Resetting it destroys the tree, so a case can call Build again.
    std::unique_ptr<SHostWnd> host_;
    std::unique_ptr<TestDriver> drv_;
    SEdit* edit_ = nullptr;
    std::vector<DWORD> notes_;
};

// "abcdef" under maxBuf 3 keeps "abc", and each refused character raises one EN_MAXTEXT, giving 3.
// In "150x9", the x is dropped as a non-digit with no note, and only the 9 hits the limit, giving
// 1. Read-only keeps everything out without notes.
TEST_F(EditTest, TypingFollowsTheFieldsRules) {
    struct Case {
        const char* attrs;
        const wchar_t* typed;
        const wchar_t* expect;
        int maxTextNotes;
    } cases[] = {
        {"", L"abc 12", L"abc 12", 0},
        {R"(number="1")", L"1a2-3.4", L"1234", 0},
        {R"(maxBuf="3")", L"abcdef", L"abc", 3},
        {R"(number="1" maxBuf="3")", L"150x9", L"150", 1},
        {R"(readOnly="1")", L"abc", L"", 0},
        // A character beyond the BMP counts two units against the limit.
        {R"(maxBuf="3")", L"a\U0001F600b", L"a\U0001F600", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        // Build appends to the same notes_ for every case, so it is emptied first.
        notes_.clear();
        Build(c.attrs);
        ASSERT_TRUE(drv_->Click(L"e"));
        drv_->Type(c.typed);
        EXPECT_EQ(Text(), SStringW(c.expect));
        EXPECT_EQ(Count(EN_MAXTEXT), c.maxTextNotes);
        // One change per character that got in.
        EXPECT_EQ(Count(EN_CHANGE), static_cast<int>(Text().size()));
        // Destroys this case's host before the next Build replaces it.
        host_.reset();
    }
}

TEST_F(EditTest, DigitsOnlyGovernsTypingNotTheTextTheProgramSets) {
    // As with Win32's ES_NUMBER: a digits-only field can show "200.00" set by the program.
    Build(R"(number="1" text="1.5")");
    EXPECT_EQ(Text(), L"1.5");
    // The digits-only rule applies only to typing, so "200.00" is accepted from code. Only the
    // text up to the line break is kept.
    edit_->SetWindowText(L"200.00\n7");
    EXPECT_EQ(Text(), L"200.00") << "a single-line field still ends at a line break";
    EXPECT_EQ(Count(EN_CHANGE), 1);
    ASSERT_TRUE(drv_->Click(L"e"));
    drv_->Key(VK_END);
    // Only 5 and 9 pass the digits-only filter, giving "200.0059".
    drv_->Type(L".5x9");
    EXPECT_EQ(Text(), L"200.0059");
}

TEST_F(EditTest, ChangeNotificationsCanBeMutedAndFocusChangesAreReported) {
    Build("");
    ASSERT_TRUE(drv_->Click(L"e"));
    EXPECT_EQ(Count(EN_SETFOCUS), 1);
    drv_->Type(L"ab");
    EXPECT_EQ(Count(EN_CHANGE), 2);
    edit_->SetWindowText(L"from code");
    EXPECT_EQ(Count(EN_CHANGE), 3);
    edit_->GetEventSet()->setMutedState(true);
    // While the event set is muted, SetWindowText changes the text but raises no EN_CHANGE.
    edit_->SetWindowText(L"quiet");
    edit_->GetEventSet()->setMutedState(false);
    EXPECT_EQ(Count(EN_CHANGE), 3);
    EXPECT_EQ(Text(), L"quiet");
    // The mask decides about changes; focus changes are always told.
    edit_->SetEventMask(ENM_NONE);
    drv_->Type(L"x");
    EXPECT_EQ(Count(EN_CHANGE), 3);
    ASSERT_TRUE(drv_->Click(L"other"));
    EXPECT_EQ(Count(EN_KILLFOCUS), 1);
}

TEST_F(EditTest, KeyboardMovesAndSelects) {
    Build(R"(text="hello world")");
    ASSERT_TRUE(drv_->Click(L"e"));
    struct Step {
        UINT vk;
        DWORD mods;
        int selStart, selEnd;
    } steps[] = {
        {VK_HOME, 0, 0, 0},
        {VK_RIGHT, ACCEL_SHIFT, 0, 1},
        {VK_RIGHT, ACCEL_SHIFT | ACCEL_CTRL, 0, 6},  // to the next word
        {VK_END, ACCEL_SHIFT, 0, 11},
        {VK_LEFT, 0, 0, 0},  // a selection collapses to its start
        {VK_END, 0, 11, 11},
        {VK_LEFT, ACCEL_CTRL, 6, 6},
        {'A', ACCEL_CTRL, 0, 11},
    };
    for (const auto& s : steps) {
        drv_->Key(s.vk, s.mods);
        int a = -1, b = -1;
        edit_->GetSel(a, b);
        EXPECT_EQ(a, s.selStart) << "key " << s.vk;
        EXPECT_EQ(b, s.selEnd) << "key " << s.vk;
    }
    drv_->Key(VK_END);
    // Ctrl+Backspace at the end deletes the word "world" and keeps the blank before it.
    drv_->Key(VK_BACK, ACCEL_CTRL);
    EXPECT_EQ(Text(), L"hello ");
    drv_->Key(VK_HOME);
    drv_->Key(VK_DELETE);
    EXPECT_EQ(Text(), L"ello ");
}

TEST_F(EditTest, ClipboardCutCopyPaste) {
    Build(R"(text="abcdef")");
    ASSERT_TRUE(drv_->Click(L"e"));
    // Selects "bc", characters 1 to 3.
    edit_->SetSel(1, 3);
    drv_->Key('C', ACCEL_CTRL);
    SStringW clip;
    ASSERT_TRUE(pressa::kit::GetClipboardText(clip));
    EXPECT_EQ(clip, L"bc");
    drv_->Key('X', ACCEL_CTRL);
    EXPECT_EQ(Text(), L"adef");
    drv_->Key(VK_END);
    drv_->Key('V', ACCEL_CTRL);
    EXPECT_EQ(Text(), L"adefbc");

    // A paste keeps to the field's rules: one line, digits only, the length limit.
    host_.reset();
    Build(R"(number="1" maxBuf="4")");
    ASSERT_TRUE(drv_->Click(L"e"));
    // The paste is cut at the line break to "1a2", and the a is dropped, leaving "12".
    pressa::kit::SetClipboardText(L"1a2\n34567");
    drv_->Key('V', ACCEL_CTRL);
    EXPECT_EQ(Text(), L"12");
    // Only "34" fits under maxBuf 4. Cutting the rest raises the single EN_MAXTEXT counted
    // afterwards.
    pressa::kit::SetClipboardText(L"3456");
    drv_->Key(VK_INSERT, ACCEL_SHIFT);
    EXPECT_EQ(Text(), L"1234");
    EXPECT_EQ(Count(EN_MAXTEXT), 1);
}

TEST_F(EditTest, ClicksPlaceTheCaretAndDoubleClickSelectsAWord) {
    Build(R"(text="alpha beta")");
    CRect rc = edit_->GetWindowRect();
    // Clicking near the right end puts the caret after the last of the 10 characters in "alpha
    // beta".
    drv_->ClickAt(CPoint(rc.right - 2, rc.CenterPoint().y));
    int a, b;
    edit_->GetSel(a, b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 10);
    // Double click in the second word: the word, without the blank before it.
    CRect caret = edit_->GetCaretRect();
    // The caret sits at 10, so 5 pixels to its left is inside "beta".
    CPoint inBeta(caret.left - 5, rc.CenterPoint().y);
    host_->OnNativeMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, inBeta);
    host_->OnNativeMouse(WM_LBUTTONUP, 0, inBeta);
    EXPECT_EQ(edit_->GetSelText(), L"beta");
    // A drag selects from the press to the pointer.
    CPoint start(rc.left + 12, rc.CenterPoint().y);
    // The drag starts a few characters in and ends at the end of the text, so more than 5
    // characters are selected and the selection ends at 10.
    drv_->Drag(start, CPoint(rc.right - 2, rc.CenterPoint().y));
    edit_->GetSel(a, b);
    EXPECT_GT(b - a, 5);
    EXPECT_EQ(b, 10);
}

TEST_F(EditTest, CompositionShowsInTheFieldAndCommitsAsText) {
    Build("", R"(<button name="btn" pos="10,100,@80,@30">OK</button>)");
    ASSERT_TRUE(drv_->Click(L"e"));
    EXPECT_TRUE(host_->WantsTextInput());
    drv_->Type(L"x");
    // Preedit text is shown but is not part of the text, so it raises no EN_CHANGE.
    host_->OnNativeImePreedit(L"ni", 2);
    EXPECT_EQ(Text(), L"x");  // composition is not text yet
    EXPECT_EQ(Count(EN_CHANGE), 1);
    host_->OnNativeImePreedit(L"", 0);
    // The commit adds two characters, and EN_CHANGE goes from 1 to 3: one change per character.
    host_->OnNativeImeCommit(L"你好");
    EXPECT_EQ(Text(), L"x你好");
    EXPECT_EQ(Count(EN_CHANGE), 3);
    // Elements that take no text leave the input method off.
    ASSERT_TRUE(drv_->Click(L"btn"));
    // The focused button takes no text, so the host turns text input off.
    EXPECT_FALSE(host_->WantsTextInput());
}

TEST_F(EditTest, ContextMenuCanBeCancelledOrUsed) {
    Build(R"(text="copy me")");
    int menus = 0;
    bool cancel = true;
    edit_->GetEventSet()->subscribeEvent(EVT_CTXMENU, [&](EventArgs* e) {
        ++menus;
        // bCancel set by the subscriber decides whether the menu is tracked at all.
        static_cast<EventCtxMenu*>(e)->bCancel = cancel;
        return true;
    });
    bool shown = false;
    // The hook runs when the next menu is tracked. A cancelled context menu never calls it, so
    // shown stays false.
    SMenuEx::SetNextTrackHook([&](SMenuEx*) { shown = true; });
    ASSERT_TRUE(drv_->RightClick(L"e"));
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(shown);  // cancelled: no menu
    SMenuEx::SetNextTrackHook(nullptr);

    cancel = false;
    // Emptied first, so the text found afterwards can only have come from the menu's copy item.
    pressa::kit::SetClipboardText(L"");
    edit_->SelectAll();
    SMenuEx::SetNextTrackHook([&](SMenuEx* menu) {
        shown = true;
        // Item 2 is the copy item. It is enabled because SelectAll left a selection.
        EXPECT_TRUE(menu->GetMenuItem(2) && !menu->GetMenuItem(2)->IsDisabled());  // copy
        EXPECT_TRUE(menu->ChooseItem(2));
    });
    CRect rc = edit_->GetWindowRect();
    host_->OnNativeMouse(WM_RBUTTONDOWN, MK_RBUTTON, rc.CenterPoint());
    EXPECT_TRUE(shown);
    SStringW clip;
    EXPECT_TRUE(pressa::kit::GetClipboardText(clip));
    EXPECT_EQ(clip, L"copy me");
}

TEST_F(EditTest, TabMovesTheFocusAndMultiLineEditsKeepEnter) {
    Build("", R"(<button name="btn" pos="10,100,@80,@30">OK</button>
                <edit name="multi" pos="10,140,@200,@50" multiLines="1" wantReturn="1"/>)");
    ASSERT_TRUE(drv_->Click(L"e"));
    // Tab moves in layout order: e, then other, then btn. Shift+Tab moves back.
    drv_->Key(VK_TAB);
    EXPECT_TRUE(host_->FindChildByName(L"other")->IsFocused());
    drv_->Key(VK_TAB);
    EXPECT_TRUE(host_->FindChildByName(L"btn")->IsFocused());
    drv_->Key(VK_TAB, ACCEL_SHIFT);
    EXPECT_TRUE(host_->FindChildByName(L"other")->IsFocused());
    // notes_ holds only the notifications of "e", which lost the focus once.
    EXPECT_EQ(Count(EN_KILLFOCUS), 1);

    auto* multi = host_->FindChildByName2<SRichEdit>(L"multi");
    ASSERT_TRUE(drv_->Click(L"multi"));
    drv_->Type(L"one");
    drv_->Key(VK_RETURN);
    drv_->Type(L"two");
    EXPECT_EQ(multi->GetWindowText(), L"one\ntwo");
    EXPECT_EQ(multi->GetLineCount(), 2);
    drv_->Key(VK_UP);
    // Up from the end of "two" lands at the same column on the first line, index 3, the end of
    // "one".
    EXPECT_EQ(multi->GetCaretIndex(), 3);
}

TEST_F(EditTest, DialogsLetMultiLineEditsHaveEnter) {
    AddResources({{"LAYOUT:dlg", R"(<SOUI width="300" height="200"><root>
        <edit name="multi" pos="10,10,-10,@80" multiLines="1" wantReturn="1"/>
        <edit name="single" pos="10,100,-10,@30"/></root></SOUI>)"}});
    SHostDialog dlg(L"LAYOUT:dlg");
    TestDriver::AnswerNextModal([](SHostDialog* d) {
        TestDriver drv(d);
        drv.Click(L"multi");
        drv.Type(L"a");
        // multiLines with wantReturn keeps Enter, so the dialog stays open.
        drv.Key(VK_RETURN);  // a new line, the dialog stays
        drv.Type(L"b");
        EXPECT_TRUE(d->IsModalRunning());
        drv.Click(L"single");
        // The single-line edit passes Enter on, and the dialog ends with IDOK.
        drv.Key(VK_RETURN);  // a single-line edit leaves Enter to the dialog
    });
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
}

TEST_F(EditTest, LinksAreFoundAndReported) {
    Build(R"(autoURLDetect="1" text="see https://example.org/a, or www.x.cn.")");
    ASSERT_EQ(edit_->GetLinks().size(), 2u);
    EXPECT_EQ(edit_->GetLinks()[0], std::make_pair(4, 25));
    EXPECT_EQ(edit_->GetLinks()[1], std::make_pair(30, 38));
    std::vector<CHARRANGE> clicked;
    // EN_LINK is raised only when ENM_LINK is in the mask.
    edit_->SetEventMask(ENM_LINK | ENM_CHANGE);
    edit_->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* e) {
        auto* n = static_cast<EventRENotify*>(e);
        if (n->iNotify == EN_LINK && static_cast<ENLINK*>(n->pv)->msg == WM_LBUTTONUP)
            clicked.push_back(static_cast<ENLINK*>(n->pv)->chrg);
        return false;
    });
    // Position 10 is inside the first link, so clicking at the caret there clicks that link.
    edit_->SetSel(10, 10);
    CRect caret = edit_->GetCaretRect();
    drv_->ClickAt(caret.CenterPoint());
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].cpMin, 4);
    EXPECT_EQ(clicked[0].cpMax, 25);
}

TEST_F(EditTest, KeyEventsCanBeWatchedAndKeptFromTheEdit) {
    Build("");
    // ENM_KEYEVENTS makes the edit raise EN_MSGFILTER for its keyboard input before acting on it.
    edit_->SetEventMask(ENM_CHANGE | ENM_KEYEVENTS);
    std::vector<std::pair<UINT, WPARAM>> seen;
    edit_->GetEventSet()->subscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* e) {
        auto* n = static_cast<EventRENotify*>(e);
        if (n->iNotify != EN_MSGFILTER) return false;
        auto* f = static_cast<MSGFILTER*>(n->pv);
        seen.emplace_back(f->msg, f->wParam);
        // Setting hr to S_FALSE keeps this character from the edit, which is why the text ends up
        // "ab".
        if (f->msg == WM_CHAR && f->wParam == L'x') n->hr = S_FALSE;  // kept from the edit
        return true;
    });
    ASSERT_TRUE(drv_->Click(L"e"));
    drv_->Type(L"axb");
    drv_->Key(VK_RETURN);
    EXPECT_EQ(Text(), L"ab");
    const std::vector<std::pair<UINT, WPARAM>> expect = {
        {WM_CHAR, L'a'}, {WM_CHAR, L'x'}, {WM_CHAR, L'b'}, {WM_KEYDOWN, VK_RETURN}};
    EXPECT_EQ(seen, expect);
}

TEST_F(EditTest, CueTextAndStateColoursPaint) {
    Build(R"(cueText="请输入数值" cueColor="#FF0000" colorText="#0000FF" colorTextDisable="#00FF00" font="size:20")");
    SAutoRefPtr<IBitmap> bmp;
    CRect rc = edit_->GetWindowRect();
    // Counts the pixels in the edit's rectangle that lie within a tolerance of 40 of the given
    // colour.
    auto count = [&](std::uint32_t argb) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += pressa::test::ColorNear(bmp->GetPixel(x, y), argb, 40);
        return n;
    };
    bmp.Attach(host_->RenderToBitmap());
    // The field is empty, so the cue text is painted in cueColor.
    EXPECT_GT(count(0xFFFF0000), 10);  // the cue, in its colour
    edit_->SetWindowText(L"88");
    bmp.Attach(host_->RenderToBitmap());
    EXPECT_EQ(count(0xFFFF0000), 0);
    EXPECT_GT(count(0xFF0000FF), 10);
    edit_->EnableWindow(FALSE);
    bmp.Attach(host_->RenderToBitmap());
    // A disabled edit paints its text in colorTextDisable.
    EXPECT_GT(count(0xFF00FF00), 10);  // the disabled state's colour
    // After this call the text paints magenta even though the edit is still disabled.
    edit_->SetDefaultTextColor(RGBA(0xFF, 0, 0xFF, 0xFF));
    bmp.Attach(host_->RenderToBitmap());
    EXPECT_GT(count(0xFFFF00FF), 10);
    // A selection shows on its own background while the field has the focus.
    edit_->EnableWindow(TRUE);
    edit_->SetAttribute(L"colorSelBkgnd", L"#00FFFF");
    edit_->SelectAll();
    bmp.Attach(host_->RenderToBitmap());
    // Without the focus, the selection shows no selection background.
    EXPECT_EQ(count(0xFF00FFFF), 0);
    ASSERT_TRUE(drv_->Click(L"e"));
    edit_->SelectAll();
    bmp.Attach(host_->RenderToBitmap());
    EXPECT_GT(count(0xFF00FFFF), 50);
}

}  // namespace
