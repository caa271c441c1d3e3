// The web view control on the headless host with the null engine: what it reports while a
// page loads, its load time-out, the band that drags the window, DPI compensation, where its
// pages may go and which pages may call page functions.
#include "ui/wke_webkit.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/webview/null_engine.h"
#include "services/app_messages.h"
#include "services/online_info_file.h"
#include "tests/ui/ui_fixture.h"
#include "ui/open_url.h"

using pressa::services::COnlineInfoFile;
using pressa::services::SetOnlineInfoSource;

using namespace pressa::test;
using pressa::webview::NullInput;
using pressa::webview::NullPage;

namespace {

// The control is 200 by 100 at 20,30 on a 500 by 400 host, and its top rows form a 30-pixel
// dragging band.
const char* kHostLayout = R"(<SOUI name="web_host" width="500" height="400">
  <root><wkeWebkit name="web" pos="20,30,@200,@100" caption_height="30" colorBkgnd="#FFFFFF"/></root></SOUI>)";

// A host window that records what the control posts and sends to it.
class RecordingHost : public SOUI::SHostWnd {
public:
    using SOUI::SHostWnd::SHostWnd;
    // The load-state message is recorded and answered here, never passed on. Its wParam goes
    // through intptr_t to int, so negative states such as -9999 keep their sign. System commands
    // are recorded and still handled by the base.
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult, DWORD id) override {
        if (msg == WM_WEB_LOAD_STATE) {
            states.emplace_back(static_cast<int>(static_cast<std::intptr_t>(wp)), lp);
            lResult = 0;
            return TRUE;
        }
        if (msg == WM_SYSCOMMAND) sysCommands.push_back(wp);
        return SOUI::SHostWnd::ProcessWindowMessage(hWnd, msg, wp, lp, lResult, id);
    }
    std::vector<std::pair<int, LPARAM>> states;
    std::vector<WPARAM> sysCommands;
};

class WkeWebkitTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app_->RegisterWindowClass<SWkeWebkit>();
        AddLayouts({{"LAYOUT:web_host", kHostLayout}});
        // This is a global, reset here and in TearDown because the DPI test changes it for each
        // case.
        ScreenDpiScale = 100;
        // The online inputs name one https site besides plain-http and empty ones.
        auto ini = dir_.write("online.ini",
                              "[ONLINE]\nFeedbackBase=https://fb.test/QuestionAdvice/\n"
                              "AboutBase=http://about.test/\nServiceBase=https://svc.test:8443/\n");
        // The online source reads the file just written. Its https feedback and service bases are
        // sites the navigation test expects to load; the http about base is present but refused
        // there.
        SetOnlineInfoSource(std::make_unique<COnlineInfoFile>(ini.string()));
        // Links the control sends outside are recorded instead of opened, and the opener reports
        // success.
        pressa::ui::SetUrlOpener([this](const std::wstring& url) {
            opened_.push_back(url);
            return true;
        });
    }
    // Undoes SetUp: the null pages, the opener and the DPI. Last, it points the online source at a
    // file that does not exist, so no later test sees this fixture's sites.
    void TearDown() override {
        pressa::webview::ClearNullPages();
        pressa::ui::SetUrlOpener(nullptr);
        ScreenDpiScale = 100;
        UiTest::TearDown();
        SetOnlineInfoSource(std::make_unique<COnlineInfoFile>((dir_ / "absent.ini").string()));
    }

    // The host with its control, laid out; the control's notifications go to codes_.
    SWkeWebkit* Open(RecordingHost& host) {
        // The host is made with an empty rectangle; the layout then sizes the host and the control
        // before any test reads the control's rectangle.
        host.Create(nullptr, 0, 0, 0, 0);
        host.UpdateLayoutNow();
        auto* web = host.FindChildByName2<SWkeWebkit>(L"web");
        if (web)
            web->subscribeEvent(EventWkeNotify::EventID, [this](SOUI::EventArgs* e) {
                codes_.push_back(static_cast<EventWkeNotify*>(e)->nNotifyCode);
                return true;
            });
        return web;
    }
    // Each test calls this after an action, so queued load steps and timers have run before
    // anything is checked.
    static void Run() { TestDriver::RunUntilIdle(); }

    std::vector<int> codes_;
    std::vector<std::wstring> opened_;
};

