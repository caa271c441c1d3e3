// The main window: what it is built of, the tiles and the module switches with the page
// manager, the routing of application messages, the close procedure and the mask.
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "app/compress_part_manager.h"
#include "services/global_setting.h"
#include "tests/app/window/main_window_fixture.h"
#include "ui/dlg_tip_h.h"
#include "ui/modal_stack.h"
#include "ui/result_hold.h"

using pressa::services::kProductDisplayName;

namespace fs = std::filesystem;

namespace pressa::test {
namespace {

// Indexed by module id minus one; the names are spelled as in the layout.
constexpr const wchar_t* kTiles[] = {L"moudle_imagecompress", L"moudle_videocompress", L"moudle_audiocompress",
                                     L"moudle_pdfcompress",   L"moudle_gifcompress",   L"moudle_pptcompress",
                                     L"moudle_wordcompress",  L"moudle_excelcompress"};

TEST_F(MainWindowTest, StartsOnTheHomePageWithItsBarsAndEndsStartUpWithoutACaptionHandler) {
    ASSERT_NE(Build(), nullptr);
    EXPECT_EQ(main_->GetWindowText(), kProductDisplayName);
    EXPECT_TRUE(main_->IsWindowVisible());
    // At home only the caption and bottom parts are hooked; a current module adds a third.
    EXPECT_EQ(Parts(), (std::vector<SOUI::SWindow*>{Find(L"part_caption"), Find(L"part_bottom")}));
    EXPECT_EQ(main_->FindChildByName2<SOUI::STabCtrl>(L"tab_home")->GetCurSel(), 0);
    EXPECT_EQ(CurrentModule(), 0);
    for (int id = 1; id <= 8; ++id) {
        SOUI::SWindow* tile = Find(kTiles[id - 1]);
        ASSERT_NE(tile, nullptr) << id;
        // Both the tile's id and its user data equal the module id.
        EXPECT_EQ(tile->GetID(), id);
        EXPECT_EQ(static_cast<int>(tile->GetUserData()), id);
        EXPECT_EQ(Page(id)->initCount, 0) << "a page initialises when it first becomes current";
    }
    EXPECT_NE(Find(L"btn_close"), nullptr) << "the caption's layout is loaded";
    EXPECT_FALSE(main_->IsStarted()) << "start-up ends in the loop";
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(main_->IsStarted());
}

TEST_F(MainWindowTest, APageIsBuiltWhenFirstAskedForAndTheOthersOnceStartUpIsOver) {
    // Build then skips BuildAll, and the caption keeps start-up open until WM_STARTUP_DONE, so the
    // lazy build can be watched.
    pagesAtOnce_ = false;
    pressa::app::MainWindowSetup setup = Setup({1, 2, 3, 4, 5, 6, 7, 8});
    WithCaption(setup);
    ASSERT_NE(Build(std::move(setup)), nullptr);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(BuiltPages(), std::vector<int>{}) << "the home page comes up without the pages";

    // kTiles[2] is the audio tile, module 3.
    ASSERT_TRUE(driver_->Click(kTiles[2]));
    TestDriver::RunUntilIdle();
    EXPECT_EQ(CurrentModule(), 3);
    EXPECT_EQ(BuiltPages(), std::vector<int>{3});
    ASSERT_NE(Page(3), nullptr);
    EXPECT_EQ(Page(3)->initCount, 1);

    main_->PostMessage(WM_STARTUP_DONE, 0, 0);
    TestDriver::RunUntilIdle();
    // Posting WM_STARTUP_DONE builds the rest of the pages.
    EXPECT_EQ(BuiltPages(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Page(3)->initCount, 1) << "the page made current was not built again";
    EXPECT_EQ(Page(5)->initCount, 0) << "a page built after start-up initialises when it becomes current";
}

TEST_F(MainWindowTest, ATileOpensItsModuleAndHomeAndBackWork) {
    ASSERT_NE(Build(), nullptr);
    auto* tabHome = main_->FindChildByName2<SOUI::STabCtrl>(L"tab_home");
    auto* tabModule = main_->FindChildByName2<SOUI::STabCtrl>(L"tab_moudle");

    // GIF is module 5: the home tab moves to its module view (1) and the module tab to id minus
    // one (4).
    ASSERT_TRUE(driver_->Click(L"moudle_gifcompress"));
    EXPECT_EQ(CurrentModule(), 5);
    EXPECT_EQ(tabHome->GetCurSel(), 1);
    EXPECT_EQ(tabModule->GetCurSel(), 4);
    EXPECT_TRUE(Find(L"btn_gifcompress")->IsChecked());
    EXPECT_EQ(Page(5)->initCount, 1);
    EXPECT_EQ(Page(5)->activateCount, 1);
    // The current page's part is hooked last, after caption and bottom.
    EXPECT_EQ(Parts().back(), Find(L"part_gif"));
    EXPECT_EQ(Parts().size(), 3u);

    // The checked module's button does nothing.
    ASSERT_TRUE(driver_->Click(L"btn_gifcompress"));
    EXPECT_EQ(Page(5)->initCount, 1);
    EXPECT_TRUE(Page(5)->askedTitles.empty());

    // Another module: the current page is asked with the target's title.
    ASSERT_TRUE(driver_->Click(L"btn_wordcompress"));
    EXPECT_EQ(Page(5)->askedTitles, std::vector<std::wstring>{L"Word压缩"});
    EXPECT_EQ(CurrentModule(), 7);
    EXPECT_EQ(tabModule->GetCurSel(), 6);
    EXPECT_FALSE(Find(L"btn_gifcompress")->IsChecked());
    EXPECT_TRUE(Find(L"btn_wordcompress")->IsChecked());
    EXPECT_EQ(Parts().size(), 3u);
    EXPECT_EQ(Parts().back(), Find(L"part_word"));

    // Back home: the page is asked with "首页", unhooked, its button unchecked.
    ASSERT_TRUE(driver_->Click(L"btn_back"));
    EXPECT_EQ(Page(7)->askedTitles.back(), L"首页");
    EXPECT_EQ(CurrentModule(), 0);
    EXPECT_EQ(tabHome->GetCurSel(), 0);
    EXPECT_FALSE(Find(L"btn_wordcompress")->IsChecked());
    EXPECT_EQ(Parts().size(), 2u);

    // The same module's tile again: its page becomes current once more and initialises again.
    ASSERT_TRUE(driver_->Click(L"moudle_wordcompress"));
    EXPECT_EQ(CurrentModule(), 7);
    EXPECT_EQ(Page(7)->initCount, 2);
    EXPECT_TRUE(Find(L"btn_wordcompress")->IsChecked());
}

TEST_F(MainWindowTest, APageThatRefusesToBeLeftKeepsEverything) {
    ASSERT_NE(Build(), nullptr);
    // Module 2 (video) is made current, then set to refuse being left.
    main_->SwitchModule(2, 0);
    Page(2)->leaveAnswer = false;
    ASSERT_TRUE(driver_->Click(L"btn_audiocompress"));
    EXPECT_EQ(CurrentModule(), 2);
    EXPECT_EQ(Parts().back(), Find(L"part_video"));
    EXPECT_TRUE(Find(L"btn_videocompress")->IsChecked());
    EXPECT_FALSE(Find(L"btn_audiocompress")->IsChecked());
    // Going back home is refused as well.
    ASSERT_TRUE(driver_->Click(L"btn_back"));
    EXPECT_EQ(CurrentModule(), 2);
    EXPECT_EQ(main_->FindChildByName2<SOUI::STabCtrl>(L"tab_home")->GetCurSel(), 1);
}

// A switch that arrives while a page's dialog is open (a hand-over served inside the dialog's
// loop) closes that dialog: nothing of the page that went away stays over the new page.
TEST_F(MainWindowTest, APagesOpenDialogClosesWhenTheSwitchTakesItsPageAway) {
    ASSERT_NE(Build(), nullptr);
    main_->SwitchModule(5, 0);
    ASSERT_EQ(CurrentModule(), 5);
    bool openAfterSwitch = true, switched = false;
    // Runs for each recorded modal; std::exchange lets only the first one act.
    onModal_ = [&](SOUI::SHostDialog* dialog) {
        if (std::exchange(switched, true)) return;
        // Marked kLetRun so the recorder does not end the box; only the switch may close it.
        answers_[std::wstring(dialog->GetHostAttr().name)] = kLetRun;
        main_->SwitchModule(2, 0);
        // Counted right after the switch.
        openAfterSwitch = CDlgModalStack::GetInstance().GetDialogCount() > 0;
        // Ended here in any case, so that the test goes on when the switch left it open.
        if (openAfterSwitch) dialog->EndDialog(SDlgTipH::kResultClose);
    };
    // The box is opened over the top of the modal stack, as a page's dialog would be.
    SDlgTipH box(14, L"", L"", L"导出成功", L"确认", L"取消");
    const INT_PTR answer = box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
    EXPECT_EQ(CurrentModule(), 2);
    EXPECT_FALSE(openAfterSwitch) << "the box of the page that went away stayed open";
    // kPopped means the stack ended the box, not an answer to it.
    EXPECT_EQ(answer, CDlgModalStack::kPopped);
    EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
}

TEST_F(MainWindowTest, APageThatCannotStartLeavesThePreviousPageCurrent) {
    ASSERT_NE(Build(), nullptr);
    main_->SwitchModule(1, 0);
    // The audio page fails to start when it is made current.
    Page(3)->activateAnswer = false;
    ASSERT_TRUE(driver_->Click(L"btn_audiocompress"));
    // The only dialog shown is the failure message.
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].lines, std::vector<std::wstring>{L"初始化模块失败"});
    // The buttons, the tabs and the page manager all still say image.
    EXPECT_EQ(CurrentModule(), 1);
    EXPECT_EQ(main_->GetPartManager()->GetCurrentPage(), Page(1));
    EXPECT_EQ(Parts().size(), 3u);
    EXPECT_EQ(Parts().back(), Find(L"part_image"));
    EXPECT_TRUE(Find(L"btn_imagecomress")->IsChecked());
    EXPECT_FALSE(Find(L"btn_audiocompress")->IsChecked());
    EXPECT_EQ(main_->FindChildByName2<SOUI::STabCtrl>(L"tab_moudle")->GetCurSel(), 0);
    // Initialised once by SwitchModule and once more when it was made current again after the
    // failure.
    EXPECT_EQ(Page(1)->initCount, 2) << "made current again";

