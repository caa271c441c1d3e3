// The single-instance channel end to end: a running instance's server on its listening thread,
// later instances as clients on other threads (or another process under another user), and a
// main window on this thread that runs the pending command.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/handover/channel_later_instance_ops.h"
#include "app/handover/copy_data_args.h"
#include "app/handover/instance_client.h"
#include "app/handover/instance_frame.h"
#include "app/handover/instance_server.h"
#include "app/handover/later_instance.h"
#include "app/handover/pending_command.h"
#include "app/handover/selection_list_file.h"
#include "app/handover/shell_command_dispatch.h"
#include "platform/kit/message.h"
#include "services/app_messages.h"
#include "services/single_instance.h"
#include "services/text.h"
#include "services/top_level_windows.h"
#include "shellext/selection_list.h"
#include "tests/app/handover/fake_shell_target.h"
#include "tests/support/temp_dir.h"

using pressa::services::SetTopLevelWindowOps;
using pressa::services::WStringToUtf16le;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressa::app::InstanceClient;
using pressa::app::InstanceServer;
using pressa::kit::MessageLoop;
using pressa::ui::ModuleId;

namespace {

using Args = std::vector<std::wstring>;

// Waits for the peer to close the connection (a reset when it left our bytes unread); false
// when it stays open or sends.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char c;
    const ssize_t n = recv(fd, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        MessageLoop::Resume();
        place_ = pressa::app::ChannelPlaceFor(folder_.str());
        // The new folder may have the identity (device and inode) of a removed one whose
        // program was killed, as other suites kill theirs: a block left by that program is not
        // this folder's, so it goes first.
        {
            CNamedSharedMemory leftover(place_.BlockName(), 4);
            if (leftover.Create()) leftover.Close();
        }
        window_ = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            // What the main window does with these messages.
            if (msg == WM_RUN_PENDING_COMMAND) {
                RunQueue();
                return 0;
            }
            if (msg == WM_COPYDATA) {
                onInterfaceThread_ = std::this_thread::get_id() == testThread_;
                if (!TakeForwardedArguments(*reinterpret_cast<COPYDATASTRUCT*>(lParam), pending_)) return 0;
                RunQueue();
                return 1;
            }
            return 0;
        });
        SetTopLevelWindowOps({nullptr,
                              [this](HWND h) {
                                  fronted_.push_back(h);
                                  return true;
                              },
                              [](HWND) { return true; }});
        fs::create_directories(pressa::app::SelectionListFolder());
    }

    void TearDown() override {
        server_.reset();
        SetTopLevelWindowOps({});
        DestroyWindow(window_);
        MessageLoop::RunUntilIdle();
        MessageLoop::Resume();
        fs::remove_all(pressa::app::SelectionListFolder());
    }

    bool StartServer(uid_t allowedUid = geteuid(), size_t maxFrameUnits = 512 * 1024) {
        server_ = std::make_unique<InstanceServer>(pending_, window_,
                                                   InstanceServer::Options{place_, allowedUid, maxFrameUnits});
        return server_->Start();
    }

    // Runs this thread's loop until `done` holds, looking again at least every 10 ms (the
    // listening thread changes the pending command without a message when start-up is not
    // over).
    static bool Await(const std::function<bool()>& done, std::chrono::milliseconds guard = 10s) {
        const auto end = std::chrono::steady_clock::now() + guard;
        while (!MessageLoop::RunUntil(done, 10ms))
            if (std::chrono::steady_clock::now() >= end) return false;
        return true;
    }

    // Runs `work` on another thread (a later instance blocks on this thread's answers) and
    // this thread's loop until it is done.
    void RunBeside(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        EXPECT_TRUE(Await([&] { return done.load(); }, 20s));
        worker.join();
    }

    // The main window's run of the queue, noting each command that runs.
    void RunQueue() {
        while (std::optional<Args> command = pending_.Take()) {
            ran_.push_back(*command);
            pressa::app::RunShellCommand(*command, target_);
        }
    }

    bool WaitForPending(const std::vector<Args>& queued) {
        return Await([&] { return pending_.Queued() == queued; });
    }

    fs::path WriteList(const std::string& name, const std::vector<std::wstring>& paths) {
        const fs::path file = pressa::app::SelectionListFolder() / name;
        std::ofstream(file, std::ios::binary) << pressa::shellext::EncodeSelectionList(paths);
        return file;
    }

    pressa::test::TempDir folder_{"pressa-channel"};  // private to this user, as mkdtemp makes it
    pressa::app::ChannelPlace place_;
    pressa::app::PendingCommand pending_;
    pressa::test::FakeShellTarget target_;
    HWND window_ = nullptr;
    std::unique_ptr<InstanceServer> server_;
    std::vector<Args> ran_;
    std::vector<HWND> fronted_;
    std::thread::id testThread_ = std::this_thread::get_id();
    bool onInterfaceThread_ = false;
    const Args docs_ = {L"/d/a.docx", L"/d/b.docx"};
};

