// Outputs under real conditions, for the image, video, GIF, Office, PDF and audio modules: a
// full disk (a small tmpfs), a read-only source folder with the output beside the source (a
// read-only bind mount), and 254-byte names run twice into the same folder. The mounts are made in a child
// process with a mount namespace of its own. Every failure says why in Chinese and leaves no
// file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/gif/gif_controller.h"
#include "modules/gif/gif_mission.h"
#include "modules/gif/gif_settings.h"
#include "modules/image/img_task_pool.h"
#include "modules/office/office_compress_controller.h"
#include "modules/pdf/pdf_compress_controller.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/hostile/controller_harness.h"
#include "tests/hostile/hostile_support.h"
#include "tests/hostile/module_runs.h"
#include "tests/modules/image/result_sink.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/child_test.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressa::test::ChildTest;
using pressa::test::FilesBelow;
using pressa::test::ItemPtr;
using pressa::test::RunningAsChildTest;
using pressa::test::TempDir;
using pressa::test::WidePath;

// The exact text the image, video, GIF, PDF and audio runs must report when the output disk has no
// room; the Word run in FullDisk expects a different text of its own.
constexpr wchar_t kDiskFull[] = L"硬件(磁盘)存储空间不足";
// The exact text every module must report in ReadOnlySourceFolder, whether or not the product
// sub-folder is turned on.
constexpr wchar_t kNotWritable[] = L"当前路径下无法创建文件，请更换输出目录";

// An unset variable yields an empty string, so a child test started without its COND_* variables
// gets empty paths instead of crashing on a null pointer.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A user's text: Chinese, and nothing of a library or an internal name.
void ExpectUserText(const std::wstring& text) {
    // Any character above 0x7F counts as non-ASCII evidence of Chinese, so one such character
    // anywhere is enough to pass this check.
    bool chinese = false;
    for (wchar_t c : text) chinese = chinese || c > 0x7F;
    EXPECT_TRUE(chinese) << WStringToUtf8(text);
    // Rejects texts carrying a C++ scope operator or the internal module marker, either of which
    // would show internal names to the user.
    EXPECT_EQ(text.find(L"::"), std::wstring::npos) << WStringToUtf8(text);
    EXPECT_EQ(text.find(L"错误模块"), std::wstring::npos) << WStringToUtf8(text);
}

// ---- the three modules, as their pages run them ---------------------------------------------

struct Outcome {
    // Defaults to a failure, so an Outcome returned by `{}` when no result arrived fails every
    // check that expects success.
    bool ok = false;
    std::wstring error;
    fs::path output;
};

// `beside`: the output goes into the source's own folder.
Outcome RunImage(const fs::path& source, const fs::path& out, bool beside = false) {
    // Imaging is initialised on each call, because the child tests call this without the fixture's
    // SetUp.
    pressa::test::InitImaging();
    CiTaskPool pool;
    pressa::test::ResultSink sink;
    ImgConvertParam p;
    p.formatName = L"JPG";
    p.outputFolder = WidePath(out);
    p.outputMode = beside ? 1 : 2;
    p.productSubFolder = false;
    p.quality = 90;
    CiFileItem record;
    // The source must be analysed into `record` before it can be submitted; a failed analysis is
    // reported here but the submit still goes ahead.
    EXPECT_EQ(pool.AnalyzeFile(WidePath(source), nullptr, record), ImgTaskState::Analysed);
    pool.SubmitConvert(record, p, sink.hwnd);
    // The pool reports through a window handle, so the result only exists after the sink has
    // received one message.
    EXPECT_TRUE(sink.WaitForResults(1));
    // Returning early avoids calling front() on an empty vector when the wait timed out.
    if (sink.results.empty()) return {};
    const auto& r = sink.results.front();
    return {r.state == ImgTaskState::Converted, r.error, pressa::test::FsPath(r.output)};
}

