// The web view with the null engine (headless): which URLs load, the order of the load
// callbacks, failures, stops, new-window requests, page functions and what the view paints.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/webview/null_engine.h"
#include "tests/support/temp_dir.h"

using pressa::kit::TestDriver;
using namespace pressa::webview;

namespace {

// Records every callback of a view as text.
struct Recorder {
    std::vector<std::wstring> log;
    bool destroyOnFinish = false;
    wkeWebView answerNewWindow = nullptr;

    void Attach(wkeWebView v) {
        // Records the start, then returns false through the comma operator; the tests still see
        // each load go on after it, so this answer does not stop a load.
        wkeOnLoadUrlBegin(
            v, [](wkeWebView, void* p, const wchar_t* u) { return Add(p, L"begin ", u), false; }, this);
        wkeOnLoadUrlEnd(
            v, [](wkeWebView, void* p, const wchar_t* u) { Add(p, L"end ", u); }, this);
        wkeOnURLChanged(
            v, [](wkeWebView, void* p, const wchar_t* u) { Add(p, L"url ", u); }, this);
        wkeOnLoadUrlFail(
            v, [](wkeWebView, void* p, const wchar_t* u) { Add(p, L"fail ", u); }, this);
        wkeOnLoadingFinish(
            v,
            [](wkeWebView w, void* p, const wchar_t* u) {
                // The view is reached through the callback's own argument, so destroying it here
                // needs no copy of the view outside the recorder.
                auto* self = static_cast<Recorder*>(p);
                Add(p, wkeIsLoadingSucceeded(w) ? L"finish ok " : L"finish failed ", u);
                // Destroys the view from inside its own callback; ACallbackMayDestroyItsView sets
                // this and then expects no entry after this finish.
                if (self->destroyOnFinish) wkeDestroyWebView(w);
            },
            this);
        wkeOnPaintUpdated(
            v,
            [](wkeWebView, void* p, int, int, int cx, int cy) {
                // Only the width and height of the painted area are logged, so a full paint of the
                // 40 by 30 view reads "paint 40x30".
                Add(p, L"paint ", std::to_wstring(cx) + L"x" + std::to_wstring(cy));
            },
            this);
        wkeOnCreateView(
            v,
            [](wkeWebView, void* p, wkeNavigationType, const wchar_t* u) {
                Add(p, L"new window ", u);
                // A null answer refuses the new window; answering the same view makes the
                // requested URL load in it, as NewWindowsAreRefusedAndOfferedToTheView checks.
                return static_cast<Recorder*>(p)->answerNewWindow;
            },
            this);
    }
    static void Add(void* p, const wchar_t* what, const std::wstring& u) {
        static_cast<Recorder*>(p)->log.push_back(what + u);
    }
};

class WebViewTest : public ::testing::Test {
protected:
    // The recorder is attached before the resize, and the 40 by 30 size set here is the size every
    // later paint entry and picture check expects.
    void SetUp() override {
        pressa::kit::MessageLoop::Resume();
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaWebTest", SOUI::HostKind::Headless);
        ASSERT_TRUE(wkeInitialize());
        view_ = wkeCreateWebView();
        ASSERT_NE(view_, nullptr);
        rec_.Attach(view_);
        wkeResize(view_, 40, 30);
    }
    void TearDown() override {
        // A test whose view destroyed itself sets view_ to nullptr first, so the view is never
        // destroyed twice.
        if (view_) wkeDestroyWebView(view_);
        // Pages registered with SetNullPage are cleared here so that one test's pages do not
        // answer another test's loads.
        ClearNullPages();
        TestDriver::RunUntilIdle();
        app_.reset();
        TestDriver::RunUntilIdle();
    }
    // Callbacks arrive from the message loop and not from inside wkeLoadURLW, so running until
    // idle is what delivers the whole load to the recorder.
    void Load(const std::wstring& url) {
        wkeLoadURLW(view_, url.c_str());
        TestDriver::RunUntilIdle();
    }

