// The end of a mission page's run: the finished files in the run summary, the dialog the
// summary calls for.
#include "modules/mission/page/run_result.h"

#include <filesystem>

#include "tests/modules/mission/page/page_fixture.h"
#include "ui/result_hold.h"

using pressa::mission::FinishState;

namespace pressa::test {
namespace {

using pressa::mission::RunResultView;
using pressa::mission::RunResultViewFor;

TEST(RunResultView, TheCountsDecideWhatIsShown) {
    struct Case {
        int s, f, c;
        RunResultView view;
    };
    // Any success with no failures gives SuccessBox, even beside cancels. Successes with failures
    // give MixedList, failures alone give FailedList, and no success or failure gives Nothing.
    const Case cases[] = {
        {3, 0, 0, RunResultView::SuccessBox},
        {3, 0, 2, RunResultView::SuccessBox},
        {2, 1, 0, RunResultView::MixedList},
        {2, 1, 1, RunResultView::MixedList},
        {0, 2, 0, RunResultView::FailedList},
        // Failures are shown even when the rest of the run was stopped.
        {0, 2, 3, RunResultView::FailedList},
        // A stopped run without failures, and a run where nothing finished, show nothing.
        {0, 0, 3, RunResultView::Nothing},
        {0, 0, 0, RunResultView::Nothing},
    };
    for (const Case& c : cases) {
        // Each case is labelled s/f/c, for example "0/2/3", so a failing row can be told apart.
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.f << "/" << c.c);
        EXPECT_EQ(RunResultViewFor(c.s, c.f, c.c), c.view);
    }
}

TEST(RunSummary, FinishedFilesAreCountedAndFiledByReason) {
    CExportResult summary;
    pressa::mission::RecordFinishedFile(summary, FinishState::Succeeded, L"/a.gif", L"");
    // A cancelled file is filed under the fixed cancel reason, not the reason passed in. Failures
    // sharing a reason gather under it in the order recorded.
    pressa::mission::RecordFinishedFile(summary, FinishState::Cancelled, L"/b.gif", L"用户停止");
    pressa::mission::RecordFinishedFile(summary, FinishState::Failed, L"/c.gif", L"GIF压缩内部错误");
    pressa::mission::RecordFinishedFile(summary, FinishState::Failed, L"/d.gif", L"GIF压缩内部错误");
    EXPECT_EQ(summary.successCount, 1);
    EXPECT_EQ(summary.cancelCount, 1);
    EXPECT_EQ(summary.failureCount, 2);
    EXPECT_EQ(summary.reasons[L"用户取消"], (std::vector<std::wstring>{L"/b.gif"}));
    EXPECT_EQ(summary.reasons[L"GIF压缩内部错误"], (std::vector<std::wstring>{L"/c.gif", L"/d.gif"}));
}

class ShowRunResultTest : public pressa::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The result box and the show-in-folder call are replaced by recorders. TearDown resets
        // both to nullptr so later tests get the real ones.
        pressa::mission::SetResultBox([this](HWND) {
            ++boxes;
            return boxAnswer;
        });
        pressa::mission::SetShowInFolder([this](HWND, const std::wstring& path) {
            shown.push_back(path);
            return true;
        });
    }
    void TearDown() override {
        pressa::mission::SetResultBox(nullptr);
        pressa::mission::SetShowInFolder(nullptr);
        UiTest::TearDown();
    }
    void Fill(int s, int f, int c) {
        // Fill adds s successes, then f failures sharing one reason, then c cancels, each with a
        // distinct path.
        for (int i = 0; i < s; ++i)
            pressa::mission::RecordFinishedFile(summary, FinishState::Succeeded, L"/ok" + std::to_wstring(i), L"");
        for (int i = 0; i < f; ++i)
            pressa::mission::RecordFinishedFile(summary, FinishState::Failed, L"/bad" + std::to_wstring(i),
                                                L"输出路径错误");
        for (int i = 0; i < c; ++i)
            pressa::mission::RecordFinishedFile(summary, FinishState::Cancelled, L"/stop" + std::to_wstring(i),
                                                L"用户停止");
    }
    RunResultView Show(std::wstring output = L"/out/a.gif") {
        // The lambda is what a confirmation asks for the output to show. Passing an empty string
        // stands for no output being left.
        return pressa::mission::ShowRunResult(summary, nullptr, [output] { return output; });
    }

    CExportResult summary;
    int boxes = 0;
    int boxAnswer = 0;
    std::vector<std::wstring> shown;
};

TEST_F(ShowRunResultTest, ASuccessShowsTheResultBoxAndItsConfirmationTheFirstOutput) {
    Fill(2, 0, 1);
    // The box answering 1 counts as the user confirming.
    boxAnswer = 1;
    DialogScript script;
    // Two successes and a cancel give the result box. The confirmation opens the first output in
    // its folder, no other dialog appears, and the summary is cleared afterwards.
    EXPECT_EQ(Show(), RunResultView::SuccessBox);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"/out/a.gif"}));
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(summary.successCount + summary.cancelCount + summary.failureCount, 0) << "the summary is cleared";
    EXPECT_TRUE(summary.reasons.empty());
}

