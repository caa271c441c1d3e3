// The image-conversion layer against real files made at test time.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <vips/vips.h>

#include "platform/imaging/img_convert.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using enum pressa::imaging::ImgStage;
using pressa::test::DecodeFile;
using pressa::test::Fixture;
using pressa::test::MakeFixture;
namespace fs = std::filesystem;

// Owns one converter for the scope. It is created when the struct is built and handed back through
// ReleaseImgConvert on destruction, so a failed ASSERT or an early continue still releases it.
// operator-> lets tests call the interface as if this struct were the pointer.
struct Converter {
    IImgConvert* c = CrceateImgConvert();
    ~Converter() { ReleaseImgConvert(c); }
    IImgConvert* operator->() { return c; }
};

// Records every tag it is sent and checks each report's counts: total must be positive and done
// must not exceed total. Cancellation is read from an atomic flag owned by the test. With
// cancelOnReport the monitor raises that flag itself, which stands for a user stopping at the
// first sign of progress.
class RecordingMonitor : public IMonitorProgress {
public:
    RecordingMonitor(int32_t id, std::atomic<bool>* cancel, bool cancelOnReport = false)
        : id_(id), cancel_(cancel), cancelOnReport_(cancelOnReport) {}
    // Always returns true, so stopping is driven only through IsCancelled and the shared flag,
    // never through this return value.
    bool Report(const char* tag, int32_t done, int32_t total) override {
        tags.emplace_back(tag);
        EXPECT_GT(total, 0);
        EXPECT_LE(done, total);
        if (cancelOnReport_) *cancel_ = true;
        return true;
    }
    int32_t GetId() override { return id_; }
    // A null flag pointer means the monitor never reports a cancel.
    bool IsCancelled() override { return cancel_ && cancel_->load(); }
    std::vector<std::string> tags;

private:
    int32_t id_;
    std::atomic<bool>* cancel_;
    bool cancelOnReport_;
};

// One request for the Convert helper. By default it writes JPG at quality 75, with no byte target
// (0), the original dimensions, and PostLoadStep applied after reading.
struct Job {
    std::string format = "JPG";
    int quality = 75;
    int64_t target = 0;
    // Resize runs only when width is positive. Height is passed through as given, so 0 here with a
    // positive width still reaches Resize.
    int width = 0, height = 0;  // 0: keep
    bool postLoad = true;
};

// Runs the pipeline in a fixed order: Read, optional PostLoadStep, PrepareFormat, optional Resize,
// SetQuality, Write. The && chain skips every step after the first failure, so the return value
// reflects that first failure. The last error is copied out even on success, so callers can print
// it beside a failed assertion.
bool Convert(const fs::path& in, const fs::path& out, const Job& job, std::string* error = nullptr) {
    Converter c;
    bool ok = c->Read(in.c_str());
    if (ok && job.postLoad) c->PostLoadStep();
    ok = ok && c->PrepareFormat(job.format.c_str());
    if (ok && job.width > 0) ok = c->Resize(job.width, job.height);
    ok = ok && c->SetQuality(job.quality, job.format.c_str(), job.target);
    ok = ok && c->Write(out.c_str());
    if (error) *error = c->GetLastError();
    return ok;
}

// Gives each test a fresh temporary folder. Fix writes a generated picture into it under a name
// chosen by the test, so the extension and the content can disagree on purpose.
class ImagingTest : public ::testing::Test {
protected:
    fs::path Fix(Fixture kind, const std::string& name) {
        fs::path p = dir / name;
        MakeFixture(kind, p);
        return p;
    }
    pressa::test::TempDir dir{"pressa-imaging"};
};

// ---- Ping -------------------------------------------------------------------------------

struct PingCase {
    Fixture kind;
    const char* name;
    // Whether Ping must succeed. Width, height, format and alpha are checked only when it should.
    bool ok;
    uint32_t width, height;
    const char* format;
    bool alpha;
};

