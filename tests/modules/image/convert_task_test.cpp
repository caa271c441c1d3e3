// The conversion task: output names, the conversion modes, failures, direct use by the
// Office module and cancels of queued and running tasks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <thread>

#include "modules/image/img_convert_task.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/image/result_sink.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::services::kProductDisplayName;
using pressa::test::DecodeFile;
using pressa::test::Fixture;

// Turns a path into the wide string the tasks take, through its UTF-8 form.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

class ConvertTaskTest : public ::testing::Test {
protected:
    void SetUp() override { pressa::test::InitImaging(); }
    pressa::test::TempDir dir{"pressa-imgtask"};
};

// MakeOutputPath returns 0 on success. The extension comes from the format name, so "PNG24" gives
// .png. Mode 1 writes beside the source and mode 2 into outputFolder, with the product folder
// added when sub is set. The folder is created, but no file.
TEST_F(ConvertTaskTest, OutputPathNamesReserveNothing) {
    const std::wstring product = kProductDisplayName;
    fs::create_directories(dir / "a");
    const std::wstring src = W(dir / "a" / "p.tif");
    struct Case {
        const wchar_t* format;
        int mode;
        bool sub;
        std::wstring expect;
    };
    const Case cases[] = {
        {L"PNG24", 2, false, W(dir / "out") + L"/p.png"},
        {L"JPG", 2, false, W(dir / "out") + L"/p.jpg"},
        {L"BMP", 2, false, W(dir / "out") + L"/p.bmp"},
        {L"PNG", 1, true, W(dir / "a") + L"/" + product + L"/p.png"},
        {L"JPG", 2, true, W(dir / "out") + L"/" + product + L"/p.jpg"},
        {L"JPG", 1, false, W(dir / "a") + L"/p.jpg"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(WStringToUtf8(tc.expect));
        CConvertTask task;
        task.inputPath = src;
        task.param.formatName = tc.format;
        task.param.outputMode = tc.mode;
        task.param.outputFolder = W(dir / "out");
        task.param.productSubFolder = tc.sub;
        EXPECT_EQ(task.MakeOutputPath(), 0);
        EXPECT_EQ(task.outputPath, tc.expect);
        // The folder is made; no file stands under the name before the output is complete.
        const fs::path wanted = WStringToUtf8(task.outputPath);
        EXPECT_TRUE(fs::is_directory(wanted.parent_path()));
        EXPECT_FALSE(fs::exists(wanted));
    }
}

// Runs one pool task to its result.
pressa::test::ReceivedResult RunPoolTask(const std::wstring& input, const fs::path& outFolder,
                                         std::shared_ptr<pressa::services::CRunFolders> folders = nullptr) {
    // The sink's window receives the result the task sends. RunUntilIdle delivers anything still
    // queued before the results are read.
    pressa::test::ResultSink sink;
    CConvertTask task;
    task.inputPath = input;
    task.ownerWindow = sink.hwnd;
    task.param.formatName = L"JPG";
    task.param.outputFolder = W(outFolder);
    task.param.productSubFolder = false;
    task.runFolders = std::move(folders);
    task.Run();
    pressa::kit::MessageLoop::RunUntilIdle();
    // An empty ReceivedResult stands for "nothing arrived", so callers check its state rather than
    // indexing.
    return sink.results.empty() ? pressa::test::ReceivedResult{} : sink.results[0];
}

// Three runs of the same source take p.jpg, p_0.jpg and p_1.jpg in turn, each being the first name
// not yet on disk.
TEST_F(ConvertTaskTest, TheFinishedFileTakesTheFirstFreeNumberedName) {
    fs::path in = dir / "p.png";
    pressa::test::MakeFixture(Fixture::PngAlpha, in);
    const fs::path out = dir / "out";
    // A hidden leftover of a killed run takes no name.
    fs::create_directories(out);
    std::ofstream(out / ".pressa-0123456789ab-leftover.jpg") << "";
    for (const char* expected : {"p.jpg", "p_0.jpg", "p_1.jpg"}) {
        SCOPED_TRACE(expected);
        auto r = RunPoolTask(W(in), out);
        ASSERT_EQ(r.state, ImgTaskState::Converted) << WStringToUtf8(r.error);
        EXPECT_EQ(r.output, W(out / expected));
        EXPECT_EQ(DecodeFile(out / expected).loader, "jpegload");
    }
    // Only the planted leftover may start with ".", so any temporary file the task wrote must be
    // gone.
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name[0] != '.' || name == ".pressa-0123456789ab-leftover.jpg")
            << "a temporary file is left: " << name;
    }
}

