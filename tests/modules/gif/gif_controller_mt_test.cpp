// The GIF controller driving its mission manager and the real gifsicle: start, cancel and
// restart operations, lists, output names, stops in the middle of a run and the output-folder
// check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "modules/gif/gif_controller.h"
#include "modules/gif/gif_mission.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "tests/modules/gif/gif_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pressa::mission::FinishState;
using pressa::services::kProductDisplayName;
using pressa::test::FakeMessageSink;
using pressa::test::FsPath;
using pressa::test::GifFixtures;
using pressa::test::ItemPtr;
using pressa::test::ProbedItem;
using pressa::test::Prompts;
using pressa::test::SinkMessage;
using pressa::test::Volumes;
using pressa::test::WidePath;

// Drives CGGifCompressControler with a message sink in place of the interface thread, fake prompts
// and a fake volume list built on drive. SetUp sends outputs to out, with a trailing slash, and
// chooses the output folder (outputType 1).
class GifControllerTest : public pressa::test::GifSuite {
protected:
    void SetUp() override {
        FileSuite::SetUp();
        controller.GetParam().outdir = WidePath(out.path()) + L"/";
        controller.GetParam().outputType = 1;
    }

    // The folder Volumes is built on; an accepted output-folder proposal points here, as
    // AnAcceptedProposalBecomesTheOutputFolder shows.
    pressa::test::TempDir drive{"pressa-gifctl-drive"};
    std::vector<ItemPtr> items;  // outlive the controller
    FakeMessageSink sink;
    pressa::test::MissionMessages messages{sink};
    Prompts prompts;
    Volumes volumes{drive.path()};
    // Declared last so it is destroyed first, before the sink, prompts, volumes and items it
    // refers to.
    CGGifCompressControler controller{&sink, &prompts, volumes};
};

TEST_F(GifControllerTest, StartOperationsStartCancelAndRestartOneFile) {
    items.push_back(ProbedItem(fixtures->colours256));
    items.push_back(ProbedItem(fixtures->colours64));
    CPInfoItem* file = items[0].get();
    CPInfoItem* queued = items[1].get();
    // 25 percent of the 64-pixel width gives 16, checked below.
    controller.GetParam().pixratio = 25;

    // an idle file starts; a second file waits behind it (the worker cannot take it before the
    // first file's message is served) and, queued, is cancelled without a message
    controller.Start(file, file->runState.load());
    // Start on an idle record queues it.
    controller.Start(queued, queued->runState.load());
    EXPECT_EQ(queued->runState.load(), CPInfoItem::RunState::QueuedOrRunning);
    // Start on a queued record takes it back out: the row returns to idle with its size text
    // reset.
    controller.Start(queued, queued->runState.load());
    EXPECT_EQ(queued->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(queued->resultSizeText, L"--");
    messages.ExpectFinished(file, FinishState::Succeeded);
    messages.ExpectEnd();
    EXPECT_EQ(file->runState.load(), CPInfoItem::RunState::Finished);
    // Kept to show that the rerun writes under a new name rather than over this file.
    const std::wstring first = file->outputPath;
    EXPECT_EQ(pressa::test::ReadGifHeader(FsPath(first)).width, 16);

    // a finished file runs again, from a clean record, into a new name
    controller.GetParam().pixratio = 50;
    // Start on a finished record runs it again; at 50 percent the width becomes 32.
    controller.Start(file, file->runState.load());
    messages.ExpectFinished(file, FinishState::Succeeded);
    messages.ExpectEnd();
    EXPECT_NE(file->outputPath, first);
    EXPECT_EQ(pressa::test::ReadGifHeader(FsPath(file->outputPath)).width, 32);
    // Both outputs stay, so the rerun did not replace the first one.
    EXPECT_EQ(pressa::test::FilesIn(out.path()), 2u);
}

TEST_F(GifControllerTest, ListsRunInOrderAndSameNamesGetNumbered) {
    // An empty list is refused and posts no message.
    EXPECT_FALSE(controller.StartList({}));
    EXPECT_EQ(sink.Waiting(), 0u);

    pressa::test::TempDir other("pressa-gifctl-other");
    // Two sources named a.gif in different folders, so their outputs meet in out.
    fs::path a1 = sources->path() / "a.gif", a2 = other.path() / "a.gif";
    fs::copy_file(fixtures->colours256, a1, fs::copy_options::overwrite_existing);
    fs::copy_file(fixtures->colours128, a2);
    items.push_back(ProbedItem(a1));
    items.push_back(ProbedItem(a2));
    ASSERT_TRUE(controller.StartList({items[0].get(), items[1].get()}));
    messages.ExpectFinished(items[0].get(), FinishState::Succeeded);
    messages.ExpectFinished(items[1].get(), FinishState::Succeeded);
    messages.ExpectEnd();
    EXPECT_EQ(FsPath(items[0]->outputPath), out.path() / "a.gif");
    // The list runs in order: the first keeps a.gif and the second is numbered a_1.gif.
    EXPECT_EQ(FsPath(items[1]->outputPath), out.path() / "a_1.gif");
}

TEST_F(GifControllerTest, CancellingARunningFileStopsGifsicleAndLeavesNoFile) {
    // gifsicle reads its input from a pipe that this test holds open without writing: it is
    // still running, whatever the machine's speed, when the cancel arrives.
    fs::path stream = sources->path() / "stream.gif";
    fs::remove(stream);
    // In a FIFO each open for writing blocks until a reader opens it, which paces the test step by
    // step against the mission.
    ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
    items.push_back(pressa::test::UnprobedItem(stream));
    CPInfoItem* item = items.back().get();
    // Set by hand because the record was never probed.
    item->fileSize = 1 << 20;

    controller.Start(item, item->runState.load());
    // Closing at once gives the mission's header read end of file.
    int header = open(stream.c_str(), O_WRONLY);  // the mission's look at the colour table
    ASSERT_GE(header, 0);
    close(header);
    int feed = open(stream.c_str(), O_WRONLY);  // gifsicle's input, left without data
    ASSERT_GE(feed, 0);
    // Start on a running record cancels it.
    controller.Start(item, item->runState.load());
    messages.ExpectFinished(item, FinishState::Cancelled);
    messages.ExpectEnd();
    // The feed is closed only after the end message, so gifsicle stays blocked until the cancel
    // has acted.
    close(feed);
    fs::remove(stream);

    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::None);
    EXPECT_EQ(item->errorCode, -1);
    EXPECT_EQ(item->errorText, L"用户停止");
    EXPECT_EQ(item->outputPath, L"");
    // The cancelled run leaves nothing in out.
    EXPECT_EQ(pressa::test::FilesIn(out.path()), 0u);
}

