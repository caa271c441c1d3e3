// The helpers every mission page shares, on a bare page over the GIF page's layout: the list
// header's title, the output-folder group, the pickers, the drop button's highlight and the
// progress timer.
#include "modules/mission/page/mission_page_helpers.h"
#include "ui/drag_hover.h"
#include "ui/out_dir_box.h"
#include "ui/page_pickers.h"
#include "ui/total_progress.h"

#include <algorithm>
#include <filesystem>

#include "modules/mission/mission_manager.h"
#include "tests/modules/mission/fake_sink.h"
#include "tests/modules/mission/page/page_fixture.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using pressa::ui::OutDirFields;

// A page that only holds the output-folder settings; the helpers do the rest.
class BarePage : public ICompressPart {
public:
    static constexpr int kModuleId = 5;
    BarePage(SDlgBaseWnd* host, SCtrlPart* part) : ICompressPart(host, part) {}
    // Three items go in only when the layout gave the box none, each with its index as item data.
    // Then outputType 0 selects item 1 and any other value selects item 0, so the default
    // outputType 1 starts on item 0. lastOutDirChoice keeps that index so a cancelled browse can
    // return to it.
    void OnInitDialog(UINT, WPARAM, LPARAM) override {
        auto* combo = GetPartCtrl()->FindChildByName2<SComboBoxEx>(L"cbx_outdir");
        if (combo->GetCount() == 0)
            for (int i = 0; i < 3; ++i)
                combo->GetListBox()->InsertString(-1,
                                                  std::vector<const wchar_t*>{L"软件路径", L"与源文件目录相同",
                                                                              L"自定义目录"}[static_cast<size_t>(i)],
                                                  i, i);
        combo->SetCurSel(outputType == 0 ? 1 : 0);
        lastOutDirChoice = combo->GetCurSel();
        // Every selection change goes through the shared helper with fresh Settings(). The tests
        // below see page->outputType change after Pick, so the helper writes through these fields.
        combo->subscribeEvent(EventCBSelChanging::EventID, [this](SOUI::EventArgs* e) {
            pressa::ui::OnOutDirSelChange(*this, Settings(), e);
            return true;
        });
    }
    void OnCommand(UINT, UINT, LPARAM) override {}
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        // Counting WM_BROWSE_OUTDIR lets the tests see when a pick of item 2 actually asks for the
        // folder picker.
        if (msg == WM_BROWSE_OUTDIR) ++browseRequests;
        return 0;
    }
    void OnCopyData(WPARAM, LPARAM) override {}
    void OnSettingChanged(bool) override {}
    // Activation goes through the shared helper, and ActivationStartsTheOneSecondTimer shows that
    // it starts the progress timer.
    bool OnActivate(int, LPARAM) override { return ::OnActivate(*this); }
    bool CanClose() override { return true; }
    bool IsBusy() const override { return false; }
    bool ConfirmSwitch(const std::wstring&) override { return true; }
    void RefreshListState() override {}
    void LoadFiles(std::vector<std::wstring>) override {}
    CPMissionManager& GetManager() { return *manager; }

    // Built anew on each call from outdir and outputType, the two fields the output-folder helpers
    // read and set.
    OutDirFields Settings() { return {outdir, outputType}; }

    std::wstring outdir = L"/tmp/out/";
    int32_t outputType = 1;
    int browseRequests = 0;
    // The fixture stops the page's missions when it closes; this page has none.
    struct NoMissions : CPMissionCreateFactory {
        // Returning nullptr keeps the manager empty, so stopping the page's missions on close has
        // nothing to do.
        CPIMission* CreateMission(CPInfoItem*) override { return nullptr; }
    } factory;
    // factory and sink are declared before manager, so they exist when manager gets their
    // addresses and are destroyed after it.
    FakeMessageSink sink;
    std::unique_ptr<CPMissionManager> manager = std::make_unique<CPMissionManager>(&factory, &sink);
};

