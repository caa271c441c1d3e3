// Events and input: routing and bubbling, the standard controls' behaviour, accelerators,
// element timers, focus, capture and drops of files.
#include <algorithm>
#include <vector>

#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;
using pressa::test::Rect;

namespace {

// A host that records the events reaching its handler.
class RecordingHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    // Records the id and sender name of every event that reaches the host. The return value
    // decides whether the host marks it handled.
    BOOL _HandleEvent(EventArgs* e) override {
        seen.emplace_back(e->GetID(), e->nameFrom);
        return handleAll;
    }
    std::vector<std::pair<int, SStringW>> seen;
    bool handleAll = false;
    // Counts the recorded events that match both the id and the sender's name.
    int Count(int id, const SStringW& name) const {
        int n = 0;
        for (auto& [i, s] : seen) n += (i == id && s == name);
        return n;
    }
};

class Events : public pressa::test::KitTest {
protected:
    // Wraps the XML in a 400x300 layout and creates the host. Laying out at once gives the
    // elements real rectangles before the driver clicks by name.
    RecordingHost* Make(const std::string& rootXml) {
        AddResources({{"LAYOUT:ev", "<SOUI width=\"400\" height=\"300\"><root>" + rootXml + "</root></SOUI>"}});
        host_ = std::make_unique<RecordingHost>(L"LAYOUT:ev");
        EXPECT_NE(host_->Create(nullptr), nullptr);
        host_->UpdateLayoutNow();
        return host_.get();
    }
    std::unique_ptr<RecordingHost> host_;
};

TEST_F(Events, ClicksBubbleFromTheSenderToTheHostUntilHandled) {
    RecordingHost* host = Make(R"(<window name="panel" pos="0,0,-0,-0">
        <button name="btn" pos="10,10,@80,@30">OK</button></window>)");
    TestDriver d(host);
    int own = 0, parent = 0;
    SWindow* btn = host->FindChildByName(L"btn");
    // The button's own subscriber returns false, so the command goes on to the parent.
    btn->GetEventSet()->subscribeEvent(EVT_CMD, [&](EventArgs*) { return ++own, false; });
    // Subscribed by the event's name. It returns true, and so stops the event, only for commands
    // sent by "btn".
    int token = host->FindChildByName(L"panel")->GetEventSet()->subscribeEvent(
        L"on_command", [&](EventArgs* e) { return ++parent, e->nameFrom == L"btn"; });

    ASSERT_TRUE(d.Click(L"btn"));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(parent, 1);
    EXPECT_EQ(host->Count(EVT_CMD, L"btn"), 0) << "the parent handled it";

    // Subscribed by name but unsubscribed by id with the returned token. Both refer to the same
    // event.
    host->FindChildByName(L"panel")->GetEventSet()->unsubscribeEvent(EVT_CMD, token);
    d.Click(L"btn");
    EXPECT_EQ(own, 2);
    EXPECT_EQ(host->Count(EVT_CMD, L"btn"), 1) << "unhandled events reach the host";

    // Muted: nobody hears it, not even the host.
    btn->GetEventSet()->setMutedState(true);
    d.Click(L"btn");
    EXPECT_EQ(own, 2);
    EXPECT_EQ(host->Count(EVT_CMD, L"btn"), 1);
}

TEST_F(Events, OnlyVisibleEnabledElementsUnderTheMouseReact) {
    RecordingHost* host = Make(R"(
        <button name="a" pos="0,0,@50,@50"/>
        <button name="b" pos="100,0,@50,@50" enable="0"/>
        <button name="c" pos="200,0,@50,@50" visible="0"/>
        <window name="plain" pos="0,100,@50,@50"/>
        <window name="tile" id="3" pos="100,100,@50,@50"><img name="pic" pos="0,0,-0,-0" msgTransparent="1"/></window>)");
    TestDriver d(host);
    d.Click(L"a");
    d.ClickAt(CPoint(125, 25));
    d.ClickAt(CPoint(225, 25));
    d.Click(L"plain");
    // msgTransparent lets the click through to the picture's parent "tile".
    d.ClickAt(CPoint(125, 125));  // the picture lets the click through to its tile
    EXPECT_EQ(host->Count(EVT_CMD, L"a"), 1);
    EXPECT_EQ(host->Count(EVT_CMD, L"b"), 0);
    EXPECT_EQ(host->Count(EVT_CMD, L"c"), 0);
    EXPECT_EQ(host->Count(EVT_CMD, L"plain"), 1) << "any element with a name reports a click";
    EXPECT_EQ(host->Count(EVT_CMD, L"tile"), 1);
    // Pressing on an element and releasing elsewhere is no click.
    d.Drag(CPoint(25, 25), CPoint(300, 250));
    EXPECT_EQ(host->Count(EVT_CMD, L"a"), 1);
}

