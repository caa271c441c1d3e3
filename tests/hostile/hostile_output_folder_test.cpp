// Output folders that fail a run: read-only, removed while a file is being made, and on a file
// system that fills up — through the image pool and the GIF controller and mission. Every file
// ends in a failure with a text (or, where the folder came back in time, a result), nothing is
// left in the folder, and the source is unchanged.
//
// Read-only and full file systems are small tmpfs mounts, which need root: the suite runs
// itself again in a private mount namespace (unshare -m), so that nothing it mounts is seen
// outside it or outlives it; without those rights it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/gif/gif_controller.h"
#include "modules/gif/gif_mission.h"
#include "modules/image/img_task_pool.h"
#include "modules/pdf/pdf_compress_controller.h"
#include "services/text.h"
#include "tests/hostile/controller_harness.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/modules/gif/gif_fixtures.h"
#include "tests/modules/image/result_sink.h"
#include "tests/platform/imaging/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pressa::test::FileBytes;
using pressa::test::FilesBelow;
using pressa::test::FsPath;
using pressa::test::ItemPtr;
using pressa::test::WidePath;

constexpr const char* kInside = "PRESSA_HOSTILE_MOUNT_NAMESPACE";

// A tmpfs mounted over a folder for the test's lifetime.
class SmallFileSystem {
public:
    SmallFileSystem(fs::path folder, const std::string& size, bool readOnly) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, ("size=" + size + ",mode=0755").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    // Fills the file system up to `left` free bytes with one file.
    bool FillLeaving(uint64_t left) {
        struct statvfs s {};
        if (::statvfs(folder_.c_str(), &s) != 0) return false;
        const uint64_t free = uint64_t{s.f_bavail} * s.f_frsize;
        if (free <= left) return true;
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (uint64_t n = 0; n + block.size() <= free - left; n += block.size()) filler << block;
        filler.close();
        return static_cast<bool>(filler);
    }
    // The files below the folder but the filler.
    std::vector<fs::path> Outputs() const {
        std::vector<fs::path> files = FilesBelow(folder_);
        std::erase(files, folder_ / "filler");
        return files;
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// The first file made in a folder, seen through inotify.
class FirstFileWatch {
public:
    explicit FirstFileWatch(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_CREATE) >= 0;
    }
    ~FirstFileWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FirstFileWatch(const FirstFileWatch&) = delete;
    FirstFileWatch& operator=(const FirstFileWatch&) = delete;

    // Waits until a file was made there (the guard only keeps a broken test from hanging).
    bool Wait() {
        pollfd p{fd_, POLLIN, 0};
        alignas(inotify_event) char buffer[4096];
        return watching_ && ::poll(&p, 1, 60000) == 1 && ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
    bool watching_ = false;
};

// A GIF large enough that its compressed copy does not fit in a few KB.
fs::path MakeGif(const pressa::test::TempDir& dir) {
    const fs::path gif = dir / "moving.gif";
    EXPECT_TRUE(pressa::test::RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10", "-frames:v", "10", gif.string()}));
    return gif;
}

// A picture and a GIF to convert, and their bytes to show they are left as they were.
struct Sources {
    Sources(const pressa::test::TempDir& dir, int pictureSide) : picture(dir / "photo.jpg"), gif(MakeGif(dir)) {
        pressa::test::MakeNoiseJpeg(picture, pictureSide, pictureSide);
        pictureBytes = FileBytes(picture);
        gifBytes = FileBytes(gif);
    }
    void ExpectUnchanged() const {
        EXPECT_EQ(FileBytes(picture), pictureBytes);
        EXPECT_EQ(FileBytes(gif), gifBytes);
    }

    fs::path picture, gif;
    std::string pictureBytes, gifBytes;
};

class OutputFolders : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(kInside)) GTEST_SKIP() << "runs in a private mount namespace (RunInAPrivateMountNamespace)";
        pressa::test::InitImaging();
        GlobalSetting::Instance().doneCreatDir.store(false);
    }
    void TearDown() override { GlobalSetting::Instance().doneCreatDir.store(true); }