class PageHelpersTest : public MissionPageTest<BarePage> {
protected:
    void SetUp() override {
        MissionPageTest::SetUp();
        // The bare page runs over the GIF page's layout, so every control the helpers look up by
        // name (cbx_outdir, btn_opendir, lv_gif_header, btnDropfile) is present.
        OpenPage("part_gif", "part_gif_compress");
        combo = host->FindChildByName2<SComboBoxEx>(L"cbx_outdir");
        openDir = host->FindChildByName(L"btn_opendir");
        ASSERT_NE(combo, nullptr);
    }
    // The user picks an item in the drop-down.
    void Pick(int item) {
        // Like a real pick, the selection moves before the changing event fires, with the old and
        // new index set on the event; the handler must read the old index from the event or from
        // lastOutDirChoice.
        int old = combo->GetCurSel();
        combo->SetCurSel(item);
        EventCBSelChanging e(combo);
        e.nOldSel = old;
        e.nNewSel = item;
        combo->FireEvent(e);
    }

    SComboBoxEx* combo = nullptr;
    SOUI::SWindow* openDir = nullptr;
    TempDir dir{"pressa-page-helpers"};
};

TEST_F(PageHelpersTest, TheHeaderCountsTheRows) {
    auto* header = host->FindChildByName2<SCtrlHeaderCtrl>(L"lv_gif_header");
    // With 0 rows the first column's title carries no count. With 3 rows it gains the count in
    // full-width brackets.
    pressa::ui::UpdateHeaderTitle(header, 0);
    EXPECT_EQ(header->GetItemText(0), L"   文件名称");
    pressa::ui::UpdateHeaderTitle(header, 3);
    EXPECT_EQ(header->GetItemText(0), L"   文件名称（3）");
}

TEST_F(PageHelpersTest, TheShownFolderTakesTheProductSubFolderWhateverTheTrailingSlash) {
    // doneCreatDir decides whether the shown folder gets the product subfolder. Both "/data/out/"
    // and "/data/out" end up as the same path with exactly one slash before and after the
    // subfolder. With the flag off the folder comes back untouched.
    GlobalSetting::Instance().doneCreatDir = true;
    const std::wstring expected = L"/data/out/砾森图片压缩软件(联运版)/";
    EXPECT_EQ(pressa::ui::ShownOutputFolder(L"/data/out/"), expected);
    EXPECT_EQ(pressa::ui::ShownOutputFolder(L"/data/out"), expected);
    GlobalSetting::Instance().doneCreatDir = false;
    EXPECT_EQ(pressa::ui::ShownOutputFolder(L"/data/out/"), L"/data/out/");
}

