// File names as old disks and archives hold them, through all six modules the way their pages
// run them: names that are not UTF-8 (bytes that never start a character, "测试" in GBK) and
// names of 254 bytes, each compressed twice into the same folder. Every output exists, decodes,
// and is named from the source's own bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/media_probe.h"
#include "modules/audio/ca_task_manager.h"
#include "modules/gif/gif_mission.h"
#include "modules/gif/gif_settings.h"
#include "modules/image/img_task_pool.h"
#include "modules/office/office_compress_controller.h"
#include "modules/pdf/pdf_compress_controller.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/output_file.h"
#include "services/text.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/modules/image/result_sink.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

using pressa::audio::kAudioFormatMp3;

namespace {

namespace fs = std::filesystem;
using pressa::test::FakeMessageSink;
using pressa::test::FilesBelow;
using pressa::test::ItemPtr;
using pressa::test::TempDir;

// Paths keep their bytes both ways.
std::wstring Wide(const fs::path& p) { return PathFromOs(p.native()); }
// Bytes is the inverse of Wide. Comparing Bytes(result) with a path built from raw bytes shows
// whether a name survived the wide round trip.
fs::path Bytes(const std::wstring& w) { return fs::path(PathToOs(w)); }

// A default Outcome (ok false, empty error) means no result arrived. The error "not listed" means
// the module refused the file before compressing.
struct Outcome {
    bool ok = false;
    std::wstring error;
    fs::path output;
};

// ---- the six modules, as their pages run them ------------------------------------------------

Outcome RunImage(const fs::path& source, const fs::path& out) {
    pressa::test::InitImaging();
    CiTaskPool pool;
    pressa::test::ResultSink sink;
    ImgConvertParam p;
    p.formatName = L"JPG";
    p.outputFolder = Wide(out);
    p.outputMode = 2;
    p.productSubFolder = false;
    p.quality = 80;
    CiFileItem record;
    // A file must be analysed before it can be submitted. A rejected file stops here without any
    // conversion.
    if (pool.AnalyzeFile(Wide(source), nullptr, record) != ImgTaskState::Analysed) return {false, L"not listed", {}};
    pool.SubmitConvert(record, p, sink.hwnd);
    // The wait is for one result posted to the sink's window. On a timeout the EXPECT fails and
    // the empty check below returns a default Outcome.
    EXPECT_TRUE(sink.WaitForResults(1));
    if (sink.results.empty()) return {};
    const auto& r = sink.results.front();
    // Success means the Converted state. The output comes back through Bytes so the test can
    // compare it byte for byte.
    return {r.state == ImgTaskState::Converted, r.error, Bytes(r.output)};
}

// Video and GIF share this runner: both missions take a CPInfoItem and a param with outdir and
// outputType, and Run returns 0 on success.
template <class Mission, class Param>
Outcome RunMission(Param& param, const fs::path& source, const fs::path& out) {
    param.outdir = Wide(out) + L"/";
    param.outputType = 1;
    ItemPtr item(new CPInfoItem(Wide(source)));
    // The item must load its media info first; a rejected item is reported as not listed.
    if (item->LoadInfo() != CPInfoItem::LoadResult::Accepted) return {false, L"not listed", {}};
    item->videoMode = 1;
    item->percent = 100;
    const int32_t result = Mission(item.get(), param).Run();
    // The error text and output path are read from the item after Run returns.
    return {result == 0, item->errorText, Bytes(item->outputPath)};
}

Outcome RunVideo(const fs::path& source, const fs::path& out) {
    CVVideoOutParam param;
    return RunMission<CVVideoCompressMission>(param, source, out);
}

Outcome RunGif(const fs::path& source, const fs::path& out) {
    CGGifOutParam param;
    param.pixratio = 100;
    return RunMission<CGGifCompressMission>(param, source, out);
}

Outcome RunAudio(const fs::path& source, const fs::path& out) {
    pressa::test::AudioReportWindow window;
    CaTaskManager manager;
    CaConvertArgs args;
    args.outputType = 1;
    args.dir = Wide(out) + L"/";
    args.format = GetAudioFormatInfo(kAudioFormatMp3);
    manager.AddFile(Wide(source));
    // The info task must succeed before arguments are set and compression is submitted; this is
    // the order the page uses.
    if (!manager.RunInfoTask(Wide(source), window.hwnd)) return {false, L"not listed", {}};
    manager.SetArgs(args);
    manager.SubmitCompressAll(window.hwnd);
    EXPECT_TRUE(window.WaitIdle(1));
    manager.files.Clear();
    // Exactly one finished report is expected for the single file. Anything else yields a default
    // Outcome.
    if (window.finished.size() != 1) return {};
    const CaTaskReport& r = window.finished.front();
    // A report counts as a success only with code 0 and no cancellation.
    return {r.code == 0 && r.cancelled == 0, r.text, Bytes(r.outputPath)};
}

template <class Controller>
Outcome RunDocument(Controller& controller, FakeMessageSink& sink, const fs::path& source, bool lowerCase) {
    // PDF passes false and Word passes true for the second constructor argument.
    auto record = pressa::test::RecordPtr(new CDocInfoItem(Wide(source), lowerCase));
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    // Messages are pumped through the fake sink until its queue ends. The result fields are then
    // read while holding the record's lock.
    pressa::test::PumpUntilQueueEnds(sink);
    std::lock_guard<std::mutex> guard(record->lock);
    return {record->runState.load() == CDocInfoItem::RunState::Done, record->errorText, Bytes(record->outputPath)};
}

Outcome RunPdf(const fs::path& source, const fs::path& out) {
    FakeMessageSink sink;
    CPDFCompressController pdf{&sink};
    // Load runs first, so the overrides below win over any stored settings. Calling it afterwards
    // would replace them.
    pdf.param_.Load();
    pdf.param_.outputType = 1;
    pdf.param_.outputdir = Wide(out) + L"/";
    pdf.param_.model = 0;
    pdf.param_.level = 1;
    return RunDocument(pdf, sink, source, false);
}

Outcome RunWord(const fs::path& source, const fs::path& out) {
    FakeMessageSink sink;
    COfficeCompressController office{&sink};
    office.docType_ = 1;
    // The parameters are loaded for document type 1, matching docType_ set just above.
    office.param_.Load(1);
    office.param_.outputType = 1;
    office.param_.outputdir = Wide(out) + L"/";
    return RunDocument(office, sink, source, true);
}

// ---- what an output must be ---------------------------------------------------------------

bool Decodes(const fs::path& output, const std::string& ext) {
    using pressa::test::RunProgram;
    // The PDF check renders every page to the nullpage device, which produces no output, so
    // success means Ghostscript could read the whole file.
    if (ext == ".pdf") {
        // The gs program cannot open a name that is not UTF-8: it reads through a link.
        TempDir links("pressa-names-link");
        // The link lives in its own TempDir and goes away with it. Only the link's name needs to
        // be readable; the target keeps its raw bytes.
        fs::create_symlink(output, links / "check.pdf");
        return RunProgram(
                   {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", (links / "check.pdf").string()})
            .Ok();
    }
    // A .docx is checked as a zip archive whose entries all test correctly.
    if (ext == ".docx") return pressa::test::ZipfileTestPasses(output);
    // Pictures, GIF, video and sound: FFmpeg reads every frame of the first stream.
    return RunProgram({"ffmpeg", "-v", "error", "-xerror", "-i", output.string(), "-map", "0:0", "-f", "null", "-"})
        .Ok();
}

bool Ffmpeg(const std::vector<std::string>& args) {
    // "-y" lets a run overwrite an existing file, and "-v error" keeps the output to errors.
    // Success is the program's exit status.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return pressa::test::RunProgram(argv).Ok();
}

class HostileNames : public testing::Test {
protected:
    // The originals are made once for the whole suite and copied under each hostile name. A failed
    // ASSERT returns from this function early, so later originals are missing and the tests that
    // copy them fail.
    static void SetUpTestSuite() {
        pressa::test::InitImaging();
        originals = new TempDir("pressa-names-originals");
        const fs::path o = originals->path();
        pressa::test::MakeNoiseJpeg(o / "a.jpg", 400, 300, 95);
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v", "libx264",
                            "-preset", "ultrafast", "-qp", "4", "-pix_fmt", "yuv420p", (o / "a.mp4").string()}));
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1", (o / "a.gif").string()}));
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", (o / "a.wav").string()}));
        pressa::test::MakePdf(o / "a.pdf", 1);
        pressa::test::MakeOfficePackage(o / "a.docx", "word",
                                        {{"image1.jpg", pressa::test::NoiseJpegBytes(600, 400, 97)}});
    }
    static void TearDownTestSuite() {
        delete originals;
        originals = nullptr;
    }
    // The global flag is reset before each test, so one test's value does not carry into the next.
    void SetUp() override { GlobalSetting::Instance().doneCreatDir = false; }