TEST_F(Channel, TwoQuickStartsBeforeStartUpEndsRunBothInOrderOnceItIsOver) {
    ASSERT_TRUE(StartServer());
    const std::vector<std::wstring> old = {L"/d/old.docx"};
    const fs::path first = WriteList("Quick1", old);
    const fs::path second = WriteList("Quick2", docs_);
    const InstanceClient client(place_);
    EXPECT_TRUE(client.ForwardArguments({L"compressword", L"Quick1"}));
    EXPECT_TRUE(client.ForwardArguments({L"compressword", L"Quick2"}));
    ASSERT_TRUE(WaitForPending({{L"compressword", L"Quick1"}, {L"compressword", L"Quick2"}}));
    MessageLoop::RunUntilIdle();
    EXPECT_TRUE(ran_.empty()) << "nothing runs before start-up is over";
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));

    // Start-up done: the main window marks it and runs the pending commands. The listening
    // thread may still post a run for a command it stored before the mark: that run finds
    // the queue empty.
    pending_.MarkStarted();
    PostMessage(window_, WM_RUN_PENDING_COMMAND, 0, 0);
    ASSERT_TRUE(Await([&] { return ran_.size() == 2; }));
    EXPECT_EQ(ran_, (std::vector<Args>{{L"compressword", L"Quick1"}, {L"compressword", L"Quick2"}}));
    EXPECT_EQ(target_.loaded, (std::vector<Args>{old, docs_}));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));

    // From now on a forwarded command runs as it comes.
    WriteList("Later1", docs_);
    EXPECT_TRUE(client.ForwardArguments({L"compresspdf", L"Later1"}));
    ASSERT_TRUE(Await([&] { return ran_.size() >= 3; }));
    MessageLoop::RunUntilIdle();
    EXPECT_EQ(ran_.size(), 3u);
    EXPECT_EQ(ran_.back(), (Args{L"compresspdf", L"Later1"}));
    EXPECT_EQ(target_.loadedInto.back(), ModuleId::Pdf);
}

TEST_F(Channel, AFrameSplitInTheMiddleOfACodeUnitIsJoinedAndRunsOnce) {
    ASSERT_TRUE(StartServer());
    pending_.MarkStarted();
    const std::string frame = pressa::app::BuildInstanceFrame({L"compressgif", L"Split1"});
    pressa::app::OwnedFd fd = pressa::app::ConnectChannel(place_);
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(pressa::app::SendAll(fd.get(), frame.substr(0, 21)));
    // Give the server the chance to read the first part on its own.
    MessageLoop::RunUntil([] { return false; }, 50ms);
    EXPECT_TRUE(ran_.empty());
    ASSERT_TRUE(pressa::app::SendAll(fd.get(), frame.substr(21)));
    ASSERT_TRUE(Await([&] { return ran_.size() == 1; }));
    EXPECT_EQ(ran_[0], (Args{L"compressgif", L"Split1"}));
    fd.reset();
    MessageLoop::RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(ran_.size(), 1u);
}