    // One picture through the image pool into the folder; the result's state and error.
    pressa::test::ReceivedResult ConvertPicture(const fs::path& picture, const fs::path& folder) {
        CiFileItem record;
        EXPECT_EQ(pool.AnalyzeFile(WidePath(picture), nullptr, record), ImgTaskState::Analysed);
        ImgConvertParam p;
        p.formatName = L"JPG";
        p.outputFolder = WidePath(folder);
        p.productSubFolder = false;
        p.quality = 95;
        pressa::test::ResultSink sink;
        EXPECT_TRUE(pool.SubmitConvert(record, p, sink.hwnd));
        EXPECT_TRUE(sink.WaitForResults(1));
        return sink.results.empty() ? pressa::test::ReceivedResult{} : sink.results.front();
    }
    // One GIF through its mission, as the controller makes it after its folder check.
    ItemPtr CompressGif(const fs::path& gif, const fs::path& folder) {
        ItemPtr item = pressa::test::ProbedItem(gif);
        EXPECT_TRUE(item->infoLoaded);
        CGGifOutParam param;
        param.outdir = WidePath(folder) + L"/";
        param.outputType = 1;
        param.pixratio = 50;
        CGGifCompressMission(item.get(), param).Run();
        return item;
    }
    static void ExpectFailedWithAReason(const pressa::test::ReceivedResult& r) {
        EXPECT_EQ(r.state, ImgTaskState::Failed);
        EXPECT_FALSE(r.error.empty()) << "a failure without a reason";
    }
    static void ExpectFailedWithAReason(const CPInfoItem& item) {
        EXPECT_EQ(item.resultState.load(), CPInfoItem::ResultState::Failed);
        EXPECT_FALSE(item.errorText.empty()) << "a failure without a reason";
        EXPECT_TRUE(item.outputPath.empty());
    }

    pressa::test::TempDir dir{"pressa-hostile-out"};
    CiTaskPool pool;
};

TEST(HostileOutputFolders, RunInAPrivateMountNamespace) {
    if (std::getenv(kInside)) GTEST_SKIP() << "already inside";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (!pressa::test::RunProgram({"unshare", "-m", "--propagation", "private", "true"}).Ok())
        GTEST_SKIP() << "no private mount namespace here";
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const auto run = pressa::test::RunProgram({"env", std::string(kInside) + "=1", "unshare", "-m", "--propagation",
                                               "private", exe, "--gtest_filter=OutputFolders.*"});
    EXPECT_TRUE(run.Ok()) << "exit " << run.exitCode;
}

TEST_F(OutputFolders, AReadOnlyFolderFailsEveryFileWithAReason) {
    const Sources sources(dir, 256);
    const fs::path& picture = sources.picture;
    const fs::path& gif = sources.gif;
    SmallFileSystem locked(dir / "locked", "1m", true);
    ASSERT_TRUE(locked.Mounted());

    ExpectFailedWithAReason(ConvertPicture(picture, dir / "locked"));
    ItemPtr item = CompressGif(gif, dir / "locked");
    ExpectFailedWithAReason(*item);
    // The reason is that the folder cannot be written, not just a path error.
    EXPECT_EQ(item->errorText, L"当前路径下无法创建文件，请更换输出目录");

    // The page's own check finds the folder unwritable and asks; refused, nothing is queued.
    pressa::test::ControllerHarness<CGGifCompressControler> gifs;
    gifs.controller.GetParam().outdir = WidePath(dir / "locked") + L"/";
    gifs.controller.GetParam().outputType = 1;
    ItemPtr listed = pressa::test::ProbedItem(gif);
    EXPECT_FALSE(gifs.controller.StartList({listed.get()}));
    EXPECT_EQ(gifs.prompts.asked.size(), 1u);
    EXPECT_EQ(gifs.sink.Waiting(), 0u);

    // The document pages' check does the same.
    pressa::test::FakeMessageSink documentSink;
    pressa::test::FakePrompts documentPrompts;
    pressa::test::FakeVolumes volumes;
    CPDFCompressController pdf(&documentSink);
    pdf.SetPrompts(&documentPrompts);
    pdf.SetVolumeInfo(&volumes);
    pdf.param_.outputdir = WidePath(dir / "locked") + L"/";
    pdf.param_.outputType = 1;
    auto document = pressa::test::MakeRecord(picture, false);  // nothing of it is read
    EXPECT_FALSE(pdf.StartList({document.get()}));
    ASSERT_EQ(documentPrompts.asked.size(), 1u);
    EXPECT_EQ(document->runState.load(), CDocInfoItem::RunState::Idle);

    EXPECT_TRUE(locked.Outputs().empty());
    sources.ExpectUnchanged();
}