template <class Mission, class Param>
Outcome RunMission(Param& param, const fs::path& source, const fs::path& out, bool beside) {
    // Turned off so the output goes straight into `out`; a run left on by an earlier test would
    // add the product sub-folder to the path.
    GlobalSetting::Instance().doneCreatDir = false;
    // The missions take the folder with a trailing separator.
    param.outdir = WidePath(out) + L"/";
    param.outputType = beside ? 0 : 1;
    ItemPtr item(new CPInfoItem(WidePath(source)));
    // The item must load its media info before a mission will accept it.
    EXPECT_EQ(item->LoadInfo(), CPInfoItem::LoadResult::Accepted);
    item->videoMode = 1;
    item->percent = 100;
    // A return value of 0 counts as success; the item's errorText and outputPath hold the details
    // either way.
    const int32_t result = Mission(item.get(), param).Run();
    return {result == 0, item->errorText, pressa::test::FsPath(item->outputPath)};
}

Outcome RunVideo(const fs::path& source, const fs::path& out, bool beside = false) {
    CVVideoOutParam param;
    return RunMission<CVVideoCompressMission>(param, source, out, beside);
}

Outcome RunGif(const fs::path& source, const fs::path& out, bool beside = false) {
    CGGifOutParam param;
    // A pixel ratio of 100 keeps the GIF at full size.
    param.pixratio = 100;
    return RunMission<CGGifCompressMission>(param, source, out, beside);
}

Outcome RunOffice(const fs::path& source, const fs::path& out, bool beside = false) {
    // The boolean chooses the Office mode of the shared document runner; RunPdf passes false.
    const auto r = pressa::test::RunDocument<COfficeCompressMission>(source, out, true, beside);
    return {r.state == CDocInfoItem::RunState::Done, r.error, r.output};
}

Outcome RunPdf(const fs::path& source, const fs::path& out, bool beside = false) {
    const auto r = pressa::test::RunDocument<CPDFCompressMission>(source, out, false, beside);
    return {r.state == CDocInfoItem::RunState::Done, r.error, r.output};
}

Outcome RunSound(const fs::path& source, const fs::path& out, bool beside = false) {
    const CaTaskReport r = pressa::test::RunAudio(source, out, beside);
    // A report counts as success only when it carries a key and a zero code, so an empty report
    // from a run that never finished is a failure.
    return {!r.key.empty() && r.code == 0, r.text, pressa::test::PathOf(r.outputPath)};
}

// ---- fixtures -------------------------------------------------------------------------------

bool MakeVideo(const fs::path& path, const std::string& size, int seconds) {
    // Encoding at -qp 4 gives a large, almost lossless file, so compressing it has real output to
    // write.
    return pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds), "-c:v",
                                     "libx264", "-preset", "ultrafast", "-qp", "4", "-pix_fmt", "yuv420p",
                                     path.string()})
        .Ok();
}

bool MakeGif(const fs::path& path, const std::string& size, int seconds) {
    return pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=10:duration=" + std::to_string(seconds),
                                     path.string()})
        .Ok();
}

// ---- a full disk ----------------------------------------------------------------------------