// Ping reads only the header. The truncated JPEG still reports its full 400 x 300. The rotated
// JPEG reports its stored 96 x 64, not the turned size. A JPEG named .png is reported as JPEG,
// because detection goes by content.
TEST_F(ImagingTest, PingReadsTheHeaderOfEveryKindOfInput) {
    const PingCase cases[] = {
        {Fixture::Jpeg, "a.jpg", true, 96, 64, "JPEG", false},
        {Fixture::PngAlpha, "b.png", true, 96, 64, "PNG", true},
        {Fixture::Bmp, "c.bmp", true, 96, 64, "BMP", false},
        {Fixture::Webp, "d.webp", true, 96, 64, "WEBP", false},
        {Fixture::Tiff, "e.tif", true, 96, 64, "TIFF", false},
        {Fixture::Gif, "f.gif", true, 96, 64, "GIF", true},
        {Fixture::CmykJpeg, "g.jpg", true, 96, 64, "JPEG", false},
        {Fixture::Png16, "h.png", true, 96, 64, "PNG", false},
        {Fixture::RotatedJpeg, "i.jpg", true, 96, 64, "JPEG", false},  // header size, not turned
        {Fixture::Truncated, "j.jpg", true, 400, 300, "JPEG", false},  // the header is intact
        {Fixture::TextAsJpg, "k.jpg", false, 0, 0, "", false},
        {Fixture::Jpeg, "l.png", true, 96, 64, "JPEG", false},  // content wins over the name
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::path p = Fix(tc.kind, tc.name);
        Converter c;
        ImgInfo info;
        c->Ping(&info, p.c_str(), 0, 0);
        // Success is read from info.failed rather than from a return value. On a mismatch the
        // converter's last error is printed.
        EXPECT_EQ(!info.failed, tc.ok) << c->GetLastError();
        if (!tc.ok) {
            EXPECT_STRNE(c->GetLastError(), "");
            continue;
        }
        EXPECT_EQ(info.width, tc.width);
        EXPECT_EQ(info.height, tc.height);
        EXPECT_EQ(info.format, tc.format);
        EXPECT_EQ(info.hasAlpha, tc.alpha);
        // fileSize must equal the size on disk. For the truncated file that is the cut length, not
        // what its header implies.
        EXPECT_EQ(info.fileSize, fs::file_size(p));
    }
}

// Formats only read here, made with the real libraries: each is recognised and converts.
TEST_F(ImagingTest, ReadOnlyFormatsAreReadByContent) {
    struct Case {
        Fixture kind;
        const char* name;
        uint32_t width, height;
        const char* format;
    };
    const Case cases[] = {
        {Fixture::Dng, "raw.dng", 64, 48, "RAW"},    {Fixture::Heic, "pic.heic", 96, 64, "HEIF"},
        {Fixture::Svg, "pic.svg", 40, 30, "SVG"},    {Fixture::Avs, "pic.avs", 96, 64, "AVS"},
        {Fixture::Cals, "pic.cals", 96, 64, "CALS"}, {Fixture::Ico, "pic.ico", 32, 32, "ICO"},
        {Fixture::Cur, "pic.cur", 32, 32, "CUR"},    {Fixture::Emf, "pic.emf", 40, 30, "EMF"},
        {Fixture::Mpc, "pic.mpc", 96, 64, "MPC"},    {Fixture::Mat, "pic.mat", 40, 30, "MAT"},
    };
    // Each format is first pinged for its header size and format name. It is then converted to a
    // JPEG at quality 80 and decoded by libvips itself, which shows that conversion keeps the
    // dimensions.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::path p = Fix(tc.kind, tc.name);
        Converter c;
        ImgInfo info;
        c->Ping(&info, p.c_str(), 0, 0);
        ASSERT_FALSE(info.failed) << c->GetLastError();
        EXPECT_EQ(info.width, tc.width);
        EXPECT_EQ(info.height, tc.height);
        EXPECT_EQ(info.format, tc.format);
        std::string error;
        // Job {"JPG", 80}: no byte target, no resize, post-load step on.
        ASSERT_TRUE(Convert(p, dir / "out.jpg", {"JPG", 80}, &error)) << error;
        auto d = DecodeFile(dir / "out.jpg");
        EXPECT_EQ(d.width, int(tc.width));
        EXPECT_EQ(d.height, int(tc.height));
    }
}

