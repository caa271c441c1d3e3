// The web-page dialog on the headless host with the null engine: its page addresses and their
// JSON, the loading, loaded and error panels, refresh, the page functions, the ways it ends,
// and laying out again after a DPI change.
#include "online/dlg_wke.h"

#include <json/json.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/clipboard.h"
#include "platform/webview/null_engine.h"
#include "services/global_setting.h"
#include "services/online_info_file.h"
#include "services/text.h"
#include "tests/ui/ui_fixture.h"
#include "ui/open_url.h"

using pressa::services::COnlineInfoFile;
using pressa::services::kProductDisplayName;
using pressa::services::SetOnlineInfoSource;

using namespace pressa::test;
using pressa::webview::NullPage;

namespace {

// A text that is not valid JSON fails the calling test and prints the reader's errors, and the
// value is still returned.
Json::Value ParseJson(const std::wstring& text) {
    Json::Value v;
    std::string errors;
    std::istringstream in(WStringToUtf8(text));
    Json::CharReaderBuilder reader;
    EXPECT_TRUE(Json::parseFromStream(reader, in, &v, &errors)) << errors;
    return v;
}

// The value of "params=" in an address, its escapes undone.
std::wstring ParamsOf(const std::wstring& url) {
    size_t at = url.find(L"params=");
    if (at == std::wstring::npos) return {};
    // This takes the text after "params=" up to the next '&'. With no '&', the length passed to
    // substr runs past the end, and substr stops at the end.
    std::string value = WStringToUtf8(url.substr(at + 7, url.find(L'&', at) - at - 7)), out;
    for (size_t i = 0; i < value.size(); ++i) {
        // Each %XX becomes one byte, and the bytes are read as UTF-8 only after the loop, so a
        // character escaped as several %XX comes back whole.
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return Utf8ToWString(out);
}

TEST(WebPageQueries, EveryTextSurvivesAsJson) {
    // Texts with quotes would close the string early and add keys if copied in raw; the size
    // checks below catch any extra key, such as a forged dev.
    const std::wstring texts[] = {
        L"plain",          L"say \"hi\"",        L"back\\slash\\", L"用户 \"甲\"",
        L"tab\tnew\nline", L"\",\"dev\":\"evil", L"emoji 😀",       L"",
    };
    for (const std::wstring& t : texts) {
        Json::Value about = ParseJson(SDlgWke::BuildAboutPageQuery(t, t));
        EXPECT_EQ(about.size(), 3u);
        EXPECT_EQ(about["u_id"].asString(), WStringToUtf8(t));
        EXPECT_EQ(about["theme"].asString(), WStringToUtf8(t));
        EXPECT_EQ(about["dev"].asString(), "soui");
        Json::Value feedback = ParseJson(SDlgWke::BuildFeedbackPageQuery(t, t, t));
        EXPECT_EQ(feedback.size(), 4u);
        EXPECT_EQ(feedback["u_id"].asString(), WStringToUtf8(t));
        EXPECT_EQ(feedback["theme"].asString(), WStringToUtf8(t));
        EXPECT_EQ(feedback["dev"].asString(), "soui");
        // An empty session id is sent as the word isNothing, not as an empty string.
        EXPECT_EQ(feedback["session_id"].asString(), t.empty() ? "isNothing" : WStringToUtf8(t));
    }
}

class WebDialogTest : public UiTest {
protected:
    // The inputs of the test, with usage events and the customer-service opener recorded.
    class Source : public COnlineInfoFile {
    public:
        using COnlineInfoFile::COnlineInfoFile;
        void OnUsageEvent(const wchar_t* code, const wchar_t* json) override { events.emplace_back(code, json); }
        bool OpenCustomerService(const std::wstring& product, const std::wstring& tag, int flags,
                                 const std::wstring& base) override {
            serviceCalls.push_back(product + L"|" + tag + L"|" + std::to_wstring(flags) + L"|" + base);
            return true;
        }
        std::vector<std::pair<std::wstring, std::wstring>> events;
        std::vector<std::wstring> serviceCalls;
    };

    void SetUp() override {
        UiTest::SetUp();
        // SWkeWebkit is registered so the dialog's layout can create its web view. The scale is
        // fixed at 100 so the pixel sizes in the tests hold.
        app_->RegisterWindowClass<SWkeWebkit>();
        ScreenDpiScale = 100;
        // Addresses the dialog hands to the browser are recorded instead of opened, so tests can
        // check which ones got through.
        pressa::ui::SetUrlOpener([this](const std::wstring& url) {
            opened_.push_back(url);
            return true;
        });
        // The user id holds quotes and CJK to exercise the JSON quoting, and the empty SessionId
        // leads to isNothing.
        UseInputs(
            "[ONLINE]\nUserId=用户\"1\"\nSessionId=\nUsageEvents=1\nFeedbackBase=https://fb.test/\n"
            "AboutBase=https://about.test/\nServiceBase=https://svc.test/\n");
    }
    void TearDown() override {
        // Scripted pages are cleared so that one test's pages cannot answer another test's load.
        pressa::webview::ClearNullPages();
        pressa::ui::SetUrlOpener(nullptr);
        UiTest::TearDown();
        // Installing a source on a file that does not exist destroys the recording Source, so
        // source_ must not be used after this.
        SetOnlineInfoSource(std::make_unique<COnlineInfoFile>((dir_ / "absent.ini").string()));
    }
    void UseInputs(const std::string& ini) {
        // The global source owns the Source; source_ only points at it and stays valid until the
        // next SetOnlineInfoSource.
        auto source = std::make_unique<Source>(dir_.write("online.ini", ini).string());
        source_ = source.get();
        SetOnlineInfoSource(std::move(source));
    }
    // A page of the kind's address: content size, and whether its load ends by itself.
    static void ScriptPage(int kind, int w, int h, bool finishes = true) {
        NullPage page;
        page.contentWidth = w;
        page.contentHeight = h;
        page.finishes = finishes;
        // The page is keyed by the address built from the inputs in force now, so pages must be
        // scripted after any UseInputs that changes the bases.
        std::wstring url = kind == static_cast<int>(WebPageKind::About) ? SDlgWke::BuildAboutPageUrl()
                                                                        : SDlgWke::BuildFeedbackPageUrl();
        pressa::webview::SetNullPage(url, page);
    }
    // Runs the dialog; `inside` runs in its loop. A dialog still open afterwards ends with 99,
    // so that a failing test never hangs.
    INT_PTR Show(SDlgWke& dlg, int kind, const std::function<void(SDlgWke&)>& inside) {
        dlg.SetKind(kind);
        // The handler runs once the modal loop has started, so inside works on a created dialog.
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog*) {
            inside(dlg);
            dlg.EndDialog(99);  // nothing when it has ended
        });
        return dlg.DoModal(nullptr);
    }
    static void Run() { TestDriver::RunUntilIdle(); }
    static SOUI::CSize SizeOf(SDlgWke& dlg) { return dlg.GetWindowRect().Size(); }