TEST(OutputConditionsChild, FullDisk) {
    // This only runs inside the child that AFullDiskSaysSo starts with its own mount namespace, so
    // the tmpfs mounts never reach the parent.
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of OutputConditions.AFullDiskSaysSo";
    const fs::path sources = Env("COND_SOURCES"), out = Env("COND_OUT");
    // Room for none of the outputs.
    ASSERT_EQ(pressa::test::MountSmallTmpfs(out.string(), 64 * 1024), 0);
    // Reset after the mount so every output lands directly in the 64 KiB folder that FilesBelow
    // inspects.
    GlobalSetting::Instance().doneCreatDir = false;
    struct Case {
        const char* name;
        std::function<Outcome()> run;
        // Each case uses the disk-full text unless it names a text of its own.
        const wchar_t* text = kDiskFull;
    } cases[] = {
        {"image", [&] { return RunImage(sources / "noise.jpg", out); }},
        {"video", [&] { return RunVideo(sources / "clip.mp4", out); }},
        {"gif", [&] { return RunGif(sources / "anim.gif", out); }},
        // The package compressor's own check of the room it needs comes first.
        {"word", [&] { return RunOffice(sources / "pictures.docx", out); }, L"磁盘空间不足，无法进行后续操作"},
        {"audio", [&] { return RunSound(sources / "noise.wav", out); }},
    };
    // Each case runs on the same tmpfs, so the emptiness check after each one also keeps the full
    // 64 KiB free for the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.run();
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, c.text) << WStringToUtf8(o.error);
        ExpectUserText(o.error);
        EXPECT_TRUE(FilesBelow(out).empty()) << "a failed output leaves nothing";
    }

    // Ghostscript packs a few pages of pictures into less than that room: this disk is full
    // to its last block.
    const fs::path full = Env("COND_FULL");
    // A separate mount, so the filler does not disturb the empty `out` the first cases relied on.
    ASSERT_EQ(pressa::test::MountSmallTmpfs(full.string(), 64 * 1024), 0);
    {
        std::ofstream filler(full / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until the stream fails, which happens once the tmpfs refuses
        // more data; the inner scope then closes the file before the PDF run starts.
        while (filler.write(block.data(), block.size())) {}
    }
    SCOPED_TRACE("pdf");
    const Outcome pdf = RunPdf(sources / "scans.pdf", full);
    EXPECT_FALSE(pdf.ok);
    EXPECT_EQ(pdf.error, kDiskFull) << WStringToUtf8(pdf.error);
    // Only the filler may remain: a partial PDF would show up as a second path.
    EXPECT_EQ(FilesBelow(full), std::vector<fs::path>{full / "filler"}) << "a failed output leaves nothing";
}

// ---- a read-only source folder, output beside the source -------------------------------------

TEST(OutputConditionsChild, ReadOnlySourceFolder) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of OutputConditions.AReadOnlySourceFolderSaysSo";
    const fs::path sources = Env("COND_SOURCES");
    // Run inside the child's namespace, so the parent's sources stay writable and
    // AReadOnlySourceFolderSaysSo can count them afterwards.
    ASSERT_EQ(pressa::test::MakeFolderReadOnly(sources.string()), 0);
    // Both settings must fail with the same text: with the product folder on, the run also has to
    // create a sub-folder inside the read-only folder.
    for (bool productFolder : {false, true}) {
        SCOPED_TRACE(productFolder ? "with the product folder" : "straight beside");
        GlobalSetting::Instance().doneCreatDir = productFolder;
        // Fresh parameters on each pass, so values RunMission wrote on the first pass do not carry
        // over.
        CVVideoOutParam video;
        CGGifOutParam gif;
        const Outcome image = RunImage(sources / "noise.jpg", sources, true);
        const Outcome v = RunMission<CVVideoCompressMission>(video, sources / "clip.mp4", sources, true);
        const Outcome g = RunMission<CGGifCompressMission>(gif, sources / "anim.gif", sources, true);
        const Outcome word = RunOffice(sources / "pictures.docx", sources, true);
        const Outcome pdf = RunPdf(sources / "scans.pdf", sources, true);
        const Outcome sound = RunSound(sources / "noise.wav", sources, true);
        for (const Outcome& o : {image, v, g, word, pdf, sound}) {
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.error, kNotWritable) << WStringToUtf8(o.error);
        }
    }
}

