// The web view with WebKitGTK under a display (Xvfb in CI): a local page loads and paints,
// its size is known, its page functions reach the program, typed text reaches its inputs,
// and other schemes and new windows stay refused.
#include <gtest/gtest.h>

#include <bits/shared_ptr_base.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/app.h"
#include "platform/kit/key_state.h"
#include "platform/kit/strconv.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/webview/wke.h"
#include "tests/support/temp_dir.h"

using pressa::kit::TestDriver;

// The script engine's libraries call the standard library's shared-pointer code that this
// program exports; the copy exported is this file's, built without the vptr check, which
// cannot see the types of libraries built without run-time type checks.
template class std::_Sp_counted_base<__gnu_cxx::_S_atomic>;

namespace {

struct PageCalls {
    std::vector<std::vector<std::wstring>> calls;
};
PageCalls g_page;

jsValue OnReport(jsExecState es, void*) {
    std::vector<std::wstring> args;
    for (int i = 0; i < jsArgCount(es); ++i) args.push_back(jsToTempStringW(es, jsArg(es, i)));
    g_page.calls.push_back(args);
    return jsUndefined();
}

struct State {
    int finished = 0;
    int failed = 0;
    int paints = 0;
    std::vector<std::wstring> newWindows;
};

class WebViewGtk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // The engine keeps its data below the test's data folder, never in the home.
        std::string home = (pressa::test::data_dir() / "home").string();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        std::filesystem::create_directories(home + "/cache");
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        pressa::kit::MessageLoop::Resume();
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaWebGtk", SOUI::HostKind::Gtk);
        if (app_->GetHostKind() != SOUI::HostKind::Gtk) GTEST_SKIP() << "the display does not open";
        g_page = PageCalls();
        view_ = wkeCreateWebView();
        ASSERT_NE(view_, nullptr);
        std::wstring cookies = SOUI::S_CA2W((pressa::test::data_dir() / "cookie.dat").string());
        wkeSetCookieJarFullPath(view_, cookies.c_str());
        wkeSetLocalStorageFullPath(view_, cookies.c_str());
        wkeOnLoadingFinish(
            view_,
            [](wkeWebView v, void* p, const wchar_t*) {
                auto* s = static_cast<State*>(p);
                (wkeIsLoadingSucceeded(v) ? s->finished : s->failed)++;
            },
            &state_);
        wkeOnPaintUpdated(
            view_, [](wkeWebView, void* p, int, int, int, int) { static_cast<State*>(p)->paints++; }, &state_);
        wkeOnCreateView(
            view_,
            [](wkeWebView, void* p, wkeNavigationType, const wchar_t* u) -> wkeWebView {
                static_cast<State*>(p)->newWindows.push_back(u);
                return nullptr;
            },
            &state_);
        wkeResize(view_, 300, 200);
        jsBindFunction("pressaReport", OnReport, 2);
    }
    void TearDown() override {
        if (view_) wkeDestroyWebView(view_);
        TestDriver::RunUntilIdle();
        app_.reset();
        TestDriver::RunUntilIdle();
    }
    std::wstring PageUrl(const std::string& html) {
        return L"file://" + SOUI::S_CA2W(dir_.write("page.html", html).string());
    }
    bool WaitFor(const std::function<bool()>& done) { return TestDriver::RunUntil(done, std::chrono::seconds(60)); }

    std::unique_ptr<SOUI::SApplication> app_;
    wkeWebView view_ = nullptr;
    State state_;
    pressa::test::TempDir dir_{"pressa-webgtk"};
};

TEST_F(WebViewGtk, LocalPageLoadsPaintsAndCallsBack) {
    std::wstring url = PageUrl(R"(<html><body style="margin:0;background:#ff0000">
        <div style="width:640px;height:480px"></div>
        <input id="box" style="position:absolute;left:0;top:0;width:200px;height:30px">
        <script>
          pressaReport("loaded", 7);
          document.getElementById("box").addEventListener("input", function(e){ pressaReport("typed", e.target.value); });
          window.open("file:///tmp/other.html");
        </script></body></html>)");
    wkeLoadURLW(view_, url.c_str());
    ASSERT_TRUE(WaitFor([&] { return state_.finished + state_.failed > 0; }));
    EXPECT_EQ(state_.finished, 1);
    EXPECT_GE(wkeContentsWidth(view_), 640);
    EXPECT_GE(wkeContentsHeight(view_), 480);
    // The page's picture arrives with the paints that follow.
    ASSERT_TRUE(WaitFor([&] {
        SOUI::IBitmap* pic = wkeGetViewDC(view_);
        return pic && pic->GetPixel(250, 150) == 0xFFFF0000u;
    }));
    EXPECT_EQ(wkeGetViewDC(view_)->Size(), SOUI::CSize(300, 200));

    ASSERT_TRUE(WaitFor([&] { return !g_page.calls.empty(); }));
    EXPECT_EQ(g_page.calls[0], (std::vector<std::wstring>{L"loaded", L"7"}));
    // The page's window.open was offered to the view and no window opened.
    ASSERT_TRUE(WaitFor([&] { return !state_.newWindows.empty(); }));
    EXPECT_EQ(state_.newWindows[0], L"file:///tmp/other.html");

    // A click into the input and typed text reach the page.
    wkeSetFocus(view_);
    wkeFireMouseEvent(view_, WM_LBUTTONDOWN, 20, 15, MK_LBUTTON);
    wkeFireMouseEvent(view_, WM_LBUTTONUP, 20, 15, 0);
    for (wchar_t c : std::wstring(L"hi你")) wkeFireKeyPressEvent(view_, c, 0, false);
    ASSERT_TRUE(WaitFor(
        [&] { return !g_page.calls.empty() && g_page.calls.back().size() == 2 && g_page.calls.back()[1] == L"hi你"; }));
}