TEST_F(OutputFolders, AFullFileSystemFailsEveryFileAndKeepsNoPart) {
    const Sources sources(dir, 512);
    SmallFileSystem full(dir / "full", "2m", false);
    ASSERT_TRUE(full.Mounted());
    // Room for the names and a few KB: the outputs run out of space while they are written.
    ASSERT_TRUE(full.FillLeaving(8192));

    ExpectFailedWithAReason(ConvertPicture(sources.picture, dir / "full"));
    EXPECT_TRUE(full.Outputs().empty());
    ItemPtr item = CompressGif(sources.gif, dir / "full");
    ExpectFailedWithAReason(*item);
    EXPECT_TRUE(full.Outputs().empty());
    sources.ExpectUnchanged();
}

TEST_F(OutputFolders, AFolderRemovedWhileAFileIsMadeLeavesNothing) {
    // The image pool: the folder goes as soon as the output's name is reserved in it.
    const Sources sources(dir, 1024);
    const fs::path folder = dir / "vanishing";
    fs::create_directories(folder);
    FirstFileWatch reserved(folder);
    bool removed = false;
    std::thread remover([&] {
        std::error_code ec;
        removed = reserved.Wait() && fs::remove_all(folder, ec) > 0;
    });
    const auto r = ConvertPicture(sources.picture, folder);
    remover.join();
    EXPECT_TRUE(removed);
    // The folder may have been made again for a later step; then the picture is a result.
    if (r.state != ImgTaskState::Converted) {
        ExpectFailedWithAReason(r);
        EXPECT_TRUE(FilesBelow(folder).empty());
    }

    // The GIF mission: gifsicle reads its input from a pipe this test holds, so the folder is
    // removed while gifsicle runs, after the output's name was reserved.
    const fs::path stream = dir / "stream.gif";
    ::signal(SIGPIPE, SIG_IGN);  // should gifsicle stop reading, the write below fails instead
    ASSERT_EQ(::mkfifo(stream.c_str(), 0600), 0);
    ItemPtr item = pressa::test::UnprobedItem(stream);
    item->fileSize = static_cast<int64_t>(fs::file_size(sources.gif));
    const fs::path gifFolder = dir / "vanishing-gif";
    fs::create_directories(gifFolder);
    CGGifOutParam param;
    param.outdir = WidePath(gifFolder) + L"/";
    param.outputType = 1;
    param.pixratio = 50;
    CGGifCompressMission mission(item.get(), param);
    FirstFileWatch gifReserved(gifFolder);
    std::thread worker([&] { mission.Run(); });
    const int header = ::open(stream.c_str(), O_WRONLY);  // the mission's look at the colour table
    ASSERT_GE(header, 0);
    ::close(header);
    // The name is reserved after that look and before gifsicle starts; gifsicle is then the
    // pipe's only reader.
    ASSERT_TRUE(gifReserved.Wait());
    const int feed = ::open(stream.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    EXPECT_EQ(FilesBelow(gifFolder).size(), 1u);
    fs::remove_all(gifFolder);
    EXPECT_EQ(::write(feed, sources.gifBytes.data(), sources.gifBytes.size()),
              static_cast<ssize_t>(sources.gifBytes.size()));
    ::close(feed);
    worker.join();
    ExpectFailedWithAReason(*item);
    EXPECT_TRUE(FilesBelow(gifFolder).empty());
    sources.ExpectUnchanged();
}

}  // namespace
