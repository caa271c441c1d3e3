// The main window as the running instance: later instances (on other threads, through the
// real channel) hand over no argument, one or two; commands that arrive before start-up is
// over wait for it and then run in order; the keyword dispatch asks the current page but
// leaves the switch to the load.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/handover/channel_later_instance_ops.h"
#include "app/handover/copy_data_args.h"
#include "app/handover/instance_client.h"
#include "app/handover/later_instance.h"
#include "app/handover/selection_list_file.h"
#include "services/text.h"
#include "shellext/selection_list.h"
#include "tests/app/window/main_window_fixture.h"

namespace fs = std::filesystem;
using pressa::app::HandOver;

namespace pressa::test {
namespace {

using Args = std::vector<std::wstring>;

// Fixture that makes the built window the running instance: each test gets its own channel folder,
// and the channel place derived from it is given both to the window and to every later instance
// started by LaterInstance.
class InstanceWiring : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The folder gets owner-only permissions (0700) before ChannelPlaceFor derives the place
        // from it.
        chmod(channelFolder_.path().c_str(), 0700);
        place_ = pressa::app::ChannelPlaceFor(channelFolder_.str());
        // WriteList writes into this folder, so it must exist before any test runs; TearDown
        // removes it whole so that lists one test leaves behind never reach the next.
        fs::create_directories(pressa::app::SelectionListFolder());
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // The window goes first, then the lists, so nothing still loading reads from a folder that
        // is being removed.
        fs::remove_all(pressa::app::SelectionListFolder());
    }

    // Builds pages for all eight modules and hands the window the channel place, so that
    // LaterInstance reaches this window. With withCaption, start-up stays open until the test
    // posts WM_STARTUP_DONE; without it, start-up ends in the loop. args is the window's own
    // command line.
    SDlgMain* BuildRunning(bool withCaption, Args args = {}) {
        pressa::app::MainWindowSetup setup = Setup({1, 2, 3, 4, 5, 6, 7, 8});
        if (withCaption) WithCaption(setup);
        setup.channel = place_;
        return Build(std::move(setup), std::move(args));
    }

    // A selection list as the shell integrations write it.
    fs::path WriteList(const std::string& name, const std::vector<std::wstring>& paths) {
        // The list is named by the bare file name that a later instance passes as its second
        // argument.
        const fs::path file = pressa::app::SelectionListFolder() / name;
        std::ofstream(file, std::ios::binary) << pressa::shellext::EncodeSelectionList(paths);
        return file;
    }
    std::vector<std::wstring> Photos(const std::string& prefix, int count) {
        std::vector<std::wstring> out;
        // Each file is "<prefix><i>.jpg" holding "x"; for example, Photos("p", 2) gives p0.jpg and
        // p1.jpg, in that order, which is the order the tests compare Files() against.
        for (int i = 0; i < count; ++i) out.push_back(files_.write(prefix + std::to_string(i) + ".jpg", "x").wstring());
        return out;
    }

    // A later instance's hand-over, on its own thread, while this thread runs the loop.
    HandOver LaterInstance(const Args& args) {
        // Atomic because the later thread writes it while Await reads it on this thread.
        std::atomic<bool> done{false};
        HandOver result = HandOver::None;
        // The thread captures args, result and done by reference; the join below ends it before
        // any of them go out of scope.
        std::thread later([&] {
            pressa::app::ChannelLaterInstanceOps ops(place_, [] {});
            result = pressa::app::HandOverToRunningInstance(args, ops);
            done = true;
        });
        // Await keeps this thread's message loop running, so the window can answer the hand-over
        // the later instance is waiting on. A bare join here would block that loop.
        EXPECT_TRUE(Await([&] { return done.load(); }));
        later.join();
        return result;
    }

    TempDir channelFolder_{"pressa-channel"};
    pressa::app::ChannelPlace place_;
};

