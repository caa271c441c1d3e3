// The general settings dialog: the check boxes from the values in use, confirming (stored,
// written, the main window told, the toast), closing without storing, a settings file that
// cannot be written, and the window's least size and place.
#include "ui/dlg_file_com_set.h"

#include <filesystem>

#include "platform/kit/check_box.h"
#include "services/global_setting.h"
#include "tests/ui/ui_fixture.h"
#include "ui/tip_china.h"
#include "ui/toast_own.h"

using namespace pressa::test;
namespace fs = std::filesystem;

namespace {

// The main window: it records the output-folder notices it receives.
class MainStandIn : public SDlgBaseWnd {
public:
    // Built from the main_standin layout that SetUp registers.
    MainStandIn() : SDlgBaseWnd(L"LAYOUT:main_standin") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        // Records wParam, then hands the message to the base, so normal handling is unchanged.
        if (uMsg == WM_OUTDIR_CHANGED) outdirChanged.push_back(static_cast<int>(wParam));
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    std::vector<int> outdirChanged;
};

class DlgFileComSetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // small_set is a translucent root with only the two check boxes; small_set_margin adds
        // root margins of 10 on the sides and 20 top and bottom.
        AddLayouts({{"LAYOUT:main_standin", kMainLayout},
                    {"LAYOUT:small_set", R"(<SOUI name="small_set" width="100" height="50" translucent="1">
                       <root><check name="check_done_creatNewDir"/><check name="check_video_openHW"/></root></SOUI>)"},
                    {"LAYOUT:small_set_margin", R"(<SOUI name="small_set_margin" width="100" height="50">
                       <root margin="10,20,10,20"/></SOUI>)"}});
        fs::remove(Config());
        GlobalSetting& gs = GlobalSetting::Instance();
        gs.SetFile(GetConfigIniPath());
        // The values in use start true for both boxes; tests that only close expect them
        // untouched.
        gs.doneCreatDir = true;
        gs.videoHw = true;
        main_ = std::make_unique<MainStandIn>();
        ASSERT_TRUE(main_->Create(nullptr, 300, 150, 0, 0));
        main_->ShowWindow(SW_SHOWNORMAL);
        // Registers the main window with the modal stack, so GetTopWindow in Run answers it as the
        // owner.
        CDlgModalStack::GetInstance().AddOwnerWindow(main_->m_hWnd);
    }
    void TearDown() override {
        std::error_code ec;
        // Restores write access after the read-only test; `ec` absorbs the error when the file
        // does not exist.
        fs::permissions(Config(), fs::perms::owner_read | fs::perms::owner_write, ec);
        // Destroys the toast so it cannot still be visible in the next test.
        GetToastOwn()->DestroyWindow();
        main_.reset();
        UiTest::TearDown();
    }
    static fs::path Config() { return pressa::test::data_dir() / "config.ini"; }
    // Opens the dialog as the main window does; `inside` runs in its loop. Answers its result
    // once the messages it posted have been delivered.
    INT_PTR Run(const std::function<void(SDlgFileComSet&, TestDriver&)>& inside,
                const wchar_t* layout = L"LAYOUT:dlg_file_com_set") {
        // 320×148 is the dialog's least size at 100 %; the size test shows it scaled by DPI and
        // extended by root margins.
        SDlgFileComSet dlg(layout, main_->m_hWnd, 320, 148);
        INT_PTR r = RunModal(dlg, inside, CDlgModalStack::GetInstance().GetTopWindow());
        // Delivers the messages the dialog posted, such as the output-folder notice, before
        // anything is checked.
        TestDriver::RunUntilIdle();
        return r;
    }
    static bool Checked(TestDriver& d, const wchar_t* name) { return d.Find(name)->IsChecked() != 0; }
    static std::wstring Stored(const wchar_t* key) {
        CFileIni ini;
        ini.SetFile(GetConfigIniPath());
        ini.section = L"PUBLIC";
        return ini.GetString(key, L"<none>");
    }
    std::unique_ptr<MainStandIn> main_;
};

TEST_F(DlgFileComSetTest, TheCheckBoxesShowTheValuesInUse) {
    // The file says otherwise: the dialog shows what this run uses.
    CFileIni ini;
    ini.SetFile(GetConfigIniPath());
    ini.section = L"PUBLIC";
    // The file holds true for both, while the loop sets every combination in use; only the in-use
    // values may appear.
    ini.WriteBool(L"doneCreatDir", true);
    ini.WriteBool(L"videoHw", true);
    for (bool newDir : {true, false})
        for (bool hw : {true, false}) {
            SCOPED_TRACE(std::to_string(newDir) + std::to_string(hw));
            GlobalSetting::Instance().doneCreatDir = newDir;
            GlobalSetting::Instance().videoHw = hw;
            // Each flag starts opposite to what is expected, so a callback that did not run fails
            // the check.
            bool shownNewDir = !newDir, shownHw = !hw, loading = true;
            Run([&](SDlgFileComSet&, TestDriver& d) {
                shownNewDir = Checked(d, L"check_done_creatNewDir");
                shownHw = Checked(d, L"check_video_openHW");
                loading = d.Find(L"gif_loading")->IsVisible(TRUE);
                d.Click(L"btn_close");
            });
            EXPECT_EQ(shownNewDir, newDir);
            EXPECT_EQ(shownHw, hw);
            EXPECT_FALSE(loading);
        }
}

TEST_F(DlgFileComSetTest, ConfirmingStoresWritesTellsTheMainWindowAndShowsTheToast) {
    GlobalSetting::Instance().doneCreatDir = true;
    GlobalSetting::Instance().videoHw = false;
    CRect dialog;
    bool toastDuring = false;
    INT_PTR r = Run([&](SDlgFileComSet& dlg, TestDriver& d) {
        // The clicks flip the start values: creating a new folder goes from true to off, hardware
        // video from false to on.
        d.Click(L"check_done_creatNewDir");  // off
        d.Click(L"check_video_openHW");      // on
        dialog = dlg.GetWindowRect();
        d.Click(L"btn_set_ok");
        toastDuring = GetToastOwn()->IsWindowVisible();
    });
    EXPECT_EQ(r, SDlgFileComSet::kResultClose);
    EXPECT_FALSE(GlobalSetting::Instance().doneCreatDir);
    EXPECT_TRUE(GlobalSetting::Instance().videoHw);
    EXPECT_EQ(Stored(L"doneCreatDir"), L"0");
    EXPECT_EQ(Stored(L"videoHw"), L"1");
    // Keys the dialog does not show are written too, from the values already in use.
    EXPECT_EQ(Stored(L"doneOpenFile"), L"1");
    EXPECT_EQ(Stored(L"doubleclickfile"), L"1");
    EXPECT_EQ(Stored(L"haveFileRelation"), L"0");
    // In each confirm test, wParam matches the doneCreatDir value being confirmed: 0 here after
    // turning it off, and 1 when confirmed unchanged from SetUp's true.
    EXPECT_EQ(main_->outdirChanged, std::vector<int>{0});
    // The toast: "配置成功", centred over the settings dialog, which was on top then.
    SDlgToastOwn* toast = GetToastOwn();
    EXPECT_TRUE(toastDuring);
    EXPECT_TRUE(toast->IsWindowVisible());
    ASSERT_EQ(toast->GetLineElements().size(), 1u);
    EXPECT_EQ(toast->GetLineElements()[0]->GetWindowText(), L"配置成功");
    CRect t = toast->GetWindowRect();
    // Integer halving of each rectangle allows one pixel of difference between the centres.
    EXPECT_LE(std::abs((t.left + t.right) / 2 - (dialog.left + dialog.right) / 2), 1);
    EXPECT_LE(std::abs((t.top + t.bottom) / 2 - (dialog.top + dialog.bottom) / 2), 1);
    // The toast hides by itself once the test clock has moved 1000 on.
    clock_.Advance(1000);
    EXPECT_FALSE(toast->IsWindowVisible());

    // Opened again, it shows what was confirmed.
    bool newDir = true, hw = false;
    Run([&](SDlgFileComSet&, TestDriver& d) {
        newDir = Checked(d, L"check_done_creatNewDir");
        hw = Checked(d, L"check_video_openHW");
        d.Click(L"btn_close");
    });
    EXPECT_FALSE(newDir);
    EXPECT_TRUE(hw);
}

TEST_F(DlgFileComSetTest, ConfirmingWithoutChangesStillWritesAndTells) {
    // Either no file exists, or one too small to hold any key.
    ASSERT_FALSE(fs::exists(Config()) && fs::file_size(Config()) > 2);
    Run([](SDlgFileComSet&, TestDriver& d) { d.Click(L"btn_set_ok"); });
    // All five keys are written even though nothing was changed.
    for (const wchar_t* key : {L"doneOpenFile", L"doneCreatDir", L"doubleclickfile", L"haveFileRelation", L"videoHw"})
        EXPECT_NE(Stored(key), L"<none>") << "key " << SStringW(key).c_str();
    EXPECT_EQ(main_->outdirChanged, std::vector<int>{1});
    EXPECT_TRUE(GetToastOwn()->IsWindowVisible());
}

TEST_F(DlgFileComSetTest, ClosingStoresAndTellsNothing) {
    struct Case {
        const char* how;
        std::function<void(SDlgFileComSet&, TestDriver&)> close;
        INT_PTR result;
    };
    // The close button and Escape answer 8, WM_CLOSE answers 2, and the modal stack answers 100.
    const Case cases[] = {
        {"close button", [](SDlgFileComSet&, TestDriver& d) { d.Click(L"btn_close"); }, 8},
        {"Escape", [](SDlgFileComSet&, TestDriver& d) { d.Key(VK_ESCAPE); }, 8},
        {"a close request", [](SDlgFileComSet& dlg, TestDriver&) { ::PostMessage(dlg.m_hWnd, WM_CLOSE, 0, 0); }, 2},
        {"closed by the modal stack", [](SDlgFileComSet& dlg, TestDriver&) { dlg.CloseDlg(); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        INT_PTR r = Run([&](SDlgFileComSet& dlg, TestDriver& d) {
            d.Click(L"check_done_creatNewDir");
            d.Click(L"check_video_openHW");
            c.close(dlg, d);
        });
        EXPECT_EQ(r, c.result);
        // Both clicks are undone: the values in use stay at SetUp's true and nothing reaches the
        // file.
        EXPECT_TRUE(GlobalSetting::Instance().doneCreatDir);
        EXPECT_TRUE(GlobalSetting::Instance().videoHw);
        EXPECT_EQ(Stored(L"doneCreatDir"), L"<none>");
        EXPECT_TRUE(main_->outdirChanged.empty());
        // m_hWnd is tested first because the toast window may never have been created.
        EXPECT_FALSE(GetToastOwn()->m_hWnd && GetToastOwn()->IsWindowVisible());
    }
}

// A settings file that cannot be written is not confirmed as saved: the user is told, and
// the values still hold for this run.
TEST_F(DlgFileComSetTest, ASettingsFileThatCannotBeWrittenIsReported) {
    CFileIni ini;
    ini.SetFile(GetConfigIniPath());
    ini.section = L"PUBLIC";
    ini.WriteBool(L"doneCreatDir", true);
    std::string before = pressa::test::read_file(Config());
    // Read-only for everyone; `before` lets the test prove the file kept its contents.
    fs::permissions(Config(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::wstring> lines;
    SStringW title;
    bool toastShown = true;
    INT_PTR r = Run([&](SDlgFileComSet&, TestDriver& d) {
        d.Click(L"check_done_creatNewDir");
        // Registered before the confirm click, because the warning box runs its own modal loop
        // inside that click.
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* box) {
            auto* tip = static_cast<SDlgTipChina*>(box);
            for (const SStringW& l : tip->GetLines()) lines.push_back(l);
            title = box->GetWindowText();
            // Records whether the toast is up while the warning is still open.
            toastShown = GetToastOwn()->m_hWnd && GetToastOwn()->IsWindowVisible();
            TestDriver(box).Click(L"btn_ok");
        });
        d.Click(L"btn_set_ok");
    });
    EXPECT_EQ(r, SDlgFileComSet::kResultClose);
    EXPECT_EQ(title, L"提示");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"配置保存失败，设置仅在本次运行中有效");
    EXPECT_EQ(lines[1], L"无法写入配置文件：" + std::wstring(GetConfigIniPath().c_str()));
    EXPECT_FALSE(toastShown);
    EXPECT_FALSE(GetToastOwn()->m_hWnd && GetToastOwn()->IsWindowVisible()) << "no \"配置成功\"";
    EXPECT_EQ(pressa::test::read_file(Config()), before);
    // The confirmed value is in use even though it could not be stored.
    EXPECT_FALSE(GlobalSetting::Instance().doneCreatDir) << "in use for this run";
    EXPECT_EQ(main_->outdirChanged, std::vector<int>{0});
}

TEST_F(DlgFileComSetTest, AtLeastTheContentsLeastSizeCentredOverTheMainWindow) {
    struct Case {
        const char* what;
        const wchar_t* layout;
        int scale;
        int width, height;
    };
    // 320×148 scaled by 125 % gives 400×185; root margins add 20 and 40 to give 340×188; the
    // program's own layout needs 360×196, which becomes 540×294 at 150 %.
    const Case cases[] = {
        {"100 %", L"LAYOUT:small_set", 100, 320, 148},
        {"125 % with zero margins", L"LAYOUT:small_set", 125, 400, 185},
        {"the root's margins come on top", L"LAYOUT:small_set_margin", 100, 340, 188},
        {"the program's layout is larger already", L"LAYOUT:dlg_file_com_set", 100, 360, 196},
        {"and at 150 %", L"LAYOUT:dlg_file_com_set", 150, 540, 294},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDisplayScale(c.scale);
        CRect rc, mask;
        Run(
            [&](SDlgFileComSet& dlg, TestDriver&) {
                rc = dlg.GetWindowRect();
                // The dialog's centre is compared with the centre of the mask window it reports.
                mask = dlg.GetMaskWnd()->GetWindowRect();
                dlg.EndDialog(8);
            },
            c.layout);
        EXPECT_EQ(rc.Width(), c.width);
        EXPECT_EQ(rc.Height(), c.height);
        EXPECT_LE(std::abs((rc.left + rc.right) / 2 - (mask.left + mask.right) / 2), 1);
        EXPECT_LE(std::abs((rc.top + rc.bottom) / 2 - (mask.top + mask.bottom) / 2), 1);
    }
}

}  // namespace
