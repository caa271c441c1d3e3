// Host windows and modal dialogs: how dialogs end, nested dialogs, owners, sends from other
// threads while a dialog runs, the application loop and the Win32-shaped window calls.
#include <atomic>
#include <thread>

#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

// A private message number above WM_USER. MainWnd answers it with wParam + 1 and records how
// deeply message loops were nested when it was served.
constexpr UINT kMsgAsk = WM_USER + 5;

// Each button ends the dialog in a different way. btn_ok carries IDOK. btn_no has Box's own
// handler and the accelerator n. btn_close has id 8 and claims Escape. btn_plain has neither an id
// nor a handler, so clicking it must leave the dialog running.
const char* kBoxLayout = R"(<SOUI width="300" height="200" title="box"><root>
    <button name="btn_ok" id="IDOK" pos="10,10,@60,@30"/>
    <button name="btn_no" pos="80,10,@60,@30" accel="n"/>
    <imgbtn name="btn_close" id="8" pos="-30,0,@30,@30" accel="esc"/>
    <button name="btn_plain" pos="150,10,@60,@30"/></root></SOUI>)";

// A dialog over the box layout. It counts WM_INITDIALOG calls and, when endAtInit is nonzero, ends
// itself before its modal loop starts.
class Box : public SHostDialog {
public:
    explicit Box(const wchar_t* res = L"LAYOUT:box") : SHostDialog(res) {}
    // Only btn_no is routed here. Every other command chains to SHostDialog, which turns the IDOK
    // and id 8 buttons into result codes.
    EVENT_MAP_BEGIN()
    EVENT_NAME_COMMAND(L"btn_no", OnNo)
    EVENT_MAP_END2(SHostDialog)
    void OnNo() { EndDialog(IDCANCEL); }

    // WM_INITDIALOG reaches OnInitDialog first. Because that handler unmarks the message, it then
    // chains on to SHostDialog's own handling.
    BEGIN_MSG_MAP_EX(Box)
    MSG_WM_INITDIALOG(OnInitDialog)
    CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()
    BOOL OnInitDialog(HWND, LPARAM) {
        ++inits;
        // Ending during initialisation makes DoModal return this code without ever entering its
        // loop.
        if (endAtInit) EndDialog(endAtInit);
        // Leaves the message unhandled so SHostDialog still runs its own initialisation after the
        // count.
        SetMsgHandled(FALSE);
        return TRUE;
    }
    int inits = 0;
    // Zero means run normally. Any other value becomes DoModal's result.
    int endAtInit = 0;
};

// The program's main window: answers kMsgAsk.
class MainWnd : public SHostWnd {
public:
    MainWnd() : SHostWnd(L"LAYOUT:main") {}
    BEGIN_MSG_MAP_EX(MainWnd)
    MESSAGE_HANDLER_EX(kMsgAsk, OnAsk)
    MESSAGE_HANDLER_EX(WM_MOVING, OnMoving)
    MESSAGE_HANDLER_EX(WM_SIZING, OnMoving)
    MSG_WM_SIZE(OnSize)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    LRESULT OnAsk(UINT, WPARAM w, LPARAM) {
        // Stores the loop nesting at the moment the message is served. A value of 1 or more shows
        // the send was served inside a dialog's loop, not a separate one.
        askedInModalDepth = pressa::kit::MessageLoop::Depth();
        // The worker sends 41 and so must receive 42.
        return static_cast<LRESULT>(w) + 1;
    }
    void OnSize(UINT type, CSize sz) {
        sizes.emplace_back(type, sz);
        // Unhandled so SHostWnd still lays out for the new size.
        SetMsgHandled(FALSE);
    }
    LRESULT OnMoving(UINT msg, WPARAM, LPARAM lp) {
        // For WM_MOVING and WM_SIZING, lp points at the proposed RECT. It is copied now because
        // the pointer is only valid during the call.
        moving.emplace_back(msg, *reinterpret_cast<RECT*>(lp));
        SetMsgHandled(FALSE);
        return TRUE;
    }
    // -1 means kMsgAsk has not been served yet. The cross-thread test polls for a change from that
    // value.
    int askedInModalDepth = -1;
    std::vector<std::pair<UINT, CSize>> sizes;
    std::vector<std::pair<UINT, CRect>> moving;
};