TEST_F(Events, HoverAndLeaveReachTheHostAndSetTheState) {
    RecordingHost* host = Make(R"(<window name="t1" pos="0,0,@50,@50"/><window name="t2" pos="60,0,@50,@50"/>)");
    TestDriver d(host);
    SWindow* t1 = host->FindChildByName(L"t1");
    d.Hover(L"t1");
    EXPECT_TRUE(t1->GetState() & WndState_Hover);
    d.Hover(L"t2");
    EXPECT_FALSE(t1->GetState() & WndState_Hover);
    d.Leave();
    EXPECT_EQ(host->Count(EVT_MOUSE_HOVER, L"t1"), 1);
    EXPECT_EQ(host->Count(EVT_MOUSE_LEAVE, L"t1"), 1);
    EXPECT_EQ(host->Count(EVT_MOUSE_HOVER, L"t2"), 1);
    EXPECT_EQ(host->Count(EVT_MOUSE_LEAVE, L"t2"), 1);
    // Firing the kit's hover event by hand (a drop handler does) reaches the host too.
    EventSwndMouseHover evt(t1);
    t1->FireEvent(evt);
    EXPECT_EQ(host->Count(EVT_MOUSE_HOVER, L"t1"), 2);
}

// A custom event with its own id and name. percent and note are its payload fields.
SEVENT_BEGIN(EventProgressNote, EVT_EXTERNAL_BEGIN + 7, L"on_progress_note")
int percent = 0;
SStringW note;
SEVENT_END()

TEST_F(Events, CustomEventsCarryTheirPayload) {
    RecordingHost* host = Make(R"(<window name="w" pos="0,0,@10,@10"/>)");
    SWindow* w = host->FindChildByName(L"w");
    // The name is unknown to the event set until addEvent registers it, so subscribing returns 0.
    EXPECT_EQ(w->GetEventSet()->subscribeEvent(L"on_progress_note", [](EventArgs*) { return true; }), 0)
        << "an unknown event name cannot be subscribed";
    EXPECT_TRUE(w->GetEventSet()->addEvent(EventProgressNote::EventID, EventProgressNote::StaticName()));
    // The id is already registered, so adding it again under another name fails.
    EXPECT_FALSE(w->GetEventSet()->addEvent(EventProgressNote::EventID, L"again"));
    int got = -1;
    SStringW note;
    EXPECT_NE(w->GetEventSet()->subscribeEvent(L"on_progress_note",
                                               [&](EventArgs* e) {
                                                   auto* n = static_cast<EventProgressNote*>(e);
                                                   got = n->percent, note = n->note;
                                                   return true;
                                               }),
              0);
    EventProgressNote evt(w);
    evt.percent = 42;
    evt.note = L"半程";
    EXPECT_TRUE(w->FireEvent(evt));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(note, L"半程");
    // One subscriber returned true, so handled is 1. A handled event goes no further than its
    // sender.
    EXPECT_EQ(evt.handled, 1u);
    EXPECT_TRUE(host->seen.empty()) << "handled events stop at the sender";
}

