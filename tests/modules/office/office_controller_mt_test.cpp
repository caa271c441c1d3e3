/*
 * Runs the Office compression controller on real packages in a temporary folder, with a fake
 * message sink, fake prompts and fake volume information in place of the window and the disks.
 * Workers write each row's state on their own threads; the tests read it through Read under the
 * row's lock and drain the queued messages with PumpUntilQueueEnds before checking. Gate lets a
 * test pause a worker inside a run by wrapping the compressor's callbacks through the controller's
 * onCreated hook. The fixture resets the Word settings section each time, because it persists
 * between tests.
 */
#include "modules/office/office_compress_controller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::document::CDocMissionSettings;
using pressa::mission::FinishState;
using pressa::mission::IMissionT;
using pressa::test::FakeMessageSink;
using pressa::test::FakePrompts;
using pressa::test::FakeVolumes;
using pressa::test::MakeOfficePackage;
using pressa::test::MakeRecord;
using pressa::test::PumpUntilQueueEnds;
using pressa::test::TempDir;
using pressa::test::ZipEntryDef;

namespace {

// W turns a path into a wide string and P turns a stored wide string back into a path for
// comparison.
constexpr auto W = pressa::test::WidePath;
constexpr auto P = pressa::test::PathOf;

// A copy taken under the row's lock, so each check sees one consistent state while a worker may
// still be writing.
struct Snapshot {
    CDocInfoItem::RunState runState;
    CDocInfoItem::RunPhase runPhase;
    int resultCode;
    FinishState finishState;
    double progress;
    std::wstring errorText, outputPath, resultSizeText;
};
Snapshot Read(CDocInfoItem& r) {
    std::lock_guard<std::mutex> guard(r.lock);
    return {r.runState.load(), r.runPhase.load(), r.resultCode, r.finishState,
            r.progress,        r.errorText,       r.outputPath, r.resultSizeText};
}

// A worker that reaches the gate waits there until the test lets it go.
class Gate {
public:
    // Also called when the run fails before reaching the gate, so that the test never waits
    // for nothing.
    void ArriveEarly() {
        // Sets arrived as well as early, so WaitArrived returns; early then tells the test that
        // the run failed rather than paused.
        std::lock_guard<std::mutex> lock(m_);
        arrived_ = true;
        early_ = true;
        cv_.notify_all();
    }
    bool early() {
        std::lock_guard<std::mutex> lock(m_);
        return early_;
    }
    // Called on the worker thread: it announces its arrival, then blocks until the test calls
    // Release.
    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(m_);
        arrived_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
    }
    // Called on the test thread; it returns once a worker has reached the gate or failed early.
    void WaitArrived() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return arrived_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // The flags are never cleared, so a Gate serves a single pause.
    bool arrived_ = false, released_ = false, early_ = false;
};

using HookedController = pressa::test::HookedController<COfficeCompressController, COfficeCompressMission>;

class OfficeController : public testing::Test {
protected:
    void SetUp() override {
        // With this set, output goes into the subfolder that BesideSource names; the test that
        // clears it expects output directly beside the source.
        GlobalSetting::Instance().doneCreatDir.store(true);
        // Type 1 and Load(1) use the WORD section of the settings file.
        controller.docType_ = 1;
        controller.param_.Load(1);
        // Earlier tests saved their choices to the same section.
        controller.param_.outputType = 0;
        controller.param_.model = 0;
        controller.param_.level = 1;
        controller.param_.ratio = 50;
        controller.SetPrompts(&prompts);
        controller.SetVolumeInfo(&volumes);
        // Stored text and a picture kind that is left alone: repacking shrinks it, and no picture
        // conversion runs (the imaging libraries' own threads are beyond the race detector).
        pressa::test::WriteZip(dir / "report.docx",
                               {{"[Content_Types].xml", "<Types/>", ZipEntryDef::File, true},
                                {"word/document.xml", std::string(50000, 'w'), ZipEntryDef::File, true},
                                {"word/media/chart.emf", pressa::test::RandomBytes(3000)}});
    }
    // The subfolder beside the source that output goes to while doneCreatDir is set.
    fs::path BesideSource(const std::string& name) const { return dir / "砾森图片压缩软件(联运版)" / name; }