// Formats of the table without a decoder here (BPG, FLIF), and a broken metafile, fail to
// parse like any unreadable file.
TEST_F(ImagingTest, FormatsWithoutADecoderFailToParse) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a.bpg", std::string("BPG\xfb", 4) + std::string(64, '\x11')},
        {"a.flif", "FLIF" + std::string(64, '\x22')},
        // A metafile header that promises records it does not have.
        {"a.emf", std::string("\x01\0\0\0\x6c\0\0\0", 8) + std::string(32, '\0') + " EMF" + std::string(64, '\xff')},
    };
    // Each file must fail both Ping and Read with an error message. An unknown signature is thus
    // handled exactly like a corrupt file.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::path p = dir.write(tc.name, tc.bytes);
        Converter c;
        ImgInfo info;
        c->Ping(&info, p.c_str(), 0, 0);
        EXPECT_TRUE(info.failed);
        EXPECT_FALSE(c->Read(p.c_str()));
        EXPECT_STRNE(c->GetLastError(), "");
    }
}

// Three paths with no picture behind them: one that does not exist, a zero-byte file, and a
// directory whose name ends in .jpg. Both Ping and Read must report failure and leave an error.
TEST_F(ImagingTest, PingAndReadFailCleanlyOnMissingEmptyAndFolderPaths) {
    fs::path empty = dir / "empty.jpg";
    // Opening and at once closing an ofstream creates the zero-byte file.
    std::ofstream(empty).close();
    fs::create_directories(dir / "folder.jpg");
    for (fs::path p : {dir / "missing.jpg", empty, dir / "folder.jpg"}) {
        SCOPED_TRACE(p.string());
        Converter c;
        ImgInfo info;
        c->Ping(&info, p.c_str(), 0, 0);
        EXPECT_TRUE(info.failed);
        EXPECT_FALSE(c->Read(p.c_str()));
        EXPECT_STRNE(c->GetLastError(), "");
    }
}

// ---- Conversions ------------------------------------------------------------------------

struct ConvertCase {
    // Pairs an input and a Job with what decoding the output must show. The checks are the loader,
    // the dimensions, the band count and the sample format.
    Fixture kind;
    const char* input;
    Job job;
    const char* loader;  // libvips loader that must take the output
    int width, height, bands;
    VipsBandFormat format;
};

// The table pins how output formats map to bands and depth. JPG always gives 3 uchar bands, even
// from RGBA, 16-bit or CMYK input. Plain PNG keeps alpha and 16-bit samples. PNG24/PNG32 force
// 8-bit with 3 or 4 bands, and PNG48/PNG64 force 16-bit, adding alpha to an opaque JPEG. Resize
// uses both sizes exactly, e.g. 96 x 64 to 250 x 3.
TEST_F(ImagingTest, EachOutputDecodesBackWithTheExpectedSizeAndFormat) {
    const ConvertCase cases[] = {
        {Fixture::Jpeg, "a.jpg", {"JPG", 75}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "b.jpg", {"JPEG", 0}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::PngAlpha, "c.png", {"JPG", 60}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::PngAlpha, "d.png", {"PNG", 100}, "pngload", 96, 64, 4, VIPS_FORMAT_UCHAR},
        {Fixture::CmykJpeg, "e.jpg", {"JPG", 80}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Png16, "f.png", {"JPG", 80}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Png16, "g.png", {"PNG", 100}, "pngload", 96, 64, 3, VIPS_FORMAT_USHORT},
        {Fixture::Png16, "h.png", {"PNG48", 100}, "pngload", 96, 64, 3, VIPS_FORMAT_USHORT},
        {Fixture::Jpeg, "i.jpg", {"PNG64", 100}, "pngload", 96, 64, 4, VIPS_FORMAT_USHORT},
        {Fixture::PngAlpha, "j.png", {"PNG24", 100}, "pngload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "k.jpg", {"PNG32", 100}, "pngload", 96, 64, 4, VIPS_FORMAT_UCHAR},
        {Fixture::Bmp, "l.bmp", {"PNG", 100}, "pngload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "m.jpg", {"BMP", 35}, "magickload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Webp, "n.webp", {"JPG", 50}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Tiff, "o.tif", {"WEBP", 50}, "webpload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Gif, "p.gif", {"JPG", 90}, "jpegload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "q.jpg", {"TIFF", 50}, "tiffload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "r.jpg", {"tga", 50}, "magickload", 96, 64, 3, VIPS_FORMAT_UCHAR},
        {Fixture::RotatedJpeg, "s.jpg", {"JPG", 50}, "jpegload", 64, 96, 3, VIPS_FORMAT_UCHAR},
        {Fixture::RotatedJpeg, "t.jpg", {"PNG", 100, 0, 0, 0, false}, "pngload", 64, 96, 3, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "u.jpg", {"JPG", 50, 0, 40, 30}, "jpegload", 40, 30, 3, VIPS_FORMAT_UCHAR},
        {Fixture::PngAlpha, "v.png", {"PNG", 100, 0, 250, 3}, "pngload", 250, 3, 4, VIPS_FORMAT_UCHAR},
        {Fixture::Jpeg, "w.jpg", {"PNG8", 100, 0, 17, 9}, "pngload", 17, 9, 3, VIPS_FORMAT_UCHAR},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.input) + " -> " + tc.job.format);
        fs::path in = Fix(tc.kind, tc.input);
        // The ".out" name means only the Job picks the written format, and DecodeFile must
        // recognise it by content.
        fs::path out = dir / (std::string(tc.input) + ".out");  // the extension never decides
        std::string error;
        // ASSERT ends the whole table at the first failing conversion, so later cases are not
        // reported.
        ASSERT_TRUE(Convert(in, out, tc.job, &error)) << error;
        auto d = DecodeFile(out);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.loader, tc.loader);
        EXPECT_EQ(d.width, tc.width);
        EXPECT_EQ(d.height, tc.height);
        EXPECT_EQ(d.bands, tc.bands);
        EXPECT_EQ(d.format, tc.format);
    }
}