TEST_F(Channel, IdleConnectionsHoldUpNeitherOthersNorStop) {
    ASSERT_TRUE(StartServer());
    pressa::app::OwnedFd idle = pressa::app::ConnectChannel(place_);
    pressa::app::OwnedFd half = pressa::app::ConnectChannel(place_);
    ASSERT_TRUE(idle.valid() && half.valid());
    ASSERT_TRUE(pressa::app::SendAll(half.get(), pressa::app::BuildInstanceFrame({L"x", L"y"}).substr(0, 11)));
    EXPECT_TRUE(InstanceClient(place_).ForwardArguments({L"compressaudio", L"Other1"}));
    EXPECT_TRUE(WaitForPending({{L"compressaudio", L"Other1"}}));

    const std::string socketName = server_->SocketName();
    server_->Stop();
    EXPECT_TRUE(ClosedByPeer(idle.get()));
    EXPECT_TRUE(ClosedByPeer(half.get()));
    EXPECT_FALSE(pressa::app::ConnectAbstract(socketName, std::chrono::steady_clock::now()).valid());
    EXPECT_FALSE(pressa::app::ReadChannelNumber(place_));
    EXPECT_FALSE(InstanceClient(place_).ForwardArguments({L"compressaudio", L"Other2"}));
}

TEST_F(Channel, MoreIdleConnectionsThanTheServerKeepsDoNotKeepANewOneOut) {
    ASSERT_TRUE(StartServer());
    std::vector<pressa::app::OwnedFd> idle;
    for (int i = 0; i < 70; ++i) {
        idle.push_back(pressa::app::ConnectChannel(place_));
        ASSERT_TRUE(idle.back().valid()) << i;
    }
    EXPECT_TRUE(InstanceClient(place_).ForwardArguments({L"compressaudio", L"Crowd1"}));
    EXPECT_TRUE(WaitForPending({{L"compressaudio", L"Crowd1"}}));
}

TEST_F(Channel, AnOversizedFrameDropsItsConnectionOnly) {
    ASSERT_TRUE(StartServer(geteuid(), 64));
    pressa::app::OwnedFd big = pressa::app::ConnectChannel(place_);
    ASSERT_TRUE(big.valid());
    ASSERT_TRUE(pressa::app::SendAll(big.get(), WStringToUtf16le(L"//||" + std::wstring(100, L'p'))));
    EXPECT_TRUE(ClosedByPeer(big.get()));
    EXPECT_TRUE(InstanceClient(place_).ForwardArguments({L"compressimage", L"Small1"}));
    EXPECT_TRUE(WaitForPending({{L"compressimage", L"Small1"}}));
}

TEST_F(Channel, CopyDataReachesTheWindowOnItsThreadAndRunsAtOnce) {
    ASSERT_TRUE(StartServer());
    WriteList("Copy1", docs_);
    LRESULT forwarded = 0, other = -1;
    RunBeside([&] {
        InstanceClient client(place_);
        if (client.Find(1000))
            forwarded = client.SendCopyData(CDS_FORWARD_ARGUMENTS,
                                            pressa::app::BuildCopyDataArguments({L"compressimage", L"Copy1"}), 10s);
        if (client.Find(1000))
            other = client.SendCopyData(0, pressa::app::BuildCopyDataArguments({L"compressvideo", L"Copy2"}), 10s);
    });
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(other, 0) << "another identifier is not the main window's";
    EXPECT_TRUE(onInterfaceThread_);
    ASSERT_EQ(ran_.size(), 1u) << "a copy-data command runs before start-up is over too";
    EXPECT_EQ(target_.loadedInto, std::vector<ModuleId>{ModuleId::Image});
    EXPECT_EQ(ran_, std::vector<Args>{(Args{L"compressimage", L"Copy1"})});
    EXPECT_TRUE(pending_.Queued().empty());
}