TEST_F(Events, CheckBoxesRadiosAndTheStateEvent) {
    RecordingHost* host = Make(R"(<window layout="vbox" pos="0,0,-0,-0">
        <check name="chk" text="新文件夹"/>
        <radio name="r0" data="0" checked="1"/><radio name="r1" data="1"/>
        <radio name="x0" group="other" checked="1"/></window>)");
    TestDriver d(host);
    SWindow* chk = host->FindChildByName(L"chk");
    std::vector<std::pair<DWORD, DWORD>> changes;
    chk->GetEventSet()->subscribeEvent(EVT_SWND_STATECHANGED, [&](EventArgs* e) {
        auto* s = static_cast<EventSwndStateChanged*>(e);
        // Only changes of the checked bit are recorded, as (old, new) pairs.
        if (s->CheckState(WndState_Check))
            changes.emplace_back(s->dwOldState & WndState_Check, s->dwNewState & WndState_Check);
        return true;
    });
    d.Click(L"chk");
    EXPECT_TRUE(chk->IsChecked());
    d.Click(L"chk");
    EXPECT_FALSE(chk->IsChecked());
    EXPECT_EQ(changes, (std::vector<std::pair<DWORD, DWORD>>{{0, WndState_Check}, {WndState_Check, 0}}));
    EXPECT_EQ(host->Count(EVT_CMD, L"chk"), 2);

    // r0 and r1 share the default group, while x0 is in "other". Checking r1 unchecks only r0.
    auto* r0 = host->FindChildByName2<SRadioBox>(L"r0");
    auto* r1 = host->FindChildByName2<SRadioBox>(L"r1");
    auto* x0 = host->FindChildByName2<SRadioBox>(L"x0");
    d.Click(L"r1");
    EXPECT_FALSE(r0->IsChecked());
    EXPECT_TRUE(r1->IsChecked());
    EXPECT_TRUE(x0->IsChecked()) << "another group is left alone";
    EXPECT_EQ(r0->GetSelectedRadio(), r1);
    // data="1" sets the radio's user data.
    EXPECT_EQ(r0->GetSelectedRadio()->GetUserData(), 1u);
    d.Click(L"r1");
    EXPECT_EQ(host->Count(EVT_CMD, L"r1"), 1) << "clicking a checked radio changes nothing";
}

TEST_F(Events, TabsSwitchPagesUnlessTheChangeIsRefused) {
    // curSel="1" starts on the second page, so only p1 is visible at first.
    RecordingHost* host = Make(R"(<tabctrl name="tab" pos="0,0,-0,-0" curSel="1">
        <page name="p0" title="首页"><text name="t0">zero</text></page>
        <page name="p1"><text name="t1">one</text></page>
        <page name="p2"/></tabctrl>)");
    auto* tab = host->FindChildByName2<STabCtrl>(L"tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(host->FindChildByName(L"p0")->IsVisible());
    EXPECT_TRUE(host->FindChildByName(L"p1")->IsVisible());
    EXPECT_EQ(Rect(host->FindChildByName(L"p1")->GetWindowRect()), "0,0,400,300") << "headerless pages fill the tab";

    bool refuse = false;
    std::vector<std::pair<int, int>> changed;
    tab->GetEventSet()->subscribeEvent(EVT_TAB_SELCHANGING, [&](EventArgs* e) {
        // Setting bCancel to true refuses the change, and SetCurSel then returns false.
        static_cast<EventTabSelChanging*>(e)->bCancel = refuse;
        return true;
    });
    tab->GetEventSet()->subscribeEvent(EVT_TAB_SELCHANGED, [&](EventArgs* e) {
        auto* c = static_cast<EventTabSelChanged*>(e);
        changed.emplace_back(c->uOldSel, c->uNewSel);
        return true;
    });
    EXPECT_TRUE(tab->SetCurSel(0));
    EXPECT_TRUE(host->FindChildByName(L"p0")->IsVisible());
    EXPECT_FALSE(host->FindChildByName(L"p1")->IsVisible());
    refuse = true;
    EXPECT_FALSE(tab->SetCurSel(2));
    EXPECT_EQ(tab->GetCurSel(), 0);
    refuse = false;
    EXPECT_TRUE(tab->SetCurSel(L"p2"));
    // 3 and -1 are outside the three pages and are rejected.
    EXPECT_FALSE(tab->SetCurSel(3));
    EXPECT_FALSE(tab->SetCurSel(-1));
    // Only the accepted changes are reported: 1 to 0, then 0 to 2.
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 0}, {0, 2}}));
    // Hidden pages take no clicks.
    TestDriver d(host);
    EXPECT_FALSE(d.Click(L"t0"));
    // Pages added later.
    EXPECT_EQ(tab->InsertItem(L"<page name=\"p3\" title=\"new\"/>", 0), 0);
    EXPECT_EQ(tab->GetItemCount(), 4);
    EXPECT_EQ(tab->GetCurSel(), 3) << "the current page keeps its page";
    EXPECT_EQ(tab->GetItem(0)->GetName(), L"p3");
}

