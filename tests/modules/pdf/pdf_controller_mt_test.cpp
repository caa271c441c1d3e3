/*
 * Drives the PDF compress controller directly, without a page, on real documents in a temporary
 * folder. Each test starts a record, pumps the fake sink until the mission's queue ends, then
 * reads the record's fields under its lock. A parameter table checks how model, level and ratio
 * become a resolution and a preset. The stop test uses the hooked controller's onCreated to hold
 * the worker inside its progress callback, so the stop arrives mid-conversion. SetUp reloads the
 * stored parameters and forces output type, model and level to 0, so every test starts from the
 * same settings.
 */
#include "modules/pdf/pdf_compress_controller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::document::CDocMissionSettings;
using pressa::mission::FinishState;
using pressa::pdf::CPDFGsParams;
using pressa::test::FakeMessageSink;
using pressa::test::PumpUntilQueueEnds;
using pressa::test::TempDir;

namespace {

constexpr auto P = pressa::test::PathOf;
using HookedController = pressa::test::HookedController<CPDFCompressController, CPDFCompressMission>;

pressa::test::RecordPtr MakeRecord(const fs::path& path) { return pressa::test::MakeRecord(path, false); }

class PdfController : public testing::Test {
protected:
    void SetUp() override {
        GlobalSetting::Instance().doneCreatDir.store(false);
        controller.param_.Load();
        // With output type 0 the outputs are written beside their source, which is why the tests
        // look for dir / "<name>_1".
        controller.param_.outputType = 0;
        controller.param_.model = 0;
        controller.param_.level = 0;
    }
    // Runs one record to the end and answers it.
    void RunOne(CDocInfoItem* record) {
        // NotStarted begins a run. Pumping then carries the mission's messages back until the
        // record reaches its final state.
        controller.Start(record, CDocInfoItem::RunPhase::NotStarted);
        PumpUntilQueueEnds(sink);
    }

    TempDir dir;
    FakeMessageSink sink;
    HookedController controller{&sink};
};

struct GsParamCase {
    int model, level, ratio, resolution, preset;
};
class PdfParamsFromSettings : public testing::TestWithParam<GsParamCase> {};

TEST_P(PdfParamsFromSettings, FollowTheTable) {
    const auto& c = GetParam();
    CDocMissionSettings s;
    s.model = c.model;
    s.level = c.level;
    s.ratio = c.ratio;
    const CPDFGsParams p = CPDFCompressMission::ParamsFor(s);
    EXPECT_EQ(p.resolution, c.resolution);
    EXPECT_EQ(p.presetType, c.preset);
}

// Model 0 chooses by level: 0→40, 1→450, 2→150 with preset 0, 3→600. Model 1 ignores level and
// goes by ratio: 10→150 with preset 0, 20→600, then 50 less per ten from 30 (550) to 80 (300),
// with 35 giving the same as 30; 90→100 and 100→40. Models 2 and -1 give 72 with preset 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PdfParamsFromSettings,
    testing::Values(GsParamCase{0, 0, 50, 40, 1}, GsParamCase{0, 1, 50, 450, 1}, GsParamCase{0, 2, 50, 150, 0},
                    GsParamCase{0, 3, 50, 600, 1}, GsParamCase{1, 1, 10, 150, 0}, GsParamCase{1, 1, 20, 600, 1},
                    GsParamCase{1, 1, 30, 550, 1}, GsParamCase{1, 1, 35, 550, 1}, GsParamCase{1, 1, 40, 500, 1},
                    GsParamCase{1, 1, 50, 450, 1}, GsParamCase{1, 1, 60, 400, 1}, GsParamCase{1, 1, 70, 350, 1},
                    GsParamCase{1, 1, 80, 300, 1}, GsParamCase{1, 1, 90, 100, 1}, GsParamCase{1, 1, 100, 40, 1},
                    GsParamCase{2, 0, 10, 72, 0}, GsParamCase{-1, 0, 10, 72, 0}));

TEST_F(PdfController, ADocumentThatShrinksIsDone) {
    pressa::test::MakePdf(dir / "Scan.PDF", 1, pressa::test::PdfPicture::HighRes);
    auto record = MakeRecord(dir / "Scan.PDF");
    RunOne(record.get());
    std::lock_guard<std::mutex> guard(record->lock);
    EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Done);
    EXPECT_EQ(record->finishState, FinishState::Succeeded);
    EXPECT_EQ(record->progress, 100);
    // The output takes the "_1" suffix, keeps the upper-case extension, and must be smaller than
    // its source.
    EXPECT_EQ(P(record->outputPath), dir / "Scan_1.PDF");  // the extension keeps its case
    EXPECT_LT(fs::file_size(dir / "Scan_1.PDF"), fs::file_size(dir / "Scan.PDF"));
    EXPECT_EQ(record->resultSizeText, FormatFileSize(fs::file_size(dir / "Scan_1.PDF")));
}

