// The image page from end to end on real pictures: drops through the loader into the list,
// runs to outputs and their result dialogs, a stop in the middle and a later start, closing
// and leaving while a run is busy, and the payloads of the page's messages.
#include <fstream>
#include <map>
#include <set>

#include "services/ini.h"
#include "tests/modules/image/page/page_fixture.h"
#include "ui/compress_part.h"

using pressa::ui::AttachPartHandler;

namespace pressa::test {
namespace {

// Content hash of every file below a folder, by path.
std::map<std::string, size_t> HashTree(const fs::path& root) {
    std::map<std::string, size_t> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().string()] = std::hash<std::string>()(pressa::test::read_file(e.path()));
    return out;
}

std::vector<fs::path> FilesIn(const fs::path& root) {
    std::vector<fs::path> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

int RowsInState(CiFileList& list, int state) {
    int n = 0;
    for (size_t i = 0; i < list.Count(); ++i) n += list.GetAt(i).state == state ? 1 : 0;
    return n;
}

class PageEndToEndTest : public ImagePageTest {
protected:
    // Photographs big enough for a run to be stopped in its middle.
    std::vector<fs::path> MakePhotos(int n) {
        std::vector<fs::path> files;
        for (int i = 0; i < n; ++i) {
            files.push_back(src_ / ("photo" + std::to_string(i) + ".jpg"));
            pressa::test::MakeNoiseJpeg(files.back(), 1600, 1200);
        }
        return files;
    }
};

TEST_F(PageEndToEndTest, DroppedFilesAndFoldersRunToOutputsAndTheirReport) {
    // A folder with pictures (one in a sub-folder), a file the loader cannot take, a picture
    // that is cut short (read fine, fails to convert), and a picture dropped on its own.
    fs::create_directories(src_ / "trip" / "day2");
    pressa::test::MakeNoiseJpeg(src_ / "trip" / "a.jpg", 160, 120);
    pressa::test::MakeFixture(pressa::test::Fixture::PngAlpha, src_ / "trip" / "day2" / "b.png");
    pressa::test::MakeFixture(pressa::test::Fixture::Truncated, src_ / "trip" / "cut.jpg");
    pressa::test::MakeFixture(pressa::test::Fixture::TextAsJpg, src_ / "trip" / "text.jpg");
    std::ofstream(src_ / "trip" / "notes.txt") << "not a picture";
    pressa::test::MakeFixture(pressa::test::Fixture::Bmp, src_ / "single.bmp");
    const auto before = HashTree(src_);

    DropAndLoad({src_ / "trip", src_ / "single.bmp"});
    EXPECT_EQ(main_->loads, 1);
    EXPECT_EQ(main_->lastLoad.size(), 6u) << "the folder's five files and the single one";
    EXPECT_EQ(main_->lastImportModule, 1);
    EXPECT_EQ(main_->lastFailures[L"不支持该文件格式"], std::vector<std::wstring>{W(src_ / "trip" / "notes.txt")});
    EXPECT_EQ(main_->lastFailures[L"解析失败"], std::vector<std::wstring>{W(src_ / "trip" / "text.jpg")});
    ASSERT_EQ(List().Count(), 4u);
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible());
    EXPECT_FALSE(Find(L"winImageRight")->IsDisabled());
    EXPECT_EQ(FindAs<SCtrlHeaderCtrl>(L"lv_header")->GetItemText(0), L"   文件名称（4）");

    // Start; the progress line follows the run on the page's timer.
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    for (size_t i = 0; i < List().Count(); ++i) EXPECT_EQ(List().GetAt(i).state, -1);
    SeenDialog report;
    AnswerNext(&report, SDlgErrorResult::kResultClose);
    ASSERT_TRUE(TestDriver::RunUntil([&] {
        clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
        return report.shown;
    }));
    clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 4/4");

    // One failure among conversions: the failure list with the counts.
    EXPECT_EQ(report.mode, 2);
    EXPECT_EQ(report.message, L"导出完成！成功3个，失败1个，失败原因如下");
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), L"1. " + W(src_ / "trip" / "cut.jpg")),
              report.lines.end());
    EXPECT_EQ(RowsInState(List(), 1), 3);
    EXPECT_EQ(RowsInState(List(), 0), 1);
    for (size_t i = 0; i < List().Count(); ++i) {
        const CiFileItem row = List().GetAt(i);
        EXPECT_EQ(row.progress->load(), 100);
        if (row.state == 1) {
            EXPECT_EQ(row.outputSize, static_cast<int64_t>(fs::file_size(WStringToUtf8(row.outputPath))));
            EXPECT_EQ(fs::path(WStringToUtf8(row.outputPath)).parent_path(), out_);
        }
    }
    // Outputs in the chosen folder, named after their sources, as JPEG; nothing of the failed
    // one; the sources untouched.
    std::set<std::string> names;
    for (const auto& f : FilesIn(out_)) names.insert(f.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.jpg", "single.jpg"}));
    EXPECT_EQ(pressa::test::DecodeFile(out_ / "b.jpg").loader, "jpegload");
    EXPECT_EQ(HashTree(src_), before);

    // The failed row tells why in its status tip.
    page_->GetListView()->RefreshShownItems();
    for (size_t i = 0; i < List().Count(); ++i) {
        if (List().GetAt(i).state != 0) continue;
        SOUI::SWindow* status = page_->GetListView()->GetItemPanel(static_cast<int>(i))->FindChildByName(L"winStatus");
        EXPECT_EQ(status->GetToolTipText().find(L"错误代码：3\r\n错误信息："), 0u);
    }
}