TEST_F(ConvertTaskTest, FailuresOfThePoolTaskSayWhyInChinese) {
    fs::path good = dir / "good.png";
    pressa::test::MakeFixture(Fixture::PngAlpha, good);
    fs::path text = dir / "note.jpg";
    pressa::test::MakeFixture(Fixture::TextAsJpg, text);
    // A plain file named like a folder, so the output folder below it cannot be created.
    dir.write("file-in-the-way", "x");
    struct Case {
        const char* name;
        std::wstring input;
        fs::path out;
        std::wstring error;
    } cases[] = {
        {"missing source", W(dir / "gone.jpg"), dir / "o1", L"文件不存在；文件可能被删除/重命名或被移动到其他路径"},
        {"damaged source", W(text), dir / "o2", L"文件已损坏，无法完整读取"},
        {"output folder cannot be made", W(good), dir / "file-in-the-way" / "sub", L"输出路径错误"},
    };
    // Each cause maps to its own fixed text. A failed result has no output path, and an output
    // folder that exists must be empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = RunPoolTask(c.input, c.out);
        EXPECT_EQ(r.state, ImgTaskState::Failed);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.output.empty());
        if (fs::exists(c.out)) {
            EXPECT_TRUE(fs::is_empty(c.out)) << "no temporary file is left";
        }
    }
}

TEST_F(ConvertTaskTest, APictureBeyondThePixelLimitSaysItIsTooLarge) {
    fs::path in = dir / "big.png";
    pressa::test::MakeFixture(Fixture::PngAlpha, in);
    const uint64_t limit = pressa::imaging::GetPixelLimit();
    // The limit is process-wide, so the old value is restored right after the run, before any
    // check that could end the test.
    pressa::imaging::SetPixelLimit(100);  // the fixture has more pixels than that
    auto r = RunPoolTask(W(in), dir / "out");
    pressa::imaging::SetPixelLimit(limit);
    EXPECT_EQ(r.state, ImgTaskState::Failed);
    EXPECT_EQ(r.error, L"图片尺寸过大，无法压缩");
}

// CRunFolders records the folders a run creates. After the failure "made/out" is still there until
// RemoveCreatedIfEmpty removes both levels, because neither holds a file.
TEST_F(ConvertTaskTest, ARunWithoutSuccessRemovesTheFolderItMade) {
    auto folders = std::make_shared<pressa::services::CRunFolders>();
    auto r = RunPoolTask(W(dir / "gone.jpg"), dir / "made" / "out", folders);
    EXPECT_EQ(r.state, ImgTaskState::Failed);
    EXPECT_TRUE(fs::is_directory(dir / "made" / "out"));
    folders->RemoveCreatedIfEmpty();
    EXPECT_FALSE(fs::exists(dir / "made"));
}

struct ModeCase {
    const char* name;
    const wchar_t* format;
    int width, height, scale;
    int64_t target;
    const char* loader;
    // An outW of -1 means the size depends on compression, so only the loader and the byte limit
    // are checked.
    int outW, outH;
};