TEST_F(Events, SliderFollowsTheMouseAndProgressClamps) {
    RecordingHost* host =
        Make(R"(<sliderbar name="s" pos="0,0,@212,@20" min="0" max="100"/><progress name="p" pos="0,50,@100,@10"/>)");
    auto* s = host->FindChildByName2<SSliderBar>(L"s");
    std::vector<int> positions;
    s->GetEventSet()->subscribeEvent(EVT_SLIDER_POS, [&](EventArgs* e) {
        positions.push_back(static_cast<EventSliderPos*>(e)->nPos);
        return true;
    });
    TestDriver d(host);
    // The thumb is 12 wide: 200 pixels of travel.
    d.Drag(CPoint(6, 10), CPoint(106, 10));
    EXPECT_EQ(s->GetValue(), 50);
    d.Drag(CPoint(106, 10), CPoint(600, 10));  // the capture keeps the drag going outside
    EXPECT_EQ(s->GetValue(), 100);
    // One EVT_SLIDER_POS is recorded per drag, with its final value.
    EXPECT_EQ(positions, (std::vector<int>{50, 100}));
    auto* p = host->FindChildByName2<SProgress>(L"p");
    p->SetRange(10, 20);
    p->SetValue(25);
    // Values outside the range 10 to 20 are clamped to its ends.
    EXPECT_EQ(p->GetValue(), 20);
    p->SetValue(-5);
    EXPECT_EQ(p->GetValue(), 10);
}

TEST_F(Events, AcceleratorsFireTheirElement) {
    RecordingHost* host = Make(R"(<button name="btn_close" pos="0,0,@10,@10" accel="esc"/>
        <button name="btn_no" pos="20,0,@10,@10" accel="n"/><button name="off" pos="40,0,@10,@10" accel="ctrl+o" enable="0"/>)");
    TestDriver d(host);
    d.Key(VK_ESCAPE);
    d.Key('N');
    d.Key('O', ACCEL_CTRL);
    // Ctrl+N does not match the plain "n" accelerator. The ctrl+o button is disabled, so its
    // accelerator is ignored.
    d.Key('N', ACCEL_CTRL);
    EXPECT_EQ(host->Count(EVT_CMD, L"btn_close"), 1);
    EXPECT_EQ(host->Count(EVT_CMD, L"btn_no"), 1) << "ctrl+n is another key";
    EXPECT_EQ(host->Count(EVT_CMD, L"off"), 0);
    // An empty accel attribute removes the binding.
    host->FindChildByName(L"btn_no")->SetAttribute(L"accel", L"");
    d.Key('N');
    EXPECT_EQ(host->Count(EVT_CMD, L"btn_no"), 1);
}

class TickingWindow : public SWindow {
    // Registered under the name "ticker" so layouts can create it.
    SOUI_CLASS_NAME(TickingWindow, SWindow, L"ticker")
public:
    int ticks = 0;

protected:
    // Counts ticks of timer 3 only. Other timer ids are left unhandled for SWindow.
    void OnTimer(char id) override {
        if (id == 3) ++ticks;
        else SetMsgHandled(FALSE);
    }
};

TEST_F(Events, ElementTimersTickUntilKilledOrDestroyed) {
    app_->RegisterWindowClass<TickingWindow>();
    RecordingHost* host = Make(R"(<ticker name="a" pos="0,0,@5,@5"/><ticker name="b" pos="0,0,@5,@5"/>)");
    auto* a = static_cast<TickingWindow*>(host->FindChildByName(L"a"));
    auto* b = static_cast<TickingWindow*>(host->FindChildByName(L"b"));
    ASSERT_TRUE(a->SetTimer(3, 1));
    ASSERT_TRUE(b->SetTimer(3, 2));
    // Waits for several ticks instead of a fixed time.
    ASSERT_TRUE(TestDriver::RunUntil([&] { return a->ticks >= 3; }));
    a->KillTimer(3);
    int atKill = a->ticks;
    // b's count before waiting. The wait shows that killing a's timer left b's running.
    int bBefore = b->ticks;
    ASSERT_TRUE(TestDriver::RunUntil([&] { return b->ticks >= bBefore + 3; }));
    EXPECT_EQ(a->ticks, atKill);
    // A destroyed element's timer stops with it (no tick reaches freed memory).
    host->GetRoot()->DestroyChild(b);
    a->SetTimer(3, 2);
    ASSERT_TRUE(TestDriver::RunUntil([&] { return a->ticks >= atKill + 3; }));
}