// IsClass matches the class name only as spelled, while the factory makes the control from any
// case of it. The notify event exists as soon as the control is built.
TEST_F(WkeWebkitTest, AnswersItsClassNameAsSpelledAndIsMadeFromAnySpelling) {
    SWkeWebkit web;
    EXPECT_TRUE(web.IsClass(L"wkeWebkit"));
    EXPECT_TRUE(web.IsClass(L"window"));
    EXPECT_FALSE(web.IsClass(L"wkewebkit"));
    EXPECT_STREQ(SWkeWebkit::GetClassName(), L"wkeWebkit");
    SOUI::SWindow* made = app_->CreateWindowByName(L"WKEWEBKIT");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsClass(L"wkeWebkit"));
    made->Release();
    EXPECT_TRUE(web.GetEventSet()->isEventPresent(EventWkeNotify::EventID));
}

// Follows one good load and one failing load. The good one gives the seven codes listed and a
// single host state 0 carrying the control. The failing one gives only begin page and code 2, with
// a state of -9999.
TEST_F(WkeWebkitTest, ReportsALoadAndAFailureToSubscribersAndTheHost) {
    NullPage page;
    page.resources = {L"https://fb.test/a.css"};
    pressa::webview::SetNullPage(L"https://fb.test/page", page);
    NullPage down;
    down.loads = false;
    pressa::webview::SetNullPage(L"https://fb.test/down", down);

    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->GetWebView(), nullptr);
    // FromWebView maps the engine's view back to its control and gives null for null.
    EXPECT_EQ(SWkeWebkit::FromWebView(web->GetWebView()), web);
    EXPECT_EQ(SWkeWebkit::FromWebView(nullptr), nullptr);
    Run();
    EXPECT_TRUE(codes_.empty()) << "no address: nothing loads";

    web->SetAttribute(L"url", L"https://fb.test/page");
    Run();
    // begin page, begin resource, url changed, end resource, end page, finished, painted
    EXPECT_EQ(codes_, (std::vector<int>{3, 3, 6, 4, 4, 1, 5}));
    ASSERT_EQ(host.states.size(), 1u);
    EXPECT_EQ(host.states[0], std::make_pair(0, reinterpret_cast<LPARAM>(web)));
    EXPECT_FALSE(web->IsCounting());

    codes_.clear();
    host.states.clear();
    web->SetAttribute(L"url", L"https://fb.test/down");
    Run();
    EXPECT_EQ(codes_, (std::vector<int>{3, 2}));
    ASSERT_EQ(host.states.size(), 1u);
    EXPECT_EQ(host.states[0].first, -9999);
    host.DestroyWindow();
    EXPECT_EQ(SWkeWebkit::FromWebView(nullptr), nullptr);
}

// Setting the same URL twice loads twice, giving two host states. Once url_changeLoad is 1,
// setting the URL it already has starts no load and sends no state.
TEST_F(WkeWebkitTest, TheSameUrlReloadsUnlessOnlyChangesLoad) {
    pressa::webview::SetNullPage(L"https://fb.test/page", NullPage());
    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    for (int i = 0; i < 2; ++i) {
        web->SetAttribute(L"url", L"https://fb.test/page");
        Run();
    }
    EXPECT_EQ(host.states.size(), 2u);
    host.states.clear();
    web->SetAttribute(L"url_changeLoad", L"1");
    web->SetAttribute(L"url", L"https://fb.test/page");
    Run();
    EXPECT_TRUE(host.states.empty());
}

// After 30990 ms no state arrives; 10 ms more reach 31000 ms and bring one state of -9998 and code
// 7. A further 60000 ms add nothing, since the count has stopped.
TEST_F(WkeWebkitTest, ALoadThatNeverEndsTimesOutOnceAfter31Seconds) {
    NullPage hang;
    hang.finishes = false;
    pressa::webview::SetNullPage(L"https://fb.test/slow", hang);
    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    web->SetAttribute(L"url", L"https://fb.test/slow");
    Run();
    // The codes of the load's start are dropped, so only the time-out's code is compared.
    codes_.clear();
    EXPECT_TRUE(web->IsCounting());
    clock_.Advance(30990);
    Run();
    EXPECT_TRUE(host.states.empty());
    clock_.Advance(10);
    Run();
    ASSERT_EQ(host.states.size(), 1u);
    EXPECT_EQ(host.states[0].first, -9998);
    EXPECT_EQ(codes_, (std::vector<int>{7}));
    // The stopped load's failure comes later and reports nothing; no more ticks run.
    clock_.Advance(60000);
    Run();
    EXPECT_EQ(host.states.size(), 1u);
    EXPECT_EQ(codes_, (std::vector<int>{7}));
    EXPECT_FALSE(web->IsCounting());

    // A new navigation counts from zero; with the time-out off nothing counts at all.
    host.states.clear();
    // The second navigation, 20000 ms after the first, restarts the count. At 40000 ms in all,
    // only 20000 ms have passed on it, so nothing times out.
    web->SetAttribute(L"url", L"https://fb.test/slow");
    clock_.Advance(20000);
    web->SetAttribute(L"url", L"https://fb.test/slow");
    clock_.Advance(20000);
    Run();
    EXPECT_TRUE(host.states.empty());
    // With the time-out off, a navigation does not count, even over 40000 ms.
    web->EnableTimeout(false);
    web->SetAttribute(L"url", L"https://fb.test/slow");
    EXPECT_FALSE(web->IsCounting());
    clock_.Advance(40000);
    Run();
    EXPECT_TRUE(host.states.empty());
}

