// The writing end of a FIFO: made only where this user alone can write, never waiting for a
// reader, never ended by one that leaves, and removed when done.
#include "platform/os/os_named_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::os::NamedPipeWriter;
using pressa::test::TempDir;

namespace {

// The reading end, as the other program opens it (without waiting for a writer).
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Everything the pipe holds now.
    std::string Drain() const {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int fd_;
};

// A private folder, as the runtime folder is, and a pipe made in it.
class NamedPipe : public ::testing::Test {
protected:
    void SetUp() override { fs::permissions(dir_.path(), fs::perms::owner_all); }
    std::string Path() const { return (dir_ / "Pressa").string(); }
    // Writes the line and answers what the reader then finds.
    static std::string Pass(NamedPipeWriter& pipe, const Reader& reader, const std::string& line) {
        EXPECT_TRUE(pipe.Write(line));
        return reader.Drain();
    }
    TempDir dir_{"pressa-run"};
};

TEST_F(NamedPipe, MadeForThisUserAloneAndRemovedWhenClosed) {
    NamedPipeWriter pipe;
    ::umask(0277);  // a narrow umask does not leave the owner without write permission
    bool created = pipe.Create(Path());
    ::umask(022);
    ASSERT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    pipe.Close();
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(NamedPipe, WhereItIsNotMade) {
    {
        SCOPED_TRACE("a folder others may write into");
        TempDir shared;
        fs::permissions(shared.path(), fs::perms::all);
        NamedPipeWriter pipe;
        EXPECT_FALSE(pipe.Create((shared / "Pressa").string()));
        EXPECT_FALSE(fs::exists(shared / "Pressa"));
    }
    {
        SCOPED_TRACE("a file of that name stays as it is");
        auto file = dir_.write("Pressa", "keep");
        NamedPipeWriter pipe;
        EXPECT_FALSE(pipe.Create(file.string()));
        EXPECT_FALSE(pipe.Write("progress:1\n"));
        pipe.Close();
        EXPECT_EQ(pressa::test::read_file(file), "keep");
        fs::remove(file);
    }
    {
        SCOPED_TRACE("a link of that name is not followed");
        fs::create_symlink(dir_ / "elsewhere", Path());
        NamedPipeWriter pipe;
        EXPECT_FALSE(pipe.Create(Path()));
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
        fs::remove(Path());
    }
    NamedPipeWriter pipe;
    EXPECT_FALSE(pipe.Create(""));
    EXPECT_FALSE(pipe.Write("x\n"));
}

// A FIFO an earlier run left behind (a crash) is used again, with the right permissions.
TEST_F(NamedPipe, TakesOverAPipeLeftBehind) {
    ASSERT_EQ(::mkfifo(Path().c_str(), 0666), 0);
    ::chmod(Path().c_str(), 0666);
    NamedPipeWriter pipe;
    ASSERT_TRUE(pipe.Create(Path()));
    EXPECT_EQ(fs::status(Path()).permissions() & fs::perms::all, fs::perms(0600));
    Reader reader(Path());
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(Pass(pipe, reader, "state:x\n"), "state:x\n");
}

TEST_F(NamedPipe, WithoutAReaderLinesAreDroppedAtOnce) {
    NamedPipeWriter pipe;
    ASSERT_TRUE(pipe.Create(Path()));
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(pipe.Write("progress:" + std::to_string(i) + "\n"));
    // A reader that comes later receives only what is written from then on.
    Reader reader(Path());
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(Pass(pipe, reader, "progress:100\n"), "progress:100\n");
}

// A reader that leaves makes writes fail (without ending this process by SIGPIPE); the next
// reader receives what is written after it came.
TEST_F(NamedPipe, AReaderThatLeavesEndsNothing) {
    NamedPipeWriter pipe;
    ASSERT_TRUE(pipe.Create(Path()));
    {
        Reader first(Path());
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(Pass(pipe, first, "state:one\n"), "state:one\n");
    }
    EXPECT_FALSE(pipe.Write("state:lost\n"));
    EXPECT_FALSE(pipe.Write("state:lost too\n"));
    Reader second(Path());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(Pass(pipe, second, "state:two\n"), "state:two\n");
}

// A reader that never reads: once the pipe is full, lines are dropped rather than waited on,
// and whole lines only are ever written.
TEST_F(NamedPipe, AFullPipeDropsLinesWithoutWaiting) {
    NamedPipeWriter pipe;
    ASSERT_TRUE(pipe.Create(Path()));
    Reader reader(Path());
    ASSERT_TRUE(reader.ok());
    const std::string line = "state:" + std::string(1000, 'x') + "\n";
    int written = 0, dropped = 0;
    for (int i = 0; i < 200; ++i) (pipe.Write(line) ? written : dropped)++;
    EXPECT_GT(written, 0);
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(reader.Drain().size(), line.size() * static_cast<size_t>(written));
    // Room again: writing goes on.
    EXPECT_EQ(Pass(pipe, reader, "exit:\n"), "exit:\n");
}

// Close removes only the pipe it made: what was put in its place stays.
TEST_F(NamedPipe, CloseLeavesWhatReplacedThePipe) {
    NamedPipeWriter pipe;
    ASSERT_TRUE(pipe.Create(Path()));
    fs::remove(Path());
    dir_.write("Pressa", "someone else's");
    pipe.Close();
    EXPECT_EQ(pressa::test::read_file(Path()), "someone else's");
}

}  // namespace
