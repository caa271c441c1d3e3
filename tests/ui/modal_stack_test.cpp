// The modal stack and the dialog base's modal run: owners of new dialogs, dialogs closed from
// below, owner windows disabled while dialogs are open, the mask over the owner, and runs
// that end without EndDialog.
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;

namespace {

// Dialog layout with one button of id 1. The tests that click btn_ok expect DoModal to return 1,
// which is that button's id.
const char* kPlainDialog =
    R"(<SOUI name="dlg_plain" title="plain" width="300" height="200"><root>
         <button name="btn_ok" id="1" pos="10,10,@60,@30" text="OK"/></root></SOUI>)";

// Owner window that can answer WM_QUERY_FRAME_MARGINS with a chosen DlgMaskQuery instead of the
// base's answer, so tests can control the mask geometry.
class Main : public SDlgBaseWnd {
public:
    Main() : SDlgBaseWnd(L"LAYOUT:main") {}
    // An owner may ask for its own mask geometry.
    bool answerMargins = false;
    DlgMaskQuery answer;
    // While answerMargins is false, every message goes to SDlgBaseWnd, so the owner behaves like a
    // plain dialog base window.
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id = 0) override {
        if (m == WM_QUERY_FRAME_MARGINS && answerMargins) {
            *reinterpret_cast<DlgMaskQuery*>(w) = answer;
            r = 0;
            return TRUE;
        }
        return SDlgBaseWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
};

// Each test starts with a shown main window that is registered as an owner with the shared
// modal-stack singleton, so every dialog run has a window to disable and mask.
class ModalStackTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts(
            {{"LAYOUT:main", kMainLayout},
             {"LAYOUT:dlg_plain", kPlainDialog},
             {"LAYOUT:dlg_broken", "<SOUI width=\"100\"><root>"},
             {"LAYOUT:main_layered", R"(<SOUI name="m2" translucent="1" width="400" height="300"><root/></SOUI>)"}});
        main_ = std::make_unique<Main>();  // after the application, so that it registers
        main_->Create(nullptr, 200, 100, 0, 0);
        main_->ShowWindow(SW_SHOWNORMAL);
        // Registering makes the main window one of those the stack disables while any dialog is
        // open and enables again when the last one ends.
        CDlgModalStack::GetInstance().AddOwnerWindow(main_->m_hWnd);
    }
    void TearDown() override {
        // The main window is destroyed before the base fixture tears down, the reverse of the
        // order of creation.
        main_.reset();
        UiTest::TearDown();
    }
    CDlgModalStack& stack() { return CDlgModalStack::GetInstance(); }
    std::unique_ptr<Main> main_;
};

// Counts live hosts named dlg_mask. A host whose m_hWnd is null is skipped, so a mask that has
// been destroyed no longer counts.
int CountMasks(SOUI::SApplication& app) {
    int n = 0;
    for (SOUI::SHostWnd* h : app.GetHosts())
        if (h->m_hWnd && h->GetHostAttr().name == L"dlg_mask") ++n;
    return n;
}

// With no dialog open, the top window is the main window. It falls back to the desktop when the
// main window is minimised or hidden, and it is the dialog itself while a dialog runs.
TEST_F(ModalStackTest, TheOwnerOfANewDialogIsTheTopmostUsableWindow) {
    EXPECT_EQ(stack().GetTopWindow(), main_->m_hWnd) << "no dialog: the main window";
    main_->ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(stack().GetTopWindow(), ::GetDesktopWindow()) << "a minimised main window";
    main_->ShowWindow(SW_RESTORE);
    main_->ShowWindow(SW_HIDE);
    EXPECT_EQ(stack().GetTopWindow(), ::GetDesktopWindow()) << "a hidden main window";
    main_->ShowWindow(SW_SHOWNORMAL);

    SDlgBase dlg(L"LAYOUT:dlg_plain");
    HWND topInside = nullptr, dialog = nullptr;
    // The answer runs inside the next modal loop with that dialog's host. Ending it there with 1
    // is what makes DoModal return 1.
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        topInside = stack().GetTopWindow();
        dialog = d->m_hWnd;
        d->EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModal(stack().GetTopWindow()), 1);
    EXPECT_EQ(topInside, dialog) << "inside: the dialog itself";
    EXPECT_EQ(stack().GetTopWindow(), main_->m_hWnd);
}