// Shortcuts reach the page with the modifier keys the host windows saw: select all, copy,
// type over the selection, paste, and Shift+arrows extend a selection.
TEST_F(WebViewGtk, ShortcutsCarryTheirModifierKeys) {
    std::wstring url = PageUrl(R"(<html><body style="margin:0">
        <input id="box" value="old text" style="position:absolute;left:0;top:0;width:280px;height:30px">
        <script>
          document.getElementById("box").addEventListener("input", function(e){ pressaReport("typed", e.target.value); });
        </script></body></html>)");
    wkeLoadURLW(view_, url.c_str());
    ASSERT_TRUE(WaitFor([&] { return state_.finished + state_.failed > 0; }));
    ASSERT_EQ(state_.finished, 1);
    wkeSetFocus(view_);
    wkeFireMouseEvent(view_, WM_LBUTTONDOWN, 20, 15, MK_LBUTTON);
    wkeFireMouseEvent(view_, WM_LBUTTONUP, 20, 15, 0);

    auto chord = [&](DWORD modifiers, unsigned int modifierKey, unsigned int key) {
        pressa::kit::SetKeyModifiers(modifiers);
        wkeFireKeyDownEvent(view_, modifierKey, 0, false);
        wkeFireKeyDownEvent(view_, key, 0, false);
        wkeFireKeyUpEvent(view_, key, 0, false);
        pressa::kit::SetKeyModifiers(0);
        wkeFireKeyUpEvent(view_, modifierKey, 0, false);
        TestDriver::RunUntilIdle();
    };
    auto type = [&](const std::wstring& text) {
        for (wchar_t c : text) wkeFireKeyPressEvent(view_, c, 0, false);
    };
    auto value = [&](const std::wstring& expected) {
        return WaitFor([&] {
            return !g_page.calls.empty() && g_page.calls.back().size() == 2 && g_page.calls.back()[1] == expected;
        });
    };

    chord(SOUI::ACCEL_CTRL, VK_CONTROL, 'A');
    chord(SOUI::ACCEL_CTRL, VK_CONTROL, 'C');
    type(L"new");
    ASSERT_TRUE(value(L"new")) << "the whole text was selected, and typed over";
    chord(SOUI::ACCEL_CTRL, VK_CONTROL, 'V');
    ASSERT_TRUE(value(L"newold text")) << "the copied text was pasted";
    for (int i = 0; i < 4; ++i) chord(SOUI::ACCEL_SHIFT, VK_SHIFT, VK_LEFT);
    type(L"X");
    ASSERT_TRUE(value(L"newold X")) << "Shift+Left selected the last four characters";
}

TEST_F(WebViewGtk, OtherSchemesAreRefused) {
    wkeLoadURLW(view_, L"data:text/html,<p>x</p>");
    ASSERT_TRUE(WaitFor([&] { return state_.failed > 0; }));
    EXPECT_EQ(state_.finished, 0);
    EXPECT_EQ(state_.paints, 0);
}

struct Decisions {
    std::vector<std::pair<wkeNavigationType, std::wstring>> navigations;
    std::vector<std::wstring> callers;
};

TEST_F(WebViewGtk, ZoomClickedLinksAndTheCallingPage) {
    Decisions d;
    std::wstring url = PageUrl(R"(<html><body style="margin:0">
        <a id="go" href="file:///tmp/elsewhere.html" style="position:absolute;left:0;top:0;width:100px;height:30px;display:block">go</a>
        <div style="width:200px;height:100px"></div>
        <script>pressaReport("ready");</script></body></html>)");
    wkeOnNavigation(
        view_,
        [](wkeWebView, void* p, wkeNavigationType type, const wchar_t* u) {
            static_cast<Decisions*>(p)->navigations.emplace_back(type, u);
            return std::wstring(u).find(L"elsewhere") == std::wstring::npos;
        },
        &d);
    wkeOnJsCallFilter(
        view_,
        [](wkeWebView, void* p, const char*, const wchar_t* u) {
            static_cast<Decisions*>(p)->callers.push_back(u);
            return true;
        },
        &d);
    wkeSetZoomFactor(view_, 2.f);
    wkeLoadURLW(view_, url.c_str());
    ASSERT_TRUE(WaitFor([&] { return state_.finished + state_.failed > 0; }));
    ASSERT_EQ(state_.finished, 1);
    // The page's pixels are twice the size.
    EXPECT_GE(wkeContentsWidth(view_), 400);
    EXPECT_GE(wkeContentsHeight(view_), 200);
    // The page function knows the page that called it.
    ASSERT_TRUE(WaitFor([&] { return !g_page.calls.empty(); }));
    ASSERT_FALSE(d.callers.empty());
    EXPECT_EQ(d.callers[0], url);
    // The program's load was asked about; a click on the link is asked as a click, refused,
    // and the page stays.
    ASSERT_FALSE(d.navigations.empty());
    EXPECT_EQ(d.navigations[0].second, url);
    wkeFireMouseEvent(view_, WM_MOUSEMOVE, 40, 20, 0);
    wkeFireMouseEvent(view_, WM_LBUTTONDOWN, 40, 20, MK_LBUTTON);
    wkeFireMouseEvent(view_, WM_LBUTTONUP, 40, 20, 0);
    ASSERT_TRUE(WaitFor([&] { return d.navigations.back().second != url; }));
    EXPECT_EQ(d.navigations.back(),
              std::make_pair(WKE_NAVIGATION_TYPE_LINKCLICK, std::wstring(L"file:///tmp/elsewhere.html")));
    TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_STREQ(wkeGetURLW(view_), url.c_str());
    EXPECT_EQ(state_.finished + state_.failed, 1);
}

}  // namespace