    TempDir dir;
    FakeMessageSink sink;
    FakePrompts prompts;
    FakeVolumes volumes;
    // Posts and sends go to the fake sink, which PumpUntilQueueEnds drains on the test thread.
    HookedController controller{&sink};
};

struct StrengthCase {
    int model, level, ratio, strength;
};
class OfficeStrengthFromSettings : public testing::TestWithParam<StrengthCase> {};

TEST_P(OfficeStrengthFromSettings, FollowsTheTable) {
    const auto& c = GetParam();
    CDocMissionSettings s;
    s.model = c.model;
    s.level = c.level;
    s.ratio = c.ratio;
    EXPECT_EQ(COfficeCompressMission::StrengthFor(s), c.strength);
}

// Model 0 maps level 0, 1 and 2 to strength 90, 50 and 10, and any other level to 50; model 1
// takes the ratio when it is 1 to 100, else 50; any other model gives 50.
INSTANTIATE_TEST_SUITE_P(Table, OfficeStrengthFromSettings,
                         testing::Values(StrengthCase{0, 0, 50, 90}, StrengthCase{0, 1, 50, 50},
                                         StrengthCase{0, 2, 50, 10}, StrengthCase{0, 7, 50, 50},
                                         StrengthCase{1, 1, 1, 1}, StrengthCase{1, 1, 37, 37},
                                         StrengthCase{1, 1, 100, 100}, StrengthCase{1, 1, 0, 50},
                                         StrengthCase{1, 1, 101, 50}, StrengthCase{2, 0, 20, 50},
                                         StrengthCase{-1, 0, 20, 50}));

TEST_F(OfficeController, AMissionKeepsTheSettingsOfItsQueueing) {
    auto record = MakeRecord(dir / "report.docx");
    controller.param_.model = 0;
    controller.param_.level = 0;
    // The qualified call reaches the controller's own CreateMission; with model 0 and level 0 the
    // mission copies strength 90, and the changes made after this call do not reach it.
    std::unique_ptr<IMissionT<CDocInfoItem>> mission(controller.COfficeCompressController::CreateMission(record.get()));
    controller.param_.model = 1;
    controller.param_.ratio = 20;
    auto* office = static_cast<COfficeCompressMission*>(mission.get());
    EXPECT_EQ(COfficeCompressMission::StrengthFor(office->settings()), 90);
}

TEST_F(OfficeController, RunsBesideTheSourceAndRunsAgainIntoANewName) {
    auto record = MakeRecord(dir / "report.docx");
    ASSERT_TRUE(controller.StartList({record.get()}));
    auto seen = PumpUntilQueueEnds(sink);
    // One finish message for the row, sent rather than posted, then whatever ends the queue.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, WM_MISSION_FINISHED);
    EXPECT_EQ(seen[0].wParam, reinterpret_cast<WPARAM>(record.get()));
    EXPECT_TRUE(seen[0].sent);

    Snapshot s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Done);
    EXPECT_EQ(s.runPhase, CDocInfoItem::RunPhase::Ended);
    EXPECT_EQ(s.finishState, FinishState::Succeeded);
    EXPECT_EQ(s.progress, 100);
    EXPECT_EQ(s.resultCode, 0);
    EXPECT_EQ(P(s.outputPath), BesideSource("report.docx"));
    EXPECT_EQ(s.resultSizeText, FormatFileSize(fs::file_size(BesideSource("report.docx"))));
    EXPECT_LT(fs::file_size(BesideSource("report.docx")), fs::file_size(dir / "report.docx"));
    EXPECT_TRUE(prompts.asked.empty());  // no check of the folder beside the source

    // A row that has ended is run again; its first output already exists, so the second run writes
    // report_1.docx and keeps the first.
    controller.Start(record.get(), CDocInfoItem::RunPhase::Ended);
    PumpUntilQueueEnds(sink);
    s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Done);
    EXPECT_EQ(P(s.outputPath), BesideSource("report_1.docx"));
    EXPECT_TRUE(fs::exists(BesideSource("report.docx")));
}