TEST_F(Events, FocusFollowsClicksAndCaptureFollowsTheButton) {
    RecordingHost* host = Make(R"(<button name="b1" pos="0,0,@50,@20"/><button name="b2" pos="60,0,@50,@20"/>
        <window name="plain" pos="0,50,@50,@20"/>)");
    TestDriver d(host);
    SWindow* b1 = host->FindChildByName(L"b1");
    SWindow* b2 = host->FindChildByName(L"b2");
    int focusEvents = 0;
    b1->GetEventSet()->subscribeEvent(EVT_KILLFOCUS, [&](EventArgs*) { return ++focusEvents, true; });
    d.Click(L"b1");
    EXPECT_TRUE(b1->IsFocused());
    d.Click(L"b2");
    EXPECT_TRUE(b2->IsFocused());
    EXPECT_EQ(focusEvents, 1);
    // The focused button takes the space bar.
    d.Key(VK_SPACE);
    EXPECT_EQ(host->Count(EVT_CMD, L"b2"), 2);
    b2->SetVisible(FALSE, TRUE);
    EXPECT_EQ(host->GetFocus(), 0u) << "a hidden element gives up the focus";

    // The button takes the mouse capture on press and releases it on release, even when the
    // release is far outside it.
    host->OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, b1->GetWindowRect().CenterPoint());
    EXPECT_EQ(host->OnGetSwndCapture(), b1->GetSwnd());
    host->OnNativeMouse(WM_LBUTTONUP, 0, CPoint(300, 300));
    EXPECT_EQ(host->OnGetSwndCapture(), 0u);
}

TEST_F(Events, PaintHooksRunAroundTheElement) {
    RecordingHost* host = Make(R"(<window name="w" pos="0,0,@10,@10" colorBkgnd="#ff0000"/>)");
    std::vector<int> order;
    // The first hook runs before the element paints, and the second runs after.
    host->FindChildByName(L"w")->SetPaintHooks([&](SWindow*, IRenderTarget*) { order.push_back(1); },
                                               [&](SWindow*, IRenderTarget* rt) {
                                                   order.push_back(2);
                                                   // The second hook's blue fills only 0 to 5, so the
                                                   // red background still shows at (7,7).
                                                   rt->FillSolidRect(CRect(0, 0, 5, 5), RGBA(0, 0, 255, 255));
                                               });
    IBitmap* bmp = host->RenderToBitmap();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(2, 2), 0xFF0000FF));
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(7, 7), 0xFFFF0000));
    bmp->Release();
}

TEST_F(Events, GifPlayerStepsThroughItsFrames) {
    // A 4x4 GIF of three frames: red, green, blue.
    dir_.write("anim.gif", pressa::test::MakeGif(4, 4, {0xFF0000, 0x00FF00, 0x0000FF}, 1));
    RecordingHost* host = Make(R"(<gifplayer name="g" pos="0,0,@4,@4"/>)");
    auto* g = host->FindChildByName2<SGifPlayer>(L"g");
    ASSERT_TRUE(g->PlayGifFile((dir_ / "anim.gif").string()));
    EXPECT_TRUE(g->IsPlaying());
    std::vector<int> frames;
    g->GetEventSet()->subscribeEvent(EVT_GIF_FRAME, [&](EventArgs* e) {
        frames.push_back(static_cast<EventGifFrame*>(e)->iFrame);
        return true;
    });
    ASSERT_TRUE(TestDriver::RunUntil([&] { return frames.size() >= 4; }));
    // Frame 0 is already showing when playback starts, so the events begin at 1 and wrap: 1, 2, 0,
    // 1.
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 4), (std::vector<int>{1, 2, 0, 1}));
    g->Stop();
    IBitmap* bmp = host->RenderToBitmap();
    std::uint32_t expect[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Whatever frame Stop left showing, the rendered pixel has that frame's colour.
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(1, 1), expect[g->GetCurrentFrame()]));
    bmp->Release();
}