// Pixel (0, 0) of the PngAlpha fixture lies in its fully transparent left half. After flattening
// into a 3-band JPEG, every band there must be close to 255; the 240 bound leaves room for JPEG
// loss.
TEST_F(ImagingTest, JpegFlattensTransparencyOntoWhite) {
    fs::path in = Fix(Fixture::PngAlpha, "alpha.png");
    fs::path out = dir / "alpha.jpg";
    ASSERT_TRUE(Convert(in, out, {"JPG", 95}));
    auto d = DecodeFile(out);
    ASSERT_TRUE(d.ok);
    for (int i = 0; i < 3; ++i) EXPECT_GT(d.pixel[i], 240) << "band " << i;  // (0,0) was transparent
}

// For plain PNG, quality 100 stays truecolour while 35 and 0 give a palette, so the switch lies
// above 35. PNG8 is always a palette, even at 100. PNG24 never is, even at 20.
TEST_F(ImagingTest, PngQualityChoosesBetweenLosslessAndPalette) {
    fs::path in = Fix(Fixture::Jpeg, "p.jpg");
    struct {
        const char* format;
        int quality;
        bool palette;
    } cases[] = {{"PNG", 100, false}, {"PNG", 35, true}, {"PNG", 0, true}, {"PNG8", 100, true}, {"PNG24", 20, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.format) + " " + std::to_string(tc.quality));
        fs::path out = dir / "p.out.png";
        ASSERT_TRUE(Convert(in, out, {tc.format, tc.quality}));
        auto d = DecodeFile(out);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.palette, tc.palette);
    }
}

// With the same input, equal output sizes show the same effective setting. Hence 0 and -7 both
// clamp to 1, and 250 clamps to 100. The strict order 1 < 50 < 100 shows the value really reaches
// the encoder.
TEST_F(ImagingTest, JpegQualityIsClampedAndZeroNeverMeansDefault) {
    fs::path in = dir / "big.jpg";
    pressa::test::MakeNoiseJpeg(in, 256, 256, 95);
    // Each quality writes its own file. The EXPECT inside records a failed conversion without
    // stopping the comparisons.
    auto sizeAt = [&](int q) {
        fs::path out = dir / ("q" + std::to_string(q) + ".jpg");
        EXPECT_TRUE(Convert(in, out, {"JPG", q}));
        return fs::file_size(out);
    };
    EXPECT_EQ(sizeAt(0), sizeAt(1));
    EXPECT_EQ(sizeAt(-7), sizeAt(1));
    EXPECT_EQ(sizeAt(250), sizeAt(100));
    EXPECT_LT(sizeAt(1), sizeAt(50));
    EXPECT_LT(sizeAt(50), sizeAt(100));
}