// Adding the same window twice keeps one entry. A window added while a dialog is open is disabled
// at once, and every owner is enabled again afterwards.
TEST_F(ModalStackTest, OwnerWindowsAreRegisteredOnceAndDisabledWhileADialogIsOpen) {
    size_t before = stack().GetOwnerWindows().size();
    stack().AddOwnerWindow(main_->m_hWnd);
    EXPECT_EQ(stack().GetOwnerWindows().size(), before) << "the same window twice keeps one entry";

    // late is only registered from inside the run, so its disabled state can only come from
    // AddOwnerWindow acting immediately.
    Main late;
    late.Create(nullptr, 0, 0, 0, 0);
    late.ShowWindow(SW_SHOWNORMAL);
    SDlgBase dlg(L"LAYOUT:dlg_plain");
    bool mainEnabled = true, lateEnabled = true;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        mainEnabled = ::IsWindowEnabled(main_->m_hWnd);
        stack().AddOwnerWindow(late.m_hWnd);  // registered while the dialog is open
        lateEnabled = ::IsWindowEnabled(late.m_hWnd);
        TestDriver(d).Click(L"btn_ok");
    });
    // Even with a null owner, registered owner windows are disabled during the run.
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(lateEnabled) << "disabled at once";
    EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(late.m_hWnd)) << "enabled again when the last dialog ends";
}

// A opens, and B opens over it with the top window (A) as its owner. Ending A while B is open
// makes the stack close B first, so B returns 100, A returns 1, and nothing stays masked or
// disabled.
TEST_F(ModalStackTest, EndingADialogClosesTheDialogsAboveIt) {
    SDlgBase a(L"LAYOUT:dlg_plain"), b(L"LAYOUT:dlg_plain");
    INT_PTR resultB = -1;
    bool bOverA = false;
    int depthInB = 0;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
        // Set before b.DoModal so that it answers B. A's answer has already been used by the time
        // this runs.
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
            depthInB = stack().GetDialogCount();
            a.EndDialog(1);  // A ends while B is open above it
        });
        HWND owner = stack().GetTopWindow();
        bOverA = owner == a.GetDlgHwnd();
        resultB = b.DoModal(owner);
    });
    // A is the outermost run: its answer opens B, and its own result is the 1 passed to
    // a.EndDialog from inside B.
    EXPECT_EQ(a.DoModal(stack().GetTopWindow()), 1);
    EXPECT_TRUE(bOverA);
    EXPECT_EQ(depthInB, 2);
    EXPECT_EQ(resultB, 100) << "closed by the stack";
    EXPECT_EQ(stack().GetDialogCount(), 0);
    EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
    EXPECT_EQ(CountMasks(*app_), 0);
}

// A dialog opened over another dialog leaves the one beneath as it is painted: only the main
// window is masked, so the lower dialog is never covered by a grey block, and it is enabled
// again once the upper one has gone.
TEST_F(ModalStackTest, ADialogOverADialogPutsNoMaskOnIt) {
    SDlgBase a(L"LAYOUT:dlg_plain"), b(L"LAYOUT:dlg_plain");
    int masksUnderA = -1, masksUnderB = -1;
    bool bHasMask = true, aEnabledAfterB = false;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
        masksUnderA = CountMasks(*app_);
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
            masksUnderB = CountMasks(*app_);
            bHasMask = b.GetMaskWnd() != nullptr;
            b.EndDialog(1);
        });
        // B's owner is A, the top window, yet the mask count stays at the one over the main
        // window.
        b.DoModal(stack().GetTopWindow());
        // Checked after B's DoModal returns: A must be enabled again by then.
        aEnabledAfterB = ::IsWindowEnabled(a.GetDlgHwnd());
        a.EndDialog(1);
    });
    EXPECT_EQ(a.DoModal(stack().GetTopWindow()), 1);
    EXPECT_EQ(masksUnderA, 1) << "the main window is masked";
    EXPECT_EQ(masksUnderB, 1) << "the lower dialog is not";
    EXPECT_FALSE(bHasMask);
    EXPECT_TRUE(aEnabledAfterB);
    EXPECT_EQ(CountMasks(*app_), 0);
}