    Source* source_ = nullptr;
    std::vector<std::wstring> opened_;
};

TEST_F(WebDialogTest, AddressesComeFromTheInputsWithTheirQueryAsJson) {
    std::wstring about = SDlgWke::BuildAboutPageUrl();
    // rfind from position 0 can match only at the start, so this checks that the address begins
    // with the base plus the fixed path.
    EXPECT_EQ(about.rfind(L"https://about.test/Index/UserLogin/About?params=", 0), 0u) << about;
    Json::Value q = ParseJson(ParamsOf(about));
    EXPECT_EQ(q["u_id"].asString(), "用户\"1\"");
    EXPECT_EQ(q["theme"].asString(), "default");

    std::wstring feedback = SDlgWke::BuildFeedbackPageUrl();
    EXPECT_EQ(feedback.rfind(L"https://fb.test/QuestionAdvice/questionAdvice?params=", 0), 0u) << feedback;
    EXPECT_EQ(ParseJson(ParamsOf(feedback))["session_id"].asString(), "isNothing");
    EXPECT_NE(feedback.find(L"&sign="), std::wstring::npos) << "signed with the default token";

    // With no base addresses, both builders give an empty address.
    UseInputs("[ONLINE]\n");
    EXPECT_EQ(SDlgWke::BuildAboutPageUrl(), L"");
    EXPECT_EQ(SDlgWke::BuildFeedbackPageUrl(), L"");
}