TEST_F(OfficeController, AnOutputThatIsNotSmallerBecomesACopyOfTheSource) {
    // Packed at level 9 with compressible text only: level 1 (quick level 2) cannot beat it.
    pressa::test::WriteZip(dir / "plain.docx", {{"word/document.xml", std::string(200000, 'a') + "<end/>"}});
    // With the subfolder off, plain.docx itself takes the output name, so the result is named
    // plain_1.docx beside the source.
    GlobalSetting::Instance().doneCreatDir.store(false);
    controller.param_.level = 2;
    auto record = MakeRecord(dir / "plain.docx");
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    PumpUntilQueueEnds(sink);
    const Snapshot s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Done);
    EXPECT_EQ(P(s.outputPath), dir / "plain_1.docx");
    // The repack at level 2 did not come out smaller, so the output is a byte copy of the source
    // and reports the source's size text.
    EXPECT_TRUE(pressa::test::read_file(dir / "plain_1.docx") == pressa::test::read_file(dir / "plain.docx"));
    EXPECT_EQ(s.resultSizeText, record->sizeText);
}

TEST_F(OfficeController, FailedFilesEndFailedWithoutOutput) {
    pressa::test::WriteZip(dir / "other.docx", {{"content/a.xml", "<a/>"}});
    // A package whose entry path climbs out of its folder, beside one that lacks an Office layout.
    MakeOfficePackage(dir / "slip.docx", "word", {}, {{"word/../../../evil.xml", "x"}});
    struct Case {
        const char* name;
        bool positiveCode;  // an archive failure carries its errno-style code
        int code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"other.docx", false, -1, L"文件格式不正确"},
        {"slip.docx", true, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = MakeRecord(dir / c.name);
        controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
        PumpUntilQueueEnds(sink);
        const Snapshot s = Read(*record);
        EXPECT_EQ(s.runState, CDocInfoItem::RunState::Failed);
        EXPECT_EQ(s.runPhase, CDocInfoItem::RunPhase::Ended);
        EXPECT_EQ(s.finishState, FinishState::Failed);
        if (c.positiveCode) {
            EXPECT_GT(s.resultCode, 0);
            EXPECT_FALSE(s.errorText.empty());
        } else {
            EXPECT_EQ(s.resultCode, c.code);
            EXPECT_EQ(s.errorText, c.text);
        }
        EXPECT_TRUE(s.outputPath.empty());
        EXPECT_FALSE(fs::exists(BesideSource(c.name)));
    }
}

TEST_F(OfficeController, StoppingARunningFileLeavesItIdleWithoutOutput) {
    Gate gate;
    // Every mission created from here on is wrapped: progress at value 10 parks the worker at the
    // gate, and any error releases the test through ArriveEarly.
    controller.onCreated = [&](COfficeCompressMission& mission) {
        auto inner = std::move(mission.compressor_.progressCallback);
        mission.compressor_.SetProgressCallback([inner, &gate](double p, int v, int t, std::wstring path) {
            inner(p, v, t, path);
            if (v == 10) gate.ArriveAndWait();
        });
        auto innerError = std::move(mission.compressor_.errorCallback);
        mission.compressor_.errorCallback = [innerError, &gate](int code, std::wstring text, std::wstring path) {
            innerError(code, text, path);
            gate.ArriveEarly();
        };
    };
    auto record = MakeRecord(dir / "report.docx");
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    gate.WaitArrived();
    // Drain the queue first so the failed worker has ended before the test stops.
    if (gate.early()) {
        PumpUntilQueueEnds(sink);
        FAIL() << "the package failed before the media were listed";
    }
    // While the worker is parked, outputPath names a temporary output that exists on disk.
    const std::wstring output = Read(*record).outputPath;
    EXPECT_TRUE(fs::exists(P(output)));  // the temporary output

    // Right after the stop, the row reads Idle with code -1 and no output, even though the worker
    // is still parked.
    controller.Start(record.get(),
                     CDocInfoItem::RunPhase::Started);  // the row's cancel: the running mission is stopped
    Snapshot s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Idle);
    EXPECT_EQ(s.runPhase, CDocInfoItem::RunPhase::NotStarted);
    EXPECT_EQ(s.resultCode, -1);
    EXPECT_EQ(s.errorText, L"");
    EXPECT_TRUE(s.outputPath.empty());

    gate.Release();
    // Once released, the worker ends as cancelled: code 0, progress 0, its temporary output
    // deleted and the tempOffice folder left empty.
    auto seen = PumpUntilQueueEnds(sink);
    ASSERT_FALSE(seen.empty());
    s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Idle);
    EXPECT_EQ(s.runPhase, CDocInfoItem::RunPhase::NotStarted);
    EXPECT_EQ(s.resultCode, 0);
    EXPECT_EQ(s.errorText, L"");
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.finishState, FinishState::Cancelled);
    EXPECT_FALSE(fs::exists(P(output)));
    EXPECT_TRUE(fs::is_empty(pressa::test::data_dir() / "tempOffice"));

    // Started again, it runs to the end.
    controller.onCreated = nullptr;
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    PumpUntilQueueEnds(sink);
    EXPECT_EQ(Read(*record).runState, CDocInfoItem::RunState::Done);
}

