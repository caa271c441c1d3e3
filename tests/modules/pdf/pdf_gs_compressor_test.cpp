/*
 * Tests CPDFGsCompressor at three levels: the Ghostscript argument list it builds, its parsing of
 * Ghostscript's standard output into a page count and progress, and whole runs on PDFs made by the
 * fixtures. RecordingCompressor routes the three callbacks into vectors, so each test can check
 * which reports arrived, in what order and with which code, text and path. The runs cover success,
 * names with percent signs and Chinese characters, and failures that must remove the output, or
 * keep an existing one. They also cover a cancel from another thread followed by a fresh run on
 * the same object.
 */
#include "modules/pdf/pdf_gs_compressor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "services/text.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::TempDir;

namespace {

// One callback's arguments: the result code, the message text and the path it concerns.
struct Report {
    int code;
    std::wstring text;
    std::wstring path;
};

// A compressor whose callbacks record what they were told.
struct RecordingCompressor {
    CPDFGsCompressor gs;
    std::vector<Report> errors, finished;
    std::vector<std::tuple<double, int, int>> progress;

    // The lambdas capture `this`, so a RecordingCompressor must stay where it was built: a copy
    // would still write into the original's vectors.
    RecordingCompressor() {
        gs.errorCallback = [this](int c, std::wstring t, std::wstring p) { errors.push_back({c, t, p}); };
        gs.finishedCallback = [this](int c, std::wstring t, std::wstring p) { finished.push_back({c, t, p}); };
        gs.progressCallback = [this](double pct, int page, int count) { progress.emplace_back(pct, page, count); };
    }
};

constexpr auto W = pressa::test::WidePath;

// rfind from position 0 only matches at the start, so this is true only when the content begins
// with the PDF header.
bool LooksLikePdf(const fs::path& p) { return pressa::test::read_file(p).rfind("%PDF-", 0) == 0; }

struct ArgumentCase {
    int preset;
    int resolution;
    const char* presetArg;
    const char* resolutionArg;
};

class GsArguments : public testing::TestWithParam<ArgumentCase> {};

// The expected list fixes both the order and the exact text of all twelve arguments. The output
// and input names always come last, and the wide input name returns narrowed with its characters
// intact.
TEST_P(GsArguments, FollowTheFixedTable) {
    const auto& c = GetParam();
    const auto args = CPDFGsCompressor::BuildArguments(L"/in/文档.pdf", L"/out/a.pdf", c.preset, c.resolution);
    const std::vector<std::string> expected = {
        "ghostscript",
        "-sDEVICE=pdfwrite",
        "-dCompatibilityLevel=1.7",
        c.presetArg,
        "-dCompressMode=3",
        c.resolutionArg,
        "-dNOPAUSE",
        "-dPreserveAnnots=false",
        "-dCompressPages=true",
        "-dCompressFonts=true",
        "-sOutputFile=/out/a.pdf",
        "/in/文档.pdf",
    };
    EXPECT_EQ(args, expected);
}

// Presets 0 to 4 pick /default, /screen, /ebook, /printer and /prepress; an unknown preset such as
// 5 falls back to /default. The resolution is passed through unchecked, even when negative.
INSTANTIATE_TEST_SUITE_P(Presets, GsArguments,
                         testing::Values(ArgumentCase{0, 72, "-dPDFSETTINGS=/default", "-dColorImageResolution=72"},
                                         ArgumentCase{1, 40, "-dPDFSETTINGS=/screen", "-dColorImageResolution=40"},
                                         ArgumentCase{2, 150, "-dPDFSETTINGS=/ebook", "-dColorImageResolution=150"},
                                         ArgumentCase{3, 300, "-dPDFSETTINGS=/printer", "-dColorImageResolution=300"},
                                         ArgumentCase{4, 600, "-dPDFSETTINGS=/prepress", "-dColorImageResolution=600"},
                                         ArgumentCase{5, -5, "-dPDFSETTINGS=/default", "-dColorImageResolution=-5"}));

// Index 10 is the output option and 11 the input. Each % is doubled so gs reads a literal percent,
// not a per-page pattern such as %d.
TEST(GsArgumentsNames, PercentIsDoubledAndRelativePathsAreAnchored) {
    auto args = CPDFGsCompressor::BuildArguments(L"/in/a.pdf", L"/out/100%_%d.pdf", 1, 40);
    EXPECT_EQ(args[10], "-sOutputFile=/out/100%%_%%d.pdf");
    EXPECT_EQ(args[11], "/in/a.pdf");
    // A name that would read as an option or a device stays a file name.
    args = CPDFGsCompressor::BuildArguments(L"-dNOSAFER.pdf", L"%pipe%cat", 1, 40);
    EXPECT_EQ(args[11].front(), '/');
    EXPECT_EQ(args[10].rfind("-sOutputFile=/", 0), 0u);
    EXPECT_EQ(args.size(), 12u);
}

// The parser must hold a partial line until its newline arrives and match either case. Progress is
// (percent, page, count) with percent = page / count * 100, e.g. page 3 of 12 gives 25.0. Before
// any count is seen the percent is 0 rather than a division by zero. A trailing "GS>" with no
// newline reports nothing.
TEST(GsStdout, PageCountAndProgressFromWholeLines) {
    struct Case {
        const char* label;
        std::vector<std::string> chunks;
        int pageCount;
        std::vector<std::tuple<double, int, int>> progress;
    };
    const Case cases[] = {
        {"whole lines", {"Processing pages 1 through 12.\n", "Page 3\n"}, 12, {{25.0, 3, 12}}},
        {"any case", {"PROCESSING PAGES 1 THROUGH 4.\n", "PAGE 1\n"}, 4, {{25.0, 1, 4}}},
        {"split across chunks",
         {"Processing pages 1 thr", "ough 12.\nPa", "ge 3\nPage", " 6\n"},
         12,
         {{25.0, 3, 12}, {50.0, 6, 12}}},
        {"several lines in one chunk",
         {"Processing pages 1 through 2.\nPage 1\nPage 2\n"},
         2,
         {{50.0, 1, 2}, {100.0, 2, 2}}},
        {"page before any count", {"Page 1\n"}, 0, {{0.0, 1, 0}}},
        {"other output", {"Loading font Helvetica\n", "GS>"}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingCompressor r;
        // Chunks go in as pointer and length, with no terminating null assumed.
        for (const auto& chunk : c.chunks) r.gs.GsStdoutParse(chunk.data(), static_cast<int>(chunk.size()));
        EXPECT_EQ(r.gs.pageCount, c.pageCount);
        EXPECT_EQ(r.progress, c.progress);
    }
}

TEST(GsRun, CompressesAndReportsPagesThenSuccess) {
    TempDir dir;
    pressa::test::MakePdf(dir / "in.pdf", 3);
    RecordingCompressor r;
    r.gs.Run(W(dir / "in.pdf"), W(dir / "out.pdf"), 1, 40);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.finished.size(), 1u);
    EXPECT_EQ(r.finished[0].code, 0);
    EXPECT_EQ(r.finished[0].text, L"压缩成功");
    // The percentages are computed in float and then widened, matching the compressor's float
    // arithmetic; a double 1/3*100 would differ and fail the exact comparison. A second (100, 3,
    // 3) follows the last page's report.
    const std::vector<std::tuple<double, int, int>> expected = {
        {static_cast<double>(1.0f / 3.0f * 100.0f), 1, 3},
        {static_cast<double>(2.0f / 3.0f * 100.0f), 2, 3},
        {100.0, 3, 3},
        {100.0, 3, 3},
    };
    EXPECT_EQ(r.progress, expected);
    EXPECT_TRUE(LooksLikePdf(dir / "out.pdf"));
    // The input is checked too, so a run must not overwrite its source.
    EXPECT_TRUE(LooksLikePdf(dir / "in.pdf"));
}

TEST(GsRun, NamesWithPercentSignsAndChineseCharacters) {
    TempDir dir;
    pressa::test::MakePdf(dir / "文档 原稿.pdf", 2, pressa::test::PdfPicture::None);
    // "page%d.pdf" would make gs number one file per page if the percent were not escaped.
    for (const char* name : {"报告 100%.pdf", "page%d.pdf"}) {
        SCOPED_TRACE(name);
        RecordingCompressor r;
        const fs::path out = dir / name;
        r.gs.Run(W(dir / "文档 原稿.pdf"), W(out), 0, 150);
        EXPECT_TRUE(r.errors.empty());
        ASSERT_EQ(r.finished.size(), 1u);
        EXPECT_EQ(r.finished[0].code, 0);
        EXPECT_TRUE(LooksLikePdf(out));
    }
    // Exactly the three files: no per-page files were made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(GsRun, FailuresAreReportedAndLeaveNoOutput) {
    TempDir dir;
    dir.write("garbage.pdf", "this is no PDF at all\n");
    pressa::test::MakePdf(dir / "good.pdf", 1, pressa::test::PdfPicture::None);

    {
        SCOPED_TRACE("missing input keeps an existing output");
        RecordingCompressor r;
        // Preset to 7 to show Run clears the count even when the input is missing and gs never
        // starts.
        r.gs.pageCount = 7;
        const auto out = dir.write("kept.pdf", "earlier");
        // A missing input is refused with -1 and leaves an existing output file untouched.
        r.gs.Run(W(dir / "none.pdf"), W(out), 1, 40);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].code, -1);
        EXPECT_EQ(r.errors[0].text, L"输入文件错误");
        EXPECT_EQ(r.errors[0].path, W(dir / "none.pdf"));
        EXPECT_EQ(pressa::test::read_file(out), "earlier");
        EXPECT_EQ(r.gs.pageCount, 0);  // every run starts counting afresh
    }
    {
        SCOPED_TRACE("unreadable input");
        RecordingCompressor r;
        const auto out = dir.write("bad-out.pdf", "earlier");
        // When gs itself fails the code is -100, no finished report comes, and even a file that
        // existed before is deleted.
        r.gs.Run(W(dir / "garbage.pdf"), W(out), 1, 40);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].code, -100);
        EXPECT_EQ(r.errors[0].text, L"压缩失败");
        EXPECT_TRUE(r.finished.empty());
        EXPECT_FALSE(fs::exists(out));
    }
    {
        SCOPED_TRACE("no helper program");
        RecordingCompressor r;
        // The helper path points at nothing, so starting the process fails. This gives -100 with
        // its own text, and the file made just before is removed.
        r.gs.helperPath = (dir / "no-such-helper").string();
        const auto out = dir.write("nohelper.pdf", "");
        r.gs.Run(W(dir / "good.pdf"), W(out), 1, 40);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].code, -100);
        EXPECT_EQ(r.errors[0].text, L"创建压缩实例错误");
        EXPECT_FALSE(fs::exists(out));
    }
    {
        SCOPED_TRACE("output naming the input");
        RecordingCompressor r;
        const std::string before = pressa::test::read_file(dir / "good.pdf");
        // Using the input as its own output is refused with -1 before anything is written, so the
        // source bytes stay the same.
        r.gs.Run(W(dir / "good.pdf"), W(dir / "good.pdf"), 1, 40);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].code, -1);
        EXPECT_EQ(pressa::test::read_file(dir / "good.pdf"), before);
    }
}

