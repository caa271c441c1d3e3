// The facade's progress filter and the hooks' thinning of reports.
#include <gtest/gtest.h>

#include <vector>

#include "engine/converter.h"
#include "engine/run_hooks.h"
#include "tests/engine/converter_fixture.h"

namespace {

using pressa::engine::kStateDeMux;
using pressa::engine::kStateInit;
using pressa::test::Progress;
using Report = Progress::Report;

TEST(ProgressFilterTest, NeverGoesBackwards) {
    MCConverter c;
    Progress r;
    c.handler = &r;
    // The 5 falls below the last forwarded ratio 10/100 and is dropped; the repeated 10 is
    // forwarded because an equal ratio does not count as going backwards.
    for (int64_t done : {10, 5, 10, 20}) c.ReportConvertProgress(L"in", done, 100);
    EXPECT_EQ(r.converts, (std::vector<Report>{{L"in", 10, 100}, {L"in", 10, 100}, {L"in", 20, 100}}));
    // The ratio counts, not the numbers: 1/5 equals 20/100.
    EXPECT_TRUE(c.ReportConvertProgress(L"in", 1, 5));
    // 1/6 is about 0.167, below the last forwarded 0.2, so nothing is recorded and false comes
    // back.
    EXPECT_FALSE(c.ReportConvertProgress(L"in", 1, 6));
    // Reading is filtered on its own.
    EXPECT_TRUE(c.ReportReadProgress(L"in", 1, 100));
    // The read filter keeps its own last ratio, so the convert reports above do not hold this one
    // back.
    EXPECT_EQ(r.reads.size(), 1u);
}

TEST(ProgressFilterTest, ForwardsNothingWhenItCannot) {
    MCConverter c;
    Progress r;
    EXPECT_FALSE(c.ReportConvertProgress(L"in", 1, 100));  // no handler
    c.handler = &r;
    // A total of zero or below is never forwarded, whatever done is.
    EXPECT_FALSE(c.ReportConvertProgress(L"in", 1, 0));  // no total
    EXPECT_FALSE(c.ReportConvertProgress(L"in", 1, -5));
    EXPECT_FALSE(c.ReportReadProgress(L"in", 0, 0));
    // With running cleared, even a complete 100/100 is withheld.
    c.running = 0;  // cancelled
    EXPECT_FALSE(c.ReportConvertProgress(L"in", 100, 100));
    EXPECT_TRUE(r.converts.empty());
    EXPECT_TRUE(r.reads.empty());
}

TEST(ProgressFilterTest, DisplayNameAndHandlerAnswer) {
    MCConverter c;
    Progress r;
    c.handler = &r;
    c.displayName = L"影片.mp4";
    r.answer = false;
    // The handler's false answer is passed back to the caller, and the report carries displayName
    // instead of the given path.
    EXPECT_FALSE(c.ReportConvertProgress(L"/in/clip.mp4", 5, 10));
    EXPECT_EQ(r.converts.back().name, L"影片.mp4");
    // After Stop the last ratio is 0/0: whatever comes next is forwarded.
    c.Stop();
    r.answer = true;
    // 0/10 is below the 5/10 sent before Stop, yet it is forwarded.
    EXPECT_TRUE(c.ReportConvertProgress(L"x", 0, 10));
}

TEST(RunHookTest, ProgressIsThinnedByTheStep) {
    struct Case {
        int step;
        std::vector<int64_t> reported;  // bytes read when a report went out
    };
    // The expectations show a report on the first demux step and then on every (step+1)-th: with
    // step 3, reports go out at 10 and 50, skipping 20, 30, 40, 60, 70 and 80; step 0 reports
    // every step.
    const Case cases[] = {{1, {10, 30, 50, 70}}, {0, {10, 20, 30, 40, 50, 60, 70, 80}}, {3, {10, 50}}};
    for (const Case& c : cases) {
        MCConverter converter;
        Progress r;
        converter.handler = &r;
        MCConvertParam p;
        p.progressStep = c.step;
        MCStateMachine m(p, "/in.wav", "/out.mp3");
        m.inputSize = 1000;
        ConvertHook hook(&converter);
        m.curState = kStateInit;
        hook.StatePrepare(&m);
        for (int i = 1; i <= 8; ++i) {
            // bytesRead becomes the report's done and inputSize its total.
            m.bytesRead = 10 * i;
            m.curState = kStateDeMux;
            m.nextState = kStateDeMux;
            hook.StatePrepare(&m);
        }
        std::vector<int64_t> got;
        for (const Report& rep : r.reads) {
            got.push_back(rep.done);
            EXPECT_EQ(rep.total, 1000);
            EXPECT_EQ(rep.name, L"/in.wav");
        }
        EXPECT_EQ(got, c.reported) << "step " << c.step;
    }
}

TEST(RunHookTest, HooksSetTheRunsOwnOptions) {
    MCConverter converter;
    Progress r;
    converter.handler = &r;
    MCConvertParam p;
    p.allowStreamCopy = 1;
    p.fixTimestamps = 0;
    {
        MCStateMachine m(p, "/b.mp4", "/out.mp4");
        MergeHook merge(&converter, {"/a.mp4", "/b.mp4"}, "/out.mp4", INT64_MAX);
        // The hook changes only the machine's copy of the parameters, forcing re-encoding and
        // timestamp fixing. It also sends one merge report with index 0, the init state and the
        // converter.
        merge.StatePrepare(&m);
        EXPECT_EQ(m.param.allowStreamCopy, 0);
        EXPECT_EQ(m.param.fixTimestamps, 1);
        ASSERT_EQ(r.merges.size(), 1u);
        EXPECT_EQ(r.merges[0], std::make_pair(0, static_cast<int>(kStateInit)));
        EXPECT_EQ(r.lastConverter, &converter);
    }
    {
        p.fixTimestamps = 1;
        MCStateMachine m(p, "/a.mp4", "/out.mp4");
        UpEndHook reverse(&converter);
        // Reversing turns off both stream copy and timestamp fixing, and the hook's name is the
        // input path.
        reverse.StatePrepare(&m);
        EXPECT_EQ(m.param.allowStreamCopy, 0);
        EXPECT_EQ(m.param.fixTimestamps, 0);
        EXPECT_EQ(reverse.name, L"/a.mp4");
    }
    // The caller's record is untouched.
    EXPECT_EQ(p.allowStreamCopy, 1);
}

TEST(RunHookTest, CancelStopsTheMachineAtTheNextStep) {
    MCConverter converter;
    MCStateMachine m(MCConvertParam{}, "/a.mp4", "/out.mp4");
    ConvertHook hook(&converter);
    hook.StatePrepare(&m);
    EXPECT_EQ(m.running, 1);
    // Clearing the converter's flag reaches the machine only at its next StatePrepare.
    converter.running = 0;
    hook.StatePrepare(&m);
    EXPECT_EQ(m.running, 0);
}

}  // namespace