// Recall is a fake stack entry. CloseDlg counts its calls and returns 100, and GetDlgHwnd returns
// whatever hwnd was set, null by default.
TEST_F(ModalStackTest, PopIgnoresStrangersAndDropsWindowlessOrDeadEntriesWithoutClosingThem) {
    struct Recall : IDlgRecall {
        HWND hwnd = nullptr;
        int closes = 0;
        int CloseDlg() override { return ++closes, 100; }
        HWND GetDlgHwnd() override { return hwnd; }
    };
    // windowless keeps a null hwnd. dead gets the handle of a window destroyed right after, so its
    // handle no longer names a live window.
    Recall bottom, windowless, dead;
    Main gone;
    gone.Create(nullptr, 0, 0, 0, 0);
    dead.hwnd = gone.m_hWnd;
    gone.DestroyWindow();
    // Popping an entry that is not on the stack, or null, changes nothing and still returns 100.
    EXPECT_EQ(stack().Pop(&bottom), 100) << "not on the stack: nothing happens";
    EXPECT_EQ(stack().Pop(nullptr), 100);
    EXPECT_EQ(stack().Push(&bottom), 101);
    stack().Push(nullptr);
    EXPECT_EQ(stack().GetDialogCount(), 1) << "a null dialog is not appended";
    stack().Push(&windowless);
    // Pushing fake entries still disables the registered owners, as with real dialogs.
    stack().Push(&dead);
    EXPECT_FALSE(::IsWindowEnabled(main_->m_hWnd));
    // Popping the bottom entry removes everything above it. Entries with no window or a dead
    // window are dropped without CloseDlg, so both close counters stay 0.
    EXPECT_EQ(stack().Pop(&bottom), 100);
    EXPECT_EQ(stack().GetDialogCount(), 0);
    EXPECT_EQ(windowless.closes + dead.closes, 0);
    EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
}

// Runs that end without EndDialog leave nothing behind: the dialog is off the stack, the
// owner windows are enabled and the mask is gone.
TEST_F(ModalStackTest, RunsThatEndWithoutEndDialogLeaveNoEntryBehind) {
    // inside is null for the layout cases, so no answer is queued and the run fails before its
    // loop; those cases expect -1. In the third case, PostQuitMessage(3) ends the loop with 3.
    struct Case {
        const char* what;
        const wchar_t* layout;
        std::function<void(SOUI::SHostDialog*)> inside;
        INT_PTR expect;
    };
    const Case cases[] = {
        {"missing layout", L"LAYOUT:no_such_layout", nullptr, -1},
        {"malformed layout", L"LAYOUT:dlg_broken", nullptr, -1},
        {"the loop told to quit", L"LAYOUT:dlg_plain", [](SOUI::SHostDialog*) { ::PostQuitMessage(3); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDlgBase dlg(c.layout);
        // Confirms the dialog was really on the stack during the run, so the checks afterwards
        // prove it was removed rather than never added.
        bool onStackInside = false;
        if (c.inside)
            TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
                onStackInside = stack().Contains(&dlg);
                c.inside(d);
            });
        EXPECT_EQ(dlg.DoModal(main_->m_hWnd), c.expect);
        if (c.inside) {
            EXPECT_TRUE(onStackInside);
        }
        EXPECT_FALSE(stack().Contains(&dlg));
        EXPECT_EQ(stack().GetDialogCount(), 0);
        EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
        EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
        EXPECT_EQ(CountMasks(*app_), 0);
        // Clears any pending answer and drains queued messages so that the next case starts from
        // an empty queue.
        TestDriver::AnswerNextModal(nullptr);
        pressa::kit::MessageLoop::RunUntilIdle();
    }
    {
        // A dialog that goes away while still registered takes itself off.
        SDlgBase dlg(L"LAYOUT:dlg_plain");
        // Pushed without a run. Leaving the block destroys dlg, and the count of 0 afterwards
        // shows its destruction takes the entry off and re-enables the main window.
        stack().Push(&dlg);
    }
    EXPECT_EQ(stack().GetDialogCount(), 0);
    EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
}