TEST_F(ConvertTaskTest, ModesProduceTheExpectedPictures) {
    fs::path in = dir / "in.jpg";
    pressa::test::MakeFixture(Fixture::Jpeg, in);  // 96 x 64
    // From 96 × 64: a width without a height is ignored and scale 50 gives 48 × 32, and width plus
    // height give exactly 40 × 30. Scale 1 would give 0.96 × 0.64, so each side is kept at 1
    // pixel. The target row only bounds the file to 3000 bytes.
    const ModeCase cases[] = {
        {"defaults", L"JPG", -1, -1, 100, 0, "jpegload", 96, 64},
        {"width alone falls back to the scale", L"JPG", 800, -1, 50, 0, "jpegload", 48, 32},
        {"width and height win over the scale", L"JPG", 40, 30, 50, 0, "jpegload", 40, 30},
        {"a scale rounding to nothing keeps one pixel", L"JPG", -1, -1, 1, 0, "jpegload", 1, 1},
        {"png", L"PNG", -1, -1, 100, 0, "pngload", 96, 64},
        {"bmp", L"BMP", -1, -1, 100, 0, "magickload", 96, 64},
        {"target size", L"JPG", -1, -1, 100, 3000, "jpegload", -1, -1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        CImgConvertTask task;
        task.progress = std::make_shared<std::atomic<int32_t>>(0);
        task.param.formatName = tc.format;
        task.param.width = tc.width;
        task.param.height = tc.height;
        task.param.scalePercent = tc.scale;
        task.param.quality = 35;
        task.param.targetSize = tc.target;
        CImgTaskResult r;
        r.inputPath = W(in);
        // Every row writes the same file, so each row's decode sees only its own output.
        r.outputPath = W(dir / "out.bin");
        ASSERT_TRUE(task.Run(&r));
        EXPECT_EQ(r.state, ImgTaskState::Converted) << WStringToUtf8(r.errorText);
        EXPECT_FALSE(r.cancelled);
        // A successful run must leave the counter at 100.
        EXPECT_EQ(task.progress->load(), 100);
        auto d = DecodeFile(dir / "out.bin");
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.loader, tc.loader);
        if (tc.outW > 0) {
            EXPECT_EQ(d.width, tc.outW);
            EXPECT_EQ(d.height, tc.outH);
        }
        if (tc.target > 0) {
            EXPECT_LE(int64_t(fs::file_size(dir / "out.bin")), tc.target);
        }
    }
}

// CImgConvertTask::Run returns true even when the conversion fails, because the result carries the
// failure. It returns false only without a result. The pre-made output file must be removed. An
// empty input gives no library text.
TEST_F(ConvertTaskTest, FailuresLeaveNoOutputAndCarryTheLibraryText) {
    fs::path text = dir / "note.jpg";
    pressa::test::MakeFixture(Fixture::TextAsJpg, text);
    struct Case {
        const char* name;
        std::wstring input;
        bool expectText;
    };
    const Case cases[] = {
        {"unreadable", W(text), true},
        {"missing", W(dir / "missing.jpg"), true},
        {"empty input", L"", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::path out = dir / "reserved.jpg";
        std::ofstream(out).close();  // reserved as the pool task would
        CImgConvertTask task;        // the Office module's way: no counter, flag unset
        CImgTaskResult r;
        r.inputPath = tc.input;
        r.outputPath = W(out);
        EXPECT_TRUE(task.Run(&r));
        EXPECT_EQ(r.state, ImgTaskState::Failed);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(!r.errorText.empty(), tc.expectText);
        EXPECT_FALSE(fs::exists(out));
    }
    CImgConvertTask task;
    EXPECT_FALSE(task.Run(nullptr));
}

TEST_F(ConvertTaskTest, OfficeStyleDirectUseWritesOnlyTheGivenPath) {
    fs::path in = dir / "pic.png";
    pressa::test::MakeFixture(Fixture::PngAlpha, in);
    fs::create_directories(dir / "pkg");
    CImgConvertTask task;
    ImgConvertParam p;
    // "JPEG" is passed with the id given directly, and postLoadStep is off; CopyFrom carries all
    // of it into the task.
    p.formatName = L"JPEG";
    p.formatId = 32;
    p.quality = 60;
    p.postLoadStep = false;
    task.param.CopyFrom(p);
    CImgTaskResult r;
    r.inputPath = W(in);
    r.outputPath = W(dir / "pkg" / "image1.jpeg");
    ASSERT_TRUE(task.Run(&r));
    EXPECT_EQ(r.state, ImgTaskState::Converted);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir / "pkg")) {
        (void)e;
        ++files;
    }
    // Exactly one file in pkg means the given path was written with no numbered name or temporary
    // file left beside it.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(DecodeFile(dir / "pkg" / "image1.jpeg").loader, "jpegload");
}