    static TempDir* originals;
    // gtest builds a new fixture for each test, so each test writes into a fresh folder of its
    // own.
    TempDir work{"pressa-names"};
};
TempDir* HostileNames::originals = nullptr;

// The source and output extensions differ only for audio, where .wav goes in and .mp3 comes out.
struct Module {
    const char* name;
    std::string sourceExt, outputExt;
    std::function<Outcome(const fs::path&, const fs::path&)> run;
};

const Module kModules[] = {
    {"image", ".jpg", ".jpg", RunImage}, {"video", ".mp4", ".mp4", RunVideo}, {"audio", ".wav", ".mp3", RunAudio},
    {"PDF", ".pdf", ".pdf", RunPdf},     {"GIF", ".gif", ".gif", RunGif},     {"Word", ".docx", ".docx", RunWord},
};

// The three stems are raw bytes, not UTF-8, so every module has to carry them through its wide
// paths unchanged.
TEST_F(HostileNames, NamesThatAreNotUtf8AreCompressedUnderTheirOwnBytes) {
    struct Name {
        const char* what;
        std::string stem;
    } names[] = {
        {"bytes that never start a character", "\xff\xfe"},
        {"测试 in GBK", "\xb2\xe2\xca\xd4"},
        {"GBK among UTF-8", "\xe5\x9b\xbe-\xb2\xe2\xca\xd4-1"},
    };
    for (const Module& m : kModules) {
        for (size_t i = 0; i < std::size(names); ++i) {
            const Name& n = names[i];
            SCOPED_TRACE(std::string(m.name) + ", " + n.what);
            // Each module and name pair gets its own folder, named from the module and the index.
            // The single-file count below therefore sees only that run.
            const fs::path folder = work / (m.name + std::to_string(i));
            const fs::path out = folder / "out";
            fs::create_directories(out);
            const fs::path source = folder / (n.stem + m.sourceExt);
            fs::copy_file(originals->path() / ("a" + m.sourceExt), source);
            // The source's bytes are kept so the test can show that compressing never changed the
            // input.
            const std::string before = pressa::test::FileBytes(source);

            const Outcome o = m.run(source, out);
            // A failure is recorded and the loop moves on, so one failing pair does not hide the
            // results of the others.
            if (!o.ok) {
                ADD_FAILURE() << "failed: " << WStringToUtf8(o.error);
                continue;
            }
            // The output must be named from the same bytes as the source stem, with the output
            // extension.
            EXPECT_EQ(o.output, out / (n.stem + m.outputExt));
            EXPECT_TRUE(fs::is_regular_file(o.output));
            EXPECT_TRUE(Decodes(o.output, m.outputExt));
            EXPECT_EQ(pressa::test::FileBytes(source), before);
            // Exactly one file must remain in the output folder, so nothing extra is left beside
            // the result.
            EXPECT_EQ(FilesBelow(out).size(), 1u);
        }
    }
}