// A drop target that records what it is told.
class RecordingTarget : public TObjRefImpl<IDropTarget> {
public:
    HRESULT DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        log.push_back("enter");
        // A data object without a file list gives a null handle, which is recorded as an empty
        // list.
        HDROP h = data->GetHDrop();
        files = h ? h->paths : std::vector<SStringW>{};
        lastPt = pt;
        *effect = DROPEFFECT_LINK;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
        log.push_back("over");
        *effect = DROPEFFECT_LINK;
        return S_OK;
    }
    HRESULT DragLeave() override {
        log.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
        log.push_back("drop");
        HDROP h = data->GetHDrop();
        // An index of 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0);
        dropped.clear();
        for (UINT i = 0; i < n; ++i) {
            wchar_t buf[512];
            DragQueryFileW(h, i, buf, 512);
            dropped.push_back(buf);
        }
        lastPt = pt;
        *effect = DROPEFFECT_LINK;
        return S_OK;
    }
    std::vector<std::string> log;
    std::vector<SStringW> files, dropped;
    POINTL lastPt;
};

TEST_F(Events, DroppedFilesReachTheRegisteredElementTree) {
    RecordingHost* host =
        Make(R"(<window name="area" pos="0,0,@200,@200"><window name="inner" pos="10,10,@50,@50"/></window>
        <window name="elsewhere" pos="250,0,@100,@100"/>)");
    // The host is moved so the test can check that drop points are in screen coordinates.
    host->MoveWindow(100, 50, 400, 300);
    auto* target = new RecordingTarget;
    // Registered on "area" only. Drops on its child "inner" find this target through the parent.
    ASSERT_TRUE(host->RegisterDragDrop(host->FindChildByName(L"area")->GetSwnd(), target));
    // This releases the test's own reference. The registration still holds one, so target stays
    // valid until revoked.
    target->Release();  // the registration holds it
    TestDriver d(host);
    std::vector<SStringW> paths = {L"/tmp/图片 1.png", L"/tmp/b.pdf"};

    EXPECT_EQ(d.DropFiles(L"inner", paths), DROPEFFECT_LINK);
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target->files, paths);
    EXPECT_EQ(target->dropped, paths);
    // The centre of "inner" is at 35,35 in the host. Adding the host's origin of 100,50 gives
    // 135,85.
    EXPECT_EQ(target->lastPt.x, 135) << "drop points are in screen coordinates";
    EXPECT_EQ(target->lastPt.y, 85);

    target->log.clear();
    d.DragFilesOver(CPoint(50, 50), paths);
    d.DragFilesOver(CPoint(300, 50), paths);  // onto an element without a target
    // "elsewhere" has no target, so the drop gets DROPEFFECT_NONE.
    EXPECT_EQ(d.DropFiles(L"elsewhere", paths), DROPEFFECT_NONE);
    // Moving from "area" to "elsewhere" gives only enter and leave. The failed drop does not
    // involve this target.
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter", "leave"}));

    target->log.clear();
    // Passing false hovers over the element and then leaves without dropping.
    d.DropFiles(L"area", paths, /*drop=*/false);
    EXPECT_EQ(target->log, (std::vector<std::string>{"enter", "over", "leave"}));

    // A drop without a file list gives the target a null list.
    target->log.clear();
    host->OnNativeDrag(0, CPoint(20, 20), nullptr, 0);
    host->OnNativeDrag(2, CPoint(20, 20), nullptr, 0);
    EXPECT_TRUE(target->dropped.empty());
    EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);

    EXPECT_TRUE(host->RevokeDragDrop(host->FindChildByName(L"area")->GetSwnd()));
    // Revoking released the last reference, so the pointer is not used again.
    target = nullptr;
    EXPECT_EQ(d.DropFiles(L"inner", paths), DROPEFFECT_NONE);
}

TEST_F(Events, DragQueryFileCutsToTheBuffer) {
    DropFiles drop{{L"/a/long/name.txt"}};
    wchar_t buf[6];
    // A buffer of 6 holds 5 characters plus the terminator, and the count copied is returned.
    EXPECT_EQ(DragQueryFileW(&drop, 0, buf, 6), 5u);
    EXPECT_EQ(SStringW(buf), L"/a/lo");
    // The path is 16 characters long.
    EXPECT_EQ(DragQueryFileW(&drop, 0, nullptr, 0), 16u) << "without a buffer: the length";
    // There is only one file, so index 1 yields 0.
    EXPECT_EQ(DragQueryFileW(&drop, 1, buf, 6), 0u);
}

}  // namespace