    std::unique_ptr<SOUI::SApplication> app_;
    wkeWebView view_ = nullptr;
    Recorder rec_;
    pressa::test::TempDir dir_{"pressa-web"};
};

TEST(WebViewUrls, OnlyWebAndFileUrlsLoad) {
    struct Case {
        const wchar_t* url;
        bool loads;
    } cases[] = {
        {L"http://127.0.0.1/a", true}, {L"HTTPS://example.org/", true},
        {L"file:///tmp/a.html", true}, {L"javascript:alert(1)", false},
        {L"data:text/html,x", false},  {L"ftp://host/f", false},
        {L"about:blank", false},       {L"", false},
        {L"http://", false},           {L"/tmp/a.html", false},
        {L"xhttp://a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLoadableUrl(c.url), c.loads) << c.url;
}

TEST_F(WebViewTest, ALoadReportsInOrderFromTheLoop) {
    NullPage page;
    page.contentWidth = 520;
    page.contentHeight = 360;
    page.resources = {L"http://127.0.0.1/a.css"};
    SetNullPage(L"http://127.0.0.1/", page);
    wkeLoadURLW(view_, L"http://127.0.0.1/");
    EXPECT_TRUE(rec_.log.empty());  // nothing from inside the call
    // The view counts as loading as soon as the call returns, even though no callback has been
    // delivered yet.
    EXPECT_TRUE(wkeIsLoading(view_));
    TestDriver::RunUntilIdle();
    // The order traced here: the page begins, then its one resource; the URL change comes between
    // the two begins and the two ends; the resource ends before the page; the finish comes last,
    // and one full paint follows it.
    const std::vector<std::wstring> expect = {L"begin http://127.0.0.1/",
                                              L"begin http://127.0.0.1/a.css",
                                              L"url http://127.0.0.1/",
                                              L"end http://127.0.0.1/a.css",
                                              L"end http://127.0.0.1/",
                                              L"finish ok http://127.0.0.1/",
                                              L"paint 40x30"};
    EXPECT_EQ(rec_.log, expect);
    EXPECT_TRUE(wkeIsLoadingSucceeded(view_));
    EXPECT_FALSE(wkeIsLoading(view_));
    // The content size is the one set in the NullPage, not the 40 by 30 view size.
    EXPECT_EQ(wkeContentsWidth(view_), 520);
    EXPECT_EQ(wkeContentsHeight(view_), 360);
    EXPECT_STREQ(wkeGetURLW(view_), L"http://127.0.0.1/");
}

TEST_F(WebViewTest, FailuresAndRefusalsReportAFailedLoad) {
    struct Case {
        std::wstring url;
        std::vector<std::wstring> log;
    } cases[] = {
        // A page that fails begins, then fails.
        {L"http://127.0.0.1/down",
         {L"begin http://127.0.0.1/down", L"fail http://127.0.0.1/down", L"finish failed http://127.0.0.1/down"}},
        // Refused schemes never begin.
        {L"javascript:alert(1)", {L"fail javascript:alert(1)", L"finish failed javascript:alert(1)"}},
        {L"data:text/html,x", {L"fail data:text/html,x", L"finish failed data:text/html,x"}},
        // A file URL of a file that is not there.
        {L"file:///nonexistent/p.html",
         {L"begin file:///nonexistent/p.html", L"fail file:///nonexistent/p.html",
          L"finish failed file:///nonexistent/p.html"}},
    };
    NullPage down;
    // With loads set to false the page still begins, and then reports a failure, as the first case
    // expects.
    down.loads = false;
    SetNullPage(L"http://127.0.0.1/down", down);
    // The same view runs every case, and the log is cleared before each, so a case sees only the
    // callbacks of its own load.
    for (const auto& c : cases) {
        rec_.log.clear();
        Load(c.url);
        EXPECT_EQ(rec_.log, c.log) << c.url;
        EXPECT_FALSE(wkeIsLoadingSucceeded(view_));
    }
    // An existing file loads without a script.
    rec_.log.clear();
    // A file that exists on disk loads in the null engine even though no NullPage was registered
    // for its URL.
    std::wstring file = L"file://" + SOUI::S_CA2W(dir_.write("p.html", "<p>x</p>").string());
    Load(file);
    EXPECT_TRUE(wkeIsLoadingSucceeded(view_));
}

TEST_F(WebViewTest, AStoppedLoadFailsOnceAndAPendingOneCanFinish) {
    NullPage hang;
    // With finishes set to false the load begins but stays pending until it is stopped or finished
    // by hand.
    hang.finishes = false;
    SetNullPage(L"http://127.0.0.1/slow", hang);
    Load(L"http://127.0.0.1/slow");
    EXPECT_TRUE(wkeIsLoading(view_));
    rec_.log.clear();
    // Stopping delivers nothing inside the call; the failure and the failed finish come from the
    // loop.
    wkeStopLoading(view_);
    EXPECT_TRUE(rec_.log.empty());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(rec_.log,
              (std::vector<std::wstring>{L"fail http://127.0.0.1/slow", L"finish failed http://127.0.0.1/slow"}));
    wkeStopLoading(view_);  // nothing loads: nothing to stop
    TestDriver::RunUntilIdle();
    EXPECT_EQ(rec_.log.size(), 2u);

    // The log is cleared after Load has run, so the begin entries of this second load are dropped
    // and only what FinishNullLoad causes remains.
    Load(L"http://127.0.0.1/slow");
    rec_.log.clear();
    // FinishNullLoad ends the pending load once with the given result; the second call returns
    // false because nothing is pending any more.
    EXPECT_TRUE(FinishNullLoad(view_, true));
    TestDriver::RunUntilIdle();
    EXPECT_EQ(rec_.log, (std::vector<std::wstring>{L"finish ok http://127.0.0.1/slow", L"paint 40x30"}));
    EXPECT_FALSE(FinishNullLoad(view_, true));
}

TEST_F(WebViewTest, ACallbackMayDestroyItsView) {
    rec_.destroyOnFinish = true;
    std::wstring file = L"file://" + SOUI::S_CA2W(dir_.write("p.html", "x").string());
    Load(file);
    view_ = nullptr;  // gone, and nothing more arrives
    ASSERT_FALSE(rec_.log.empty());
    // The paint that follows a successful finish in other tests is absent, because the view was
    // destroyed inside the finish callback.
    EXPECT_EQ(rec_.log.back(), L"finish ok " + file);
}

TEST_F(WebViewTest, NewWindowsAreRefusedAndOfferedToTheView) {
    std::wstring file = L"file://" + SOUI::S_CA2W(dir_.write("p.html", "x").string());
    // The callback answers no view: nothing loads.
    NullRequestNewWindow(view_, file);
    TestDriver::RunUntilIdle();
    // With a null answer the callback is still called once, and no begin follows it.
    EXPECT_EQ(rec_.log, std::vector<std::wstring>{L"new window " + file});
    // It answers this view: the URL loads here.
    rec_.answerNewWindow = view_;
    rec_.log.clear();
    NullRequestNewWindow(view_, file);
    TestDriver::RunUntilIdle();
    ASSERT_GE(rec_.log.size(), 2u);
    // Entry 0 is the "new window" entry, and the load in this same view begins right after it.
    EXPECT_EQ(rec_.log[1], L"begin " + file);
    // A URL that may not load stays refused.
    rec_.log.clear();
    // Even when the callback answers with this view, a URL that may not load is offered to the
    // callback but never begins.
    NullRequestNewWindow(view_, L"javascript:void(0)");
    TestDriver::RunUntilIdle();
    EXPECT_EQ(rec_.log, std::vector<std::wstring>{L"new window javascript:void(0)"});
}

struct Calls {
    // Both lists always get four entries per call, whatever the number of arguments passed, so the
    // tests can see how missing arguments convert.
    std::vector<std::wstring> texts;
    std::vector<int> ints;
    wkeWebView view = nullptr;
    int argc = 0;
};
Calls g_calls;

// Reads four arguments even when fewer were passed; the tests expect a missing one to give empty
// text and 0. The counter behind param is raised only when a parameter was bound with the
// function.
jsValue RecordCall(jsExecState es, void* param) {
    g_calls.view = jsGetWebView(es);
    g_calls.argc = jsArgCount(es);
    for (int i = 0; i < 4; ++i) {
        g_calls.texts.push_back(jsToTempStringW(es, jsArg(es, i)));
        g_calls.ints.push_back(jsToInt(es, jsArg(es, i)));
    }
    if (param) ++*static_cast<int*>(param);
    return jsUndefined();
}

TEST_F(WebViewTest, PageFunctionsReceiveTheirArguments) {
    g_calls = Calls();
    int calls = 0;
    wkeJsBindFunction("adClick", RecordCall, &calls, 1);
    // The three arguments convert as traced below: the text gives 0 as an int, 2.0 gives "2", and
    // 2.5 gives the text "2.5" but the int 2.
    EXPECT_TRUE(NullCallFunction(view_, "adClick", {std::wstring(L"广告"), 2.0, 2.5}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g_calls.view, view_);
    EXPECT_EQ(g_calls.argc, 3);
    EXPECT_EQ(g_calls.texts, (std::vector<std::wstring>{L"广告", L"2", L"2.5", L""}));
    EXPECT_EQ(g_calls.ints, (std::vector<int>{0, 2, 2, 0}));
    g_calls = Calls();
    // The text "-1" converts to the int -1, true gives the text "true", and an empty
    // std::monostate argument gives empty text.
    EXPECT_TRUE(NullCallFunction(view_, "adClick", {std::wstring(L"-1"), true, std::monostate()}));
    EXPECT_EQ(g_calls.ints[0], -1);
    EXPECT_EQ(g_calls.texts[1], L"true");
    EXPECT_EQ(g_calls.texts[2], L"");
    EXPECT_FALSE(NullCallFunction(view_, "notBound", {}));
    // Binding a name again replaces the function.
    jsBindFunction("adClick", RecordCall, 1);
    // The replacing binding carries no parameter, so this call does not raise the counter, which
    // stays at 2 from the two calls before it.
    NullCallFunction(view_, "adClick", {});
    EXPECT_EQ(calls, 2);
}

TEST_F(WebViewTest, ScriptsInputAndPicture) {
    wkeRunJSW(view_, L"adStatus('1')");
    // The null engine keeps every script it is asked to run, in order, so NullScriptsRun shows the
    // script text as given.
    EXPECT_EQ(NullScriptsRun(view_), std::vector<std::wstring>{L"adStatus('1')"});
    wkeSetFocus(view_);
    wkeFireMouseEvent(view_, WM_LBUTTONDOWN, 15, 30, MK_LBUTTON);
    wkeFireKeyDownEvent(view_, VK_TAB, 0, false);
    wkeFireKeyPressEvent(view_, 'a', 0, false);
    // VK_TAB shows up as key 9 and 'a' as char 97; the mouse press is logged with its x,y
    // position.
    EXPECT_EQ(NullInput(view_), (std::vector<std::string>{"focus", "down 15,30", "key 9", "char 97"}));
    // The caret follows the position of the last mouse press.
    EXPECT_EQ(wkeGetCaret(view_).x, 15);

    wkeViewSettings settings;
    settings.bgColor = 0xFF336699;
    wkeSetViewSettings(view_, &settings);
    // Before any load there is no picture at all, not even one in the background colour.
    EXPECT_EQ(wkeGetViewDC(view_), nullptr);  // nothing loaded: no picture
    Load(L"file://" + SOUI::S_CA2W(dir_.write("p.html", "x").string()));
    SOUI::IBitmap* pic = wkeGetViewDC(view_);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Size(), SOUI::CSize(40, 30));
    // After a load the picture has the view's 40 by 30 size and is filled with the background
    // colour from the settings.
    EXPECT_EQ(pic->GetPixel(5, 5), 0xFF336699u);
    wkeSetTransparent(view_, true);
    TestDriver::RunUntilIdle();
    // Making the view transparent repaints it on the loop, and the same pixel then reads 0.
    EXPECT_EQ(wkeGetViewDC(view_)->GetPixel(5, 5), 0u);
}

struct Gate {
    std::vector<std::wstring> asked;
    std::vector<wkeNavigationType> types;
    std::wstring refuse;  // addresses starting with this are refused
    static bool Ask(wkeWebView, void* p, wkeNavigationType type, const wchar_t* url) {
        auto* g = static_cast<Gate*>(p);
        g->asked.push_back(url);
        g->types.push_back(type);
        return g->refuse.empty() || std::wstring(url).rfind(g->refuse, 0) != 0;
    }
};

TEST_F(WebViewTest, TheNavigationCallbackDecidesWhereTheViewGoes) {
    Gate gate;
    gate.refuse = L"http://127.0.0.1/no";
    wkeOnNavigation(view_, &Gate::Ask, &gate);
    SetNullPage(L"http://127.0.0.1/yes", NullPage());
    SetNullPage(L"http://127.0.0.1/no", NullPage());

    // The program's own loads: a refused one fails like a load that could not start.
    Load(L"http://127.0.0.1/no");
    // A load the program asked for and the gate refused never begins: it reports a failure and a
    // failed finish, like a refused scheme.
    EXPECT_EQ(rec_.log, (std::vector<std::wstring>{L"fail http://127.0.0.1/no", L"finish failed http://127.0.0.1/no"}));
    rec_.log.clear();
    Load(L"http://127.0.0.1/yes");
    EXPECT_NE(std::find(rec_.log.begin(), rec_.log.end(), L"finish ok http://127.0.0.1/yes"), rec_.log.end());
    // Both loads started by the program reach the gate with the type WKE_NAVIGATION_TYPE_OTHER.
    EXPECT_EQ(gate.types, (std::vector<wkeNavigationType>{WKE_NAVIGATION_TYPE_OTHER, WKE_NAVIGATION_TYPE_OTHER}));

    // The page's own: a refused one does not happen at all.
    rec_.log.clear();
    gate.asked.clear();
    gate.types.clear();
    // Navigations the page starts are offered to the gate with their own type; a refused one
    // produces no callbacks at all.
    NullNavigate(view_, L"http://127.0.0.1/no/link", WKE_NAVIGATION_TYPE_LINKCLICK);
    NullNavigate(view_, L"javascript:alert(1)", WKE_NAVIGATION_TYPE_LINKCLICK);
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(rec_.log.empty());
    EXPECT_EQ(gate.asked, std::vector<std::wstring>{L"http://127.0.0.1/no/link"}) << "other schemes are not asked";
    EXPECT_EQ(gate.types, std::vector<wkeNavigationType>{WKE_NAVIGATION_TYPE_LINKCLICK});
    NullNavigate(view_, L"http://127.0.0.1/yes", WKE_NAVIGATION_TYPE_FORMSUBMIT);
    TestDriver::RunUntilIdle();
    EXPECT_NE(std::find(rec_.log.begin(), rec_.log.end(), L"finish ok http://127.0.0.1/yes"), rec_.log.end());

    // A new window kept in this view is asked about too.
    rec_.answerNewWindow = view_;
    rec_.log.clear();
    // The new window is kept in this view, but the gate refuses its URL, so only the "new window"
    // entry is logged.
    NullRequestNewWindow(view_, L"http://127.0.0.1/no/window");
    TestDriver::RunUntilIdle();
    EXPECT_EQ(rec_.log, std::vector<std::wstring>{L"new window http://127.0.0.1/no/window"});
    EXPECT_EQ(gate.asked.back(), L"http://127.0.0.1/no/window");
}

TEST_F(WebViewTest, ARefusedLoadIsNotReportedOnceAnotherHasStarted) {
    SetNullPage(L"http://127.0.0.1/yes", NullPage());
    // The empty URL is refused, and the second load is started before the loop has run.
    wkeLoadURLW(view_, L"");
    wkeLoadURLW(view_, L"http://127.0.0.1/yes");
    TestDriver::RunUntilIdle();
    // No failure entry of the refused empty URL appears, because a newer load had already started
    // by the time the loop would report it.
    for (const std::wstring& line : rec_.log) EXPECT_EQ(line.find(L"fail"), std::wstring::npos) << line;
    EXPECT_TRUE(wkeIsLoadingSucceeded(view_));
}

struct CallFilter {
    std::vector<std::string> names;
    std::vector<std::wstring> callers;
    static bool Check(wkeWebView, void* p, const char* name, const wchar_t* url) {
        auto* f = static_cast<CallFilter*>(p);
        f->names.push_back(name);
        f->callers.push_back(url);
        return std::wstring(url).rfind(L"https://trusted.test/", 0) == 0;
    }
};

TEST_F(WebViewTest, ThePageCallFilterSeesTheCallingPage) {
    g_calls = Calls();
    int calls = 0;
    wkeJsBindFunction("adClick", RecordCall, &calls, 1);
    CallFilter filter;
    wkeOnJsCallFilter(view_, &CallFilter::Check, &filter);
    EXPECT_TRUE(NullCallFunctionFrom(view_, L"https://trusted.test/page", "adClick", {}));
    EXPECT_FALSE(NullCallFunctionFrom(view_, L"https://other.test/page", "adClick", {}));
    // The filter would allow this caller, yet the call fails because the name is not bound.
    EXPECT_FALSE(NullCallFunctionFrom(view_, L"https://trusted.test/page", "notBound", {}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(filter.names, (std::vector<std::string>{"adClick", "adClick"})) << "unbound names are not asked";
    EXPECT_EQ(filter.callers, (std::vector<std::wstring>{L"https://trusted.test/page", L"https://other.test/page"}));
}

TEST_F(WebViewTest, TheCookieFileIsMadePrivateAndTheZoomIsKept) {
    auto jar = dir_ / "cookie.dat";
    std::wstring path = SOUI::S_CA2W(jar.string());
    wkeSetCookieJarFullPath(view_, path.c_str());
    // Zero-initialises the stat buffer before it is filled.
    struct stat st {};
    ASSERT_EQ(::stat(jar.c_str(), &st), 0);
    // Masking with 07777 keeps the permission bits together with setuid, setgid and sticky, so
    // only the owner's read and write may remain.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::chmod(jar.c_str(), 0666);
    wkeSetCookieJarFullPath(view_, path.c_str());
    ASSERT_EQ(::stat(jar.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_FLOAT_EQ(wkeGetZoomFactor(view_), 1.f);
    wkeSetZoomFactor(view_, 1.5f);
    EXPECT_FLOAT_EQ(wkeGetZoomFactor(view_), 1.5f);
    wkeSetZoomFactor(view_, 0.f);
    // A zoom factor of 0 is ignored, and the earlier 1.5 stays.
    EXPECT_FLOAT_EQ(wkeGetZoomFactor(view_), 1.5f) << "no zoom of nothing";
}

}  // namespace
