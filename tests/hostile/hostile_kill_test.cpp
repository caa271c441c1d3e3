// A run killed in the middle of a file (SIGKILL), for the image, video, GIF, Office, PDF and
// audio modules: no file under a final name is broken, the next start removes every temporary
// leftover (Ghostscript's scratch files and the unpacked packages included), and the run after
// it takes the plain names. The work runs in a child process (this program again), the way
// the program itself would be killed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
#include "tests/hostile/module_runs.h"
#include "tests/modules/image/result_sink.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/child_test.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressa::test::ChildTest;
using pressa::test::DocumentResult;
using pressa::test::ItemPtr;
using pressa::test::RunAudio;
using pressa::test::RunDocument;
using pressa::test::RunningAsChildTest;
using pressa::test::ScopedEnv;
using pressa::test::TempDir;
using pressa::test::WidePath;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsTemp(const fs::path& p) { return pressa::services::IsOutputTempName(p.filename().string()); }

std::vector<fs::path> TempFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& f : pressa::test::FilesBelow(folder))
        if (IsTemp(f)) found.push_back(f);
    return found;
}

std::vector<fs::path> FinalFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& f : pressa::test::FilesBelow(folder))
        if (!IsTemp(f)) found.push_back(f);
    return found;
}

bool TempHasGrown(const fs::path& folder, uintmax_t bytes) {
    for (const auto& f : TempFiles(folder)) {
        std::error_code ec;
        if (fs::file_size(f, ec) >= bytes && !ec) return true;
    }
    return false;
}

// The work of a child: this data folder, these sources, this output folder.
struct ChildWork {
    ScopedEnv data{"PRESSA_DATA_DIR", Env("KILL_DATA").c_str()};
    fs::path sources = Env("KILL_SOURCES");
    fs::path out = Env("KILL_OUT");
};

std::vector<std::string> WorkSettings(const fs::path& data, const fs::path& sources, const fs::path& out) {
    return {"KILL_DATA=" + data.string(), "KILL_SOURCES=" + sources.string(), "KILL_OUT=" + out.string()};
}

// The next start's clean-up, in a process of its own with the killed run's data folder.
void StartAgain(const fs::path& data) {
    ChildTest start;
    ASSERT_EQ(start.Start("KillChild.NextStart", {"KILL_DATA=" + data.string()}), 0);
    EXPECT_EQ(start.Wait(120s), 0);
}

// ---- the children -------------------------------------------------------------------------

ImgConvertParam ImageSettings(const fs::path& out) {
    ImgConvertParam p;
    p.formatName = L"JPG";
    p.outputFolder = WidePath(out);
    p.productSubFolder = false;
    p.quality = 80;
    return p;
}

// Converts every source with the image pool, as the page does; returns the results.
std::vector<pressa::test::ReceivedResult> RunImages(const std::vector<fs::path>& sources, const fs::path& out) {
    pressa::test::InitImaging();
    CiTaskPool pool;
    pressa::test::ResultSink sink;
    for (const auto& s : sources) {
        CiFileItem record;
        EXPECT_EQ(pool.AnalyzeFile(WidePath(s), nullptr, record), ImgTaskState::Analysed) << s;
        pool.SubmitConvert(record, ImageSettings(out), sink.hwnd);
    }
    // Big pictures under the sanitizers: a generous guard, which only a hang reaches.
    EXPECT_TRUE(pressa::kit::MessageLoop::RunUntil([&] { return sink.results.size() >= sources.size(); }, 600s));
    return sink.results;
}

std::vector<fs::path> SourcesIn(const fs::path& folder) {
    std::vector<fs::path> found = pressa::test::FilesBelow(folder);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(KillChild, Image) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Image";
    ChildWork work;
    RunImages(SourcesIn(work.sources), work.out);
}

