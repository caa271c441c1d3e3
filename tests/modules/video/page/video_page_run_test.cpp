// Runs of the video page: a file that fails beside one that succeeds, a stop in the middle and
// a later start, and closing the program while a video converts.
#include "tests/modules/video/page/video_page_fixture.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CPInfoItem::RunState;

// With output beside each source, the loud clip succeeds while the blocked one cannot get its
// sub-folder. The summary lists it under its reason, and the sub-folder made beside loud is
// removed so later tests sharing the sources don't see it.
TEST_F(VideoPageTest, AFileWhoseOutputCannotBeMadeIsListedUnderItsReason) {
    GlobalSetting::Instance().doneCreatDir = true;
    page->GetParam().outputType = 0;  // beside each source
    Drop({loud, blocked});
    DialogScript dialogs;
    dialogs.ThenClose();
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].mode, 2);
    EXPECT_EQ(dialogs.shown[0].lines[0], L"导出完成！成功1个，失败1个，失败原因如下");
    EXPECT_EQ(dialogs.shown[0].failures.at(L"输出路径错误"),
              (std::vector<std::wstring>{Utf8ToWString(blocked.string())}));
    fs::path subFolder = loud.parent_path() / "砾森图片压缩软件(联运版)";
    EXPECT_TRUE(fs::is_directory(subFolder));
    fs::remove_all(subFolder);
}

TEST_F(VideoPageTest, AStopInTheMiddleLeavesNoPartialOutputAndALaterStartDoesTheRest) {
    Drop({longClip, loud});
    DialogScript dialogs;
    Click(L"btn_convert");
    CPInfoItem* item = page->GetAdapter()->GetItem(0);
    // Waiting for progress above 0 makes the second click a stop in the middle of a conversion.
    ASSERT_TRUE(PollUntil([&] { return item->progress.load() > 0; }));
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_TRUE(Outputs().empty()) << "the partial output is gone";
    EXPECT_EQ(item->runState.load(), RunState::Idle);
    EXPECT_EQ(RowCell(0, L"item_txt_status")->GetWindowText(), L"待处理");
    EXPECT_EQ(Find(L"btn_convert")->GetWindowText(), L"立即压缩");

    // The restart redoes both files from scratch, with a long limit for the 12-second clip.
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd(std::chrono::seconds(300)));
    EXPECT_EQ(Outputs().size(), 2u);
    EXPECT_EQ(resultBoxes, 1);
}

TEST_F(VideoPageTest, ClosingDuringARunWaitsForTheMissionsUnderTheMaskAndThenClosesByItself) {
    Drop({longClip, loud});
    DialogScript dialogs;
    Click(L"btn_convert");
    CPInfoItem* item = page->GetAdapter()->GetItem(0);
    ASSERT_TRUE(PollUntil([&] { return item->progress.load() > 0; }));
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_FALSE(host->closed);
    EXPECT_EQ(host->mask, 1);
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host->closed; }, std::chrono::seconds(60)));
    EXPECT_EQ(host->mask, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(Outputs().empty());
    // The settings went to their file when the close was asked for.
    CVVideoOutParam saved;
    saved.Load();
    EXPECT_EQ(saved.outdir, page->GetParam().outdir);
}

}  // namespace
}  // namespace pressa::test