TEST(GsRun, CancelFromAnotherThreadEndsTheRunAndDeletesTheOutput) {
    TempDir dir;
    pressa::test::MakePdf(dir / "long.pdf", 12);
    RecordingCompressor r;
    std::mutex m;
    std::condition_variable cv;
    bool firstPage = false;
    // This replaces the recording callback, so this run records no progress; it only wakes the
    // stopper once the first page is reported while Run blocks this thread.
    r.gs.progressCallback = [&](double, int, int) {
        std::lock_guard lock(m);
        firstPage = true;
        cv.notify_all();
    };
    std::thread stopper([&] {
        std::unique_lock lock(m);
        // The predicate covers a notify that happens before the wait starts, and spurious wakeups.
        cv.wait(lock, [&] { return firstPage; });
        r.gs.Cancel();
    });
    const fs::path out = dir / "out.pdf";
    r.gs.Run(W(dir / "long.pdf"), W(out), 1, 40);
    stopper.join();
    // A cancel is not an error: it comes through finished with -1, and the partial output is
    // deleted.
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.finished.size(), 1u);
    EXPECT_EQ(r.finished[0].code, -1);
    EXPECT_EQ(r.finished[0].text, L"用户退出");
    EXPECT_FALSE(fs::exists(out));

    // The same compressor's next run starts afresh and completes.
    r.finished.clear();
    pressa::test::MakePdf(dir / "short.pdf", 1, pressa::test::PdfPicture::None);
    // This run shows the cancel request does not stick to the object.
    r.gs.Run(W(dir / "short.pdf"), W(out), 1, 40);
    ASSERT_EQ(r.finished.size(), 1u);
    EXPECT_EQ(r.finished[0].code, 0);
    EXPECT_TRUE(LooksLikePdf(out));
}

}  // namespace