int32_t RunVideo(const fs::path& source, const fs::path& out) {
    GlobalSetting::Instance().doneCreatDir = false;
    CVVideoOutParam param;
    param.outdir = WidePath(out) + L"/";
    param.outputType = 1;
    ItemPtr item(new CPInfoItem(WidePath(source)));
    EXPECT_EQ(item->LoadInfo(), CPInfoItem::LoadResult::Accepted);
    item->videoMode = 1;
    item->percent = 100;
    return CVVideoCompressMission(item.get(), param).Run();
}

TEST(KillChild, Video) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Video";
    ChildWork work;
    RunVideo(work.sources / "clip.mp4", work.out);
}

int32_t RunGif(const fs::path& source, const fs::path& out) {
    GlobalSetting::Instance().doneCreatDir = false;
    CGGifOutParam param;
    param.outdir = WidePath(out) + L"/";
    param.outputType = 1;
    param.pixratio = 90;
    ItemPtr item(new CPInfoItem(WidePath(source)));
    EXPECT_EQ(item->LoadInfo(), CPInfoItem::LoadResult::Accepted);
    return CGGifCompressMission(item.get(), param).Run();
}

TEST(KillChild, Gif) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Gif";
    ChildWork work;
    RunGif(work.sources / "anim.gif", work.out);
}

TEST(KillChild, Office) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Office";
    ChildWork work;
    pressa::test::InitImaging();
    GlobalSetting::Instance().doneCreatDir = false;
    RunDocument<COfficeCompressMission>(work.sources / "pictures.docx", work.out, true);
}

TEST(KillChild, Pdf) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Pdf";
    ChildWork work;
    GlobalSetting::Instance().doneCreatDir = false;
    RunDocument<CPDFCompressMission>(work.sources / "scans.pdf", work.out, false);
}

TEST(KillChild, Audio) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Audio";
    ChildWork work;
    GlobalSetting::Instance().doneCreatDir = false;
    RunAudio(work.sources / "noise.wav", work.out);
}

TEST(KillChild, NextStart) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the next start after a kill";
    ScopedEnv data("PRESSA_DATA_DIR", Env("KILL_DATA").c_str());
    pressa::services::RemoveOutputLeftovers();
}

// ---- the tests ----------------------------------------------------------------------------

class KillMidFile : public testing::Test {
protected:
    void SetUp() override {
        GlobalSetting::Instance().doneCreatDir = false;
        fs::create_directories(data);
        fs::create_directories(sources);
        fs::create_directories(out);
    }
    // Starts the child and kills it once `ready` holds; a leftover is there then.
    void KillWhen(const std::string& child, const std::function<bool()>& ready) {
        ChildTest run;
        ASSERT_EQ(run.Start(child, WorkSettings(data, sources, out)), 0);
        ASSERT_TRUE(run.WaitUntil(ready, 300s)) << "the child never reached the point to kill it at";
        run.Kill();
        EXPECT_FALSE(TempFiles(out).empty()) << "killed mid-file: its temporary output is left";
    }
    // After the next start no temporary file is left, neither in the output folder nor in
    // the data folder's temporary folders.
    void ExpectNextStartCleans() {
        StartAgain(data);
        EXPECT_TRUE(TempFiles(out).empty());
        EXPECT_TRUE(pressa::test::FilesBelow(data / "temp").empty());
        EXPECT_TRUE(pressa::test::FilesBelow(data / "tempOffice").empty());
    }
    // Every file under a final name passes the check program.
    void ExpectFinalFilesPass(const std::vector<std::string>& check) {
        for (const auto& f : FinalFiles(out)) {
            std::vector<std::string> argv = check;
            argv.push_back(f.string());
            EXPECT_TRUE(pressa::test::RunProgram(argv, {.out = pressa::test::Output::Null}).Ok()) << "broken: " << f;
        }
    }

    TempDir work{"pressa-kill"};
    fs::path data = work / "data";
    fs::path sources = work / "sources";
    fs::path out = work / "out";
};