// For a null owner and for the desktop owner, no mask is made. A disabled window the stack never
// registered stays disabled after the run.
TEST_F(ModalStackTest, NoOwnerMeansNoMaskAndNoWindowEnabledAfterwards) {
    // A window the stack does not know: only the dialog could enable it again.
    Main other;
    other.Create(nullptr, 0, 0, 0, 0);
    other.ShowWindow(SW_SHOWNORMAL);
    // other is disabled by hand and never registered, so only the dialog run could enable it; the
    // test expects it not to.
    other.EnableWindow(FALSE);
    for (HWND owner : {static_cast<HWND>(nullptr), ::GetDesktopWindow()}) {
        SDlgBase dlg(L"LAYOUT:dlg_plain");
        bool mask = true;
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
            mask = dlg.GetMaskWnd() != nullptr || CountMasks(*app_) != 0;
            d->EndDialog(1);
        });
        EXPECT_EQ(dlg.DoModal(owner), 1);
        EXPECT_FALSE(mask);
        EXPECT_FALSE(::IsWindowEnabled(other.m_hWnd));
    }
}

TEST_F(ModalStackTest, TheMaskCoversTheOwnerWhileTheDialogRuns) {
    // The main window is made active first, so the focus check at the end shows the focus comes
    // back to it.
    main_->SetActiveWindow();
    CRect mainRc = main_->GetWindowRect();
    SDlgBase dlg(L"LAYOUT:dlg_plain");
    CRect maskRc, bgRc;
    bool maskVisible = false, maskEnabled = true, ownerEnabled = true;
    HWND dialogOwner = nullptr;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        SDlgBaseWnd* mask = dlg.GetMaskWnd();
        ASSERT_NE(mask, nullptr);
        maskRc = mask->GetWindowRect();
        mask->UpdateLayoutNow();
        // bg_mask's rectangle is relative to the mask, so it is offset by the mask's origin. For
        // example, a mask at (93,93) with bg at (7,7) gives (100,100), the owner's corner.
        bgRc = mask->FindChildByName(L"bg_mask")->GetWindowRect();
        bgRc.OffsetRect(maskRc.left, maskRc.top);
        maskVisible = mask->IsWindowVisible();
        maskEnabled = mask->IsWindowEnabled();
        ownerEnabled = ::IsWindowEnabled(main_->m_hWnd);
        dialogOwner = d->GetOwner();
        d->EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModal(main_->m_hWnd), 1);
    CRect grown = mainRc;
    // A framed owner is covered with 7 pixels to spare on each side.
    grown.InflateRect(7, 7);
    EXPECT_EQ(Rect(maskRc), Rect(grown)) << "a framed owner is covered with a 7-pixel border";
    EXPECT_EQ(Rect(bgRc), Rect(mainRc)) << "the mask's background lies exactly on the owner";
    EXPECT_TRUE(maskVisible);
    EXPECT_FALSE(maskEnabled);
    EXPECT_FALSE(ownerEnabled);
    // The dialog is owned by the mask window, not by the main window.
    EXPECT_NE(dialogOwner, main_->m_hWnd) << "the dialog is owned by the mask";
    EXPECT_EQ(CountMasks(*app_), 0) << "the mask is destroyed afterwards";
    EXPECT_TRUE(::IsWindowEnabled(main_->m_hWnd));
    EXPECT_EQ(::GetFocus(), main_->m_hWnd) << "the focus goes back to the owner";
}