TEST_F(ConvertTaskTest, CancellingAQueuedTaskSendsOneCancelledResult) {
    pressa::test::ResultSink sink;
    CConvertTask task;
    task.inputPath = W(dir / "never.jpg");
    task.ownerWindow = sink.hwnd;
    task.progress = std::make_shared<std::atomic<int32_t>>(0);
    // Before Run, Cancel sends one cancelled Failed result and sets the counter to 100.
    ASSERT_TRUE(task.Cancel());  // sent on this thread: handled at once
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_TRUE(sink.results[0].cancelled);
    EXPECT_EQ(sink.results[0].state, ImgTaskState::Failed);
    EXPECT_EQ(task.progress->load(), 100);
    // The pool would not run it any more; if it did, nothing more is sent.
    EXPECT_TRUE(task.Run());
    EXPECT_TRUE(task.Cancel());
    pressa::kit::MessageLoop::RunUntilIdle();
    EXPECT_EQ(sink.results.size(), 1u);
    EXPECT_TRUE(task.outputPath.empty());  // never touched the library or the disk
}

TEST_F(ConvertTaskTest, CancellingARunningTaskLeavesNoOutput) {
    // The source is a pipe: the worker blocks opening it until the test has cancelled.
    fs::path fifo = dir / "slow.jpg";
    // The worker's open of the pipe blocks until another end opens, which keeps the task running
    // while the test cancels.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pressa::test::ResultSink sink;
    auto task = std::make_shared<CConvertTask>();
    task->inputPath = W(fifo);
    task->ownerWindow = sink.hwnd;
    task->param.outputFolder = W(dir / "out");
    task->param.productSubFolder = false;
    std::thread worker([task] { task->Run(); });
    while (!task->started.load()) std::this_thread::yield();
    task->Cancel();
    // Opening both ends never blocks and releases a worker waiting to open the pipe.
    int fd = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The result must arrive even while the pipe is still open; the descriptor is closed and the
    // worker joined afterwards.
    ASSERT_TRUE(sink.WaitForResults(1));
    close(fd);
    worker.join();
    pressa::kit::MessageLoop::RunUntilIdle();
    ASSERT_EQ(sink.results.size(), 1u);
    EXPECT_TRUE(sink.results[0].cancelled);
    EXPECT_EQ(sink.results[0].state, ImgTaskState::Failed);
    EXPECT_FALSE(fs::exists(WStringToUtf8(task->outputPath)));
}

TEST_F(ConvertTaskTest, AResultNobodyTakesIsFreedByTheTask) {
    // The receiver deletes what it takes; a window that is gone, or goes while the worker
    // waits in its send, leaves the record to the task (the sanitizer checks the leak).
    pressa::test::MakeFixture(Fixture::Jpeg, dir / "a.jpg");
    // With goneBefore true the window is destroyed before Run. With false it is destroyed while
    // the worker's send is pending, so the task keeps the record both ways.
    for (bool goneBefore : {true, false}) {
        SCOPED_TRACE(goneBefore);
        auto sink = std::make_unique<pressa::test::ResultSink>();
        auto task = std::make_shared<CConvertTask>();
        task->inputPath = W(dir / "a.jpg");
        task->ownerWindow = sink->hwnd;
        task->param.outputFolder = W(dir / "out");
        task->param.productSubFolder = false;
        if (goneBefore) sink.reset();
        std::thread worker([task] { task->Run(); });
        if (!goneBefore) {
            while (pressa::kit::PendingSentMessages() < 1) std::this_thread::yield();
            sink.reset();
        }
        worker.join();
        pressa::kit::MessageLoop::RunUntilIdle();
        // No send may be left waiting on a window that no longer exists.
        EXPECT_EQ(pressa::kit::PendingSentMessages(), 0);
    }
}

}  // namespace