// A file URL, with its scheme in either case, starts no count, so 40000 ms bring no state. Each
// round builds and destroys its own host.
TEST_F(WkeWebkitTest, FileUrlsNeverTimeOut) {
    NullPage hang;
    hang.finishes = false;
    for (const wchar_t* url : {L"file:///tmp/page.html", L"FILE:///tmp/page.html"}) {
        pressa::webview::SetNullPage(url, hang);
        RecordingHost host(L"LAYOUT:web_host");
        SWkeWebkit* web = Open(host);
        web->SetAttribute(L"url", url);
        EXPECT_FALSE(web->IsCounting()) << url;
        clock_.Advance(40000);
        Run();
        EXPECT_TRUE(host.states.empty()) << url;
        host.DestroyWindow();
    }
}

// The band covers rows 0 to caption_height inclusive: with 30, a press at row 30 drags and row 31
// does not; with 0, only row 0 drags. A dragging press still reaches the page and gives it focus,
// but the host gets SC_MOVE with HTCAPTION and nothing captures the mouse.
TEST_F(WkeWebkitTest, TheCaptionBandDragsTheWindowAndTheRestOfThePageIsClicked) {
    pressa::webview::SetNullPage(L"https://fb.test/page", NullPage());
    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    web->SetAttribute(L"url", L"https://fb.test/page");
    Run();
    TestDriver drive(&host);
    CRect rc = web->GetWindowRect();  // 20,30 200x100; the band is 30 pixels high

    host.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(rc.left + 10, rc.top + 30));
    EXPECT_EQ(host.sysCommands, std::vector<WPARAM>{SC_MOVE | HTCAPTION});
    EXPECT_EQ(host.GetFocus(), web->GetSwnd());
    EXPECT_EQ(host.OnGetSwndCapture(), 0u) << "the window moves, the page does not capture";
    auto seen = NullInput(web->GetWebView());
    ASSERT_GE(seen.size(), 2u);
    // Page input is in control coordinates: the press at offset 10,30 arrives as down 10,30, just
    // before the focus entry.
    EXPECT_EQ(seen[seen.size() - 2], "down 10,30") << "the page sees the press first";
    EXPECT_EQ(seen.back(), "focus");

    host.sysCommands.clear();
    host.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(rc.left + 10, rc.top + 31));
    EXPECT_TRUE(host.sysCommands.empty());
    // Outside the band the control captures the mouse until the button is released.
    EXPECT_EQ(host.OnGetSwndCapture(), web->GetSwnd());
    host.OnNativeMouse(WM_LBUTTONUP, 0, CPoint(rc.left + 10, rc.top + 31));
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
    EXPECT_EQ(NullInput(web->GetWebView()).back(), "up 10,31");

    // Without a band, the first row still drags.
    web->SetAttribute(L"caption_height", L"0");
    host.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(rc.left + 50, rc.top));
    EXPECT_EQ(host.sysCommands, std::vector<WPARAM>{SC_MOVE | HTCAPTION});
    host.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(rc.left + 50, rc.top + 1));
    EXPECT_EQ(host.sysCommands.size(), 1u);
    host.OnNativeMouse(WM_LBUTTONUP, 0, CPoint(rc.left + 50, rc.top + 1));

    // Keys go to the page; the page answers for the cursor.
    web->SetFocus();
    drive.Key(VK_TAB);
    drive.Type(L"a");
    auto input = NullInput(web->GetWebView());
    EXPECT_NE(std::find(input.begin(), input.end(), "key 9"), input.end()) << "Tab stays in the page";
    EXPECT_NE(std::find(input.begin(), input.end(), "char 97"), input.end());
    EXPECT_EQ(web->GetCursorAt(CPoint()), L"arrow");
}