// BMP output written at quality 1 and at quality 100 must be byte-for-byte identical.
TEST_F(ImagingTest, BmpIgnoresTheQuality) {
    fs::path in = Fix(Fixture::Jpeg, "b.jpg");
    ASSERT_TRUE(Convert(in, dir / "q1.bmp", {"BMP", 1}));
    ASSERT_TRUE(Convert(in, dir / "q100.bmp", {"BMP", 100}));
    EXPECT_EQ(pressa::test::read_file(dir / "q1.bmp"), pressa::test::read_file(dir / "q100.bmp"));
}

// Resize(0, 0) clamps to 1 x 1 instead of failing, and that image still writes and decodes at 1 x
// 1. PrepareFormat is skipped here: SetQuality alone names the format, and Write still succeeds.
TEST_F(ImagingTest, ResizeToZeroClampsToOnePixel) {
    fs::path in = Fix(Fixture::Jpeg, "z.jpg");
    Converter c;
    ASSERT_TRUE(c->Read(in.c_str()));
    ASSERT_TRUE(c->Resize(0, 0));
    EXPECT_EQ(c->GetInfo()->width, 1u);
    EXPECT_EQ(c->GetInfo()->height, 1u);
    ASSERT_TRUE(c->SetQuality(50, "JPG", 0));
    ASSERT_TRUE(c->Write((dir / "z.out").c_str()));
    auto d = DecodeFile(dir / "z.out");
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 1);
}

// After Read, GetInfo still shows the stored 96-pixel width. PostLoadStep applies orientation 6,
// and GetInfo then shows the swapped 64 x 96.
TEST_F(ImagingTest, PostLoadStepTurnsByTheExifOrientation) {
    fs::path in = Fix(Fixture::RotatedJpeg, "r.jpg");
    Converter c;
    ASSERT_TRUE(c->Read(in.c_str()));
    EXPECT_EQ(c->GetInfo()->width, 96u);
    c->PostLoadStep();
    EXPECT_EQ(c->GetInfo()->width, 64u);
    EXPECT_EQ(c->GetInfo()->height, 96u);
}

// ---- Target size ------------------------------------------------------------------------

TEST_F(ImagingTest, TargetSizeIsMetWhenReachableAndNeverExceeded) {
    // Reference sizes come from the same 512 x 384 noise picture. They set targets that force each
    // path: already fitting, fitting by quality alone, or fitting only by shrinking.
    fs::path in = dir / "photo.jpg";
    pressa::test::MakeNoiseJpeg(in, 512, 384, 95);
    const int64_t full = int64_t(fs::file_size(in));
    auto sizeAt = [&](const char* format, int q) {
        fs::path out = dir / "probe.out";
        EXPECT_TRUE(Convert(in, out, {format, q}));
        return int64_t(fs::file_size(out));
    };
    // Quality 1 is the floor, so a target of jpegAt1 / 2 cannot be met by quality. The converter
    // must then reduce the dimensions, and the case expects a width under 512.
    const int64_t jpegAt1 = sizeAt("JPG", 1), webpAt1 = sizeAt("WEBP", 1), lossless = sizeAt("PNG", 100);
    // Keep: the width must stay 512. Smaller: the width must drop below 512. Any: the width is not
    // checked.
    enum { Keep, Smaller, Any };
    struct Case {
        const char* format;
        int quality;
        int64_t target;
        bool reachable;
        int size;
    };
    // The 40-byte case lies below what even a one-pixel JPEG needs. Conversion must fail with
    // "target size" in the error and leave no file.
    const Case cases[] = {
        {"JPG", 90, full * 4, true, Keep},        // already fits
        {"JPG", 90, full / 3, true, Keep},        // by quality alone
        {"JPG", 35, jpegAt1 / 2, true, Smaller},  // only by shrinking
        {"WEBP", 60, webpAt1 / 2, true, Smaller},
        {"PNG", 100, lossless * 3 / 4, true, Any},  // palette quantisation, then shrinking
        {"BMP", 100, 20000, true, Smaller},         // only by shrinking
        {"JPG", 35, 40, false, Any},                // not even one pixel fits
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.format) + " target " + std::to_string(tc.target));
        fs::path out = dir / "target.out";
        // Removing the previous output lets the exists checks prove what this case alone did.
        fs::remove(out);
        std::string error;
        bool ok = Convert(in, out, {tc.format, tc.quality, tc.target}, &error);
        EXPECT_EQ(ok, tc.reachable) << error;
        if (!tc.reachable) {
            EXPECT_NE(error.find("target size"), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_TRUE(fs::exists(out));
        // Every reachable case must land at or under its byte target.
        EXPECT_LE(int64_t(fs::file_size(out)), tc.target);
        auto d = DecodeFile(out);
        ASSERT_TRUE(d.ok);
        if (tc.size != Any) {
            EXPECT_EQ(d.width < 512, tc.size == Smaller) << d.width;
        }
    }
}