TEST_F(KillMidFile, Image) {
    pressa::test::InitImaging();
    pressa::test::MakeNoiseJpeg(sources / "big00.jpg", 2000, 2000);
    for (int i = 1; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "big%02d.jpg", i);
        fs::copy_file(sources / "big00.jpg", sources / name);
    }
    KillWhen("KillChild.Image", [&] { return TempHasGrown(out, 1); });
    // Outputs finished before the kill are whole pictures; nothing else has a real name.
    std::vector<fs::path> finished = FinalFiles(out);
    for (const auto& f : finished) EXPECT_TRUE(pressa::test::DecodeFile(f).ok) << f;
    ExpectNextStartCleans();
    EXPECT_EQ(FinalFiles(out), finished);

    // The run again: the files the kill interrupted take their plain names.
    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    std::vector<fs::path> unfinished;
    for (const auto& s : SourcesIn(sources))
        if (!fs::exists(out / s.filename())) unfinished.push_back(s);
    ASSERT_FALSE(unfinished.empty());
    for (const auto& r : RunImages(unfinished, out)) {
        EXPECT_EQ(r.state, ImgTaskState::Converted) << WStringToUtf8(r.error);
        EXPECT_EQ(pressa::test::FsPath(r.output).filename(), pressa::test::FsPath(r.input).filename());
    }
    EXPECT_TRUE(TempFiles(out).empty());
}

TEST_F(KillMidFile, Video) {
    ASSERT_TRUE(
        pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=640x360:rate=30:duration=20", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-qp", "10", "-pix_fmt", "yuv420p", (sources / "clip.mp4").string()})
            .Ok());
    KillWhen("KillChild.Video", [&] { return TempHasGrown(out, 256 * 1024); });
    for (const auto& f : FinalFiles(out))
        EXPECT_TRUE(pressa::test::RunProgram({"ffprobe", "-v", "error", f.string()}).Ok()) << "broken: " << f;
    EXPECT_TRUE(FinalFiles(out).empty());
    ExpectNextStartCleans();

    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    EXPECT_EQ(RunVideo(sources / "clip.mp4", out), 0);
    EXPECT_EQ(FinalFiles(out), std::vector<fs::path>{out / "clip.mp4"});
    EXPECT_TRUE(pressa::test::RunProgram({"ffprobe", "-v", "error", (out / "clip.mp4").string()}).Ok());
}

TEST_F(KillMidFile, Gif) {
    ASSERT_TRUE(pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=480x360:rate=20:duration=15", (sources / "anim.gif").string()})
                    .Ok());
    // gifsicle writes its output at its end: the temporary file is there from its start.
    KillWhen("KillChild.Gif", [&] { return !TempFiles(out).empty(); });
    for (const auto& f : FinalFiles(out))
        EXPECT_TRUE(
            pressa::test::RunProgram({"gifsicle", "--info", f.string()}, {.out = pressa::test::Output::Null}).Ok())
            << "broken: " << f;
    EXPECT_TRUE(FinalFiles(out).empty());
    ExpectNextStartCleans();
    // gifsicle ended with the killed program: nothing writes the leftover again.
    EXPECT_TRUE(TempFiles(out).empty());

    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    EXPECT_EQ(RunGif(sources / "anim.gif", out), 0);
    EXPECT_EQ(FinalFiles(out), std::vector<fs::path>{out / "anim.gif"});
}

// ---- Office, PDF and audio ------------------------------------------------------------------

// True when a process that is still alive runs the program with an argument that names `path`.
bool SomeProcessNames(const std::string& program, const fs::path& path) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        if (cmdline.find(program) != std::string::npos && cmdline.find(path.string()) != std::string::npos) {
            // A zombie has ended already.
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if (state != "Z") return true;
        }
    }
    return false;
}