// Registers three layouts. "main" supplies the window title that FindWindowW searches for and the
// 400x300 minimum that WM_GETMINMAXINFO must report.
class Dialogs : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        AddResources(
            {{"LAYOUT:box", kBoxLayout},
             {"LAYOUT:plainbox", R"(<SOUI width="100" height="100"><root/></SOUI>)"},
             {"LAYOUT:main", R"(<SOUI width="800" height="600" title="主窗口" minsize="400,300"><root/></SOUI>)"}});
    }
};

TEST_F(Dialogs, EachWayOfClosingGivesItsCode) {
    struct Case {
        const char* how;
        // Runs inside the running modal loop and must end the dialog. The dialog pointer is for
        // cases that close it by code instead of by input.
        std::function<void(TestDriver&, SHostDialog*)> act;
        INT_PTR expect;
    };
    const Case cases[] = {
        {"ok button (IDOK)", [](TestDriver& d, SHostDialog*) { d.Click(L"btn_ok"); }, IDOK},
        {"own handler", [](TestDriver& d, SHostDialog*) { d.Click(L"btn_no"); }, IDCANCEL},
        {"close button (id 8)", [](TestDriver& d, SHostDialog*) { d.Click(L"btn_close"); }, IDCLOSE},
        {"escape goes to the close button", [](TestDriver& d, SHostDialog*) { d.Key(VK_ESCAPE); }, IDCLOSE},
        {"accelerator of a button", [](TestDriver& d, SHostDialog*) { d.Key('N'); }, IDCANCEL},
        {"enter", [](TestDriver& d, SHostDialog*) { d.Key(VK_RETURN); }, IDOK},
        {"system close", [](TestDriver&, SHostDialog* dlg) { ::PostMessage(dlg->m_hWnd, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"window manager close", [](TestDriver&, SHostDialog* dlg) { dlg->OnNativeClose(); }, IDCANCEL},
        {"code from code", [](TestDriver&, SHostDialog* dlg) { dlg->EndDialog(100); }, 100},
    };
    // A new Box for each case, because DoModal destroys the dialog's window when it returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Box box;
        bool shown = false;
        // The hook fires once, when the next modal loop starts. It is the only place the test can
        // act while DoModal blocks.
        TestDriver::AnswerNextModal([&](SHostDialog* dlg) {
            shown = dlg->IsWindowVisible() && dlg->IsModalRunning();
            TestDriver d(dlg);
            // A harmless click first, so each case shows that only its own action ends the dialog.
            d.Click(L"btn_plain");  // a click that ends nothing
            c.act(d, dlg);
        });
        EXPECT_EQ(box.DoModal(nullptr), c.expect);
        EXPECT_TRUE(shown);
        // The window is destroyed before DoModal returns, whichever path closed it.
        EXPECT_EQ(box.m_hWnd, nullptr) << "the dialog's window is gone after DoModal";
    }
    // Without an element that claims Escape, the dialog itself takes it as cancel.
    SHostDialog plain(L"LAYOUT:plainbox");
    // "plainbox" has no element with accel="esc", so Escape falls through to the dialog's default
    // cancel.
    TestDriver::AnswerNextModal([](SHostDialog* dlg) { TestDriver(dlg).Key(VK_ESCAPE); });
    EXPECT_EQ(plain.DoModal(nullptr), IDCANCEL);
}

TEST_F(Dialogs, TheOwnerIsDisabledWhileTheDialogRunsAndTheLoopKeepsServing) {
    MainWnd main;
    ASSERT_NE(main.Create(nullptr), nullptr);
    main.ShowWindow(SW_SHOWNORMAL);
    Box box;
    bool ownerEnabledInside = true;
    // Atomic because the worker thread writes it while the main thread later reads it.
    std::atomic<LRESULT> answer{-1};
    std::thread worker;
    TestDriver::AnswerNextModal([&](SHostDialog* dlg) {
        // Sampled inside the loop. Once DoModal returns, the owner is expected to be enabled
        // again.
        ownerEnabledInside = ::IsWindowEnabled(main.m_hWnd);
        // A worker asks the main window something while the dialog is open.
        worker = std::thread([&] { answer = ::SendMessage(main.m_hWnd, kMsgAsk, 41, 0); });
        // Served on this thread, inside the dialog's loop.
        ASSERT_TRUE(TestDriver::RunUntil([&] { return main.askedInModalDepth != -1; }));
        TestDriver(dlg).Click(L"btn_ok");
    });
    EXPECT_EQ(box.DoModal(main.m_hWnd), IDOK);
    // The worker's SendMessage has already returned by now, so join cannot hang.
    worker.join();
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
    EXPECT_EQ(answer, 42);
    EXPECT_GE(main.askedInModalDepth, 1) << "served inside the dialog's loop";
    EXPECT_FALSE(pressa::kit::MessageLoop::IsShuttingDown());
    // PostMessage still succeeds, so ending the dialog's loop did not start shutting down the
    // application.
    EXPECT_TRUE(::PostMessage(main.m_hWnd, WM_NULL, 0, 0)) << "a dialog's loop does not end the application's";
}

TEST_F(Dialogs, NestedDialogsEndInnerFirst) {
    MainWnd main;
    main.Create(nullptr);
    main.ShowWindow(SW_SHOW);
    Box outer, inner;
    INT_PTR innerResult = -1;
    int depthInInner = -1;
    TestDriver::AnswerNextModal([&](SHostDialog* a) {
        // Registered inside the outer hook, so it answers the inner DoModal that starts right
        // after, not the outer one.
        TestDriver::AnswerNextModal([&](SHostDialog* b) {
            // Two nested modal loops (outer, then inner) and no application loop give a depth of
            // 2.
            depthInInner = pressa::kit::MessageLoop::Depth();
            EXPECT_FALSE(a->IsWindowEnabled()) << "the inner dialog's owner is disabled";
            TestDriver(b).Click(L"btn_close");
        });
        // Blocks inside the outer dialog's loop until the inner dialog ends with IDCLOSE from
        // btn_close.
        innerResult = inner.DoModal(a->m_hWnd);
        // The outer dialog is re-enabled as soon as its child dialog ends.
        EXPECT_TRUE(a->IsWindowEnabled());
        TestDriver(a).Click(L"btn_ok");
    });
    EXPECT_EQ(outer.DoModal(main.m_hWnd), IDOK);
    EXPECT_EQ(innerResult, IDCLOSE);
    EXPECT_EQ(depthInInner, 2);
}

TEST_F(Dialogs, EndingWhileInitialisingReturnsAtOnce) {
    Box box;
    box.endAtInit = 7;
    bool hookRan = false;
    TestDriver::AnswerNextModal([&](SHostDialog*) { hookRan = true; });
    // The 7 requested in OnInitDialog comes straight back.
    EXPECT_EQ(box.DoModal(nullptr), 7);
    EXPECT_EQ(box.inits, 1);
    EXPECT_FALSE(hookRan) << "the loop never ran";
    // The hook was never used, so it is cleared here to keep it from answering a later dialog.
    TestDriver::AnswerNextModal(nullptr);
}

TEST_F(Dialogs, TheApplicationLoopEndsWithTheMainWindow) {
    MainWnd main;
    main.Create(nullptr);
    main.ShowWindow(SW_SHOW);
    ::PostMessage(main.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app_->Run(main.m_hWnd), 0);
    EXPECT_EQ(main.m_hWnd, nullptr);
    EXPECT_TRUE(pressa::kit::MessageLoop::IsShuttingDown()) << "workers are refused once the program winds down";
}

TEST_F(Dialogs, WindowCallsBehaveLikeTheirWin32Namesakes) {
    // Fixes the screen at 1920x1080, which sets the maximised rectangle and the area CenterWindow
    // clamps to.
    pressa::kit::SetHeadlessScreen(1920, 1080);
    MainWnd main;
    // Width and height of 0 take the layout's 800x600, so the window spans 100,50 to 900,650.
    HWND h = main.Create(nullptr, 100, 50, 0, 0);
    ASSERT_NE(h, nullptr);
    RECT rc;
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(pressa::test::Rect(rc), "100,50,900,650") << "a zero size takes the layout's";
    EXPECT_FALSE(::IsWindowVisible(h));
    // ShowWindow returns whether the window was visible before the call, here FALSE.
    EXPECT_FALSE(::ShowWindow(h, SW_SHOWNORMAL));
    EXPECT_TRUE(::IsWindowVisible(h));
    EXPECT_EQ(::FindWindowW(L"PressaKitTest", L"主窗口"), h);
    EXPECT_EQ(::FindWindowW(L"OtherClass", nullptr), nullptr);
    EXPECT_EQ(::FindWindowW(nullptr, L"nothing"), nullptr);

    // From here, five WM_SIZE calls are expected in order: move, maximise, restore, minimise,
    // restore.
    main.sizes.clear();
    ::MoveWindow(h, 0, 0, 1000, 700, TRUE);
    ::ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(::IsZoomed(h));
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(pressa::test::Rect(rc), "0,0,1920,1080");
    ::SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(::IsZoomed(h));
    ::ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(::IsIconic(h));
    ::ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(::IsIconic(h));
    ::GetWindowRect(h, &rc);
    // Restoring returns the 1000x700 rectangle that was set before maximising.
    EXPECT_EQ(pressa::test::Rect(rc), "0,0,1000,700");
    ASSERT_EQ(main.sizes.size(), 5u);
    EXPECT_EQ(main.sizes[0].first, SIZE_RESTORED);
    EXPECT_EQ(main.sizes[1].first, SIZE_MAXIMIZED);
    EXPECT_EQ(main.sizes[2].first, SIZE_RESTORED);
    EXPECT_EQ(main.sizes[3].first, SIZE_MINIMIZED);
    EXPECT_EQ(main.sizes[4].first, SIZE_RESTORED);
    EXPECT_EQ(pressa::test::Rect(main.GetRoot()->GetWindowRect()), "0,0,1000,700") << "the tree follows the window";
    // WM_MOVING and WM_SIZING come only from drags reported by the window system, never from
    // MoveWindow or ShowWindow.
    EXPECT_TRUE(main.moving.empty()) << "moves by program are no drags";

    // The user drags the window, then its border.
    main.OnNativeMoved(30, 40);
    // The drag proposed 30,40 with the old 1000x700 size, giving 30,40,1030,740. The border drag
    // then proposes 900x650 at the same corner, giving 30,40,930,690.
    main.OnNativeResized(900, 650);
    ASSERT_EQ(main.moving.size(), 2u);
    EXPECT_EQ(main.moving[0].first, WM_MOVING);
    EXPECT_EQ(pressa::test::Rect(main.moving[0].second), "30,40,1030,740");
    EXPECT_EQ(main.moving[1].first, WM_SIZING);
    EXPECT_EQ(pressa::test::Rect(main.moving[1].second), "30,40,930,690");
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(pressa::test::Rect(rc), "30,40,930,690");
    ::MoveWindow(h, 0, 0, 1000, 700, TRUE);

    // Zeroed so the two values checked afterwards can only come from the layout's minsize.
    MINMAXINFO mmi{};
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 400);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 300);

    // A dialog centres over its owner, kept inside the work area.
    Box box;
    box.Create(h);
    // The owner is 0,0,1000,700 with centre 500,350. The 300x200 dialog therefore lands at
    // 350,250,650,450.
    box.CenterWindow();
    ::GetWindowRect(box.m_hWnd, &rc);
    EXPECT_EQ(pressa::test::Rect(rc), "350,250,650,450");
    ::MoveWindow(h, 1800, 1000, 100, 100, TRUE);
    // The owner's centre is now 1850,1050, which would place the dialog at 1700,950,2000,1150.
    // Clamping to the 1920x1080 screen shifts it to 1620,880,1920,1080.
    box.CenterWindow();
    ::GetWindowRect(box.m_hWnd, &rc);
    EXPECT_EQ(pressa::test::Rect(rc), "1620,880,1920,1080");
    EXPECT_EQ(::GetParent(box.m_hWnd), h);
    box.DestroyWindow();

    HWND desk = ::GetDesktopWindow();
    EXPECT_TRUE(::IsWindow(desk));
    EXPECT_TRUE(::IsWindowVisible(desk));
    // The desktop reports itself visible, yet ShowWindow on it returns FALSE because it is not a
    // host window.
    EXPECT_FALSE(::ShowWindow(desk, SW_HIDE)) << "the desktop is no host";
    EXPECT_FALSE(::IsWindowEnabled(nullptr));
}