// ---- Progress and cancel ----------------------------------------------------------------

TEST_F(ImagingTest, ReportsReachOnlyTheCurrentStagesMonitor) {
    // Each of the five stages gets its own monitor, registered under its stage id. The run
    // resizes, writes JPG and has a 3000-byte target, and the test expects every monitor, both
    // dither stages included, to get reports. Each tag must start with that stage's prefix, so no
    // report reaches another stage's monitor.
    fs::path in = dir / "photo.jpg";
    pressa::test::MakeNoiseJpeg(in, 300, 200);
    // One flag is shared by all five monitors. Nothing here sets it, because none cancels on
    // report.
    std::atomic<bool> cancel{false};
    RecordingMonitor load(kImgStageLoad, &cancel), save(kImgStageSave, &cancel), resize(kImgStageResize, &cancel),
        d1(kImgStageDither, &cancel), d2(kImgStageDither2, &cancel);
    Converter c;
    for (RecordingMonitor* m : {&load, &save, &resize, &d1, &d2}) c->SetMonitor(m->GetId(), m);
    ASSERT_TRUE(c->Read(in.c_str()));
    c->PostLoadStep();
    ASSERT_TRUE(c->PrepareFormat("JPG"));
    ASSERT_TRUE(c->Resize(150, 100));
    ASSERT_TRUE(c->SetQuality(80, "JPG", 3000));
    ASSERT_TRUE(c->Write((dir / "out.jpg").c_str()));
    struct {
        RecordingMonitor* m;
        const char* prefix;
    } expect[] = {{&load, "Load/"}, {&save, "Save/"}, {&resize, "Resiz"}, {&d1, "Dithe"}, {&d2, "Dithe"}};
    for (auto& e : expect) {
        SCOPED_TRACE(e.prefix);
        ASSERT_FALSE(e.m->tags.empty());
        // rfind with position 0 only matches at the start, which makes it a prefix test. The
        // "Resiz" and "Dithe" prefixes are compared as written.
        for (const auto& tag : e.m->tags) EXPECT_EQ(tag.rfind(e.prefix, 0), 0u) << tag;
    }
}

// The load and save stages are tested in turn. The monitor raises the flag at its first report, so
// the chain must fail, the error must mention cancel, and no output file may remain.
TEST_F(ImagingTest, CancelAtTheFirstReportLeavesNoFile) {
    fs::path in = dir / "photo.jpg";
    pressa::test::MakeNoiseJpeg(in, 400, 300);
    for (int32_t stage : {kImgStageLoad, kImgStageSave}) {
        SCOPED_TRACE(stage);
        std::atomic<bool> cancel{false};
        RecordingMonitor m(stage, &cancel, /*cancelOnReport=*/true);
        fs::path out = dir / "cancelled.jpg";
        Converter c;
        c->SetMonitor(stage, &m);
        bool ok =
            c->Read(in.c_str()) && c->PrepareFormat("JPG") && c->SetQuality(50, "JPG", 0) && c->Write(out.c_str());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(cancel.load());
        EXPECT_FALSE(fs::exists(out));
        EXPECT_NE(std::string(c->GetLastError()).find("cancel"), std::string::npos);
    }
}

// ---- Write ------------------------------------------------------------------------------

TEST_F(ImagingTest, WriteReplacesTheReservedFileAndLeavesNothingElse) {
    // An empty file is first created at the output path. Each format must replace it with
    // non-empty content and leave exactly one entry in the folder, so no side or temporary file
    // survives.
    fs::path in = Fix(Fixture::Jpeg, "src.jpg");
    fs::create_directories(dir / "out");
    fs::path reserved = dir / "out" / "src.png";
    std::ofstream(reserved).close();
    // The same path is reused for every format. After the first round, each write replaces the
    // previous format's output rather than an empty file.
    for (const char* format : {"PNG", "BMP", "MIFF", "TGA"}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(Convert(in, reserved, {format, 50}));
        EXPECT_GT(fs::file_size(reserved), 0u);
        int count = 0;
        for (auto& e : fs::directory_iterator(dir / "out")) {
            (void)e;
            ++count;
        }
        EXPECT_EQ(count, 1);
    }
}

