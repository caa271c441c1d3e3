// A run killed in the middle of a file (SIGKILL), for the image, video and GIF modules: no file
// under a final name is broken, the next start removes every temporary leftover, and the run
// after it takes the plain names. The work runs in a child process (this program again), the
// way the program itself would be killed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/gif/gif_mission.h"
#include "modules/gif/gif_settings.h"
#include "modules/image/img_task_pool.h"
#include "modules/video/video_mission.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/output_file.h"
#include "services/text.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/image/result_sink.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/child_test.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressa::test::ChildTest;
using pressa::test::ItemPtr;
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
        EXPECT_EQ(pool.AnalyzeFile(WidePath(s), nullptr, record), 0) << s;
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
    EXPECT_EQ(item->LoadInfo(), 0);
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
    EXPECT_EQ(item->LoadInfo(), 0);
    return CGGifCompressMission(item.get(), param).Run();
}

TEST(KillChild, Gif) {
    if (!RunningAsChildTest()) GTEST_SKIP() << "the child side of KillMidFile.Gif";
    ChildWork work;
    RunGif(work.sources / "anim.gif", work.out);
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
    // After the next start no temporary file is left.
    void ExpectNextStartCleans() {
        StartAgain(data);
        EXPECT_TRUE(TempFiles(out).empty());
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
        EXPECT_EQ(r.state, 2) << WStringToUtf8(r.error);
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

}  // namespace