TEST_F(PageEndToEndTest, AllConvertedShowsTheResultBoxWhoseConfirmShowsTheOutput) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 64, 48);
    DropAndLoad({src_ / "a.jpg"});
    resultBoxAnswer = 1;
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(TestDriver::RunUntil([&] { return resultBoxes == 1; }));
    EXPECT_EQ(shownInFileManager, std::vector<std::wstring>{W(out_ / "a.jpg")});
    // The row's own open-folder button shows the same file.
    page_->GetListView()->RefreshShownItems();
    ASSERT_TRUE(drv_->Click(page_->GetListView()->GetItemPanel(0)->FindChildByName(L"btn_lvopenfiledir")));
    EXPECT_EQ(shownInFileManager.size(), 2u);
}

TEST_F(PageEndToEndTest, AStopInTheMiddleLeavesNoPartOutputAndALaterStartDoesTheRest) {
    const std::vector<fs::path> files = MakePhotos(6);
    const auto before = HashTree(src_);
    DropAndLoad({src_});
    ASSERT_EQ(List().Count(), 6u);
    Bll().GetPool().SetWorkerLimit(1);

    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(TestDriver::RunUntil([&] { return RowsInState(List(), 1) >= 1; }));
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));  // stop
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->maskShows, 1);
    EXPECT_EQ(main_->maskDepth, 0);

    // Stopped rows are out of the run: waiting again, at 0, offering to start.
    const int converted = RowsInState(List(), 1);
    const int stopped = RowsInState(List(), -2);
    EXPECT_GE(converted, 1);
    EXPECT_GE(stopped, 1);
    EXPECT_EQ(converted + stopped, 6);
    page_->GetListView()->RefreshShownItems();
    for (size_t i = 0; i < List().Count(); ++i) {
        const CiFileItem row = List().GetAt(i);
        if (row.state != -2) continue;
        EXPECT_EQ(row.progress->load(), 0);
        EXPECT_EQ(row.rowButton, RowButtonMode::Start);
        SOUI::SWindow* panel = page_->GetListView()->GetItemPanel(static_cast<int>(i));
        if (panel) {
            EXPECT_EQ(panel->FindChildByName(L"item_txt_status")->GetWindowText(), L"待处理");
        }
    }
    // No output of a stopped file, none half written.
    const auto outputs = FilesIn(out_);
    EXPECT_EQ(static_cast<int>(outputs.size()), converted);
    for (const auto& f : outputs) EXPECT_TRUE(pressa::test::DecodeFile(f).ok) << f;
    EXPECT_EQ(resultBoxes, 1) << "converted and stopped files, no failure: the result box";

    // A later start takes every file again; the stopped ones get their outputs.
    Bll().GetPool().SetWorkerLimit(4);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    ASSERT_TRUE(WaitForRunEnd());
    TestDriver::RunUntilIdle();
    EXPECT_EQ(RowsInState(List(), 1), 6);
    for (const auto& f : files) EXPECT_TRUE(fs::exists(out_ / f.filename())) << f;
    EXPECT_EQ(HashTree(src_), before);
}