// Names are matched without regard to case, so "jpeg" and "png24" are accepted. GIF, SVG, HEIC,
// unknown and empty names are refused with an error, although GIF, SVG and HEIC are read elsewhere
// in these tests. One converter serves every name, so each refusal must set its own message.
TEST_F(ImagingTest, FormatNames) {
    Converter c;
    for (const char* ok : {"JPG", "jpeg", "PNG", "PNG8", "png24", "PNG32", "PNG48", "PNG64", "BMP", "WEBP", "TIFF",
                           "TIF", "PTIF", "TGA", "PSD", "PPM"})
        EXPECT_TRUE(c->PrepareFormat(ok)) << ok << ": " << c->GetLastError();
    for (const char* bad : {"GIF", "SVG", "HEIC", "XYZ", ""}) {
        EXPECT_FALSE(c->PrepareFormat(bad)) << bad;
        EXPECT_STRNE(c->GetLastError(), "");
    }
}

// Every writable format of the format table except FLIF and MAT (no working encoder here)
// and MPC (two files by design) writes one file that is read back, by content, with the
// same size.
TEST_F(ImagingTest, EveryWritableFormatRoundTrips) {
    fs::path in = Fix(Fixture::Jpeg, "src.jpg");
    const char* names[] = {"AAI",   "ART",   "BMP",   "BRF",   "CIN",  "DCX",  "DDS",  "DIB", "DPX",  "EXR",  "FAX",
                           "FITS",  "HDR",   "HRZ",   "JPG",   "JPEG", "JNG",  "JP2",  "J2C", "J2K",  "MIFF", "MNG",
                           "MTV",   "OTB",   "PAM",   "PBM",   "PCD",  "PCDS", "PCX",  "PGM", "PICT", "PNG",  "PNG8",
                           "PNG24", "PNG32", "PNG48", "PNG64", "PNM",  "PPM",  "PSB",  "PSD", "PTIF", "SGI",  "SUN",
                           "TGA",   "TIF",   "TIFF",  "VICAR", "VIFF", "WBMP", "WEBP", "XBM", "XPM"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string ext = name;
        // The lowercased name becomes the extension, e.g. "PNG24" gives "rt.png24".
        for (char& ch : ext) ch = static_cast<char>(std::tolower(ch));
        fs::path out = dir / ("rt." + ext);
        std::string error;
        ASSERT_TRUE(Convert(in, out, {name, 90}, &error)) << error;
        if (std::string(name) == "BRF") continue;  // braille text: written, not a picture to read
        Converter c;
        ImgInfo info;
        c->Ping(&info, out.c_str(), 0, 0);
        ASSERT_FALSE(info.failed) << c->GetLastError();
        // Fixed-size formats: facsimile pages, slow-scan TV frames, Photo CD.
        const std::string n = name;
        // FAX, HRZ, PCD and PCDS are exempt from the 96 x 64 check, because their sizes are fixed
        // by the format.
        if (n != "FAX" && n != "HRZ" && n != "PCD" && n != "PCDS") {
            EXPECT_EQ(info.width, 96u);
            EXPECT_EQ(info.height, 64u);
        }
    }
    Converter c;
    // FLIF and MAT are refused up front with "no encoder", and MPC with "second file", before any
    // write is tried.
    for (const char* missing : {"FLIF", "MAT"}) {
        EXPECT_FALSE(c->PrepareFormat(missing));
        EXPECT_NE(std::string(c->GetLastError()).find("no encoder"), std::string::npos);
    }
    EXPECT_FALSE(c->PrepareFormat("MPC"));
    EXPECT_NE(std::string(c->GetLastError()).find("second file"), std::string::npos);
}

// ---- Untrusted input --------------------------------------------------------------------