TEST_F(HostileNames, A254ByteNameIsCompressedTwiceIntoTheSameFolder) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        const fs::path folder = work / m.name;
        const fs::path out = folder / "out";
        fs::create_directories(out);
        // 254 bytes with the output's extension, so that a suffix pushes it past NAME_MAX.
        const std::string stem(254 - m.outputExt.size(), 'n');
        const fs::path source = folder / (stem + m.sourceExt);
        fs::copy_file(originals->path() / ("a" + m.sourceExt), source);

        const Outcome first = m.run(source, out);
        // The second run into the same folder must not reuse the first output's path. It has to
        // pick a new name.
        const Outcome second = m.run(source, out);
        if (!first.ok || !second.ok) {
            ADD_FAILURE() << "failed: " << WStringToUtf8(first.error) << " / " << WStringToUtf8(second.error);
            continue;
        }
        EXPECT_EQ(first.output, out / (stem + m.outputExt));
        EXPECT_NE(second.output, first.output);
        EXPECT_EQ(second.output.parent_path(), out);
        const std::string name = second.output.filename().native();
        // The new name must still fit in kNameMaxBytes, so adding a suffix forces the stem to
        // shrink.
        EXPECT_LE(name.size(), pressa::services::kNameMaxBytes);
        // At least the first 200 bytes still come from the source stem, so the shortening happens
        // toward the end of the name.
        EXPECT_EQ(name.substr(0, 200), stem.substr(0, 200)) << "named from the source, shortened";
        EXPECT_EQ(name.substr(name.size() - m.outputExt.size()), m.outputExt);
        for (const fs::path& p : {first.output, second.output}) EXPECT_TRUE(Decodes(p, m.outputExt)) << p;
        // Both outputs must remain, and nothing else.
        EXPECT_EQ(FilesBelow(out).size(), 2u);
    }
}

}  // namespace