TEST_F(InstanceWiring, LaterInstancesWithNoneOneAndTwoArguments) {
    ASSERT_NE(BuildRunning(false), nullptr);
    ASSERT_NE(main_->GetInstanceServer(), nullptr);
    TestDriver::RunUntilIdle();
    ASSERT_TRUE(main_->IsStarted());

    // None: the running window comes to the front.
    main_->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(main_->IsIconic());
    EXPECT_EQ(LaterInstance({}), HandOver::BroughtToFront);
    EXPECT_FALSE(main_->IsIconic());
    EXPECT_TRUE(main_->IsWindowVisible());

    // One: the copy-data road; it makes no command and the running instance runs nothing.
    EXPECT_EQ(LaterInstance({L"compressimage"}), HandOver::CopyData);
    // Queued() is the list of commands waiting for start-up to end.
    EXPECT_TRUE(main_->GetPendingCommand().Queued().empty());
    EXPECT_TRUE(seen_.empty());

    // Two: the socket road; the list is read, deleted and loaded into its module.
    const std::vector<std::wstring> photos = Photos("p", 2);
    const fs::path list = WriteList("List2", photos);
    // The second argument names a file in SelectionListFolder; "compressimage" leads to module 1.
    EXPECT_EQ(LaterInstance({L"compressimage", L"List2"}), HandOver::Socket);
    // The wait is on both conditions, because the count can reach 2 while the loading dialog is
    // still open.
    ASSERT_TRUE(Await([&] { return Page(1)->FileCount() == 2 && !main_->GetLoadingDialog(); }));
    Settle();
    EXPECT_EQ(Page(1)->Files(), photos);
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(CurrentModule(), 1);
}

TEST_F(InstanceWiring, TwoStartsBeforeStartUpEndsBothRunInOrderOnceItIsOver) {
    ASSERT_NE(BuildRunning(true), nullptr);
    const std::vector<std::wstring> first = Photos("a", 2);
    const fs::path firstList = WriteList("First1", first);
    const std::vector<std::wstring> second = Photos("b", 3);
    const fs::path secondList = WriteList("Second2", second);
    // Each call returns only once the running instance has taken its hand-over, so the two
    // commands queue in call order.
    EXPECT_EQ(LaterInstance({L"compressimage", L"First1"}), HandOver::Socket);
    EXPECT_EQ(LaterInstance({L"compressword", L"Second2"}), HandOver::Socket);
    // Queueing happens when the loop serves the channel. The comparison checks both the order and
    // each command's arguments.
    ASSERT_TRUE(Await([&] {
        return main_->GetPendingCommand().Queued() ==
               std::vector<Args>{{L"compressimage", L"First1"}, {L"compressword", L"Second2"}};
    }));
    // Idle without WM_STARTUP_DONE: the queue must not run by itself.
    TestDriver::RunUntilIdle();
    EXPECT_TRUE(fs::exists(firstList)) << "a list stays until its command ran";
    EXPECT_TRUE(fs::exists(secondList));
    EXPECT_EQ(Page(1)->FileCount() + Page(7)->FileCount(), 0u) << "nothing runs before start-up ends";

    // This stands for the caption ending start-up; the queue then runs the image command first and
    // the Word command second.
    main_->PostMessage(WM_STARTUP_DONE, 0, 0);
    ASSERT_TRUE(Await([&] { return Page(1)->FileCount() == 2 && Page(7)->FileCount() == 3; }))
        << Page(1)->FileCount() << " " << Page(7)->FileCount() << " " << CurrentModule();
    Settle();
    EXPECT_EQ(Page(1)->Files(), first);
    EXPECT_EQ(Page(7)->Files(), second);
    EXPECT_FALSE(Page(1)->askedTitles.empty()) << "the image page was asked before the Word page took over";
    EXPECT_FALSE(fs::exists(firstList));
    EXPECT_FALSE(fs::exists(secondList));
    // The last command's module is the one that stays current.
    EXPECT_EQ(CurrentModule(), 7);
}