// Builds the six sources in the parent and hands their paths to the child tests through
// COND_SOURCES, COND_OUT and COND_FULL.
class OutputConditions : public testing::Test {
protected:
    void SetUp() override {
        pressa::test::InitImaging();
        fs::create_directories(sources);
        fs::create_directories(out);
        fs::create_directories(full);
        pressa::test::MakeNoiseJpeg(sources / "noise.jpg", 800, 800, 95);
        ASSERT_TRUE(MakeVideo(sources / "clip.mp4", "320x240", 2));
        ASSERT_TRUE(MakeGif(sources / "anim.gif", "200x150", 3));
        pressa::test::MakeOfficePackage(sources / "pictures.docx", "word",
                                        {{"image1.jpg", pressa::test::NoiseJpegBytes(400, 400, 95)}});
        pressa::test::MakePdf(sources / "scans.pdf", 6, pressa::test::PdfPicture::HighRes);
        ASSERT_TRUE(pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "anoisesrc=color=pink:sample_rate=44100:duration=10", "-ac", "2",
                                              (sources / "noise.wav").string()})
                        .Ok());
    }
    // Returns -1 if the child could not start; otherwise it returns what Wait reports for the
    // named test within 300 seconds, and callers expect 0.
    int RunChild(const std::string& name, bool mounts) {
        ChildTest child;
        if (child.Start(name,
                        {"COND_SOURCES=" + sources.string(), "COND_OUT=" + out.string(), "COND_FULL=" + full.string()},
                        {.ownMountNamespace = mounts}) != 0)
            return -1;
        return child.Wait(300s);
    }

    // Declared before the paths, because members are initialised in declaration order and
    // `sources`, `out` and `full` are built from `work`.
    TempDir work{"pressa-conditions"};
    fs::path sources = work / "sources";
    fs::path out = work / "out";
    fs::path full = work / "full";
};

TEST_F(OutputConditions, AFullDiskSaysSo) { EXPECT_EQ(RunChild("OutputConditionsChild.FullDisk", true), 0); }

TEST_F(OutputConditions, AReadOnlySourceFolderSaysSo) {
    EXPECT_EQ(RunChild("OutputConditionsChild.ReadOnlySourceFolder", true), 0);
    // SetUp made exactly six files (noise.jpg, clip.mp4, anim.gif, pictures.docx, scans.pdf and
    // noise.wav), so a seventh would be an output the child wrote.
    EXPECT_EQ(FilesBelow(sources).size(), 6u) << "nothing was written beside the sources";
}

// ---- 254-byte names ---------------------------------------------------------------------------

TEST_F(OutputConditions, A254ByteNameRunsTwiceIntoTheSameFolder) {
    GlobalSetting::Instance().doneCreatDir = false;
    // 250 bytes plus a four-byte extension makes a 254-byte name. A collision keeps 249 bytes and
    // adds "_0.jpg" or "_1.mp4": 249 + 6 = 255 bytes, the longest name allowed.
    const std::string stem(250, 'n');
    struct Case {
        const char* name;
        std::string source;
        std::function<Outcome(const fs::path&)> run;
        std::string second;  // the second run's name
    } cases[] = {
        {"image", stem + ".jpg", [&](const fs::path& s) { return RunImage(s, out); }, stem.substr(0, 249) + "_0.jpg"},
        {"video", stem + ".mp4", [&](const fs::path& s) { return RunVideo(s, out); }, stem.substr(0, 249) + "_1.mp4"},
        {"gif", stem + ".gif", [&](const fs::path& s) { return RunGif(s, out); }, stem.substr(0, 249) + "_1.gif"},
    };
    // These must stay in the same order as `cases`, because both are indexed by `i`.
    const fs::path originals[] = {sources / "noise.jpg", sources / "clip.mp4", sources / "anim.gif"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path source = work / c.source;
        // Each case has a different extension, so no copy overwrites another case's source.
        fs::copy_file(originals[i], source);
        const Outcome first = c.run(source);
        ASSERT_TRUE(first.ok) << WStringToUtf8(first.error);
        EXPECT_EQ(first.output, out / c.source);
        // The same source and folder again: the first output now occupies the name, so the module
        // has to choose a shortened, numbered one.
        const Outcome second = c.run(source);
        ASSERT_TRUE(second.ok) << WStringToUtf8(second.error);
        EXPECT_EQ(second.output, out / c.second);
        EXPECT_LE(second.output.filename().string().size(), 255u);
    }
}