TEST_F(PageEndToEndTest, ClosingWhileARunIsBusyAsksOnceStopsAndSaves) {
    MakePhotos(5);
    const auto before = HashTree(src_);
    DropAndLoad({src_});
    Bll().GetPool().SetWorkerLimit(1);
    ASSERT_TRUE(drv_->Click(L"radio_cmpsRatio"));  // a setting that must survive the close
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));

    SeenDialog question;
    AnswerNext(&question, SDlgTipChina::kResultOk);
    ::PostMessage(main_->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(TestDriver::RunUntil([&] { return main_->destroyedByClose; }, std::chrono::seconds(120)));
    EXPECT_TRUE(question.shown);
    EXPECT_EQ(main_->closeRequests, 2) << "the page's own close comes back once, without a question";
    EXPECT_TRUE(page_->readyToClose);
    EXPECT_EQ(main_->maskShows, 1);
    EXPECT_EQ(main_->maskHides, 1);
    EXPECT_EQ(Bll().GetPool().GetTaskCount(), 0u);
    EXPECT_EQ(List().Count(), 0u) << "the module's list is emptied on the way out";
    for (const auto& f : FilesIn(out_)) EXPECT_TRUE(pressa::test::DecodeFile(f).ok) << f;
    EXPECT_EQ(HashTree(src_), before);
    // The settings were saved.
    CFileIni ini;
    ini.SetFile(GetImageIniPath());
    ini.section = L"IMGPARAM";
    EXPECT_EQ(ini.GetInt(L"mode", -1), 1);
}

TEST_F(PageEndToEndTest, LeavingThePageAsksBeforeEmptyingTheList) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    DropAndLoad({src_ / "a.jpg"});
    SeenDialog no, yes;
    AnswerNext(&no, SDlgTipChina::kResultNo);
    EXPECT_FALSE(page_->ConfirmSwitch(L"视频压缩"));
    EXPECT_EQ(no.lines, std::vector<std::wstring>{L"切换将清空当前列表文件\n是否确认切换至视频压缩？"});
    EXPECT_EQ(List().Count(), 1u);
    AnswerNext(&yes, SDlgTipChina::kResultOk);
    EXPECT_TRUE(page_->ConfirmSwitch(L"视频压缩"));
    EXPECT_EQ(List().Count(), 0u);
    // An empty page is left without a question.
    EXPECT_TRUE(page_->ConfirmSwitch(L"GIF压缩"));
    // Coming back keeps the panel and the timer; only the refresh runs.
    main_->Part()->SSendMessage(WM_INITDIALOG, 0, 0);
    EXPECT_TRUE(clock_.IsRunning(main_->m_hWnd, SPartMoudleImageController::kProgressTimer));
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
}

TEST_F(PageEndToEndTest, TheLoaderFilesWhatItCannotTake) {
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    std::ofstream(src_ / "x.doc") << "doc";
    DropAndLoad({src_ / "a.jpg"});
    ASSERT_EQ(List().Count(), 1u);
    DropAndLoad({src_ / "x.doc"});
    EXPECT_EQ(main_->lastImportModule, 1) << "the list already holds files";

    // A cancelled load stops after the file in hand; what was added stays.
    std::vector<std::wstring> many;
    for (int i = 0; i < 5; ++i) {
        pressa::test::MakeNoiseJpeg(src_ / ("m" + std::to_string(i) + ".jpg"), 32, 24);
        many.push_back(W(src_ / ("m" + std::to_string(i) + ".jpg")));
    }
    page_->cancel = 1;
    page_->LoadFiles(many);
    page_->cancel = 0;
    EXPECT_EQ(page_->currentIndex.load(), 0);
    EXPECT_EQ(page_->loading.load(), 0);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(List().Count(), 1u);

    // A file that is there but is no picture cannot be parsed.
    std::ofstream(src_ / "bad.jpg") << "not a picture";
    page_->LoadFiles({W(src_ / "bad.jpg")});
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->lastFailures[L"解析失败"], std::vector<std::wstring>{W(src_ / "bad.jpg")});
}

