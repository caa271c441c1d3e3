// File intake: WM_LOAD_FILES, the loading dialog and its loader thread, the failure list and
// the switch to the module; drops of files and folders on the home tiles.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kit/progress.h"
#include "services/global_setting.h"
#include "tests/app/window/main_window_fixture.h"

using pressa::services::kProductDisplayName;

namespace fs = std::filesystem;

namespace pressa::test {
namespace {

// Files are written under files_ with the content "x", and the page hooks let a test pause the
// loader thread at a chosen path.
class FileIntake : public MainWindowTest {
protected:
    fs::path File(const std::string& name) { return files_.write(name, "x"); }
    std::vector<std::wstring> Files(const std::vector<std::string>& names) {
        std::vector<std::wstring> out;
        for (const std::string& name : names) out.push_back(File(name).wstring());
        return out;
    }
    // The loader of that page waits before path `index` until released (or cancelled).
    void HoldAt(int id, int index) {
        // The hook sets reached_ so onModal_ can wait until the loader is mid-load, then polls
        // every millisecond, which lets the test act on the loading dialog while the thread is
        // held.
        Page(id)->beforePath = [this, id, index](int i) {
            if (i != index) return;
            reached_ = true;
            while (!released_ && Page(id)->cancel == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    void Load(std::vector<std::wstring> paths, int id) {
        // PostLoadFiles only posts WM_LOAD_FILES, so nothing is loaded or shown until Settle runs
        // the message loop.
        ASSERT_TRUE(pressa::ui::PostLoadFiles(main_->m_hWnd, paths, static_cast<pressa::ui::ModuleId>(id)));
    }

    // These are atomics because the loader thread writes reached_ and reads released_, while the
    // onModal_ hook on the UI side does the reverse.
    std::atomic<bool> reached_{false};
    std::atomic<bool> released_{false};
};

TEST_F(FileIntake, NoFileShowsTheTipAndNoLoadingDialog) {
    ASSERT_NE(Build(), nullptr);
    // An empty list shows only the tip, with no loading dialog, and the module stays 0.
    Load({}, 1);
    Settle();
    ASSERT_EQ(SeenLayouts(), std::vector<std::wstring>{L"dlg_tip"});
    EXPECT_EQ(seen_[0].lines, std::vector<std::wstring>{L"没有可识别的文件格式!"});
    EXPECT_EQ(CurrentModule(), 0);
    // A module without a page, or no module at all: the list goes and nothing shows.
    Load(Files({"a.jpg"}), 9);
    Load(Files({"b.jpg"}), 0);
    // seen_ still holds just the first tip, so neither the page-less id 9 nor id 0 added a dialog.
    Settle();
    EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(FileIntake, OneAcceptedFileLoadsWithoutAFailureListAndOpensTheModule) {
    ASSERT_NE(Build(), nullptr);
    const std::vector<std::wstring> one = Files({"photo.jpg"});
    Load(one, 1);
    Settle();
    EXPECT_EQ(SeenLayouts(), std::vector<std::wstring>{L"dlg_loading_files"});
    EXPECT_EQ(Page(1)->Files(), one);
    EXPECT_EQ(CurrentModule(), 1);
    EXPECT_TRUE(Find(L"btn_imagecomress")->IsChecked());
    EXPECT_EQ(Page(1)->loading, 0);
    EXPECT_EQ(main_->GetLoadingDialog(), nullptr);
    // Loading into the current module again does not switch (nor ask) anything.
    Load(Files({"second.jpg"}), 1);
    Settle();
    // The second load adds to the first instead of replacing it, so the count is 2.
    EXPECT_EQ(Page(1)->FileCount(), 2u);
    EXPECT_TRUE(Page(1)->askedTitles.empty());
    EXPECT_EQ(Page(1)->refreshCount, 1) << "WM_FILE_ADDED reached the page once it was current";
}

TEST_F(FileIntake, TenThousandPathsWithFailuresGroupedByReason) {
    ASSERT_NE(Build(), nullptr);
    // Only .jpg paths are accepted. Every other path is refused with one of two reasons, and the
    // failure list groups its rows by these reasons.
    Page(1)->accept = [](const std::wstring& path, std::wstring& reason) {
        if (path.ends_with(L".jpg")) return true;
        reason = path.ends_with(L".dup") ? L"已存在重复文件" : L"不支持该文件格式";
        return false;
    };
    std::vector<std::wstring> paths;
    // With i % 10, the values 0 to 6 give .jpg (7000 files), 7 and 8 give .txt (2000) and 9 gives
    // .dup (1000), so 3000 paths fail.
    for (int i = 0; i < 10'000; ++i)
        paths.push_back(L"/photos/" + std::to_wstring(i) + (i % 10 < 7 ? L".jpg" : i % 10 < 9 ? L".txt" : L".dup"));
    int barMax = -1;
    // The upper end of the progress bar's range is read when the loading dialog opens; it must
    // equal the number of paths, 10000.
    onModal_ = [&](SOUI::SHostDialog* dialog) {
        if (auto* bar = dialog->FindChildByName2<SOUI::SProgress>(L"proProgress")) bar->GetRange(nullptr, &barMax);
    };
    Load(paths, 1);
    Settle();
    ASSERT_EQ(SeenLayouts(), (std::vector<std::wstring>{L"dlg_loading_files", L"dlg_error_result"}));
    EXPECT_EQ(barMax, 10'000);
    const SeenDialog& failures = seen_[1];
    EXPECT_EQ(failures.message, L"3000 个文件导入失败，请检查失败原因");
    // One title per reason (in text order), then its paths numbered from 1.
    ASSERT_EQ(failures.rows.size(), 3002u);
    EXPECT_EQ(failures.rows[0].text, L"不支持该文件格式");
    EXPECT_EQ(failures.rows[1].text, L"1. /photos/7.txt");
    EXPECT_EQ(failures.rows[2001].text, L"已存在重复文件");
    EXPECT_EQ(failures.rows[2002].text, L"1. /photos/9.dup");
    EXPECT_EQ(failures.rows.back().text, L"1000. /photos/9999.dup");
    EXPECT_EQ(Page(1)->FileCount(), 7000u);
    EXPECT_EQ(CurrentModule(), 1);
}

TEST_F(FileIntake, AFailedOnlyLoadReportsAndDoesNotSwitch) {
    ASSERT_NE(Build(), nullptr);
    // Both a missing file and a directory fail, so no path is accepted: two failures, an empty
    // page, and no switch of module.
    Load({(files_.path() / "missing.jpg").wstring(), files_.path().wstring()}, 2);
    Settle();
    ASSERT_EQ(SeenLayouts(), (std::vector<std::wstring>{L"dlg_loading_files", L"dlg_error_result"}));
    EXPECT_EQ(seen_[1].message, L"2 个文件导入失败，请检查失败原因");
    EXPECT_EQ(CurrentModule(), 0) << "the page holds no file: -1 switches nothing";
}

TEST_F(FileIntake, ARequestWhileALoadRunsIsDropped) {
    ASSERT_NE(Build(), nullptr);
    // The loader holds before the second path, so the first load is still running when the second
    // request is sent.
    HoldAt(1, 1);
    LRESULT second = 0;
    onModal_ = [&](SOUI::SHostDialog* dialog) {
        if (dialog->GetHostAttr().name != L"dlg_loading_files") return;
        ASSERT_TRUE(Await([&] { return reached_.load(); }));
        auto* list = new pressa::ui::LoadFilesList(Files({"other.png"}));
        // SendMessage returns the handler's result at once. A result of 1 together with an empty
        // page 2 means the request was turned away, not queued.
        second = main_->SendMessage(WM_LOAD_FILES, reinterpret_cast<WPARAM>(list), 2);
        // Releasing the hold lets the first load finish with both files, and only one loading
        // dialog is ever shown.
        released_ = true;
    };
    Load(Files({"a.jpg", "b.jpg"}), 1);
    Settle();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(SeenLayouts(), std::vector<std::wstring>{L"dlg_loading_files"});
    EXPECT_EQ(Page(1)->FileCount(), 2u);
    EXPECT_EQ(Page(2)->FileCount(), 0u);
}

TEST_F(FileIntake, EscapeStopsTheLoadKeepsWhatWasTakenAndStillSwitches) {
    ASSERT_NE(Build(), nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    const std::vector<std::wstring> paths = Files(names);
    // The hold before the fourth of ten paths means three were taken: 3/10 gives the "30% - "
    // prefix on the title.
    HoldAt(3, 3);
    std::wstring shownDuringLoad;
    onModal_ = [&](SOUI::SHostDialog* dialog) {
        if (dialog->GetHostAttr().name != L"dlg_loading_files") return;
        ASSERT_TRUE(Await([&] { return reached_.load(); }));
        // The taskbar entry shows how far the load got.
        ASSERT_TRUE(Await([&] { return main_->GetTitleProgress().ShownTitle().starts_with(L"30% - "); }));
        shownDuringLoad = main_->GetTitleProgress().ShownTitle();
        // Escape sets the page's cancel flag, which ends the hold loop; the loader stops with
        // three files, and afterwards cancel and loading are both back to 0.
        TestDriver(dialog).Key(VK_ESCAPE);
    };
    Load(paths, 3);
    Settle();
    EXPECT_EQ(shownDuringLoad, std::wstring(L"30% - ") + kProductDisplayName);
    // Once the load has ended, the title loses its percentage prefix.
    EXPECT_EQ(main_->GetTitleProgress().ShownTitle(), kProductDisplayName);
    EXPECT_EQ(Page(3)->currentIndex, 3);
    EXPECT_EQ(Page(3)->Files(), std::vector<std::wstring>(paths.begin(), paths.begin() + 3));
    EXPECT_EQ(Page(3)->loading, 0);
    EXPECT_EQ(Page(3)->cancel, 0);
    EXPECT_EQ(SeenLayouts(), std::vector<std::wstring>{L"dlg_loading_files"});
    EXPECT_EQ(CurrentModule(), 3) << "the end of the load still arrives and switches";
}

TEST_F(FileIntake, TheCloseButtonStopsTheLoaderToo) {
    ASSERT_NE(Build(), nullptr);
    // The hold is before the very first path, so closing leaves the page empty, and with no file
    // taken the module does not switch.
    HoldAt(1, 0);
    onModal_ = [&](SOUI::SHostDialog* dialog) {
        if (dialog->GetHostAttr().name != L"dlg_loading_files") return;
        ASSERT_TRUE(Await([&] { return reached_.load(); }));
        ASSERT_TRUE(TestDriver(dialog).Click(L"btn_close"));
    };
    Load(Files({"a.jpg", "b.jpg"}), 1);
    Settle();
    EXPECT_EQ(Page(1)->FileCount(), 0u);
    EXPECT_EQ(CurrentModule(), 0);
}

TEST_F(FileIntake, AFolderDroppedOnATileLoadsEveryFileBelowIt) {
    ASSERT_NE(Build(), nullptr);
    const fs::path album = files_.path() / "album";
    std::vector<std::wstring> expected;
    // The folder nests two levels deep and one folder name holds a space, so the drop must walk
    // the whole tree.
    for (const char* name : {"album/a.png", "album/b.png", "album/trip/c.png", "album/trip/day 2/d.png"})
        expected.push_back(File(name).wstring());
    const std::wstring loose = File("loose.png").wstring();
    driver_->DropFiles(L"moudle_imagecompress", {album.wstring(), loose});
    Settle();
    std::vector<std::wstring> files = Page(1)->Files();
    // Both lists are sorted because the order in which a folder walk returns files isn't fixed.
    std::sort(files.begin(), files.end());
    expected.push_back(loose);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(CurrentModule(), 1);
    EXPECT_FALSE(Find(L"img_moudle_hove")->IsVisible()) << "the drop ends the drag's highlight";
}

TEST_F(FileIntake, DropsBesideTheTilesOrWithoutFilesLoadNothing) {
    ASSERT_NE(Build(), nullptr);
    const std::vector<SOUI::SStringW> one = {File("a.gif").wstring()};
    // Between the first two tiles of the first row.
    SOUI::CRect left = Find(L"moudle_imagecompress")->GetWindowRect();
    SOUI::CRect right = Find(L"moudle_videocompress")->GetWindowRect();
    ASSERT_LT(left.right, right.left);
    // The drop point is halfway across the gap between the two tiles, at the tiles' vertical
    // centre, so it lies on neither tile.
    const SOUI::CPoint gap((left.right + right.left) / 2, left.CenterPoint().y);
    main_->OnNativeDrag(0, gap, &one, 0);
    main_->OnNativeDrag(2, gap, &one, 0);
    Settle();
    EXPECT_TRUE(seen_.empty());

    // Data without a file list (text, a web address) on a tile: the tip.
    const SOUI::CPoint tile = Find(L"moudle_gifcompress")->GetWindowRect().CenterPoint();
    main_->OnNativeDrag(0, tile, &one, 0);
    // A drop carrying no file list on a tile shows the tip, and the tile's page 5 gets nothing.
    main_->OnNativeDrag(2, tile, nullptr, 0);
    Settle();
    ASSERT_EQ(SeenLayouts(), std::vector<std::wstring>{L"dlg_tip"});
    EXPECT_EQ(seen_[0].lines, std::vector<std::wstring>{L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"});
    EXPECT_EQ(Page(5)->FileCount(), 0u);
}

TEST_F(FileIntake, ADragOverATileShowsItsHoverFaceUntilItLeaves) {
    ASSERT_NE(Build(), nullptr);
    const std::vector<SOUI::SStringW> one = {File("a.mp4").wstring()};
    SOUI::SWindow* normal = Find(L"video_moudle_normal");
    SOUI::SWindow* hover = Find(L"video_moudle_hove");
    // Over a tile, the drag is answered with DROPEFFECT_LINK, and the tile's hover face replaces
    // its normal face.
    EXPECT_EQ(driver_->DragFilesOver(Find(L"moudle_videocompress")->GetWindowRect().CenterPoint(), one),
              DROPEFFECT_LINK);
    EXPECT_TRUE(hover->IsVisible());
    EXPECT_FALSE(normal->IsVisible());
    driver_->DragLeave();
    EXPECT_FALSE(hover->IsVisible());
    EXPECT_TRUE(normal->IsVisible());
    // The pointer alone does the same.
    ASSERT_TRUE(driver_->Hover(L"moudle_pdfcompress"));
    EXPECT_TRUE(Find(L"pdf_moudle_hove")->IsVisible());
    driver_->Leave();
    EXPECT_FALSE(Find(L"pdf_moudle_hove")->IsVisible());
}

}  // namespace
}  // namespace pressa::test