// The page zooms by ScreenDpiScale / 100, and the engine's view is the control's 200 by 100 times
// that. Control pixels map to the page by screen / display, and page content maps back by display
// / screen. At 150 / 100 the press at 10,20 becomes 15,30 and a 300 by 150 page reports 200 by
// 100. At 100 / 200 it becomes 5,10 and 600 by 300.
TEST_F(WkeWebkitTest, PagesAreScaledFromTheScreensDpiToTheControls) {
    struct Case {
        int screen, display;     // ScreenDpiScale, the host's scale
        int viewW, viewH;        // the engine's view of the control (200 x 100 at 100 %)
        const char* click;       // a press at (10, 20) of the control's pixels
        int contentW, contentH;  // the control's content size for a 300 x 150 page
    } cases[] = {
        {150, 100, 300, 150, "mouse 15,30", 200, 100},
        {100, 100, 200, 100, "mouse 10,20", 300, 150},
        {150, 150, 300, 150, "mouse 10,20", 300, 150},
        {100, 200, 200, 100, "mouse 5,10", 600, 300},
    };
    NullPage page;
    page.contentWidth = 300;
    page.contentHeight = 150;
    pressa::webview::SetNullPage(L"https://fb.test/page", page);
    for (const Case& c : cases) {
        ScreenDpiScale = c.screen;
        RecordingHost host(L"LAYOUT:web_host");
        SWkeWebkit* web = Open(host);
        // The host's scale is set only when it is not 100, and the layout runs again so the
        // control takes its scaled size.
        if (c.display != 100) host.SetScale(c.display);
        host.UpdateLayoutNow();
        web->SetAttribute(L"caption_height", L"0");
        // An opaque red page, to see where its picture lands.
        wkeWebView view = web->GetWebView();
        wkeSetTransparent(view, false);
        wkeViewSettings red;
        red.bgColor = 0xFFFF0000;
        wkeSetViewSettings(view, &red);
        web->SetAttribute(L"url", L"https://fb.test/page");
        Run();
        std::string what = std::to_string(c.screen) + "/" + std::to_string(c.display);
        EXPECT_FLOAT_EQ(wkeGetZoomFactor(view), c.screen / 100.f) << what;
        EXPECT_EQ(wkeGetWidth(view), c.viewW) << what;
        EXPECT_EQ(wkeGetHeight(view), c.viewH) << what;
        CRect rc = web->GetWindowRect();
        // A right-button press and release are sent; the press is the second-to-last input the
        // engine sees.
        host.OnNativeMouse(WM_RBUTTONDOWN, MK_RBUTTON, CPoint(rc.left + 10, rc.top + 20));
        host.OnNativeMouse(WM_RBUTTONUP, 0, CPoint(rc.left + 10, rc.top + 20));
        auto input = NullInput(view);
        ASSERT_GE(input.size(), 2u);
        EXPECT_EQ(input[input.size() - 2], c.click) << what;
        EXPECT_EQ(web->GetContentSize(), SOUI::CSize(c.contentW, c.contentH)) << what;
        // The page's picture covers the control, and no more.
        SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
        shot.Attach(host.RenderToBitmap());
        // Red just inside the top-left and bottom-right corners, and not just outside the
        // bottom-right one, shows the picture fills the control exactly.
        EXPECT_EQ(shot->GetPixel(rc.left + 1, rc.top + 1), 0xFFFF0000u) << what;
        EXPECT_EQ(shot->GetPixel(rc.right - 2, rc.bottom - 2), 0xFFFF0000u) << what;
        EXPECT_NE(shot->GetPixel(rc.right + 1, rc.bottom + 1), 0xFFFF0000u) << what;
        host.DestroyWindow();
    }
}

