// The main window with its real caption and bottom bars: the second half of start-up with its
// status pipe (with a reader and without, with the online inputs ready or not), the pending
// command it lets run, the caption's menu and the pages it opens, the general settings from
// the menu, and the bottom bar with and without advertising.
#include <cstring>

#include "services/global_setting.h"
#include "tests/app/window/bars_fixture.h"

namespace fs = std::filesystem;
using pressa::services::kProductDisplayName;

namespace pressa::test {
namespace {

// With ready inputs a reader sees three state lines, each followed by a progress step (30, 60,
// 80), then 100 and exit.
constexpr char kReadyLines[] =
    "state:服务信息加载中...\nprogress:30\nstate:用户信息加载中...\nprogress:60\n"
    "state:接口信息加载中...\nprogress:80\nprogress:100\nexit:\n";
// When the inputs are not ready, the third state and the 80 step are left out, but progress still
// reaches 100 and exit still ends the stream.
constexpr char kNotReadyLines[] =
    "state:服务信息加载中...\nprogress:30\nstate:用户信息加载中...\nprogress:60\nprogress:100\nexit:\n";

// ---- start-up -----------------------------------------------------------------------------

TEST_F(BarsTest, StartUpWritesItsLinesInOrderAndEndsWhetherTheInputsAreReadyOrNot) {
    // Without a reader nothing is read, so the expected text of those cases is empty and never
    // compared.
    struct Case {
        const char* name;
        bool ready;
        bool reader;
        const char* lines;
    } cases[] = {
        {"ready, read", true, true, kReadyLines},
        {"ready, nobody reading", true, false, ""},
        {"not ready, read", false, true, kNotReadyLines},
        {"not ready, nobody reading", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh source and a fresh pipe; BuildWithBars closes the previous case's
        // window itself.
        UseInputs("", c.ready);
        // A reader that has the pipe open before the first line.
        CStartupPipe& pipe = NewPipe();
        ASSERT_TRUE(pipe.IsCreated());
        int reader = -1;
        if (c.reader) {
            // The pipe is opened before the window is built, so the window finds a reader from its
            // first line. Non-blocking mode keeps both the open and ReadAll from stalling the
            // test.
            reader = ::open(pipe.Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        }
        ASSERT_NE(BuildWithBars(), nullptr);
        EXPECT_EQ(main_->GetWindowText(), kProductDisplayName);
        EXPECT_EQ(Find(L"text_title")->GetWindowText(), kProductDisplayName);
        // Right after Build the second half of start-up has not run, since it only runs once the
        // message loop turns.
        EXPECT_FALSE(main_->IsStarted()) << "start-up ends in the loop";
        TestDriver::RunUntilIdle();
        Settle();
        EXPECT_TRUE(main_->IsStarted());
        EXPECT_TRUE(main_->IsWindowVisible());
        EXPECT_TRUE(seen_.empty()) << "nothing to say at a start without news";
        if (reader >= 0) {
            // ReadAll stops at the first read that yields no bytes, so every line must already be
            // written; the loop was run to idle and settled first.
            EXPECT_EQ(ReadAll(reader), c.lines);
            ::close(reader);
        }
    }
}

TEST_F(BarsTest, AStartWithAKeywordLoadsItsListOnceStartUpIsOverEvenWithoutTheInputs) {
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        // A list written before the previous window's end would be lost, so each round closes that
        // window first.
        CloseWindow();  // its end takes the temporary folder, where the list goes
        fs::create_directories(pressa::app::SelectionListFolder());
        UseInputs("", ready);
        std::vector<std::wstring> photos;
        for (int i = 0; i < 3; ++i)
            photos.push_back(files_.write((ready ? "r" : "n") + std::to_string(i) + ".jpg", "x").wstring());
        const fs::path list = WriteList(ready ? "StartReady1" : "StartNotReady1", photos);
        // The command names the keyword and only the list's file name, which resolves inside
        // SelectionListFolder.
        ASSERT_NE(BuildWithBars({L"compressimage", list.filename().wstring()}), nullptr);
        EXPECT_TRUE(main_->IsIconic()) << "a start with a command shows the window only once it runs";
        ASSERT_TRUE(Await([&] { return Page(1)->FileCount() == photos.size(); }));
        Settle();
        // Once: the list is gone, and the page holds each file once.
        EXPECT_EQ(Page(1)->Files(), photos);
        EXPECT_FALSE(fs::exists(list));
        EXPECT_EQ(CurrentModule(), 1);
        EXPECT_FALSE(main_->IsIconic());
        // The loading dialog is the only dialog of the round, and seen_ is cleared so the next
        // round starts empty.
        EXPECT_EQ(SeenLayouts(), Lines{L"dlg_loading_files"});
        seen_.clear();
    }
}

// ---- the caption's menu -------------------------------------------------------------------

TEST_F(BarsTest, TheMenuOpensBelowItsButtonAtAnyScale) {
    ASSERT_NE(BuildWithBars(), nullptr);
    // The button rectangle is in client coordinates; `corner` is its bottom-left corner in screen
    // coordinates.
    const SOUI::CRect button(1000, 6, 1028, 34);
    POINT corner{button.left, button.bottom};
    ::ClientToScreen(main_->m_hWnd, &corner);
    // The expected gap below the button follows the scale: 10 at 100 %, 13 at 125 %, 15 at 150 %
    // and 20 at 200 %. The x position always equals the button's left edge.
    for (auto [scale, gap] : {std::pair{100, 10}, {125, 13}, {150, 15}, {200, 20}}) {
        const SOUI::CPoint at = Caption()->MenuPosition(button, scale);
        EXPECT_EQ(at.x, corner.x) << scale;
        EXPECT_EQ(at.y, corner.y + gap) << scale;
    }
    // The menu holds its five commands.
    std::vector<UINT> items;
    // The hook runs once the menu is tracked. It collects the ids present and ends the menu, so
    // the click returns.
    SOUI::SMenuEx::SetNextTrackHook([&](SOUI::SMenuEx* menu) {
        for (UINT id : {14u, 1u, 4u, 3u, 6u})
            if (menu->GetMenuItem(id)) items.push_back(id);
        menu->EndMenu(0);
    });
    ASSERT_TRUE(driver_->Click(L"btn_menu"));
    Settle();
    EXPECT_EQ(items, (std::vector<UINT>{14, 1, 4, 3, 6}));
    EXPECT_TRUE(seen_.empty());
}

TEST_F(BarsTest, MenuCommandsOpenTheirPages) {
    // These inputs name both a tutorial page and a server jcurl value; the first Tutorial choice
    // expects the server value to win.
    UseInputs(
        "[ONLINE]\nUserId=u1\nFeedbackBase=https://fb.test/\nAboutBase=https://about.test/\n"
        "TutorialPage=https://www.test/tutorial\n[SERVER]\njcurl=https://www.test/jc\n");
    ASSERT_NE(BuildWithBars(), nullptr);
    TestDriver::RunUntilIdle();

    ChooseFromMenu(pressa::app::CaptionCommand::Tutorial);
    EXPECT_EQ(opened_, Lines{L"https://www.test/jc"});

    ChooseFromMenu(pressa::app::CaptionCommand::Feedback);
    ChooseFromMenu(pressa::app::CaptionCommand::About);
    ASSERT_EQ(webPages_.size(), 2u);
    // Feedback opens a web-page dialog of kind 10 and About one of kind 5. Each check uses rfind
    // at position 0 to test only the prefix, since the query part varies.
    EXPECT_EQ(webPages_[0].kind, 10);
    EXPECT_EQ(webPages_[0].url.rfind(L"https://fb.test/QuestionAdvice/questionAdvice?", 0), 0u) << webPages_[0].url;
    EXPECT_EQ(webPages_[1].kind, 5);
    EXPECT_EQ(webPages_[1].url.rfind(L"https://about.test/Index/UserLogin/About?", 0), 0u) << webPages_[1].url;

    // A command with a notification code is no menu command.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(3, 1), 0);
    // A nonzero high word of wParam is a notification code; the window ignores both messages, so
    // the counts stay as they were.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(1, 1), 0);
    Settle();
    EXPECT_EQ(webPages_.size(), 2u);
    EXPECT_EQ(opened_.size(), 1u);

    // Without a server value the program's own tutorial address.
    UseInputs("[ONLINE]\nTutorialPage=https://www.test/tutorial\n");
    opened_.clear();
    ChooseFromMenu(pressa::app::CaptionCommand::Tutorial);
    EXPECT_EQ(opened_, Lines{L"https://www.test/tutorial"});
}

// Without online inputs (no online.ini) every link to an online service says that it has no
// address: no empty web-page box, no silence.
TEST_F(BarsTest, ALinkWithoutAnAddressSaysSo) {
    UseInputs("");
    ASSERT_NE(BuildWithBars(), nullptr);
    Settle();
    // Each case pairs an action with the one tip line it must produce.
    struct Case {
        const char* name;
        std::function<void()> act;
        const wchar_t* line;
    } cases[] = {
        {"about", [&] { ChooseFromMenu(pressa::app::CaptionCommand::About); }, L"未配置关于我们的地址，无法打开。"},
        {"feedback", [&] { ChooseFromMenu(pressa::app::CaptionCommand::Feedback); },
         L"未配置问题反馈的地址，无法打开。"},
        {"tutorial", [&] { ChooseFromMenu(pressa::app::CaptionCommand::Tutorial); },
         L"未配置软件教程的地址，无法打开。"},
        {"official site", [&] { ASSERT_TRUE(driver_->Click(L"btn_web")); }, L"未配置官方网站的地址，无法打开。"},
        {"customer service", [&] { ASSERT_TRUE(driver_->Click(L"btn_customer")); },
         L"未配置在线客服的地址，无法打开。"},
        {"update check", [&] { ChooseFromMenu(pressa::app::CaptionCommand::CheckUpdate); },
         L"无法检查更新：未配置更新服务地址。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        c.act();
        Settle();
        // Exactly one dialog must appear: a tip holding one line, under the fixed title.
        EXPECT_EQ(Tips(), (std::vector<Lines>{{c.line}}));
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].title, L"提示");
    }
    EXPECT_TRUE(webPages_.empty()) << "no web-page box without a page";
    EXPECT_TRUE(opened_.empty());
    // No link reached a browser, a web-page dialog or the customer-service opener.
    EXPECT_TRUE(source_->serviceCalls.empty());
}

TEST_F(BarsTest, TheGeneralSettingsFromTheMenuTellTheCurrentPage) {
    GlobalSetting& settings = GlobalSetting::Instance();
    // GlobalSetting is shared by the whole process, so the value is kept here and written back at
    // the end.
    const bool before = settings.doneCreatDir;
    ASSERT_NE(BuildWithBars(), nullptr);
    TestDriver::RunUntilIdle();
    ASSERT_TRUE(driver_->Click(L"moudle_imagecompress"));
    Settle();
    ASSERT_EQ(CurrentModule(), 1);

    // kLetRun lets the settings dialog run, so onDialog_ can click inside it. The check click
    // flips doneCreatDir before OK confirms it.
    answers_[L"dlg_file_com_set"] = kLetRun;
    onDialog_ = [](SOUI::SHostDialog* dialog) {
        if (dialog->GetHostAttr().name != L"dlg_file_com_set") return;
        TestDriver inside(dialog);
        EXPECT_TRUE(inside.Click(L"check_done_creatNewDir"));
        EXPECT_TRUE(inside.Click(L"btn_set_ok"));
    };
    ChooseFromMenu(pressa::app::CaptionCommand::GeneralSettings);
    EXPECT_EQ(SeenLayouts(), Lines{L"dlg_file_com_set"});
    EXPECT_EQ(settings.doneCreatDir, !before);
    // Page 1 is current after the click on the image tile, so only page 1 hears the new value.
    EXPECT_EQ(Page(1)->settingChanges, std::vector<bool>{!before});
    EXPECT_EQ(Page(2)->settingChanges, std::vector<bool>{}) << "only the current page hears of it";

    settings.doneCreatDir = before;
    settings.Save();
}

TEST_F(BarsTest, TheFailureListsFeedbackButtonOpensTheFeedbackPage) {
    UseInputs("[ONLINE]\nFeedbackBase=https://fb.test/\n");
    ASSERT_NE(BuildWithBars(), nullptr);
    Settle();
    pressa::app::InstallDialogOpeners();
    answers_[L"dlg_error_result"] = kLetRun;
    onDialog_ = [](SOUI::SHostDialog* dialog) {
        if (!dynamic_cast<SDlgErrorResult*>(dialog)) return;
        TestDriver inside(dialog);
        EXPECT_TRUE(inside.Click(L"btn_cancel"));
        // The handler ends the dialog itself, so DoModalOnTop returns to the test.
        dialog->EndDialog(SDlgErrorResult::kResultClose);
    };
    // The failure list is built directly in export mode, with a single reason holding one path.
    SDlgErrorResult failures(static_cast<int>(SDlgErrorResult::Mode::Export), L"1 个文件压缩失败",
                             {{L"不支持该文件格式", {L"/tmp/a.xyz"}}}, L"", L"提示");
    failures.DoModalOnTop();
    SDlgErrorResult::SetFeedbackOpener(nullptr);
    ASSERT_EQ(webPages_.size(), 1u);
    EXPECT_EQ(webPages_[0].kind, 10);
    EXPECT_EQ(webPages_[0].url.rfind(L"https://fb.test/", 0), 0u);
}

// ---- the bottom bar -----------------------------------------------------------------------

TEST_F(BarsTest, TheUpdateButtonShowsExactlyWhenTheCheckOffersAnUpdate) {
    // An update is offered only with an https ServiceBase and a LatestVersion of 256 or more.
    // Values of 255 and below, an empty or non-numeric value, an empty base and a plain http base
    // all keep the button hidden.
    struct Case {
        const char* source;
        const char* latest;
        bool shown;
    } cases[] = {
        {"https://u.test/", "", false},    {"https://u.test/", "255", false},
        {"https://u.test/", "3", false},   {"https://u.test/", "254", false},
        {"https://u.test/", "2.x", false}, {"https://u.test/", "256", true},
        {"https://u.test/", "1000", true}, {"", "1000", false},
        {"http://u.test/", "1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.latest);
        UseInputs(std::string("[ONLINE]\nServiceBase=") + c.source + "\nLatestVersion=" + c.latest + "\n");
        // Answering 2 closes the start-up prompt on its own, while Tips still counts it.
        answers_[L"dlg_tip"] = 2;
        ASSERT_NE(BuildWithBars(), nullptr);
        Settle();
        EXPECT_EQ(Find(L"btn_update")->IsVisible(), c.shown);
        // The check at start-up speaks exactly when the button shows.
        EXPECT_EQ(Tips().size(), c.shown ? 1u : 0u);
        // The version label is the same in every case.
        EXPECT_EQ(Find(L"version")->GetWindowText(), L"版本号：v2.5.5");
        seen_.clear();
    }
}

TEST_F(BarsTest, TheButtonsOpenTheSiteTheServiceAndTheUpdateCheck) {
    UseInputs("[ONLINE]\nDefaultOfficialSite=https://www.test/\nServiceBase=https://svc.test/\nLatestVersion=1000\n");
    answers_[L"dlg_tip"] = 2;
    ASSERT_NE(BuildWithBars(), nullptr);
    Settle();
    // The start-up prompt is cleared, so only the effects of the button clicks are checked.
    seen_.clear();

    ASSERT_TRUE(driver_->Click(L"btn_web"));
    EXPECT_EQ(opened_, Lines{L"https://www.test/"}) << "the program's own site when the inputs name none";
    ASSERT_TRUE(driver_->Click(L"btn_customer"));
    // The customer-service call joins product, tag, flags and base with a bar between each.
    EXPECT_EQ(source_->serviceCalls, Lines{std::wstring(kProductDisplayName) + L"|pc_button|0|https://svc.test/"});
    EXPECT_TRUE(seen_.empty());
}

TEST_F(BarsTest, TheUpdateButtonAsksTheCaption) {
    UseInputs("[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=1000\n");
    answers_[L"dlg_tip"] = 2;
    ASSERT_NE(BuildWithBars(), nullptr);
    Settle();
    ASSERT_EQ(Tips().size(), 1u) << "the check at start-up offers it";
    seen_.clear();
    ASSERT_TRUE(driver_->Click(L"btn_update"));
    Settle();
    // The caption's prompt has two lines, and the second one names the offered version.
    EXPECT_EQ(Tips(), (std::vector<Lines>{{L"检测到新版本，是否关闭软件并更新？", L"最新版本：1000"}}));
}

TEST_F(BarsTest, WithoutAdvertisingTheAreaStaysEmpty) {
    // Advertising stays off in three ways: the switch is missing, the address is missing, or the
    // library does not load.
    struct Case {
        const char* name;
        std::string inputs;
        std::string library;
    } cases[] = {
        {"not switched on", "[ONLINE]\nAdvertisingBase=https://ad.test/\n", PROMO_LIBRARY},
        {"no address", "[ONLINE]\nAdvertising=1\n", PROMO_LIBRARY},
        {"no library", "[ONLINE]\nAdvertising=1\nAdvertisingBase=https://ad.test/\n", "/nonexistent/libpromobox.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseInputs(c.inputs);
        ASSERT_NE(BuildWithBars({}, c.library), nullptr);
        // The predicate is never true, so this just turns the loop for 100 ms and gives a late
        // page a chance to show.
        TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(100));
        Settle();
        ASSERT_NE(Bottom(), nullptr);
        EXPECT_TRUE(Bottom()->GetAdPageUrl().empty());
        SWkeWebkit* view = Bottom()->GetAdView();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->IsVisible());
        // An empty URL shows that no page was loaded at all.
        EXPECT_TRUE(view->GetUrl().empty()) << "no page, and no web engine";
        EXPECT_TRUE(Find(L"btn_web")->IsVisible());
        EXPECT_TRUE(main_->IsStarted());
    }
}

TEST_F(BarsTest, TheAdvertisingPageShowsOnceLoadedAndTakesQuotedStatuses) {
    UseInputs("[ONLINE]\nAdvertising=1\nAdvertisingBase=https://ad.test/\nUserId=u1\n");
    ASSERT_NE(BuildWithBars(), nullptr);
    SPartBottom* bar = Bottom();
    ASSERT_NE(bar, nullptr);
    const std::wstring url = bar->GetAdPageUrl();
    ASSERT_EQ(url.rfind(L"https://ad.test/Index/Ad/newClientAd?", 0), 0u) << url;
    // The null engine serves this page under the ad URL with a 400 by 24 content size.
    pressa::webview::NullPage page;
    page.contentWidth = 400;
    page.contentHeight = 24;
    pressa::webview::SetNullPage(url, page);
    SWkeWebkit* view = bar->GetAdView();
    // Right after the build the view has no URL; it is set only once start-up is over.
    EXPECT_TRUE(view->GetUrl().empty()) << "the page waits until start-up is over";
    ASSERT_TRUE(Await([&] { return view->IsVisible(); }));
    EXPECT_EQ(std::wstring(view->GetUrl()), url);

    // The library's status reaches the page as one quoted string.
    bar->GetAdvertising().SetStatus(L"it's \"ok\"\n</script>");
    // A click on the page: the stand-in answers "none".
    ASSERT_TRUE(pressa::webview::NullCallFunction(view->GetWebView(), "adClick",
                                                  {std::wstring(L"ad-1"), std::wstring(L"b"), std::wstring(L"c")}));
    // The scripts run in order: the status first, then the answer to adClick.
    EXPECT_EQ(pressa::webview::NullScriptsRun(view->GetWebView()),
              (Lines{L"adStatus('it\\'s \\\"ok\\\"\\n\\u003C/script\\u003E')", L"adStatus('none')"}));

    // A copy-data record from outside the process is no command for the bar, whatever it
    // claims to carry.
    std::vector<unsigned char> record(536, 0);
    // The record is 536 bytes, holding a command value at offset 0 and a pointer-sized value at
    // offset 528.
    const int32_t command = 20002;
    std::memcpy(record.data(), &command, sizeof command);
    const uintptr_t bogus = 0x10;
    std::memcpy(record.data() + 528, &bogus, sizeof bogus);
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(record.size());
    data.lpData = record.data();
    EXPECT_EQ(main_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    // The record produced no third script, and SendMessage answered 0.
    EXPECT_EQ(pressa::webview::NullScriptsRun(view->GetWebView()).size(), 2u);
}

TEST_F(BarsTest, AnAdvertisingPageThatFailsLeavesTheAreaEmpty) {
    UseInputs("[ONLINE]\nAdvertising=1\nAdvertisingBase=https://ad.test/\n");
    ASSERT_NE(BuildWithBars(), nullptr);
    pressa::webview::NullPage page;
    // A page that does not load must leave the view hidden.
    page.loads = false;
    pressa::webview::SetNullPage(Bottom()->GetAdPageUrl(), page);
    SWkeWebkit* view = Bottom()->GetAdView();
    // A non-empty URL shows the load was attempted; the loop then turns for 100 ms before the view
    // is checked.
    ASSERT_TRUE(Await([&] { return !view->GetUrl().empty(); }));
    TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(100));
    Settle();
    EXPECT_FALSE(view->IsVisible());
    EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace pressa::test