TEST_F(WebDialogTest, WithoutAnAddressThePageFailsAtOnceAndIsReportedOnce) {
    // There is no FeedbackBase, so the feedback address is empty and the load fails without a page
    // being asked for. UsageEvents=1 lets the failure be reported.
    UseInputs("[ONLINE]\nUsageEvents=1\n");
    SDlgWke dlg;
    INT_PTR result = Show(dlg, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        EXPECT_TRUE(d.IsErrorShown());
        EXPECT_FALSE(d.IsLoadingShown());
        EXPECT_FALSE(d.GetView()->IsVisible());
        // At scale 100 the dialog showing the error panel is 160 by 160.
        EXPECT_EQ(SizeOf(d), SOUI::CSize(160, 160));
        ASSERT_EQ(source_->events.size(), 1u);
        // Exactly one event is sent, with code 3 and load_web_page_fail in its extension data.
        EXPECT_EQ(source_->events[0].first, L"3");
        Json::Value event = ParseJson(source_->events[0].second);
        EXPECT_EQ(event["ext_data"]["describe"].asString(), "load_web_page_fail");
        EXPECT_TRUE(TestDriver(&d).Click(d.FindChildByName(L"wnd_error")->FindChildByName(L"btn_close")));
    });
    EXPECT_EQ(result, SDlgWke::kResultClosed);
}

TEST_F(WebDialogTest, ThePageLoadsBehindTheLoadingPanelAndTheDialogTakesItsSize) {
    // finishes is false, so the load stays open until FinishNullLoad ends it below.
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 568, 622, false);
    SDlgWke dlg;
    Show(dlg, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        EXPECT_TRUE(d.IsLoadingShown());
        EXPECT_FALSE(d.IsErrorShown());
        // While the page loads, the dialog is 154 by 154 at scale 100.
        EXPECT_EQ(SizeOf(d), SOUI::CSize(154, 154));
        ASSERT_TRUE(pressa::webview::FinishNullLoad(d.GetView()->GetWebView(), true));
        Run();
        EXPECT_TRUE(d.IsLoaded());
        EXPECT_FALSE(d.IsLoadingShown());
        // Once loaded, the dialog is the content size plus 14 on each axis, and the view itself is
        // exactly the content size.
        EXPECT_EQ(SizeOf(d), SOUI::CSize(568 + 14, 622 + 14));
        EXPECT_EQ(d.GetView()->GetWindowRect().Size(), SOUI::CSize(568, 622));
        EXPECT_TRUE(d.GetView()->IsFocused());
        // The dialog starts fully transparent and reaches 0xFF once kFadeInMs has passed on the
        // test clock.
        EXPECT_EQ(d.GetWindowAlpha(), 0) << "it fades in";
        clock_.Advance(SDlgWke::kFadeInMs);
        EXPECT_EQ(d.GetWindowAlpha(), 0xFF);
        EXPECT_TRUE(source_->events.empty());
        // Centred on the screen (it has no owner).
        SOUI::CRect rc = d.GetWindowRect();
        // 1920 is the width of the test screen. With no owner, the left edge sits at half the
        // spare width.
        EXPECT_EQ(rc.left, (1920 - rc.Width()) / 2);
    });
}

TEST_F(WebDialogTest, APageThatNeverLoadsFailsAfterTheTimeOutAndRefreshTriesWithoutOne) {
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 568, 622, false);
    SDlgWke dlg;
    INT_PTR result = Show(dlg, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        // At 30990 ms nothing has failed. After 10 ms more, 31000 in all, the time-out shows the
        // error panel and reports once.
        clock_.Advance(30990);
        Run();
        EXPECT_FALSE(d.IsErrorShown());
        clock_.Advance(10);
        Run();
        EXPECT_TRUE(d.IsErrorShown());
        EXPECT_EQ(source_->events.size(), 1u);

        // Refresh shows the page area at once at 568 by 622 plus 14, before the reload finishes.
        // It sets no new time-out, so 120000 ms later there is still no error.
        TestDriver(&d).Click(L"btn_flush");
        Run();
        EXPECT_FALSE(d.IsErrorShown());
        EXPECT_FALSE(d.IsLoadingShown()) << "the page area shows at once";
        EXPECT_TRUE(d.GetView()->IsVisible());
        EXPECT_EQ(SizeOf(d), SOUI::CSize(568 + 14, 622 + 14)) << "the page's design size";
        clock_.Advance(120000);
        Run();
        EXPECT_FALSE(d.IsErrorShown()) << "no time-out after a refresh";
        ASSERT_TRUE(pressa::webview::FinishNullLoad(d.GetView()->GetWebView(), true));
        Run();
        EXPECT_TRUE(d.IsLoaded());
        // The page area was visible all along, so the load ends at full alpha with no fade. A
        // refreshed load that succeeds adds no event.
        EXPECT_EQ(d.GetWindowAlpha(), 0xFF) << "no fade: the page area showed all along";
        EXPECT_EQ(source_->events.size(), 1u);
        // WM_CLOSE ends the dialog with kResultClosed, the same code as the error panel's close
        // button.
        d.PostMessage(WM_CLOSE);
        Run();
    });
    EXPECT_EQ(result, SDlgWke::kResultClosed);
}