TEST_F(ImagingTest, PicturesAboveThePixelLimitAreRefusedBeforeDecoding) {
    // A header that claims 60000 x 60000 pixels, followed by almost nothing.
    fs::path huge = dir.write("huge.ppm", "P6\n60000 60000\n255\n" + std::string(64, '\0'));
    // The PPM header claims 60000 x 60000, which is 3.6 billion pixels, far above the default
    // limit of 100,000,000. Only 64 bytes follow, so Read must refuse from the header, with "too
    // large", instead of decoding.
    Converter c;
    EXPECT_FALSE(c->Read(huge.c_str()));
    EXPECT_NE(std::string(c->GetLastError()).find("too large"), std::string::npos) << c->GetLastError();

    fs::path small = Fix(Fixture::Jpeg, "small.jpg");
    const uint64_t before = pressa::imaging::GetPixelLimit();
    EXPECT_EQ(before, 100'000'000u);
    // 96 * 64 - 1 = 6143 is one pixel below the fixture's 6144, so even the small file is refused.
    // The limit is set through free functions, not the converter, so it is put back afterwards.
    // Only EXPECTs come before the restore, so it runs even when a check fails.
    pressa::imaging::SetPixelLimit(96 * 64 - 1);
    EXPECT_FALSE(c->Read(small.c_str()));
    EXPECT_NE(std::string(c->GetLastError()).find("too large"), std::string::npos);
    pressa::imaging::SetPixelLimit(before);
    EXPECT_TRUE(c->Read(small.c_str()));
}

// Each input carries an extension of a common format but holds something else: a drawing script,
// XML, a label directive, PostScript, filler bytes, or a truncated BMP or PNG header. Every one
// must fail conversion with a message and write nothing.
TEST_F(ImagingTest, CraftedAndBrokenFilesFailWithoutHarm) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"mvg.jpg",
         "push graphic-context\nviewbox 0 0 64 64\nimage over 0,0 0,0 'http://127.0.0.1:1/x.png'\npop "
         "graphic-context\n"},
        {"msl.png", "<?xml version=\"1.0\"?><image><read filename=\"/etc/passwd\"/></image>"},
        {"label.gif", "label:@/etc/passwd"},
        {"ps.jpg", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n"},
        {"garbage.tga", std::string(17, '\xff')},
        {"bmp.bmp", std::string("BM") + std::string(60, '\x7f')},
        {"png.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::path p = dir.write(tc.name, tc.bytes);
        fs::path out = dir / "never.jpg";
        std::string error;
        EXPECT_FALSE(Convert(p, out, {"JPG", 50}, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(out));
    }
    // A truncated JPEG reads its header but fails when its pixels are decoded.
    fs::path cut = Fix(Fixture::Truncated, "cut.jpg");
    std::string error;
    EXPECT_FALSE(Convert(cut, dir / "cut.out", {"JPG", 50}, &error));
    EXPECT_FALSE(fs::exists(dir / "cut.out"));
}

// ---- Threads ----------------------------------------------------------------------------

TEST_F(ImagingTest, EightThreadsConvertAtOnce) {
    // Eight threads each take their own input and converter through four rounds at quality 40:
    // JPG, PNG, BMP resized to 48 x 32, then WEBP with a 3000-byte target. Each thread writes only
    // its own files and its own slot of ok.
    std::vector<fs::path> inputs;
    const Fixture kinds[] = {Fixture::Jpeg, Fixture::PngAlpha, Fixture::Bmp,   Fixture::Webp,
                             Fixture::Tiff, Fixture::CmykJpeg, Fixture::Png16, Fixture::RotatedJpeg};
    // The inputs get no extension at all, so the format can only be found from content.
    for (int i = 0; i < 8; ++i) inputs.push_back(Fix(kinds[i], "in" + std::to_string(i)));
    std::vector<int> ok(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const char* formats[] = {"JPG", "PNG", "BMP", "WEBP"};
            int good = 0;
            for (int round = 0; round < 4; ++round) {
                fs::path out = dir / ("t" + std::to_string(i) + "_" + std::to_string(round));
                // The aggregate fills format, quality, target, width and height, in that order.
                Job job{formats[round], 40, round == 3 ? 3000 : 0, round == 2 ? 48 : 0, round == 2 ? 32 : 0};
                if (Convert(inputs[i], out, job) && fs::file_size(out) > 0) ++good;
            }
            // Each thread writes only its own element, so no lock is needed. join() makes the
            // values visible before they are read.
            ok[i] = good;
        });
    }
    for (auto& t : threads) t.join();
    // Every thread must complete all four rounds with non-empty output.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ok[i], 4) << "thread " << i;
}

}  // namespace