TEST_F(OfficeController, StoppingADoneFileChangesNothing) {
    auto record = MakeRecord(dir / "report.docx");
    std::unique_ptr<IMissionT<CDocInfoItem>> mission(controller.COfficeCompressController::CreateMission(record.get()));
    record->runState = CDocInfoItem::RunState::Done;
    record->runPhase = CDocInfoItem::RunPhase::Ended;
    record->outputPath = L"/somewhere/report.docx";
    // Stopping a mission whose row is already done reports success and leaves code, state and
    // output path untouched.
    EXPECT_TRUE(mission->Stop());
    const Snapshot s = Read(*record);
    EXPECT_EQ(s.runState, CDocInfoItem::RunState::Done);
    EXPECT_EQ(s.resultCode, 0);
    EXPECT_EQ(s.outputPath, L"/somewhere/report.docx");
}

TEST_F(OfficeController, TheOutputFolderIsCheckedBeforeAnythingIsQueued) {
    auto record = MakeRecord(dir / "report.docx");
    // An empty list is refused before any prompt is shown.
    EXPECT_FALSE(controller.StartList({}));
    EXPECT_TRUE(prompts.asked.empty());

    TempDir chosen, roomy;
    controller.param_.outputType = 1;
    controller.param_.outputdir = W(chosen.path()) + L"/";
    // The fake reports 1000 free bytes for the chosen folder and proposes the roomy folder, which
    // has 2^40 bytes free.
    volumes.drives = {{W(roomy.path()), 1ull << 40}};
    volumes.freeBytes = 1000;  // too little room in the chosen folder

    {
        SCOPED_TRACE("declined");
        // A declined prompt refuses StartList and Start alike, each asking once, hence two
        // questions; the row's finish state and the queue stay as they were.
        prompts.lowSpaceAnswer = -1;
        record->finishState = FinishState::Failed;
        EXPECT_FALSE(controller.StartList({record.get()}));
        controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
        EXPECT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(record->finishState, FinishState::Failed);  // not reset
        EXPECT_EQ(sink.Waiting(), 0u);                        // nothing queued, nothing posted
    }
    {
        SCOPED_TRACE("the proposed folder taken");
        // Taking the proposal switches outputdir to the roomy folder and posts WM_OUTDIR_CHANGED
        // with 1 before the run's own messages.
        prompts.lowSpaceAnswer = 1;
        ASSERT_TRUE(controller.StartList({record.get()}));
        EXPECT_EQ(controller.param_.outputdir, W(roomy.path()) + L"/");
        auto seen = PumpUntilQueueEnds(sink);
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[0].msg, WM_OUTDIR_CHANGED);
        EXPECT_EQ(seen[0].wParam, 1u);
        EXPECT_FALSE(seen[0].sent);
        EXPECT_EQ(Read(*record).runState, CDocInfoItem::RunState::Done);
        EXPECT_TRUE(fs::exists(roomy / "砾森图片压缩软件(联运版)" / "report.docx"));
    }
}

}  // namespace