// ---- the output folder a run made ------------------------------------------------------------

TEST_F(OutputConditions, ARunWithoutSuccessRemovesTheOutputFolderItMade) {
    // On, so the run's folder check creates the chosen folder together with the product sub-folder
    // under it.
    GlobalSetting::Instance().doneCreatDir = true;
    for (bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds ? "a file succeeds" : "nothing succeeds");
        pressa::test::ControllerHarness<CGGifCompressControler> gifs;
        // Two new levels under `work`; only the top one shows whether RunEnded removed everything
        // the run created. Each pass uses its own top folder, so one pass cannot affect the other.
        const fs::path chosen = work / (succeeds ? "kept" : "made") / "deep";
        gifs.controller.GetParam().outdir = WidePath(chosen) + L"/";
        gifs.controller.GetParam().outputType = 1;
        const fs::path source = work / "run.gif";
        // Overwriting lets the copy succeed whatever an earlier pass left at `source`.
        fs::copy_file(sources / "anim.gif", source, fs::copy_options::overwrite_existing);
        ItemPtr item(new CPInfoItem(WidePath(source)));
        ASSERT_EQ(item->LoadInfo(), CPInfoItem::LoadResult::Accepted);
        // Removed only after LoadInfo accepted the item, so the listing succeeds and the
        // conversion fails.
        if (!succeeds) fs::remove(source);  // gone after it was listed
        gifs.RunList({item.get()});
        EXPECT_EQ(item->resultState.load() == CPInfoItem::ResultState::Done, succeeds);
        // The check made the folder with the product sub-folder; the page ends the run.
        ASSERT_TRUE(fs::is_directory(chosen / pressa::test::FsPath(pressa::services::kProductDisplayName)));
        gifs.controller.RunEnded(succeeds);
        // Without a success the whole chain, including `made`, must be gone; with a success,
        // `kept` stays.
        EXPECT_EQ(fs::exists(work / (succeeds ? "kept" : "made")), succeeds);
    }
}

TEST_F(OutputConditions, ADocumentRunWithoutSuccessRemovesTheOutputFolderItMade) {
    GlobalSetting::Instance().doneCreatDir = true;
    for (bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds ? "a file succeeds" : "nothing succeeds");
        pressa::test::FakeMessageSink sink;
        CPDFCompressController pdf(&sink);
        pressa::test::FakeVolumes volumes;
        pdf.SetVolumeInfo(&volumes);
        const fs::path top = work / (succeeds ? "pdf-kept" : "pdf-made");
        pdf.param_.outputdir = WidePath(top / "deep") + L"/";
        pdf.param_.outputType = 1;
        const fs::path source = work / "run.pdf";
        fs::copy_file(sources / "scans.pdf", source, fs::copy_options::overwrite_existing);
        auto record = pressa::test::MakeRecord(source, false);
        if (!succeeds) fs::remove(source);  // gone after it was listed
        pdf.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
        // The document run reports through the sink, so its state is only final after the sink's
        // queue has been pumped to its end.
        pressa::test::PumpUntilQueueEnds(sink);
        EXPECT_EQ(record->runState.load() == CDocInfoItem::RunState::Done, succeeds);
        // The check made the folder with the product sub-folder; the page ends the run.
        ASSERT_TRUE(fs::is_directory(top / "deep" / pressa::test::FsPath(pressa::services::kProductDisplayName)));
        pdf.RunEnded(succeeds);
        // Same rule as the GIF controller: the `pdf-made` chain is removed after a run that
        // failed, and `pdf-kept` is kept after one that succeeded.
        EXPECT_EQ(fs::exists(top), succeeds);
    }
}

}  // namespace