TEST_F(KillMidFile, Office) {
    pressa::test::InitImaging();
    pressa::test::MediaFiles media;
    const std::string picture = pressa::test::NoiseJpegBytes(1600, 1600, 95);
    for (int i = 1; i <= 12; ++i) media.push_back({"image" + std::to_string(i) + ".jpg", picture});
    pressa::test::MakeOfficePackage(sources / "pictures.docx", "word", media);
    // The package is unpacked into the data folder before its pictures are recompressed.
    KillWhen("KillChild.Office", [&] { return !pressa::test::FilesBelow(data / "tempOffice").empty(); });
    ExpectFinalFilesPass({"unzip", "-tq"});
    EXPECT_TRUE(FinalFiles(out).empty());
    ExpectNextStartCleans();

    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    const DocumentResult again = RunDocument<COfficeCompressMission>(sources / "pictures.docx", out, true);
    EXPECT_EQ(again.state, CDocInfoItem::RunState::Done) << WStringToUtf8(again.error);
    EXPECT_EQ(again.output, out / "pictures.docx");
    EXPECT_EQ(FinalFiles(out), std::vector<fs::path>{out / "pictures.docx"});
    ExpectFinalFilesPass({"unzip", "-tq"});
    EXPECT_TRUE(TempFiles(out).empty());
}

TEST_F(KillMidFile, Pdf) {
    pressa::test::MakePdf(sources / "scans.pdf", 40, pressa::test::PdfPicture::HighRes);
    // Ghostscript's scratch files would go to the system's temporary folder unless told.
    const fs::path systemTemp = work / "tmp";
    fs::create_directories(systemTemp);
    ChildTest run;
    std::vector<std::string> settings = WorkSettings(data, sources, out);
    settings.push_back("TMPDIR=" + systemTemp.string());
    ASSERT_EQ(run.Start("KillChild.Pdf", settings), 0);
    // Ghostscript has begun once its scratch files are there.
    ASSERT_TRUE(run.WaitUntil([&] { return !pressa::test::FilesBelow(data / "temp").empty(); }, 300s));
    run.Kill();
    EXPECT_FALSE(TempFiles(out).empty()) << "killed mid-file: its temporary output is left";
    // The helper ends with the program: nothing writes into the folders any more.
    for (int i = 0; i < 600 && SomeProcessNames("pressa-gs-helper", sources / "scans.pdf"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(SomeProcessNames("pressa-gs-helper", sources / "scans.pdf")) << "Ghostscript outlived the program";
    EXPECT_TRUE(pressa::test::FilesBelow(systemTemp).empty()) << "scratch files went to the system's folder";
    ExpectFinalFilesPass({"gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dPDFSTOPONERROR"});
    EXPECT_TRUE(FinalFiles(out).empty());
    ExpectNextStartCleans();

    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    const DocumentResult again = RunDocument<CPDFCompressMission>(sources / "scans.pdf", out, false);
    EXPECT_EQ(again.state, CDocInfoItem::RunState::Done) << WStringToUtf8(again.error);
    EXPECT_EQ(again.output, out / "scans.pdf");
    EXPECT_EQ(FinalFiles(out), std::vector<fs::path>{out / "scans.pdf"});
    EXPECT_TRUE(TempFiles(out).empty());
    EXPECT_TRUE(pressa::test::FilesBelow(data / "temp").empty()) << "a run removes its scratch folder";
}

TEST_F(KillMidFile, Audio) {
    ASSERT_TRUE(pressa::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "anoisesrc=color=pink:sample_rate=44100:duration=240", "-ac", "2",
                                          (sources / "noise.wav").string()})
                    .Ok());
    KillWhen("KillChild.Audio", [&] { return TempHasGrown(out, 64 * 1024); });
    ExpectFinalFilesPass({"ffprobe", "-v", "error"});
    EXPECT_TRUE(FinalFiles(out).empty());
    ExpectNextStartCleans();

    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    const CaTaskReport again = RunAudio(sources / "noise.wav", out);
    EXPECT_EQ(again.code, 0) << WStringToUtf8(again.text);
    EXPECT_EQ(pressa::test::FsPath(again.outputPath), out / "noise.mp3");
    EXPECT_EQ(FinalFiles(out), std::vector<fs::path>{out / "noise.mp3"});
    ExpectFinalFilesPass({"ffprobe", "-v", "error"});
}

}  // namespace
