/*
 * Checks the Office package compressor from its helpers to whole runs: how strength maps to
 * picture quality and zip level, when a recompressed picture replaces the old one, which files
 * pass the package test, and what a run writes, reports and cleans up. A Recorder wraps one
 * compressor and collects its error, progress and file-done callbacks, so each test asserts on
 * what was reported as well as on the files. Packages are built at test time, and every run is
 * expected to leave no job folder under the data directory's tempOffice folder.
 */
#include "modules/office/office_package_compressor.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "services/text.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::MakeOfficePackage;
using pressa::test::ReadZip;
using pressa::test::TempDir;
using pressa::test::ZipEntryDef;

namespace {

// Turns a filesystem path into the wide string the compressor's API takes.
constexpr auto W = pressa::test::WidePath;

// One errorCallback call; the defaulted equality lets whole lists of reports be compared with a
// single EXPECT_EQ.
struct Report {
    int code;
    std::wstring text;
    std::wstring path;
    bool operator==(const Report&) const = default;
};

// A compressor whose callbacks record what they were told.
struct Recorder {
    COfficePackageCompressor c;
    std::vector<Report> errors;
    std::vector<int> values;  // progress values in order
    std::vector<std::tuple<double, int, int>> done;

    // The callbacks capture this, so a Recorder must stay where it was built; a copy or move would
    // leave them writing into the old object.
    Recorder() {
        c.errorCallback = [this](int code, std::wstring text, std::wstring path) {
            errors.push_back({code, text, path});
        };
        // Every progress report must be out of a total of 100, and only the value is kept, so a
        // run's checkpoints can be compared as one list.
        c.SetProgressCallback([this](double, int value, int total, std::wstring) {
            EXPECT_EQ(total, 100);
            values.push_back(value);
        });
        // Each tuple holds the three numbers fileDoneCallback receives; a single successful job is
        // expected to give (1.0, 1, 1).
        c.fileDoneCallback = [this](double f, int d, int t) { done.emplace_back(f, d, t); };
    }
};

// Counts what is left under data_dir()/tempOffice; a missing folder counts as zero, so both a run
// that never made one and a run that cleaned up pass.
size_t JobFoldersLeft() {
    const fs::path root = pressa::test::data_dir() / "tempOffice";
    if (!fs::exists(root)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(root), fs::directory_iterator()));
}

// A Word package with two JPEGs (one of them with an upper-case extension), a PNG and a
// picture kind that is left alone.
struct WordPackage {
    TempDir dir;
    fs::path path = dir / "report.docx";
    // Made once: every package of the suite holds the same pictures.
    const std::string& jpeg = Cached([] { return pressa::test::NoiseJpegBytes(256, 192, 95); });
    const std::string& png = Cached([] { return pressa::test::AlphaPngBytes(); });
    // Random bytes under an .emf name, a picture kind the run is expected to copy unchanged.
    std::string emf = pressa::test::RandomBytes(3000);

    // Each lambda has its own type, so each instantiation keeps its own static: the JPEG and the
    // PNG are each made once, on the first WordPackage, and shared by every later one.
    template <class Make>
    static const std::string& Cached(Make make) {
        static const std::string bytes = make();
        return bytes;
    }

    // Members are initialised in declaration order, so dir, path and all three pictures exist
    // before the package is written here.
    WordPackage() {
        MakeOfficePackage(path, "word",
                          {{"image1.jpeg", jpeg}, {"image2.PNG", png}, {"image3.JPG", jpeg}, {"image4.emf", emf}});
    }
};