TEST_F(GifControllerTest, ARefusedOutputFolderQueuesNothing) {
    // A regular file stands where the output folder's parent should be, so the folder cannot be
    // created.
    fs::path blocker = out.write("file", "a file where the folder should be");
    controller.GetParam().outdir = WidePath(blocker / "sub") + L"/";
    items.push_back(ProbedItem(fixtures->colours256));
    CPInfoItem* item = items.back().get();
    item->resultSizeText = L"1.0 KB";

    // The list start and the single start each ask once. With the proposal not accepted, neither
    // queues anything.
    EXPECT_FALSE(controller.StartList({item}));
    controller.Start(item, CPInfoItem::RunState::Idle);
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
    // The size text is unchanged: a refused start does not reset the record.
    EXPECT_EQ(item->resultSizeText, L"1.0 KB");
    EXPECT_FALSE(controller.GetManager().HasMission(item));
    EXPECT_EQ(sink.Waiting(), 0u);
}

TEST_F(GifControllerTest, AnAcceptedProposalBecomesTheOutputFolder) {
    // Outputs go into a sub-folder named after the product, as the last expectation shows.
    GlobalSetting::Instance().doneCreatDir = true;
    fs::path blocker = out.write("file", "a file where the folder should be");
    controller.GetParam().outdir = WidePath(blocker / "sub") + L"/";
    // The prompt accepts the proposed folder, which comes from Volumes and so is drive.
    prompts.accept = true;
    items.push_back(ProbedItem(fixtures->colours256));

    ASSERT_TRUE(controller.StartList({items[0].get()}));
    EXPECT_EQ(controller.GetParam().outdir, WidePath(drive.path()) + L"/");
    // The folder change is posted, not sent, with wParam 1, and arrives before the file's finish
    // message.
    SinkMessage changed = messages.Next();
    EXPECT_EQ(changed.msg, WM_OUTDIR_CHANGED);
    EXPECT_FALSE(changed.sent);
    EXPECT_EQ(changed.wParam, 1u);
    messages.ExpectFinished(items[0].get(), FinishState::Succeeded);
    messages.ExpectEnd();
    EXPECT_EQ(FsPath(items[0]->outputPath), drive.path() / FsPath(kProductDisplayName) / "colours256.gif");
}

}  // namespace