TEST_F(ShowRunResultTest, AConfirmationWithoutAnyOutputLeftSaysTheFileIsMissing) {
    Fill(1, 0, 0);
    boxAnswer = 1;
    DialogScript script;
    script.ThenOk();
    // When the confirmation finds no output, one notice with a single line and an OK button
    // appears, and nothing is opened.
    Show(L"");
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].title, L"提示");
    EXPECT_EQ(script.shown[0].lines,
              (std::vector<std::wstring>{L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径"}));
    EXPECT_EQ(script.shown[0].ok, L"确认");
    EXPECT_TRUE(shown.empty());
}

TEST_F(ShowRunResultTest, FailuresBesideSuccessesShowTheMixedListWithTheirCounts) {
    struct Case {
        int s, f, c;
        const wchar_t* message;
    };
    const Case cases[] = {
        {2, 1, 0, L"导出完成！成功2个，失败1个，失败原因如下"},
        {2, 1, 1, L"导出完成！成功2个，失败1个，用户取消1个，失败原因如下"},
    };
    for (const Case& c : cases) {
        // Show clears the summary each time, so each Fill starts from nothing. Only shown needs
        // clearing by hand.
        Fill(c.s, c.f, c.c);
        DialogScript script;
        script.ThenOk();
        EXPECT_EQ(Show(), RunResultView::MixedList);
        ASSERT_EQ(script.shown.size(), 1u);
        ShownDialog d = script.shown[0];
        EXPECT_EQ(d.kind, "errors");
        EXPECT_EQ(d.mode, 2);
        EXPECT_EQ(d.title, L"提示");
        // The first line states the counts. The cancelled part appears only when c is above 0, and
        // the cancel reason enters the failure map under the same condition.
        EXPECT_EQ(d.lines[0], c.message);
        EXPECT_EQ(d.failures[L"输出路径错误"], (std::vector<std::wstring>{L"/bad0"}));
        EXPECT_EQ(d.failures.count(L"用户取消"), c.c > 0 ? 1u : 0u);
        EXPECT_EQ(shown.size(), 1u) << "confirming the list shows the first output";
        shown.clear();
    }
}

TEST_F(ShowRunResultTest, FailuresWithoutSuccessShowTheFailedListAlsoWhenTheRestWasStopped) {
    for (int cancelled : {0, 2}) {
        Fill(0, 2, cancelled);
        DialogScript script;
        script.ThenOk();
        EXPECT_EQ(Show(), RunResultView::FailedList);
        ASSERT_EQ(script.shown.size(), 1u);
        // The failed list uses mode 1, where the mixed list uses 2. Confirming it opens no output.
        EXPECT_EQ(script.shown[0].mode, 1);
        EXPECT_EQ(script.shown[0].lines[0], L"导出失败，失败原因如下");
        EXPECT_EQ(script.shown[0].failures[L"输出路径错误"].size(), 2u);
        EXPECT_TRUE(shown.empty()) << "the failed list opens nothing";
    }
}

TEST_F(ShowRunResultTest, AStoppedRunAndARunWithoutFinishedFilesShowNothing) {
    for (int cancelled : {0, 3}) {
        Fill(0, 0, cancelled);
        DialogScript script;
        EXPECT_EQ(Show(), RunResultView::Nothing);
        EXPECT_TRUE(script.shown.empty());
        EXPECT_EQ(boxes, 0);
        // Even when nothing is shown, the summary is cleared: cancelCount is back at 0.
        EXPECT_EQ(summary.cancelCount, 0);
    }
}

// A run that ends while the question whether to close the program is open: its result waits
// for the answer, and a new run may fill the summary meanwhile.
TEST_F(ShowRunResultTest, AResultWaitsForAnOpenClosePromptAndIsDroppedWhenTheProgramCloses) {
    struct Case {
        const char* name;
        int s, f;
        RunResultView view;
        CResultHold::Answer answer;
    } cases[] = {
        {"result box, the program stays", 1, 0, RunResultView::SuccessBox, CResultHold::Answer::ProgramStays},
        {"result box, the program closes", 1, 0, RunResultView::SuccessBox, CResultHold::Answer::ProgramCloses},
        {"mixed list, the program stays", 1, 1, RunResultView::MixedList, CResultHold::Answer::ProgramStays},
        {"mixed list, the program closes", 1, 1, RunResultView::MixedList, CResultHold::Answer::ProgramCloses},
        {"failed list, the program stays", 0, 2, RunResultView::FailedList, CResultHold::Answer::ProgramStays},
        {"failed list, the program closes", 0, 2, RunResultView::FailedList, CResultHold::Answer::ProgramCloses},
    };
    CResultHold& hold = CResultHold::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes = 0;
        Fill(c.s, c.f, 0);
        DialogScript script;
        script.ThenClose();
        // Begin marks the close prompt as open. Show returns the view it would show, shows nothing
        // yet, and empties the summary at once.
        hold.Begin();
        EXPECT_EQ(Show(), c.view);
        EXPECT_EQ(boxes, 0) << "a result box over the open prompt";
        EXPECT_TRUE(script.shown.empty()) << "a failure list over the open prompt";
        EXPECT_EQ(summary.successCount + summary.failureCount, 0) << "the next run starts from nothing";
        // Five new successes arrive before the answer. The held result must still show the ended
        // run's counts, 1 and 1, not these.
        Fill(5, 0, 0);  // the next run, already under way when the answer comes
        hold.End(c.answer);
        // If the program stays, the held view appears: one box, or one list. If it closes, it is
        // dropped.
        const bool stays = c.answer == CResultHold::Answer::ProgramStays;
        const int lists = c.view == RunResultView::SuccessBox ? 0 : 1;
        EXPECT_EQ(boxes, stays && lists == 0 ? 1 : 0);
        ASSERT_EQ(script.shown.size(), stays ? static_cast<size_t>(lists) : 0u);
        if (!script.shown.empty() && c.view == RunResultView::MixedList) {
            EXPECT_EQ(script.shown[0].lines[0], L"导出完成！成功1个，失败1个，失败原因如下")
                << "the ended run's counts";
        }
        EXPECT_EQ(summary.successCount, 5) << "the next run's files stay counted";
        // The next run's five successes were never shown, so they are cleared by hand before the
        // next case.
        summary.Clear();
    }
}

}  // namespace
}  // namespace pressa::test
