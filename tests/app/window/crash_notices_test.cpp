// What the user is told about crash reporting: a crash catcher that did not load, once the
// window kit is up, and each crash-report upload's outcome, carried from the upload's worker.
#include "app/crash_notices.h"

#include <thread>

#include "tests/app/window/main_window_fixture.h"

namespace pressa::test {
namespace {

using pressa::online::CrashUploadOutcome;
using pressa::online::CrashUploadState;

// Shown flattens seen_ into title-and-lines pairs, so one EXPECT_EQ can compare every dialog the
// window showed against the whole expected list at once.
class CrashNoticesTest : public MainWindowTest {
protected:
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> Shown() const {
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> out;
        for (const SeenDialog& d : seen_) out.emplace_back(d.title, d.lines);
        return out;
    }
};

TEST_F(CrashNoticesTest, ACatcherThatDidNotLoadIsToldOnceTheKitIsUp) {
    TempDir dir("pressa-catcher");
    pressa::app::DeferredNotices notices;
    CCrashwardenDll catcher((dir / "missing-catcher.so").string(), notices.Sink());
    // The path points into a fresh temp dir where no such file exists, so Load fails, and its
    // notice goes into the DeferredNotices sink instead of opening a dialog.
    EXPECT_FALSE(catcher.Load());
    EXPECT_FALSE(notices.Empty());
    EXPECT_TRUE(seen_.empty()) << "nothing is shown before the kit may show it";
    // ShowAll shows the queued notice and empties the queue, so a second ShowAll has nothing left
    // to show and seen_ keeps one entry.
    notices.ShowAll();
    EXPECT_TRUE(notices.Empty());
    using Shown = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;
    EXPECT_EQ(this->Shown(), (Shown{{L"提示", {L"无法加载DLL,missing-catcher.so"}}}));
    notices.ShowAll();
    EXPECT_EQ(seen_.size(), 1u) << "told once";
}

TEST_F(CrashNoticesTest, EachUploadOutcomeIsShownFromTheWorker) {
    struct Case {
        const char* name;
        CrashUploadState state;
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> shown;
    } cases[] = {
        {"taken", CrashUploadState::Uploaded, {{L"提示", {L"感谢反馈"}}}},
        {"failed", CrashUploadState::Failed, {{L"错误", {L"Couldn't connect to server"}}}},
        {"stopped at exit", CrashUploadState::Aborted, {}},
        {"no address", CrashUploadState::NoAddress, {}},
    };
    // Each outcome fills both answer and errorText, so the expected dialog shows which field the
    // state picks: Uploaded shows the answer, Failed shows the error text under another title, and
    // Aborted and NoAddress show nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        pressa::app::CrashUploadNotice notice;
        CrashUploadOutcome outcome;
        outcome.state = c.state;
        outcome.answer = L"感谢反馈";
        outcome.errorText = L"Couldn't connect to server";
        // The Deliver callable runs on its own thread, as an upload worker would; join and then
        // RunUntilIdle let the UI loop handle whatever that delivery posted before the check.
        std::thread worker([deliver = notice.Deliver(), outcome] { deliver(outcome); });
        worker.join();
        TestDriver::RunUntilIdle();
        EXPECT_EQ(Shown(), c.shown);
    }
    // An outcome after the notice has gone is dropped, and freed.
    CBLLDumpCatchUpload::Deliver late;
    {
        pressa::app::CrashUploadNotice notice;
        // late outlives notice, which is destroyed when the block ends, so the delivery below
        // arrives after the notice has gone and must show nothing.
        late = notice.Deliver();
    }
    seen_.clear();
    CrashUploadOutcome failed;
    failed.state = CrashUploadState::Failed;
    late(failed);
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace pressa::test