TEST_F(WebDialogTest, PageFunctionsCopyOpenAndEndTheDialog) {
    // Each case calls one page function on a loaded page. A result of 99 means Show had to end the
    // dialog, so the function left it open; opened lists what reached the browser.
    struct Case {
        WebPageKind kind;
        const char* function;
        std::vector<pressa::webview::JsArgValue> args;
        INT_PTR result;  // 99: still open
        std::vector<std::wstring> opened;
    } cases[] = {
        {WebPageKind::Feedback, "fb_close", {}, SDlgWke::kResultPageEnded, {}},
        {WebPageKind::Feedback, "jsCommonTipDlg", {}, SDlgWke::kResultClosed, {}},
        {WebPageKind::Feedback,
         "fb_OpenUrl",
         {std::wstring(L"https://help.test/a?b=1")},
         99,
         {L"https://help.test/a?b=1"}},
        {WebPageKind::Feedback, "fb_OpenUrl", {std::wstring(L"file:///etc/passwd")}, 99, {}},
        {WebPageKind::About, "jsAboutDlgNotify", {-1.0}, SDlgWke::kResultPageEnded, {}},
        {WebPageKind::About,
         "jsAboutDlgNotify",
         {2.0, std::wstring(L"https://site.test/")},
         99,
         {L"https://site.test/"}},
        {WebPageKind::About, "jsAboutDlgNotify", {std::wstring(L"2"), std::wstring(L"--help")}, 99, {}},
        {WebPageKind::About, "jsAboutDlgNotify", {3.0, std::wstring(L"https://site.test/")}, 99, {}},
    };
    // fb_OpenUrl passes an https address to the browser but not a file: one. jsAboutDlgNotify ends
    // the dialog with -1 and opens its address with 2. It opens nothing when its first argument is
    // the string "2" or the number 3.
    for (const Case& c : cases) {
        // Each pass scripts a 300 by 200 page that finishes at once and clears the recorded
        // addresses, so cases do not see each other's results.
        ScriptPage(static_cast<int>(c.kind), 300, 200);
        opened_.clear();
        SDlgWke dlg;
        INT_PTR result = Show(dlg, static_cast<int>(c.kind), [&](SDlgWke& d) {
            Run();
            ASSERT_TRUE(d.IsLoaded());
            EXPECT_TRUE(pressa::webview::NullCallFunction(d.GetView()->GetWebView(), c.function, c.args));
            Run();
        });
        EXPECT_EQ(result, c.result) << c.function;
        EXPECT_EQ(opened_, c.opened) << c.function;
    }
    // Copying to the clipboard, and the pages' functions called from another site.
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 300, 200);
    SDlgWke dlg;
    INT_PTR result = Show(dlg, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        wkeWebView view = d.GetView()->GetWebView();
        // jsCopyTextData puts its text on the clipboard unchanged, quotes and CJK included.
        pressa::webview::NullCallFunction(view, "jsCopyTextData", {std::wstring(L"复制 \"这段\" 文字")});
        SOUI::SStringW text;
        EXPECT_TRUE(pressa::kit::GetClipboardText(text));
        EXPECT_EQ(text, L"复制 \"这段\" 文字");
        // The same functions called from a page at another address are refused. The call reports
        // false, nothing is opened, and the dialog stays open until Show ends it with 99.
        for (const char* fn : {"fb_close", "jsCommonTipDlg", "jsCopyTextData", "fb_OpenUrl"})
            EXPECT_FALSE(pressa::webview::NullCallFunctionFrom(view, L"https://evil.test/", fn,
                                                               {std::wstring(L"https://evil.test/x")}))
                << fn;
        Run();
        EXPECT_TRUE(opened_.empty());
    });
    EXPECT_EQ(result, 99);
}