TEST_F(InstanceWiring, ABurstOfHandOversLoadsEveryFileOnce) {
    constexpr int kLater = 12;
    ASSERT_NE(BuildRunning(false), nullptr);
    TestDriver::RunUntilIdle();
    ASSERT_TRUE(main_->IsStarted());
    std::vector<std::wstring> all;
    std::vector<std::thread> later;
    std::atomic<int> done{0};
    // Instance i writes list "Burst<i>" holding only burst<i>_0.jpg, and all collects every such
    // path.
    for (int i = 0; i < kLater; ++i) {
        const std::vector<std::wstring> photo = Photos("burst" + std::to_string(i) + "_", 1);
        all.push_back(photo[0]);
        const std::string name = "Burst" + std::to_string(i);
        WriteList(name, photo);
        // name is copied into each thread because the loop variable changes; everything else is
        // captured by reference and outlives the threads, which are joined below.
        later.emplace_back([&, name] {
            pressa::app::ChannelLaterInstanceOps ops(place_, [] {});
            pressa::app::HandOverToRunningInstance({L"compressimage", Utf8ToWString(name)}, ops);
            ++done;
        });
    }
    // Each command's files load before the next command runs; none is dropped by a load that
    // is still going on.
    EXPECT_TRUE(Await([&] { return done.load() == kLater && Page(1)->FileCount() >= all.size(); }))
        << Page(1)->FileCount();
    for (std::thread& t : later) t.join();
    Settle();
    std::vector<std::wstring> loaded = Page(1)->Files();
    // The threads reach the instance in no fixed order, so both lists are sorted. Equality then
    // means each file was loaded exactly once.
    std::sort(loaded.begin(), loaded.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(loaded, all);
}

TEST_F(InstanceWiring, AStartWithAKeywordStartsMinimisedAndLoadsOnceStartUpIsOver) {
    const std::vector<std::wstring> clips = Photos("v", 2);
    WriteList("Start1", clips);
    // The keyword and list come as the window's own start arguments, not through the channel.
    ASSERT_NE(BuildRunning(false, {L"compressvideo", L"Start1"}), nullptr);
    EXPECT_TRUE(main_->IsIconic());
    // No caption here, so start-up ends in the loop and the command then loads into module 2.
    ASSERT_TRUE(Await([&] { return Page(2)->FileCount() == 2; }));
    Settle();
    EXPECT_FALSE(main_->IsIconic());
    EXPECT_EQ(CurrentModule(), 2);
}

TEST_F(InstanceWiring, ACopyDataCommandRunsAtOnceEvenBeforeStartUpEnds) {
    ASSERT_NE(BuildRunning(true), nullptr);
    const std::vector<std::wstring> sheets = Photos("x", 1);
    WriteList("Copy1", sheets);
    // The arguments are encoded as bytes and sent under CDS_FORWARD_ARGUMENTS, as another instance
    // would send them.
    const std::string bytes = pressa::app::BuildCopyDataArguments({L"compressexcel", L"Copy1"});
    COPYDATASTRUCT data;
    data.dwData = CDS_FORWARD_ARGUMENTS;
    data.cbData = static_cast<DWORD>(bytes.size());
    // lpData points into bytes, which lives until the end of the test, past the synchronous
    // SendMessage.
    data.lpData = const_cast<char*>(bytes.data());
    // An answer of 1 means the main window took the data; the files reach module 8 even though
    // start-up is still open.
    EXPECT_EQ(main_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
    Settle();
    EXPECT_EQ(Page(8)->Files(), sheets);
    // Another identifier is not the main window's: it goes to the parts, answer 0.
    data.dwData = 0x721;
    EXPECT_EQ(main_->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
}

TEST_F(InstanceWiring, TheDispatchAsksTheCurrentPageAndLeavesItHookedUntilTheSwitch) {
    ASSERT_NE(BuildRunning(false), nullptr);
    TestDriver::RunUntilIdle();
    // Module 1 (image) is made current so that it is the page the dispatch asks.
    main_->SwitchModule(1, 0);
    // The image page now refuses to be left.
    Page(1)->leaveAnswer = false;
    const fs::path refused = WriteList("Refused1", Photos("w", 2));
    EXPECT_EQ(LaterInstance({L"compressword", L"Refused1"}), HandOver::Socket);
    // The file count cannot show that a refused command was handled, but the list is deleted even
    // then, so the wait is on its removal.
    ASSERT_TRUE(Await([&] { return !fs::exists(refused); }));
    Settle();
    // The current page was asked exactly once, with the target module's title.
    EXPECT_EQ(Page(1)->askedTitles, std::vector<std::wstring>{L"Word压缩"});
    EXPECT_EQ(CurrentModule(), 1);
    EXPECT_EQ(Parts().back(), Find(L"part_image")) << "a refusing page stays hooked";
    EXPECT_EQ(Page(1)->messages.size(), 0u);
    // Offered to the current page only, which is still the image page.
    main_->SendMessage(WM_TASKPOOL_IDLE, 0, 0);
    EXPECT_EQ(Page(1)->messages, std::vector<UINT>{WM_TASKPOOL_IDLE}) << "and still gets its messages";
    // The refused command's files went nowhere.
    EXPECT_EQ(Page(7)->FileCount(), 0u);

    // Same command again, with the page now agreeing to be left.
    Page(1)->leaveAnswer = true;
    const std::vector<std::wstring> documents = Photos("d", 2);
    WriteList("Taken1", documents);
    EXPECT_EQ(LaterInstance({L"compressword", L"Taken1"}), HandOver::Socket);
    ASSERT_TRUE(Await([&] { return Page(7)->FileCount() == 2; }));
    Settle();
    EXPECT_EQ(CurrentModule(), 7);
    EXPECT_EQ(Parts().back(), Find(L"part_word"));
    // Caption, bottom and the one current page: the Word page replaced the image page instead of
    // being added beside it.
    EXPECT_EQ(Parts().size(), 3u);
}

}  // namespace
}  // namespace pressa::test