TEST_F(Channel, ALaterInstanceHandsOverByEachRoad) {
    ASSERT_TRUE(StartServer());
    pending_.MarkStarted();
    using pressa::app::HandOver;
    struct Case {
        Args args;
        HandOver expected;
    };
    for (const Case& c : {Case{{}, HandOver::BroughtToFront}, Case{{L"compressimage"}, HandOver::CopyData},
                          Case{{L"compressword", L"Road1"}, HandOver::Socket}}) {
        HandOver result = HandOver::None;
        RunBeside([&] {
            pressa::app::ChannelLaterInstanceOps ops(place_, nullptr);
            result = pressa::app::HandOverToRunningInstance(c.args, ops);
        });
        EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(fronted_, std::vector<HWND>{window_});
    // The one argument made no command; the frame ran.
    ASSERT_TRUE(Await([&] { return !ran_.empty(); }));
    MessageLoop::RunUntilIdle();
    EXPECT_EQ(ran_, std::vector<Args>{(Args{L"compressword", L"Road1"})});
}

TEST_F(Channel, PeersOfAnotherUserAreDroppedUnread) {
    // The server here serves only a user id that is not ours.
    ASSERT_TRUE(StartServer(geteuid() + 1));
    pending_.MarkStarted();
    pressa::app::OwnedFd fd = pressa::app::ConnectChannel(place_);
    ASSERT_TRUE(fd.valid());
    pressa::app::SendAll(fd.get(), pressa::app::BuildInstanceFrame({L"compressword", L"Foreign1"}));
    EXPECT_TRUE(ClosedByPeer(fd.get()));
    MessageLoop::RunUntilIdle();
    EXPECT_TRUE(pending_.Queued().empty());
    EXPECT_TRUE(ran_.empty());
}

TEST_F(Channel, AProcessOfAnotherUserIsDroppedUnread) {
    if (geteuid() != 0) GTEST_SKIP() << "running a peer under another user needs root";
    constexpr uid_t kNobody = 65534;
    // Any user may connect to an abstract socket: the server must turn the other one away.
    // The child learns the name once the server listens.
    const std::string frame = pressa::app::BuildInstanceFrame({L"compressword", L"Foreign2"});

    // The child starts before any thread of ours and waits for the word.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    char name[108] = {};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]);
        alarm(20);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        char c;
        const ssize_t got = read(go[0], name, sizeof name - 1);
        if (got <= 0) _exit(3);
        sockaddr_un address;
        const socklen_t length = pressa::app::AbstractAddress(std::string(name, static_cast<size_t>(got)), address);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) _exit(4);
        // The server closes a foreign connection, maybe before the frame is sent; it would
        // keep ours open.
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
        const ssize_t n = recv(fd, &c, 1, 0);
        _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6);
    }
    close(go[0]);

    ASSERT_TRUE(StartServer());
    pending_.MarkStarted();
    const std::string& socketName = server_->SocketName();
    ASSERT_EQ(write(go[1], socketName.data(), socketName.size()), static_cast<ssize_t>(socketName.size()));
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    EXPECT_TRUE(InstanceClient(place_).ForwardArguments({L"compressword", L"Own1"}));
    ASSERT_TRUE(Await([&] { return !ran_.empty(); }));
    MessageLoop::RunUntil([&] { return ran_.size() > 1; }, 100ms);
    EXPECT_EQ(ran_, std::vector<Args>{(Args{L"compressword", L"Own1"})});
}

TEST_F(Channel, NoServerInAFolderOthersMayWriteTo) {
    ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
    EXPECT_FALSE(StartServer());
    EXPECT_FALSE(pressa::app::ReadChannelNumber(place_));
    EXPECT_TRUE(fs::is_empty(folder_.path()));
    ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
    EXPECT_TRUE(StartServer());
    EXPECT_TRUE(pressa::app::ReadChannelNumber(place_));
}

}  // namespace