// Four owner kinds give four geometries: framed grows by 7, layered by 0, insets 3,4,5,6 with
// round "12,10", and noInflate by 0.
TEST_F(ModalStackTest, MaskGeometryFollowsWhatTheOwnerIs) {
    struct Case {
        const char* what;
        bool layered;
        bool answer;
        DlgMaskQuery query;
        CRect grow;  // left, top, right, bottom growth of the owner's rectangle
        const wchar_t* round;
    };
    DlgMaskQuery insets;
    insets.useInset = true, insets.left = 3, insets.top = 4, insets.right = 5, insets.bottom = 6;
    insets.cornerX = 12, insets.cornerY = 10;
    DlgMaskQuery noInflate;
    noInflate.noInflate = true;
    const Case cases[] = {
        {"framed owner", false, false, {}, CRect(7, 7, 7, 7), L""},
        {"layered owner", true, false, {}, CRect(0, 0, 0, 0), L""},
        {"owner asks for insets and corners", false, true, insets, CRect(3, 4, 5, 6), L"12,10"},
        {"owner needs no growth", false, true, noInflate, CRect(0, 0, 0, 0), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Main owner;
        // Set before Create so that the window is built from the translucent layout.
        if (c.layered) owner.SetResName(L"LAYOUT:main_layered");
        owner.Create(nullptr, 300, 200, 0, 0);
        owner.ShowWindow(SW_SHOWNORMAL);
        // Set after Create: the margins query is only sent when the dialog runs.
        owner.answerMargins = c.answer;
        owner.answer = c.query;
        SDlgBase dlg(L"LAYOUT:dlg_plain");
        CRect maskRc;
        SStringW round;
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
            maskRc = dlg.GetMaskWnd()->GetWindowRect();
            round = dlg.GetMaskWnd()->FindChildByName(L"bg_mask")->GetAttribute(L"round");
            d->EndDialog(1);
        });
        dlg.DoModal(owner.m_hWnd);
        CRect want = owner.GetWindowRect();
        // Each side grows by its own amount. For example, an owner at (100,50,400,250) with the
        // insets case becomes (97,46,405,256).
        want.InflateRect(c.grow.left, c.grow.top, c.grow.right, c.grow.bottom);
        EXPECT_EQ(Rect(maskRc), Rect(want));
        EXPECT_EQ(round, c.round);
    }
}

// The mask moves with the owner only on its 500 ms timer, and the timer stops when the run ends.
TEST_F(ModalStackTest, TheMaskFollowsTheOwnerOnItsTimer) {
    SDlgBase dlg(L"LAYOUT:dlg_plain");
    CRect before, after499, after500;
    long period = 0;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        period = clock_.Period(d->m_hWnd, pressa::ui::kMaskFollowTimerId);
        before = dlg.GetMaskWnd()->GetWindowRect();
        // The main window becomes (500,300,1200,800). At the next tick the mask follows with the
        // 7-pixel growth, giving 493,293,1207,807.
        main_->MoveWindow(500, 300, 700, 500);
        clock_.Advance(499);
        after499 = dlg.GetMaskWnd()->GetWindowRect();
        clock_.Advance(1);
        after500 = dlg.GetMaskWnd()->GetWindowRect();
        d->EndDialog(1);
    });
    dlg.DoModal(main_->m_hWnd);
    EXPECT_EQ(period, 500);
    EXPECT_EQ(Rect(after499), Rect(before));
    EXPECT_EQ(Rect(after500), "493,293,1207,807");
    // After the run, the follow timer is no longer running on the dialog's window.
    EXPECT_FALSE(clock_.IsRunning(dlg.m_hWnd, pressa::ui::kMaskFollowTimerId));
}

// With the main window minimised, the top window is the desktop. DoModalOnTop then takes the last
// registered owner instead.
TEST_F(ModalStackTest, OnTopUsesTheLastOwnerWhenOnlyTheDesktopIsLeft) {
    main_->ShowWindow(SW_MINIMIZE);
    SDlgBase dlg(L"LAYOUT:dlg_plain");
    HWND owner = nullptr;
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        owner = dlg.GetOwnerWnd();
        d->EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModalOnTop(), 1);
    EXPECT_EQ(owner, stack().GetOwnerWindows().back());
}

}  // namespace