TEST_F(PageHelpersTest, TheChoiceOfFolderSetsTheOutputTypeTheButtonAndTheTip) {
    page->outdir = L"/home/user/一个相当长的输出文件夹名称/用来看中间省略的效果/再长一点/";
    // Item 0 shows the custom folder shortened with "..." to fit the box, while the tip (checked
    // below) keeps the whole path.
    pressa::ui::UpdateOutDirText(*page, page->outdir);
    EXPECT_NE(combo->GetLBText(0), SOUI::SStringW(page->outdir)) << "item 0 is shortened to the box";
    EXPECT_NE(combo->GetLBText(0).Find(L"..."), -1);

    // Item 1, beside the source, sets outputType 0, disables the open-folder button and empties
    // the tip, since there is no single folder to open.
    Pick(1);
    EXPECT_EQ(page->outputType, 0);
    EXPECT_TRUE(openDir->IsDisabled());
    EXPECT_EQ(combo->GetAttribute(L"tip"), L"");
    EXPECT_EQ(page->lastOutDirChoice, 1);

    // Item 0 sets outputType back to 1, enables the button and puts the full folder in the tip.
    Pick(0);
    EXPECT_EQ(page->outputType, 1);
    EXPECT_FALSE(openDir->IsDisabled());
    EXPECT_EQ(combo->GetAttribute(L"tip"), SOUI::SStringW(page->outdir)) << "the tip holds the whole folder";
    EXPECT_EQ(page->lastOutDirChoice, 0);

    // Item 2 opens the picker only once the combo box's event is over.
    Pick(2);
    // Nothing is counted until the queued work runs. lastOutDirChoice stays 0 because item 2 is
    // only a request to browse, not a choice to return to.
    EXPECT_EQ(page->browseRequests, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_EQ(page->browseRequests, 1);
    EXPECT_EQ(page->lastOutDirChoice, 0);
}

TEST_F(PageHelpersTest, APickedFolderBecomesTheOutputAndACancelledPickRestoresTheChoice) {
    // Cancelled after item 2: the earlier choice (beside the source) comes back.
    Pick(1);
    Pick(2);
    pressa::ui::OnBrowseOutDir(*page, page->Settings());
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(page->outputType, 0);

    fs::path picked = dir / "选中的文件夹";
    fs::create_directories(picked);
    // With one folder scripted, the browse takes it as outdir with a trailing "/" added, switches
    // to item 0 and outputType 1, records 0 as the last choice and shows the folder in the tip.
    chooserPicks = {Utf8ToWString(picked.string())};
    Pick(2);
    pressa::ui::OnBrowseOutDir(*page, page->Settings());
    EXPECT_EQ(page->outdir, Utf8ToWString(picked.string()) + L"/");
    EXPECT_EQ(page->outputType, 1);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(page->lastOutDirChoice, 0);
    EXPECT_EQ(combo->GetAttribute(L"tip"), SOUI::SStringW(page->outdir));
    EXPECT_TRUE((chooserOptions & FOS_PICKFOLDERS) != 0);
}

TEST_F(PageHelpersTest, OpeningTheOutputFolderMakesItFirst) {
    GlobalSetting::Instance().doneCreatDir = true;
    // outdir has no trailing slash here. With doneCreatDir on, opening makes the product subfolder
    // on disk and opens it with a trailing slash, exactly once.
    page->outdir = Utf8ToWString(dir.str()) + L"/out";
    fs::create_directories(dir / "out");
    pressa::ui::OnOpenOutDir(*page, page->outdir);
    fs::path made = dir / "out" / "砾森图片压缩软件(联运版)";
    EXPECT_TRUE(fs::is_directory(made));
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders[0], Utf8ToWString(made.string()) + L"/");
}

TEST_F(PageHelpersTest, ThePickersAskForSeveralExistingItems) {
    std::vector<std::wstring> paths;
    chooserPicks = {L"/a.gif", L"/b.gif"};
    // PickFiles asks for several existing files and no folders, and hands back the scripted paths
    // in order.
    EXPECT_EQ(pressa::ui::PickFiles(host->m_hWnd, nullptr, 0, paths), S_OK);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/a.gif", L"/b.gif"}));
    EXPECT_TRUE((chooserOptions & FOS_ALLOWMULTISELECT) && (chooserOptions & FOS_FILEMUSTEXIST));
    EXPECT_FALSE(chooserOptions & FOS_PICKFOLDERS);

    chooserPicks = {L"/photos", L"/videos"};
    // PickFolder appends to paths instead of replacing them: 2 files plus 2 folders gives 4. It
    // asks for several folders.
    EXPECT_EQ(pressa::ui::PickFolder(host->m_hWnd, paths), S_OK);
    EXPECT_EQ(paths.size(), 4u) << "appended";
    EXPECT_TRUE((chooserOptions & FOS_PICKFOLDERS) && (chooserOptions & FOS_ALLOWMULTISELECT));

    // A cancelled pick returns kPickCancelled and leaves paths at 4.
    EXPECT_EQ(pressa::ui::PickFiles(host->m_hWnd, nullptr, 0, paths), pressa::ui::kPickCancelled);
    EXPECT_EQ(paths.size(), 4u);
}