TEST_F(PdfController, ALargerRewriteBecomesACopyOfTheSource) {
    pressa::test::MakeTinyPdf(dir / "tiny.pdf");
    auto record = MakeRecord(dir / "tiny.pdf");
    RunOne(record.get());
    EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Done);
    // The tiny document's rewrite would be larger, so the output is a byte-for-byte copy of the
    // source.
    EXPECT_EQ(pressa::test::read_file(dir / "tiny_1.pdf"), pressa::test::read_file(dir / "tiny.pdf"));
}

TEST_F(PdfController, AnUnreadableDocumentFails) {
    dir.write("broken.pdf", "this is no PDF at all\n");
    auto record = MakeRecord(dir / "broken.pdf");
    RunOne(record.get());
    std::lock_guard<std::mutex> guard(record->lock);
    EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Failed);
    EXPECT_EQ(record->finishState, FinishState::Failed);
    // An unreadable source ends failed with code -100, no output path and no file on disk.
    EXPECT_EQ(record->resultCode, -100);
    EXPECT_EQ(record->errorText, L"压缩失败");
    EXPECT_TRUE(record->outputPath.empty());
    EXPECT_FALSE(fs::exists(dir / "broken_1.pdf"));
}

// Whether a descriptor of this process is open on the file.
bool HeldOpen(const fs::path& file) {
    // If canonical fails, ec is set and target is empty. If /proc/self/fd cannot be listed, the
    // loop is empty and the answer is false.
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == target && !linkError) return true;
    }
    return false;
}

TEST_F(PdfController, AFileWhoseRunIsDoneHoldsNoDescriptorOfItsSource) {
    pressa::test::MakePdf(dir / "good.pdf", 1);
    dir.write("bad.pdf", "this is no PDF at all\n");
    const struct {
        const char* name;
        CDocInfoItem::RunState end;
    } cases[] = {{"good.pdf", CDocInfoItem::RunState::Done}, {"bad.pdf", CDocInfoItem::RunState::Failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = MakeRecord(dir / c.name);
        // A listed record keeps its source open. After both a done run and a failed run, that
        // descriptor must be closed.
        EXPECT_TRUE(HeldOpen(dir / c.name)) << "listed: the record holds its source";
        RunOne(record.get());
        EXPECT_EQ(record->runState.load(), c.end);
        EXPECT_FALSE(HeldOpen(dir / c.name));
    }
}

TEST_F(PdfController, StoppingAConversionRemovesThePartialOutput) {
    pressa::test::MakePdf(dir / "long.pdf", 30);
    std::mutex m;
    std::condition_variable cv;
    bool arrived = false, released = false, failed = false;
    controller.onCreated = [&](CPDFCompressMission& mission) {
        auto inner = std::move(mission.compressor_.progressCallback);
        // The wrapper passes progress on, signals arrival, then blocks the worker until the test
        // releases it, so the stop is issued while the conversion is still inside its first page.
        mission.compressor_.progressCallback = [&, inner](double p, int page, int count) {
            inner(p, page, count);
            std::unique_lock<std::mutex> lock(m);
            arrived = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        };
        // A run that fails before its first page must not leave the test waiting.
        auto innerError = std::move(mission.compressor_.errorCallback);
        // The error wrapper only signals and does not block, so a run that fails early wakes the
        // test instead of hanging.
        mission.compressor_.errorCallback = [&, innerError](int code, std::wstring text, std::wstring path) {
            innerError(code, text, path);
            std::lock_guard<std::mutex> lock(m);
            arrived = failed = true;
            cv.notify_all();
        };
    };
    auto record = MakeRecord(dir / "long.pdf");
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return arrived; });
    }
    if (failed) {
        PumpUntilQueueEnds(sink);
        FAIL() << "the conversion failed before its first page";
    }
    // Starting with RunPhase::Started acts as the stop.
    controller.Start(record.get(), CDocInfoItem::RunPhase::Started);
    {
        std::lock_guard<std::mutex> guard(record->lock);
        // The worker is still held here, so these are the values the stop sets at once: Idle, code
        // -1 and the user-stop text.
        EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Idle);
        EXPECT_EQ(record->resultCode, -1);
        EXPECT_EQ(record->errorText, L"用户停止");  // only while the stop is under way
    }
    {
        std::lock_guard<std::mutex> lock(m);
        // released is set under the mutex before notifying, so the worker's wait predicate sees
        // it.
        released = true;
        cv.notify_all();
    }
    PumpUntilQueueEnds(sink);
    std::lock_guard<std::mutex> guard(record->lock);
    EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Idle);
    // Once the mission has ended, the record is back to NotStarted with its code and text cleared,
    // it is marked cancelled, and the partial output has been removed.
    EXPECT_EQ(record->runPhase.load(), CDocInfoItem::RunPhase::NotStarted);
    EXPECT_EQ(record->resultCode, 0);
    EXPECT_EQ(record->errorText, L"");
    EXPECT_EQ(record->finishState, FinishState::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "long_1.pdf"));
}

}  // namespace