namespace {

// A tooltip that records what the host tells it; as a message filter it can swallow input.
class RecordingTip : public IToolTip {
public:
    // Records which element the tip is for and its text, with the latest rectangle and scale.
    void UpdateTip(const TIPID& id, CRect rc, LPCWSTR tip, int scale) override {
        updates.emplace_back(id.dwHi, tip);
        lastRect = rc;
        lastScale = scale;
    }
    void ClearTip() override { ++clears; }
    void RelayEvent(const MSG* m) override { relayed.push_back(m->message); }
    // As a message filter, returning TRUE swallows a left button press before the tree sees it.
    BOOL PreTranslateMessage(MSG* m) override { return swallowClicks && m->message == WM_LBUTTONDOWN; }
    std::vector<std::pair<SWND, SStringW>> updates;
    std::vector<UINT> relayed;
    CRect lastRect;
    int lastScale = 0;
    int clears = 0;
    bool swallowClicks = false;
};

class Hooks : public pressa::test::KitTest {};

TEST_F(Hooks, TheTooltipHearsAboutTipsAndMouseMessages) {
    auto host = MakeHost(R"(<SOUI width="200" height="100"><root>
        <button name="a" pos="0,0,@50,@50" tip="保存"><img name="inner" pos="5,5,@10,@10"/></button>
        <button name="b" pos="60,0,@50,@50"/></root></SOUI>)");
    RecordingTip tip;
    host->SetToolTip(&tip);
    app_->GetMsgLoop()->AddMessageFilter(&tip);
    TestDriver d(host.get());
    SWND a = host->FindChildByName(L"a")->GetSwnd();
    d.Hover(L"a");
    d.Hover(L"inner");  // an element without a tip shows its parent's, unchanged
    d.Hover(L"b");
    // Hovering "inner", which has no tip, keeps its parent's tip without a new update.
    ASSERT_EQ(tip.updates.size(), 1u);
    EXPECT_EQ(tip.updates[0], (std::pair<SWND, SStringW>(a, L"保存")));
    EXPECT_EQ(pressa::test::Rect(tip.lastRect), "0,0,50,50");
    EXPECT_EQ(tip.lastScale, 100);
    EXPECT_EQ(tip.clears, 1) << "leaving for an element without a tip clears it";
    // Each move is relayed, and the move that named the tip once more to start its delay.
    EXPECT_EQ(std::count(tip.relayed.begin(), tip.relayed.end(), WM_MOUSEMOVE), 4);

    // A filter of the loop may swallow input before the tree sees it.
    int clicks = 0;
    host->FindChildByName(L"b")->GetEventSet()->subscribeEvent(EVT_CMD, [&](EventArgs*) { return ++clicks, true; });
    tip.swallowClicks = true;
    d.Click(L"b");
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(app_->GetMsgLoop()->RemoveMessageFilter(&tip));
    d.Click(L"b");
    EXPECT_EQ(clicks, 1);
    // tip is destroyed before host, so the host is detached from it first.
    host->SetToolTip(nullptr);
}

TEST_F(Hooks, MemberFunctionsSubscribeAndTheCaptionMaximises) {
    auto host = MakeHost(R"(<SOUI width="300" height="200" resizable="1"><root>
        <caption name="cap" pos="0,0,-0,30"><button name="btn" pos="-30,0,-0,-0"/></caption></root></SOUI>)");
    struct Handler {
        int n = 0;
        bool OnClick(EventArgs*) { return ++n, true; }
        // Subscribed by its parameter type EventCmd. "btn" has no id, so idFrom is 0 and this adds
        // 10.
        bool OnTyped(EventCmd* e) { return n += e->idFrom == 0 ? 10 : 0, true; }
    } handler;
    SWindow* btn = host->FindChildByName(L"btn");
    btn->subscribeEvent(EVT_CMD, Subscriber(&Handler::OnClick, &handler));
    btn->GetEventSet()->subscribeEvent(&Handler::OnTyped, &handler);
    TestDriver d(host.get());
    d.Click(L"btn");
    // 1 from OnClick and 10 from OnTyped for a single click.
    EXPECT_EQ(handler.n, 11);
    host->ShowWindow(SW_SHOWNORMAL);
    // Double-clicking the caption of a resizable host toggles maximise.
    d.DoubleClick(L"cap");
    EXPECT_TRUE(host->IsZoomed());
    d.DoubleClick(L"cap");
    EXPECT_FALSE(host->IsZoomed());
    EXPECT_EQ(handler.n, 11) << "pressing the caption's own surface fires no command";
}

}  // namespace