TEST_F(Dialogs, TheSystemMoveCommandMovesTheWindowFromThePointer) {
    MainWnd main;
    main.Create(nullptr, 100, 100, 0, 0);
    main.ShowWindow(SW_SHOWNORMAL);
    pressa::kit::SetHeadlessCursor(CPoint(150, 120));
    int before = pressa::kit::HeadlessMovesBegun();
    ::SendMessage(main.m_hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    CPoint start;
    EXPECT_EQ(pressa::kit::HeadlessMovesBegun(&start), before + 1);
    EXPECT_EQ(start, CPoint(150, 120));
    main.DestroyWindow();
}

TEST_F(Dialogs, WindowAlphaAndLayeredStyle) {
    AddResources({{"LAYOUT:glass",
                   R"(<SOUI width="20" height="20" translucent="1" alpha="128"><root colorBkgnd="#FF0000"/></SOUI>)"}});
    SHostWnd glass(L"LAYOUT:glass");
    glass.Create(nullptr);
    // translucent="1" gives the window WS_EX_LAYERED.
    EXPECT_TRUE(::GetWindowLongW(glass.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    IBitmap* bmp = glass.RenderToBitmap();
    // The layout's alpha="128" shows in the alpha byte of a rendered pixel, within a tolerance of
    // 2.
    EXPECT_NEAR(static_cast<int>(bmp->GetPixel(10, 10) >> 24), 128, 2);
    bmp->Release();
    ::SetLayeredWindowAttributes(glass.m_hWnd, 0, 255, LWA_ALPHA);
    bmp = glass.RenderToBitmap();
    // Setting the layered alpha to 255 makes the red background fully opaque.
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(10, 10), 0xFFFF0000));
    bmp->Release();
}

TEST_F(Dialogs, AWrappingHostTakesTheSizeOfItsContent) {
    AddResources({{"LAYOUT:wrap", R"(<SOUI width="-1" height="-1"><root padding="7" layout="vbox">
        <window size="120,40"/><window size="80,30"/></root></SOUI>)"}});
    SHostWnd host(L"LAYOUT:wrap");
    host.Create(nullptr);
    // Sizes of -1 wrap the content. The width is the wider child 120 plus 7 padding on each side,
    // 134. The height is the stacked 40 + 30 plus 14, 84.
    EXPECT_EQ(host.GetWindowRect().Size(), CSize(134, 84));
}

}  // namespace

namespace {

TEST_F(Dialogs, TheBorderOfAResizableHostResizes) {
    AddResources({{"LAYOUT:frame", R"(<SOUI width="100" height="80" resizable="1" margin="4"><root/></SOUI>)"},
                  {"LAYOUT:fixed", R"(<SOUI width="100" height="80" margin="4"><root/></SOUI>)"}});
    SHostWnd frame(L"LAYOUT:frame"), fixed(L"LAYOUT:fixed");
    frame.Create(nullptr);
    fixed.Create(nullptr);
    // Within the 4-pixel margin of the 100x80 frame, edges are numbered clockwise from the
    // top-left corner: 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom, 7
    // bottom-right. (4,4) is just inside the margin and (100,40) is outside the window, so both
    // give -1.
    const std::pair<CPoint, int> cases[] = {{CPoint(0, 0), 0},   {CPoint(50, 1), 1},   {CPoint(99, 0), 2},
                                            {CPoint(2, 40), 3},  {CPoint(97, 40), 4},  {CPoint(0, 79), 5},
                                            {CPoint(50, 77), 6}, {CPoint(99, 79), 7},  {CPoint(50, 40), -1},
                                            {CPoint(4, 4), -1},  {CPoint(100, 40), -1}};
    for (auto [pt, edge] : cases) {
        EXPECT_EQ(frame.HitTestResizeEdge(pt), edge) << pt.x << "," << pt.y;
        // Without resizable="1", the same margin gives no edge anywhere.
        EXPECT_EQ(fixed.HitTestResizeEdge(pt), -1);
    }
    frame.ShowWindow(SW_MAXIMIZE);
    EXPECT_EQ(frame.HitTestResizeEdge(CPoint(0, 0)), -1) << "a maximised window has no border to drag";
    pressa::kit::SetHeadlessDpi(144);
    EXPECT_EQ(pressa::kit::GetDpiForWindow(frame.m_hWnd), 144);
    // Puts the headless DPI back to 96 after checking that 144 reaches GetDpiForWindow.
    pressa::kit::SetHeadlessDpi(96);
}

}  // namespace