    // From the home page a refusal leaves the home page.
    Page(1)->askedTitles.clear();
    ASSERT_TRUE(driver_->Click(L"btn_back"));
    ASSERT_TRUE(driver_->Click(L"moudle_audiocompress"));
    // The refused page leaves the window at home with two parts.
    EXPECT_EQ(CurrentModule(), 0);
    EXPECT_EQ(Parts().size(), 2u);
}

TEST_F(MainWindowTest, AModuleWithoutAPageCannotBeOpened) {
    // Pages exist only for modules 1 and 2; the audio tile has none, and no dialog is shown.
    ASSERT_NE(Build({}, {1, 2}), nullptr);
    ASSERT_TRUE(driver_->Click(L"moudle_audiocompress"));
    EXPECT_EQ(CurrentModule(), 0);
    EXPECT_EQ(main_->FindChildByName2<SOUI::STabCtrl>(L"tab_home")->GetCurSel(), 0);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(MainWindowTest, PageManagerTitlesAndTheSwitchToTheSamePage) {
    // Ids outside 1 to 8 (9 and -1) get the home title, as 0 does.
    const std::pair<int, const wchar_t*> titles[] = {
        {0, L"首页"},    {1, L"图片压缩"}, {2, L"视频压缩"},  {3, L"音频压缩"}, {4, L"PDF压缩"}, {5, L"GIF压缩"},
        {6, L"PPT压缩"}, {7, L"Word压缩"}, {8, L"Excel压缩"}, {9, L"首页"},     {-1, L"首页"}};
    for (const auto& [id, title] : titles) EXPECT_EQ(CCompressPartManager::GetModuleTitle(id), title) << id;

    ASSERT_NE(Build(), nullptr);
    CCompressPartManager& manager = *main_->GetPartManager();
    EXPECT_TRUE(manager.SwitchTo(0)) << "home to home asks nobody";
    ASSERT_TRUE(manager.SwitchTo(1));
    // Switching again to the current page through the manager still asks it with its own title and
    // initialises it again, unlike a click on the checked button.
    ASSERT_TRUE(manager.SwitchTo(1));
    EXPECT_EQ(Page(1)->askedTitles, std::vector<std::wstring>{L"图片压缩"});
    EXPECT_EQ(Page(1)->initCount, 2);
    EXPECT_EQ(Parts().size(), 3u);
}

TEST_F(MainWindowTest, ApplicationMessagesReachOnlyTheCurrentPage) {
    ASSERT_NE(Build(), nullptr);
    // At home the page messages are taken and go nowhere.
    EXPECT_EQ(main_->SendMessage(WM_OUTDIR_CHANGED, 1, 0), 0);
    EXPECT_EQ(main_->SendMessage(WM_FILE_ADDED, 0, 0), 0);
    main_->SwitchModule(4, 0);
    // The wParam values 1 and 0 become settingChanges true and false; WM_FILE_ADDED counts as one
    // refresh.
    EXPECT_EQ(main_->SendMessage(WM_OUTDIR_CHANGED, 1, 0), 0);
    EXPECT_EQ(main_->SendMessage(WM_OUTDIR_CHANGED, 0, 0), 0);
    EXPECT_EQ(main_->SendMessage(WM_FILE_ADDED, 0, 0), 0);
    EXPECT_EQ(main_->SendMessage(WM_TASKPOOL_IDLE, 0, 0), 0) << "an offered message answers 0";
    EXPECT_EQ(Page(4)->settingChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(Page(4)->refreshCount, 1);
    EXPECT_EQ(Page(4)->messages, std::vector<UINT>{WM_TASKPOOL_IDLE});
    for (int id : {1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_TRUE(Page(id)->settingChanges.empty()) << id;
        EXPECT_EQ(Page(id)->refreshCount, 0) << id;
        EXPECT_TRUE(Page(id)->messages.empty()) << id;
    }
    // The main window's own numbers never reach the parts.
    main_->SendMessage(WM_SHOW_MASK, 0, 0);
    main_->SendMessage(WM_HIDE_MASK, 0, 0);
    // Still only the one WM_TASKPOOL_IDLE.
    EXPECT_EQ(Page(4)->messages.size(), 1u);
}

TEST_F(MainWindowTest, CloseAsksAndCanBeCancelled) {
    ASSERT_NE(Build(), nullptr);
    // A "no" to the close question keeps the window.
    answers_[L"dlg_tip"] = SDlgTipChina::kResultNo;
    main_->PostMessage(WM_CLOSE, 0, 0);
    TestDriver::RunUntilIdle();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].lines, std::vector<std::wstring>{L"是否关闭客户端?"});
    EXPECT_TRUE(::IsWindow(main_->m_hWnd));

    answers_[L"dlg_tip"] = SDlgTipChina::kResultOk;
    // The close button goes through the same question; a "yes" destroys the window.
    ASSERT_TRUE(driver_->Click(L"btn_close"));
    EXPECT_EQ(seen_.size(), 2u);
    EXPECT_EQ(main_->m_hWnd, nullptr);
}

// A run that ends while the close question is open: its result is shown after a "no" and not
// at all when the answer closes the program.
TEST_F(MainWindowTest, AResultThatArrivesDuringTheCloseQuestionWaitsForItsAnswer) {
    ASSERT_NE(Build(), nullptr);
    // Answered in this order on one window: a "no" keeps it for the "yes".
    struct Case {
        const char* name;
        int answer;
        bool shown;
    } cases[] = {{"no", SDlgTipChina::kResultNo, true}, {"yes", SDlgTipChina::kResultOk, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        answers_[L"dlg_tip"] = c.answer;
        bool shown = false, shownDuringQuestion = false;
        bool arrived = false;
        // Fires when the close question opens: a result is handed to CResultHold while the
        // question is still open, and whether it showed at once is recorded.
        onModal_ = [&](SOUI::SHostDialog*) {
            if (std::exchange(arrived, true)) return;
            CResultHold::GetInstance().Show([&] { shown = true; });
            shownDuringQuestion = shown;
        };
        main_->PostMessage(WM_CLOSE, 0, 0);
        TestDriver::RunUntilIdle();
        // Cleared so that later modals are not touched.
        onModal_ = nullptr;
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_FALSE(shownDuringQuestion) << "a result over the open question";
        EXPECT_EQ(shown, c.shown);
        // In both cases the hold is released afterwards.
        EXPECT_FALSE(CResultHold::GetInstance().IsHolding());
    }
    EXPECT_EQ(main_->m_hWnd, nullptr) << "the yes closed the window";
}

TEST_F(MainWindowTest, ClosingWithABusyPageAsksOnceStopsItAndKeepsTheTemporaryFilesUntilThen) {
    ASSERT_NE(Build(), nullptr);
    // Both temporary folders live under the data folder; only temp gets a file.
    const fs::path temp = fs::path(GetDataFolder().c_str()) / "temp";
    const fs::path tempOffice = fs::path(GetDataFolder().c_str()) / "tempOffice";
    fs::create_directories(temp);
    fs::create_directories(tempOffice);
    std::ofstream(temp / "work.tmp") << "busy";
    main_->SwitchModule(5, 0);
    // The GIF page reports busy and takes 50 ms to stop.
    Page(5)->busy = true;
    Page(5)->stopTime = std::chrono::milliseconds(50);

    main_->PostMessage(WM_CLOSE, 0, 0);
    ASSERT_TRUE(Await([&] { return Page(5)->stopping(); }));
    // The page was asked once whether it can close, alongside the single question.
    EXPECT_EQ(Page(5)->canCloseCount, 1);
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(::IsWindow(main_->m_hWnd));
    EXPECT_TRUE(fs::exists(temp / "work.tmp")) << "the busy page may still use its temporary files";
    // The mask covers the window while the page stops.
    ASSERT_TRUE(Await([&] { return main_->GetMaskCount() == 1; }));
    EXPECT_TRUE(main_->GetMask()->IsWindowVisible());

    // The page stops, sets its flag and closes the window: no second question (the page is
    // gone with the window).
    const HWND window = main_->m_hWnd;
    ASSERT_TRUE(Await([&] { return !::IsWindow(window); }));
    EXPECT_EQ(seen_.size(), 1u);
    // Both temporary folders are removed only after the window has gone.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(tempOffice));
}

TEST_F(MainWindowTest, TheCaptionCanCloseWithoutTheQuestionOnlyWhileNoPageIsBusy) {
    struct Case {
        const char* name;
        int busyPage;  // 0: none
        bool asks;
    } cases[] = {
        {"every page idle", 0, false},
        {"the current page busy", 1, true},
        {"a page that is not current busy", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        pressa::app::MainWindowSetup setup = Setup({1, 2});
        WithCaption(setup);
        ASSERT_NE(Build(std::move(setup)), nullptr);
        ASSERT_NE(caption_, nullptr);
        EXPECT_EQ(caption_->inits, 1);
        EXPECT_EQ(main_->GetCaptionHandler(), caption_);
        main_->SwitchModule(1, 0);
        TestDriver::RunUntilIdle();
        // Page 2 is busy without being current, since module 1 is current.
        if (c.busyPage) Page(c.busyPage)->busy = true;
        // The caption asks to close without the question.
        caption_->quiet = true;
        answers_[L"dlg_tip"] = 2;  // "取消": the window stays
        main_->PostMessage(WM_CLOSE, 0, 0);
        TestDriver::RunUntilIdle();
        std::vector<std::wstring> asked;
        for (const SeenDialog& d : seen_) asked.insert(asked.end(), d.lines.begin(), d.lines.end());
        EXPECT_EQ(asked, c.asks ? std::vector<std::wstring>{L"是否关闭客户端?"} : std::vector<std::wstring>{});
        // The window closes exactly when no question is asked, because the answer 2 keeps it open.
        EXPECT_EQ(main_->m_hWnd == nullptr, !c.asks);
        if (c.busyPage) Page(c.busyPage)->busy = false;
        answers_.erase(L"dlg_tip");
        // Each case tears down its own window so that the next Build starts fresh.
        driver_.reset();
        SDlgMain::DeleteInstance();
        TestDriver::RunUntilIdle();
        main_ = nullptr;
    }
}

TEST_F(MainWindowTest, MaskRequestsNestAndAStrayHideDoesNotDisarmIt) {
    ASSERT_NE(Build(), nullptr);
    SDlgMoDal* mask = main_->GetMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->m_hWnd, nullptr);
    EXPECT_FALSE(mask->IsWindowVisible());
    // The mask is owned by the main window and carries its loading animation.
    EXPECT_EQ(mask->GetOwner(), main_->m_hWnd);
    EXPECT_NE(mask->FindChildByName(L"gif_loading"), nullptr);

    struct Step {
        UINT msg;
        int count;
        bool visible;
    };
    // The count never goes below 0, so a hide at 0 leaves it at 0, and the next show still takes
    // it to 1.
    const Step steps[] = {
        {WM_SHOW_MASK, 1, true},  {WM_SHOW_MASK, 2, true},  {WM_HIDE_MASK, 1, true},
        {WM_HIDE_MASK, 0, false}, {WM_HIDE_MASK, 0, false},  // a hide without a show
        {WM_SHOW_MASK, 1, true},                             // still shows the mask
        {WM_HIDE_MASK, 0, false},
    };
    for (const Step& step : steps) {
        // Posted and then run, so each message goes through the loop.
        main_->PostMessage(step.msg, 0, 0);
        TestDriver::RunUntilIdle();
        EXPECT_EQ(main_->GetMaskCount(), step.count);
        EXPECT_EQ(mask->IsWindowVisible() != FALSE, step.visible) << step.count;
        if (step.visible) {
            EXPECT_EQ(mask->GetWindowRect(), main_->GetWindowRect()) << "shown over the window";
        }
    }

    // Moving or sizing the window takes the mask along.
    RECT moved{100, 80, 1304, 768};
    // WM_MOVING and WM_SIZING carry the proposed rectangle in lParam, and the mask takes exactly
    // that rectangle.
    main_->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&moved));
    EXPECT_EQ(mask->GetWindowRect(), SOUI::CRect(moved));
    RECT sized{100, 80, 1404, 868};
    main_->SendMessage(WM_SIZING, 0, reinterpret_cast<LPARAM>(&sized));
    EXPECT_EQ(mask->GetWindowRect(), SOUI::CRect(sized));
}

TEST_F(MainWindowTest, MaximiseAndRestoreSwapTheirButtons) {
    ASSERT_NE(Build(), nullptr);
    SOUI::SWindow* max = Find(L"btn_max");
    SOUI::SWindow* restore = Find(L"btn_restore");
    EXPECT_TRUE(max->IsVisible(TRUE));
    EXPECT_FALSE(restore->IsVisible(TRUE));
    ASSERT_TRUE(driver_->Click(L"btn_max"));
    EXPECT_TRUE(main_->IsZoomed());
    EXPECT_FALSE(max->IsVisible(TRUE));
    EXPECT_TRUE(restore->IsVisible(TRUE));
    ASSERT_TRUE(driver_->Click(L"btn_restore"));
    EXPECT_FALSE(main_->IsZoomed());
    EXPECT_TRUE(max->IsVisible(TRUE));
    EXPECT_FALSE(restore->IsVisible(TRUE));
    // Minimising leaves the window iconic.
    ASSERT_TRUE(driver_->Click(L"btn_min"));
    EXPECT_TRUE(main_->IsIconic());
}

// A window narrower than the home page was drawn for (a small or scaled screen) narrows the
// tiles so that four still fit in a row; a wide enough one keeps their designed width.
TEST_F(MainWindowTest, TheHomeTilesFitTheWindowsWidth) {
    ASSERT_NE(Build(), nullptr);
    // The tile width in pixels at 96 dpi.
    constexpr int kDesignedWidth = 248;
    // 1024 and 1093 points: the width of common small screens, and of 1366 pixels at 125 %.
    for (const int windowWidth : {1300, 1093, 1024, 1300}) {
        SCOPED_TRACE(windowWidth);
        main_->MoveWindow(0, 0, windowWidth, 700);
        TestDriver::RunUntilIdle();
        // The window's client area is the root's rectangle.
        const SOUI::CRect client = main_->GetRoot()->GetWindowRect();
        std::set<int> widths;
        for (const wchar_t* name : kTiles) {
            SOUI::SWindow* tile = Find(name);
            ASSERT_NE(tile, nullptr);
            const SOUI::CRect rc = tile->GetWindowRect();
            widths.insert(rc.Width());
            EXPECT_GE(rc.left, client.left) << "cut off on the left";
            EXPECT_LE(rc.right, client.right) << "cut off on the right";
        }
        // A set of widths with one member means all tiles are equally wide.
        ASSERT_EQ(widths.size(), 1u) << "every tile as wide as the others";
        // At 1300 and above the tiles keep the designed width; below it they must be narrower.
        if (windowWidth >= 1300) EXPECT_EQ(*widths.begin(), kDesignedWidth);
        else EXPECT_LT(*widths.begin(), kDesignedWidth);
    }
}

TEST_F(MainWindowTest, OnlyTheMainWindowsOwnControlsCountAsItsButtons) {
    ASSERT_NE(Build(), nullptr);
    main_->SwitchModule(1, 0);
    // A page's own elements with the ids of the tiles, the module buttons and the close
    // button switch nothing and close nothing.
    SOUI::SWindow* part = Find(L"part_image");
    part->CreateChildren(L"<window name=\"page_ok\" id=\"2\" pos=\"0,0\" size=\"40,20\"/>");
    part->CreateChildren(L"<window name=\"page_tab\" id=\"13\" pos=\"50,0\" size=\"40,20\"/>");
    part->CreateChildren(L"<window name=\"page_close\" id=\"8\" pos=\"100,0\" size=\"40,20\"/>");
    // A true result means each element was found and clicked.
    for (const wchar_t* name : {L"page_ok", L"page_tab", L"page_close"}) ASSERT_TRUE(driver_->Click(name)) << name;
    EXPECT_EQ(CurrentModule(), 1);
    // No dialog opened, so the close question was not asked either.
    EXPECT_TRUE(seen_.empty());
    EXPECT_TRUE(::IsWindow(main_->m_hWnd));
}

}  // namespace
}  // namespace pressa::test