TEST_F(WebDialogTest, ClosedByItsButtonsKeysAndTheCustomerServiceLinkOpensThePage) {
    // The page never finishes, so each case acts on a dialog still showing its loading panel.
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 300, 200, false);
    struct Case {
        const char* what;
        std::function<void(SDlgWke&)> act;
        INT_PTR result;
    } cases[] = {
        {"Escape", [](SDlgWke& d) { TestDriver(&d).Key(VK_ESCAPE); }, SDlgWke::kResultClosed},
        {"Enter", [](SDlgWke& d) { TestDriver(&d).Key(VK_RETURN); }, 99},
        {"WM_CLOSE", [](SDlgWke& d) { d.SendMessage(WM_CLOSE); }, SDlgWke::kResultClosed},
        {"the end message with another code", [](SDlgWke& d) { d.SendMessage(WM_WEB_DIALOG_END, 1); }, 99},
    };
    // Escape and WM_CLOSE end the dialog with kResultClosed. Enter, and WM_WEB_DIALOG_END with a
    // code of 1, leave it open for Show to end with 99.
    for (const Case& c : cases) {
        SDlgWke dlg;
        EXPECT_EQ(Show(dlg, static_cast<int>(WebPageKind::Feedback),
                       [&](SDlgWke& d) {
                           Run();
                           c.act(d);
                           Run();
                       }),
                  c.result)
            << c.what;
    }
    // Only ServiceBase is given, so there is no feedback address and the error panel shows. Its
    // customer-service button calls OpenCustomerService with the product display name, tag
    // pc_button, flags 0 and the base.
    UseInputs("[ONLINE]\nServiceBase=https://svc.test/\n");
    SDlgWke dlg;
    Show(dlg, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        ASSERT_TRUE(d.IsErrorShown());
        TestDriver(&d).Click(L"btn_fail_cutomer");
    });
    EXPECT_EQ(source_->serviceCalls,
              std::vector<std::wstring>{std::wstring(kProductDisplayName) + L"|pc_button|0|https://svc.test/"});
}

TEST_F(WebDialogTest, ADpiChangeLaysTheDialogOutAgainWithoutReportingAgain) {
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 400, 300);
    SDlgWke loaded;
    Show(loaded, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        ASSERT_TRUE(d.IsLoaded());
        RECT proposed = d.GetWindowRect();
        // 144 DPI is 1.5 times the 96 base, so the scale becomes 150 and the 400 by 300 page
        // becomes 600 by 450. The padding is read at that same scale.
        d.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&proposed));
        Run();
        EXPECT_EQ(d.GetScale(), 150);
        EXPECT_EQ(d.GetView()->GetContentSize(), SOUI::CSize(600, 450)) << "the page scaled to the dialog";
        SOUI::CRect pad = d.GetRoot()->GetStyle().GetPadding(150);
        EXPECT_EQ(SizeOf(d), SOUI::CSize(600 + pad.left + pad.right, 450 + pad.top + pad.bottom));
        EXPECT_TRUE(d.IsLoaded());
    });
    // While the page still loads, the loading panel is sized again.
    ScriptPage(static_cast<int>(WebPageKind::Feedback), 400, 300, false);
    SDlgWke loading;
    Show(loading, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        RECT proposed = d.GetWindowRect();
        // At 192 DPI the scale is 200, so the loading panel becomes 280 by 280 plus the padding at
        // scale 200.
        d.SendMessage(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&proposed));
        Run();
        EXPECT_TRUE(d.IsLoadingShown());
        EXPECT_FALSE(d.IsErrorShown());
        SOUI::CRect pad = d.GetRoot()->GetStyle().GetPadding(200);
        EXPECT_EQ(SizeOf(d), SOUI::CSize(280 + pad.left + pad.right, 280 + pad.top + pad.bottom));
    });
    UseInputs("[ONLINE]\nUsageEvents=1\n");
    SDlgWke failed;
    Show(failed, static_cast<int>(WebPageKind::Feedback), [&](SDlgWke& d) {
        Run();
        ASSERT_TRUE(d.IsErrorShown());
        RECT proposed = d.GetWindowRect();
        // At 120 DPI the scale is 125, so the 160 by 160 error dialog becomes 200 by 200. Laying
        // it out again does not count as a second failure.
        d.SendMessage(WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&proposed));
        Run();
        EXPECT_TRUE(d.IsErrorShown());
        EXPECT_EQ(SizeOf(d), SOUI::CSize(200, 200));
        EXPECT_EQ(source_->events.size(), 1u) << "one failure, one report";
    });
}

}  // namespace