TEST(OfficeStrength, QualityAndZipLevelFollowTheStrength) {
    struct Case {
        int strength;
        int quality;
        int zipLevel;
    };
    // The table pins both mappings at each band edge: zip level steps 0, 1, 3, 5, 7, 9 at
    // strengths 10, 30, 50, 70 and 90, while quality falls from 69 at strength 1 to 0 at 99 and
    // stays 0 at 100. Pairs such as 49/50 or 89/90 share a quality but not a zip level.
    const Case cases[] = {
        {1, 69, 0},  {9, 63, 0},  {10, 62, 1}, {20, 56, 1}, {29, 49, 1}, {30, 48, 3}, {49, 35, 3},
        {50, 35, 5}, {69, 21, 5}, {70, 21, 7}, {89, 7, 7},  {90, 7, 9},  {99, 0, 9},  {100, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(COfficePackageCompressor::QualityFor(c.strength), c.quality);
        EXPECT_EQ(static_cast<int>(COfficePackageCompressor::ZipLevelFor(c.strength)), c.zipLevel);
    }
}

TEST(OfficePictures, ALargerRecompressedPictureIsDiscardedAnEqualOneReplaces) {
    struct Case {
        const char* label;
        size_t newSize;
        bool replaced;
    };
    // The old picture is 100 bytes: a fresh one of 99 or 100 bytes replaces it, one of 101 bytes
    // is thrown away, so a tie goes to the new picture.
    const Case cases[] = {{"smaller", 99, true}, {"equal", 100, true}, {"one byte larger", 101, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto picture = dir.write("a.png", std::string(100, 'o'));
        const auto fresh = dir.write("a_new.png", std::string(c.newSize, 'n'));
        EXPECT_EQ(COfficePackageCompressor::KeepSmallerPicture(W(picture), W(fresh)), c.replaced);
        // Afterwards the old path holds the winner's bytes, and the fresh file is gone in every
        // case, replaced or not.
        EXPECT_EQ(pressa::test::read_file(picture), std::string(c.replaced ? c.newSize : 100, c.replaced ? 'n' : 'o'));
        EXPECT_FALSE(fs::exists(fresh));
    }
}

TEST(OfficePackageTest, AcceptsOfficePackagesAndRejectsTheRest) {
    TempDir dir;
    MakeOfficePackage(dir / "a.docx", "word", {});
    MakeOfficePackage(dir / "a.xlsx", "xl", {});
    MakeOfficePackage(dir / "a.pptx", "ppt", {});
    // A zip with none of the three Office folders still passes both tests, as its case below
    // shows.
    pressa::test::WriteZip(dir / "visio.vsdx", {{"visio/document.xml", "<v/>"}});
    // Has an entry named "word" that is a file rather than a folder, and its main part elsewhere;
    // it is refused.
    pressa::test::WriteZip(dir / "plain.docx", {{"content/document.xml", "<d/>"}, {"word", "not a folder"}});
    // A good layout plus the EncrytionInfo entry, which makes both tests answer code -2.
    MakeOfficePackage(dir / "locked.docx", "word", {}, {{"EncrytionInfo", "x"}});
    dir.write("text.docx", "just text");
    dir.write("gzip.docx", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));

    struct Case {
        const char* name;
        bool ok;
        int code;
        const wchar_t* freeText;      // CheckOfficePackage
        std::vector<Report> reports;  // the member test's reports
    };
    const std::wstring unsupported = L"不支持该文件格式";
    // The free function only fills a code and a short text; the member test reports through
    // errorCallback, with a longer text for the encrypted case, and refuses plain.docx without any
    // report.
    const Case cases[] = {
        {"a.docx", true, 0, L"", {}},
        {"a.xlsx", true, 0, L"", {}},
        {"a.pptx", true, 0, L"", {}},
        {"visio.vsdx", true, 0, L"", {}},
        {"plain.docx", false, -1, L"不支持该文件格式", {}},
        {"locked.docx", false, -2, L"文件已加密", {{-2, L"文件已加密。请先解密它，然后再继续操作。", L""}}},
        {"text.docx", false, -1, L"不支持该文件格式", {{-1, unsupported, L""}}},
        {"gzip.docx", false, -1, L"不支持该文件格式", {{-1, unsupported, L""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = W(dir / c.name);
        int code = 0;
        std::wstring text;
        EXPECT_EQ(CheckOfficePackage(path, code, text), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.freeText);

        Recorder r;
        EXPECT_EQ(r.c.CheckPackage(path), c.ok);
        std::vector<Report> expected = c.reports;
        // Reports carry the checked package's path, filled in here because the table cannot know
        // the temp folder.
        for (auto& e : expected) e.path = path;
        EXPECT_EQ(r.errors, expected);
        // AddFile runs the same test and stores only what passes.
        EXPECT_EQ(r.c.AddFile(path, W(dir / "out.docx")), c.ok);
        // A refused package leaves jobs empty; an accepted one adds exactly one job.
        EXPECT_EQ(r.c.jobs.size(), c.ok ? 1u : 0u);
    }
}

TEST(OfficeRun, RecompressesPicturesAndRepacksEveryEntry) {
    WordPackage pkg;
    const fs::path out = pkg.dir / "out/report.docx";
    Recorder r;
    ASSERT_TRUE(r.c.AddFile(W(pkg.path), W(out)));
    // By the table above, strength 50 means quality 35 and zip level 5.
    r.c.strength = 50;
    r.c.Run();

    EXPECT_TRUE(r.errors.empty());
    // The checkpoints of one successful job, with 90 reported twice; the cancel test below stops
    // at each of them in turn.
    const std::vector<int> progress = {1, 2, 5, 10, 30, 50, 70, 90, 90, 100};
    EXPECT_EQ(r.values, progress);
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.done[0], std::make_tuple(1.0, 1, 1));
    EXPECT_EQ(JobFoldersLeft(), 0u);

    const auto source = ReadZip(pkg.path);
    const auto packed = ReadZip(out);
    ASSERT_EQ(packed.size(), source.size());
    for (const auto& [name, entry] : source) {
        ASSERT_EQ(packed.count(name), 1u) << name;
        // Only image1 to image3 are recompressed and must shrink strictly; image4.emf and every
        // XML part must come back byte for byte.
        const bool picture = name.find("image1") != std::string::npos || name.find("image2") != std::string::npos ||
                             name.find("image3") != std::string::npos;
        if (picture) {
            EXPECT_LT(packed.at(name).data.size(), entry.data.size()) << name;
        } else {
            EXPECT_EQ(packed.at(name).data, entry.data) << name;
        }
    }
    // A recompressed JPEG is still a JPEG, a PNG still a PNG.
    EXPECT_EQ(packed.at("word/media/image1.jpeg").data.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(packed.at("word/media/image2.PNG").data.substr(1, 3), "PNG");
    // Zip level 5 deflates the parts; compare the stored part at strength 1 below.
    EXPECT_EQ(packed.at("word/document.xml").method, ZIP_CM_DEFLATE);
    EXPECT_TRUE(pressa::test::ZipfileTestPasses(out));
}

TEST(OfficeRun, AStrengthBelowTenStoresAndNoPictureGrows) {
    TempDir dir;
    // Already at a low quality, so quality 69 gains little or nothing.
    const std::string small = pressa::test::NoiseJpegBytes(128, 96, 15);
    const std::string png = pressa::test::AlphaPngBytes();
    // chart.gif is not a picture kind the run recompresses, so its bytes must come through as
    // given.
    MakeOfficePackage(dir / "a.pptx", "ppt", {{"image1.jpg", small}, {"image2.png", png}, {"chart.gif", "GIF89a"}});
    Recorder r;
    ASSERT_TRUE(r.c.AddFile(W(dir / "a.pptx"), W(dir / "b.pptx")));
    r.c.strength = 1;
    r.c.Run();
    EXPECT_TRUE(r.errors.empty());
    const auto packed = ReadZip(dir / "b.pptx");
    // A JPEG already saved at quality 15 may not shrink at 69, so LE rather than LT only checks
    // that the smaller-picture rule stopped it from growing.
    EXPECT_LE(packed.at("ppt/media/image1.jpg").data.size(), small.size());
    EXPECT_LE(packed.at("ppt/media/image2.png").data.size(), png.size());
    EXPECT_TRUE(packed.at("ppt/media/chart.gif").data == "GIF89a");
    // Strength 1 maps to zip level 0, so the main part is stored uncompressed.
    EXPECT_EQ(packed.at("ppt/presentation.xml").method, ZIP_CM_STORE);
}

TEST(OfficeRun, CancelAtEveryCheckpointLeavesNoJobFolder) {
    // Progress values after which the run is cancelled; packing follows 90, so only a cancel
    // at 100 finds a finished output.
    for (int at : {1, 2, 5, 10, 30, 70, 90, 100}) {
        SCOPED_TRACE(at);
        WordPackage pkg;
        const fs::path out = pkg.dir / "out.docx";
        Recorder r;
        ASSERT_TRUE(r.c.AddFile(W(pkg.path), W(out)));
        // Replaces the Recorder's progress callback: it still records each value and raises
        // cancelFlag on reaching the chosen checkpoint.
        r.c.SetProgressCallback([&](double, int value, int, std::wstring) {
            r.values.push_back(value);
            if (value == at) r.c.cancelFlag.store(true);
        });
        r.c.Run();
        EXPECT_TRUE(r.errors.empty());
        // The cancel takes effect before another checkpoint is reported, so the last value seen is
        // the one that cancelled.
        EXPECT_EQ(r.values.back(), at);
        EXPECT_EQ(JobFoldersLeft(), 0u);
        EXPECT_EQ(fs::exists(out), at == 100);
        EXPECT_EQ(r.done.size(), at == 100 ? 1u : 0u);
    }
}

TEST(OfficeRun, AnArchiveFailureIsAFailedJob) {
    TempDir dir;
    // 80 << 20 is 83,886,080 zero bytes in a single entry.
    const std::string zeros(80u << 20, '\0');  // far beyond the packing ratio an extraction accepts
    struct Case {
        const char* label;
        std::vector<ZipEntryDef> extra;
        bool needsAes;
    };
    const Case cases[] = {
        {"entry outside the folder", {{"word/../../evil.xml", "x"}}, false},
        {"encrypted entry", {{"word/secret.xml", "hidden", ZipEntryDef::Encrypted}}, true},
        {"high-ratio entry", {{"word/media/huge.bin", zeros}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The encrypted case is skipped when the libzip build cannot write AES-256 entries.
        if (c.needsAes && !zip_encryption_method_supported(ZIP_EM_AES_256, 1)) continue;
        MakeOfficePackage(dir / "bad.docx", "word", {}, c.extra);
        // The output already exists before the run, as the caller made it, and a failed job must
        // remove it.
        const fs::path out = dir.write("out.docx", "");  // reserved by the caller
        Recorder r;
        ASSERT_TRUE(r.c.AddFile(W(dir / "bad.docx"), W(out)));
        r.c.Run();
        ASSERT_EQ(r.errors.size(), 1u);
        // Failures in the archive step use positive codes, unlike the negative codes of the checks
        // before extraction.
        EXPECT_GT(r.errors[0].code, 0);
        EXPECT_FALSE(r.errors[0].text.empty());
        EXPECT_EQ(r.errors[0].path, W(dir / "bad.docx"));
        EXPECT_FALSE(fs::exists(out));
        // The entry that climbs out of the folder must not have been written beside the temp
        // folder.
        EXPECT_FALSE(fs::exists(dir / "evil.xml"));
        EXPECT_EQ(JobFoldersLeft(), 0u);
        // A failed job still counts as done.
        EXPECT_EQ(r.done.size(), 1u);
    }
}

TEST(OfficeRun, FailuresBeforeExtraction) {
    WordPackage pkg;
    {
        SCOPED_TRACE("no jobs");
        Recorder r;
        r.c.Run();
        // With no jobs a run reports code 0 with an empty path and nothing else.
        EXPECT_EQ(r.errors, (std::vector<Report>{{0, L"没有要处理的文件", L""}}));
    }
    {
        SCOPED_TRACE("empty output path");
        Recorder r;
        // An empty output path passes AddFile and is refused only when the run starts, with code
        // -3.
        ASSERT_TRUE(r.c.AddFile(W(pkg.path), L""));
        r.c.Run();
        EXPECT_EQ(r.errors, (std::vector<Report>{{-3, L"输出文件夹不能为空", W(pkg.path)}}));
    }
    {
        SCOPED_TRACE("output folder cannot be made");
        Recorder r;
        // A plain file where the output folder should go makes creating that folder fail: code -3
        // again, with a different text.
        const auto blocker = pkg.dir.write("blocker", "a file");
        ASSERT_TRUE(r.c.AddFile(W(pkg.path), W(blocker / "out.docx")));
        r.c.Run();
        EXPECT_EQ(r.errors, (std::vector<Report>{{-3, L"输出路径错误", W(pkg.path)}}));
    }
    {
        SCOPED_TRACE("package replaced by text after it was added");
        Recorder r;
        const auto later = pkg.dir / "later.docx";
        fs::copy_file(pkg.path, later);
        ASSERT_TRUE(r.c.AddFile(W(later), W(pkg.dir / "o1.docx")));
        // The package passed AddFile, then its bytes are replaced, so the run's own package check
        // refuses it.
        pkg.dir.write("later.docx", "not a zip any more");
        r.c.Run();
        // The -1 report arrives twice for the one package.
        const std::vector<Report> expected = {{-1, L"不支持该文件格式", W(later)}, {-1, L"不支持该文件格式", W(later)}};
        EXPECT_EQ(r.errors, expected);
        EXPECT_EQ(r.done.size(), 1u);  // counted as done
    }
    {
        SCOPED_TRACE("too little free space");
        Recorder r;
        // Every folder reports 1000 free bytes, too few for the package, so the job stops with -5
        // and leaves neither a job folder nor an output.
        r.c.freeBytesQuery = [](const std::wstring&) -> uint64_t { return 1000; };
        ASSERT_TRUE(r.c.AddFile(W(pkg.path), W(pkg.dir / "o2.docx")));
        r.c.Run();
        EXPECT_EQ(r.errors, (std::vector<Report>{{-5, L"磁盘空间不足，无法进行后续操作", W(pkg.path)}}));
        EXPECT_EQ(JobFoldersLeft(), 0u);
        EXPECT_FALSE(fs::exists(pkg.dir / "o2.docx"));
    }
}

TEST(OfficeRun, AnExistingOutputIsReplaced) {
    WordPackage pkg;
    // A non-zip file already at the output path must be overwritten by the packed result.
    const auto out = pkg.dir.write("out.docx", "an older file");
    Recorder r;
    ASSERT_TRUE(r.c.AddFile(W(pkg.path), W(out)));
    r.c.strength = 90;
    r.c.Run();
    EXPECT_TRUE(r.errors.empty());
    // Same entry count as the source shows the whole package replaced the old file.
    EXPECT_EQ(ReadZip(out).size(), ReadZip(pkg.path).size());
}

}  // namespace
