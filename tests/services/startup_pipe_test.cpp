// The start-up status pipe: the lines and their order as a reader receives them, start-up
// going on the same with nobody reading, and the one pipe of the process.
#include "services/startup_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::ScopedEnv;
using pressa::test::TempDir;

namespace {

// The caption bar's lines of one start, in their order.
void RunStartupSequence(CStartupPipe& pipe) {
    pipe.SendState("服务信息加载中...");
    pipe.SendProgress(30);
    pipe.SendState("用户信息加载中...");
    pipe.SendProgress(60);
    pipe.SendState("接口信息加载中...");
    pipe.SendProgress(80);
    pipe.SendProgress(100);
    pipe.SendExit();
}

const char kSequence[] =
    "state:服务信息加载中...\nprogress:30\nstate:用户信息加载中...\nprogress:60\n"
    "state:接口信息加载中...\nprogress:80\nprogress:100\nexit:\n";

// Reads on a thread of its own, as the animation program does, until "exit:" or the end.
class ReaderThread {
public:
    explicit ReaderThread(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~ReaderThread() { Join(); }
    bool ok() const { return fd_ >= 0; }
    // Everything received; waits for the reader's end.
    std::string Received() {
        Join();
        return got_;
    }

private:
    void Run() {
        const std::string end = "exit:\n";
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;  // a guard, not a time limit of the test
            char buf[512];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) got_.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EAGAIN) return;
            if (got_.size() >= end.size() && got_.compare(got_.size() - end.size(), end.size(), end) == 0) return;
        }
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
    std::string got_;
    std::thread thread_;
};

class StartupPipe : public ::testing::Test {
protected:
    void SetUp() override { fs::permissions(run_.path(), fs::perms::owner_all); }
    std::string Path() const { return (run_ / CStartupPipe::kPipeName).string(); }
    TempDir run_{"pressa-run"};
};

TEST_F(StartupPipe, EachLineAsTheReaderReceivesIt) {
    struct Case {
        const char* what;
        void (*send)(CStartupPipe&);
        std::string bytes;
    };
    const Case cases[] = {
        {"a negative percent is 0", [](CStartupPipe& p) { p.SendProgress(-5); }, "progress:0\n"},
        {"no sign or leading zeros", [](CStartupPipe& p) { p.SendProgress(7); }, "progress:7\n"},
        {"100", [](CStartupPipe& p) { p.SendProgress(100); }, "progress:100\n"},
        {"above 100 as it is", [](CStartupPipe& p) { p.SendProgress(250); }, "progress:250\n"},
        {"state, UTF-8 byte for byte", [](CStartupPipe& p) { p.SendState("服务信息加载中..."); },
         "state:\xE6\x9C\x8D\xE5\x8A\xA1\xE4\xBF\xA1\xE6\x81\xAF\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD...\n"},
        {"empty state", [](CStartupPipe& p) { p.SendState(""); }, "state:\n"},
        {"exit", [](CStartupPipe& p) { p.SendExit(); }, "exit:\n"},
    };
    CStartupPipe pipe(Path());
    ASSERT_TRUE(pipe.IsCreated());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reader = ::open(Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        c.send(pipe);
        char buf[256];
        ssize_t n = ::read(reader, buf, sizeof buf);
        ::close(reader);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), c.bytes);
    }
    EXPECT_EQ(std::string("progress:0\n").size(), 11u);
}

TEST_F(StartupPipe, AReaderReceivesTheStartInOrder) {
    CStartupPipe pipe(Path());
    ASSERT_TRUE(pipe.IsCreated());
    ReaderThread reader(Path());
    ASSERT_TRUE(reader.ok());
    RunStartupSequence(pipe);
    EXPECT_EQ(reader.Received(), kSequence);
}

// With nobody reading every line is dropped at once and the start goes on to its end; a
// reader that comes in the middle receives the rest only.
TEST_F(StartupPipe, NobodyReadingHoldsNothingUp) {
    CStartupPipe pipe(Path());
    ASSERT_TRUE(pipe.IsCreated());
    RunStartupSequence(pipe);
    pipe.SendState("用户信息加载中...");
    ReaderThread late(Path());
    ASSERT_TRUE(late.ok());
    pipe.SendProgress(100);
    pipe.SendExit();
    EXPECT_EQ(late.Received(), "progress:100\nexit:\n");
}

// A pipe that could not be made drops every line quietly.
TEST_F(StartupPipe, APipeThatCouldNotBeMade) {
    for (const std::string& path : {std::string(), (run_ / "missing/Pressa").string()}) {
        CStartupPipe pipe(path);
        EXPECT_FALSE(pipe.IsCreated());
        RunStartupSequence(pipe);
    }
}

// The process's pipe: made once, in the data folder beside the instance lock (whatever the
// runtime folder), and the same object on every call.
TEST_F(StartupPipe, TheProcessHasOnePipe) {
    const char* data = std::getenv("PRESSA_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string path = std::string(data) + "/Pressa";
    {
        TempDir open;
        fs::permissions(open.path(), fs::perms::all);
        ScopedEnv runtime("XDG_RUNTIME_DIR", open.str().c_str());
        EXPECT_EQ(StartupPipePath(), path);
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", run_.str().c_str());
    EXPECT_EQ(StartupPipePath(), path);
    CStartupPipe& first = GetStartupPipe();
    CStartupPipe& second = GetStartupPipe();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.Path(), path);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ReaderThread reader(path);
    ASSERT_TRUE(reader.ok());
    RunStartupSequence(second);
    EXPECT_EQ(reader.Received(), kSequence);
}

}  // namespace