// Adding folders adds the files in them and in their subfolders; a cancel adds nothing.
TEST_F(PageHelpersTest, PickingFoldersGivesTheFilesInThem) {
    const fs::path photos = dir / "photos", empty = dir / "empty";
    // photos holds a.jpg and a nested 2024/b.jpg, and empty holds nothing. Both folders are
    // picked, and files starts with /kept.jpg to show that results are appended.
    dir.write("photos/a.jpg", "x");
    dir.write("photos/2024/b.jpg", "x");
    fs::create_directories(empty);
    chooserPicks = {Utf8ToWString(photos.string()), Utf8ToWString(empty.string())};
    std::vector<std::wstring> files{L"/kept.jpg"};
    EXPECT_EQ(pressa::ui::PickFilesInFolders(host->m_hWnd, files), S_OK);
    EXPECT_TRUE(chooserOptions & FOS_PICKFOLDERS);
    // The walk's order isn't fixed, so the list is sorted before comparing. The nested b.jpg is
    // found, the empty folder adds nothing and /kept.jpg stays.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{L"/kept.jpg", Utf8ToWString((photos / "2024" / "b.jpg").string()),
                                                Utf8ToWString((photos / "a.jpg").string())}));

    chooserPicks.clear();
    // With no scripted picks the chooser counts as cancelled and files keeps its 3 entries.
    EXPECT_EQ(pressa::ui::PickFilesInFolders(host->m_hWnd, files), pressa::ui::kPickCancelled);
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(PageHelpersTest, PickingFilesWithoutTypesOffersAllFiles) {
    std::vector<pressa::ui::FileType> types;
    // A chooser that records the filter list it is given replaces the factory, so the call below
    // can be inspected.
    pressa::ui::SetFileChooserFactory([&] {
        struct Recorder : ScriptedChooser {
            Recorder(std::vector<std::wstring>* n, DWORD* o, std::vector<pressa::ui::FileType>* t)
                : ScriptedChooser(n, o), types(t) {}
            void SetFileTypes(const std::vector<pressa::ui::FileType>& t) override { *types = t; }
            std::vector<pressa::ui::FileType>* types;
        };
        return std::make_unique<Recorder>(&chooserPicks, &chooserOptions, &types);
    });
    std::vector<std::wstring> paths;
    // A null type list with a count of 0 yields exactly one entry, matching every file.
    pressa::ui::PickFiles(host->m_hWnd, nullptr, 0, paths);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].name, L"All File Suport(*.*)");
    EXPECT_EQ(types[0].pattern, L"*.*");
}

TEST_F(PageHelpersTest, TheDropButtonLightsUpOnlyWhileItShows) {
    SOUI::SWindow* drop = host->FindChildByName(L"btnDropfile");
    // The drop button takes the hover state on drag enter and loses it on drag leave. Once hidden,
    // a drag enter leaves it unhovered.
    pressa::ui::OnDragEnter(*page);
    EXPECT_TRUE(drop->GetState() & SOUI::WndState_Hover);
    pressa::ui::OnDragLeave(*page);
    EXPECT_FALSE(drop->GetState() & SOUI::WndState_Hover);
    drop->SetVisible(FALSE);
    pressa::ui::OnDragEnter(*page);
    EXPECT_FALSE(drop->GetState() & SOUI::WndState_Hover);
}

TEST_F(PageHelpersTest, ActivationStartsTheOneSecondTimer) {
    // OpenPage already activated the page, so the progress timer runs with a 1000 ms period.
    // StopProgressTimer stops it.
    EXPECT_TRUE(clock_.IsRunning(host->m_hWnd, pressa::mission::kProgressTimerId));
    EXPECT_EQ(clock_.Period(host->m_hWnd, pressa::mission::kProgressTimerId), 1000);
    StopProgressTimer(*page);
    EXPECT_FALSE(clock_.IsRunning(host->m_hWnd, pressa::mission::kProgressTimerId));
}

}  // namespace
}  // namespace pressa::test