TEST_F(WkeWebkitTest, GoesOnlyToTheInputsHttpsSitesAndItsOwnPageAndOpensClickedLinksElsewhere) {
    struct Case {
        const wchar_t* url;
        bool clicked;
        bool loads;
        bool opensInBrowser;
    } cases[] = {
        {L"https://fb.test/other/page", true, true, false},   // an https site of the inputs
        {L"HTTPS://SVC.test:8443/help", true, true, false},   // its origin, any spelling
        {L"https://own.test:444/next", true, true, false},    // the page's own origin
        {L"https://svc.test/help", true, false, true},        // another port: another origin
        {L"https://other.test/", true, false, true},          // another site
        {L"https://fb.test.other.test/", true, false, true},  // a look-alike
        {L"https://fb.test@other.test/", true, false, true},  // a user name is no host
        {L"http://fb.test/page", true, false, true},          // http, even of an input's host
        {L"http://about.test/", true, false, true},           // an http input is not trusted
        {L"https://other.test/", false, false, false},        // not clicked: refused
        {L"file:///etc/passwd", true, false, false},          // never loaded, never opened
        {L"javascript:alert(1)", true, false, false},        {L"data:text/html,<p>x</p>", true, false, false},
    };
    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    pressa::webview::SetNullPage(L"https://own.test:444/start", NullPage());
    web->SetAttribute(L"url", L"https://own.test:444/start");
    Run();
    for (const Case& c : cases) {
        codes_.clear();
        opened_.clear();
        pressa::webview::NullNavigate(web->GetWebView(), c.url,
                                      c.clicked ? WKE_NAVIGATION_TYPE_LINKCLICK : WKE_NAVIGATION_TYPE_OTHER);
        Run();
        // A navigation counts as loaded when its first code is UrlBegin.
        bool began = !codes_.empty() && codes_[0] == static_cast<int>(WkeNotify::UrlBegin);
        EXPECT_EQ(began, c.loads) << c.url;
        EXPECT_EQ(opened_.size(), c.opensInBrowser ? 1u : 0u) << c.url;
        if (c.opensInBrowser && !opened_.empty()) {
            EXPECT_EQ(opened_[0], c.url);
        }
    }
    // A new window the user asked for: an allowed page stays in this view, another opens in
    // the browser.
    opened_.clear();
    codes_.clear();
    // Only the page outside the allowed sites reaches the browser; the other starts loading here,
    // after two notifications of code 0.
    pressa::webview::NullRequestNewWindow(web->GetWebView(), L"https://other.test/win");
    pressa::webview::NullRequestNewWindow(web->GetWebView(), L"https://fb.test/win");
    Run();
    EXPECT_EQ(opened_, std::vector<std::wstring>{L"https://other.test/win"});
    ASSERT_GE(codes_.size(), 3u);
    EXPECT_EQ(codes_[0], 0);
    EXPECT_EQ(codes_[1], 0);
    EXPECT_EQ(codes_[2], static_cast<int>(WkeNotify::UrlBegin));
}

int g_probeCalls = 0;
jsValue Probe(jsExecState, void*) {
    ++g_probeCalls;
    return jsUndefined();
}

// A page function runs only for a caller on the view's own file page or on an https input site.
// The own page still matches with %20 decoded or a fragment added. Other sites, http, other files,
// about:blank and an empty caller are refused, and the function is not called.
TEST_F(WkeWebkitTest, PageFunctionsAnswerOnlyTrustedPages) {
    RecordingHost host(L"LAYOUT:web_host");
    SWkeWebkit* web = Open(host);
    pressa::webview::SetNullPage(L"file:///tmp/own%20page.html", NullPage());
    web->SetAttribute(L"url", L"file:///tmp/own%20page.html");
    Run();
    jsBindFunction("pressaProbe", Probe, 0);
    struct Case {
        const wchar_t* caller;
        bool answered;
    } cases[] = {
        {L"file:///tmp/own%20page.html", true},
        {L"file:///tmp/own page.html#part", true},
        {L"https://fb.test/any/page?x=1", true},
        {L"https://evil.test/", false},
        {L"http://fb.test/", false},
        {L"file:///tmp/other.html", false},
        {L"about:blank", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        g_probeCalls = 0;
        bool ran = pressa::webview::NullCallFunctionFrom(web->GetWebView(), c.caller, "pressaProbe", {});
        EXPECT_EQ(ran, c.answered) << c.caller;
        EXPECT_EQ(g_probeCalls, c.answered ? 1 : 0) << c.caller;
    }
}

// Whether the cookie file is absent (mode 0 stands for that) or exists with mode 0644, opening the
// control leaves it at mode 0600. The mask 07777 keeps the permission bits along with setuid,
// setgid and sticky.
TEST_F(WkeWebkitTest, TheCookieStoreIsTheUsersAlone) {
    std::filesystem::path jar = pressa::test::data_dir() / "cookie.dat";
    std::filesystem::remove(jar);
    for (mode_t before : {static_cast<mode_t>(0), static_cast<mode_t>(0644)}) {
        if (before) {
            std::filesystem::remove(jar);
            std::FILE* f = std::fopen(jar.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            ::chmod(jar.c_str(), before);
        }
        RecordingHost host(L"LAYOUT:web_host");
        Open(host);
        struct stat st {};
        ASSERT_EQ(::stat(jar.c_str(), &st), 0) << "mode before: " << before;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "mode before: " << before;
        host.DestroyWindow();
    }
}

}  // namespace