TEST_F(PageEndToEndTest, DropsWithLongPathsOrWithoutFiles) {
    // Paths far beyond 260 characters are taken whole.
    fs::path deep = src_;
    for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    pressa::test::MakeNoiseJpeg(deep / "far.jpg", 32, 24);
    ASSERT_GT(W(deep / "far.jpg").size(), 360u);
    DropAndLoad({src_});
    ASSERT_EQ(List().Count(), 1u);
    EXPECT_EQ(List().GetAt(0).sourcePath, W(deep / "far.jpg"));

    // A drop of something that is no file list: the tip, and nothing posted.
    SeenDialog tip;
    AnswerNext(&tip, SDlgTipChina::kResultOk);
    page_->OnDrop(nullptr);
    EXPECT_EQ(tip.lines, std::vector<std::wstring>{L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"});
    EXPECT_EQ(main_->loads, 1);
    // A drop whose folder holds nothing still asks the main window (which reports it).
    fs::create_directories(dir_ / "empty");
    std::vector<std::wstring> emptyFolder{W(dir_ / "empty")};
    page_->OnDrop(&emptyFolder);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->loads, 2);
    EXPECT_TRUE(main_->lastLoad.empty());
    // An empty name among the dropped ones is passed over; the names after it still count.
    const fs::path after = dir_ / "after.jpg";
    pressa::test::MakeNoiseJpeg(after, 8, 8);
    std::vector<std::wstring> withGap{L"", W(after)};
    page_->OnDrop(&withGap);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(main_->loads, 3);
    EXPECT_EQ(main_->lastLoad, std::vector<std::wstring>{W(after)});
}

TEST_F(PageEndToEndTest, PayloadsAreFreedWhenNobodyTakesThem) {
    // The main window is gone: the path list goes back to its sender's release.
    HWND gone = pressa::kit::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ::DestroyWindow(gone);
    EXPECT_FALSE(pressa::ui::PostLoadFiles(gone, {L"/a.jpg"}, pressa::ui::ModuleId::Image));
    // Queued, then the window closes before it is served.
    HWND closing = pressa::kit::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_TRUE(pressa::ui::PostLoadFiles(closing, {L"/a.jpg", L"/b.jpg"}, pressa::ui::ModuleId::Image));
    ::DestroyWindow(closing);
    TestDriver::RunUntilIdle();
    // Drag over the drop area shows the link effect and lights the drop button.
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    const DWORD effect = drv_->DragFilesOver(drv_->CenterOf(Find(L"btnDropfile")), {W(src_ / "a.jpg")});
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_LINK));
    EXPECT_TRUE(Find(L"btnDropfile")->GetState() & SOUI::WndState_Hover);
    drv_->DragLeave();
    EXPECT_FALSE(Find(L"btnDropfile")->GetState() & SOUI::WndState_Hover);
}

TEST_F(PageEndToEndTest, APageWhosePartIsGivenItsLayoutWhenAttachedWorksOnTheNewLayout) {
    // The page manager may name the layout when it attaches the page: the part loads it anew
    // after the page was built, and the page's first initialisation works on the new tree.
    StandInMain other;
    ASSERT_NE(other.Create(nullptr, 0, 0, 0, 0), nullptr);
    SPartMoudleImageController page(&other, other.Part());
    other.page = &page;
    AttachPartHandler(&other, other.Part(), &page, L"layout:part_image_compress");
    ASSERT_TRUE(page.IsInitialised());
    auto* list = other.FindChildByName2<SMCListViewEx>(L"lv_image");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, page.GetListView());
    EXPECT_EQ(list->GetAdapter(), static_cast<IMcAdapterEx*>(page.GetAdapter()));
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    TestDriver d(&other);
    const int reports = other.importReports;
    d.DropFiles(L"win_image_dropall", {W(src_ / "a.jpg")});
    ASSERT_TRUE(TestDriver::RunUntil([&] { return other.importReports > reports; }));
    EXPECT_EQ(list->GetAdapter()->getCount(), 1);
    EXPECT_FALSE(other.FindChildByName(L"btnDropfile")->IsVisible());
    other.DestroyWindow();
}

}  // namespace
}  // namespace pressa::test
