// The single-instance guard between real processes (this test program started again as a
// child), the way a later instance raises the running one, and the named shared memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "services/single_instance.h"
#include "services/text.h"
#include "services/top_level_windows.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using pressa::services::SetTopLevelWindowOps;
using pressa::services::SingleInstanceLockFolder;

namespace {

// Set only in children started by StartChild; without it the child test skips.
constexpr char kChildFlag[] = "PRESSA_SI_CHILD";
// The child reports through this descriptor because its stdout is not kept.
constexpr int kReportFd = 3;
// The same lock name is used in every test, so tests that hold it must not overlap.
const std::wstring kMutex = L"MUTEX_Pressa_test";
// The pid keeps concurrent runs apart. Children learn the name through PRESSA_SI_BLOCK, because
// their own pid differs.
const std::wstring kBlock = L"PressaSocketSharedMemoryTest" + std::to_wstring(getpid());

// The runtime folder both processes use: private, and not the real one.
class RuntimeFolder {
public:
    // Children inherit the changed variable, so they use the same private folder.
    RuntimeFolder() {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old, had_ = true;
        std::filesystem::create_directories(tmp_ / "run");
        // Owner-only access, since a runtime folder others can write into is not used for the
        // lock.
        chmod((tmp_ / "run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (tmp_ / "run").c_str(), 1);
    }
    // Restores the earlier value, or unsets the variable when there was none.
    ~RuntimeFolder() {
        if (had_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    std::string path() const { return (tmp_ / "run").string(); }

private:
    pressa::test::TempDir tmp_{"pressa-runtime"};
    std::string saved_;
    bool had_ = false;
};

// A start of the program as far as the guard is concerned: checks, publishes a port when
// first, reports "first" or "second" on fd 3, then holds on until its stdin closes.
TEST(SingleInstanceChild, Run) {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "only runs as a child of the tests below";
    // The lock lives in the data folder: the child takes its parent's, not one of its own.
    setenv("PRESSA_DATA_DIR", std::getenv("PRESSA_SI_DATA"), 1);
    CSingleExe guard;
    guard.mutexName = kMutex;
    // A second instance must not try to raise a window here.
    guard.activateExisting = false;
    bool first = guard.Check();
    CNamedSharedMemory block(Utf8ToWString(std::getenv("PRESSA_SI_BLOCK")), 4);
    // Only the first instance publishes, and 40123 is the value the parent later expects to read.
    if (first && block.Create()) {
        int32_t port = 40123;
        std::memcpy(block.Data(), &port, 4);
    }
    const char* word = first ? "first\n" : "second\n";
    ASSERT_GT(write(kReportFd, word, std::strlen(word)), 0);
    // Closing fd 3 is what ends the parent's read loop, while this process keeps running and keeps
    // holding the lock.
    close(kReportFd);
    char c;
    // Blocks until the parent closes the other end of stdin in Finish.
    while (read(0, &c, 1) > 0) {}
}

struct Child {
    pressa::os::ChildProcess process;
    int stdinFd = -1;
    std::string report;
};

Child StartChild() {
    Child child;
    int in[2], rep[2];
    // O_CLOEXEC keeps stray copies out of the child, so fd 3 is the child's only write end of the
    // report pipe. An extra copy would keep the parent's read from ever seeing EOF.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(rep, O_CLOEXEC), 0);
    const pressa::test::ChildEnvironment env({std::string(kChildFlag) + "=1",
                                              "PRESSA_SI_BLOCK=" + WStringToUtf8(kBlock),
                                              std::string("PRESSA_SI_DATA=") + std::getenv("PRESSA_DATA_DIR")});
    // Starts this test program again, running only the child test.
    pressa::os::ChildSpec spec({"/proc/self/exe", "--gtest_filter=SingleInstanceChild.Run"});
    spec.environment = env.get();
    // The child's own test output is of no interest here.
    spec.fds = {{0, in[0]}, {1, -1, true}, {kReportFd, rep[1]}};
    EXPECT_EQ(child.process.Start(spec), 0);
    // The parent drops its copies of the child's ends. Otherwise the report read would never end,
    // and closing stdinFd would not end the child's wait.
    close(in[0]);
    close(rep[1]);
    child.stdinFd = in[1];
    char buf[64];
    ssize_t n;
    while ((n = read(rep[0], buf, sizeof buf)) > 0) child.report.append(buf, static_cast<size_t>(n));
    close(rep[0]);
    return child;
}

// With kill9 the child dies without leaving its loop; otherwise closing its stdin lets it return
// and exit. Wait reaps it in both cases.
void Finish(Child& c, bool kill9) {
    if (kill9) c.process.Signal(SIGKILL);
    close(c.stdinFd);
    c.process.Wait();
}

TEST(SingleInstance, ASecondProcessSeesTheFirstAndTheLockFreesWhenTheFirstIsKilled) {
    RuntimeFolder run;
    Child first = StartChild();
    ASSERT_EQ(first.report, "first\n");
    Child second = StartChild();
    EXPECT_EQ(second.report, "second\n");
    Finish(second, false);

    CSingleExe here;
    here.mutexName = kMutex;
    here.activateExisting = false;
    // While the first child lives, this process is a later instance too.
    EXPECT_FALSE(here.Check());

    // The first instance published its port; a later one reads it.
    CNamedSharedMemory reader(kBlock, 4);
    ASSERT_TRUE(reader.Open());
    int32_t port = 0;
    std::memcpy(&port, reader.Data(), 4);
    EXPECT_EQ(port, 40123);
    reader.Close();

    Finish(first, /*kill9=*/true);
    // After the SIGKILL the lock is free again, so it does not outlive the process that held it.
    EXPECT_TRUE(here.Check());
    EXPECT_TRUE(here.IsHeld());
    // The killed instance left its block behind; the new first instance takes it over.
    CNamedSharedMemory block(kBlock, 4);
    // Create succeeds on the block the killed child left under the same name.
    EXPECT_TRUE(block.Create());
}

TEST(SingleInstance, RepeatedChecksAndClose) {
    RuntimeFolder run;
    CSingleExe a, b;
    a.mutexName = b.mutexName = kMutex;
    a.activateExisting = b.activateExisting = false;
    EXPECT_TRUE(a.Check());
    EXPECT_TRUE(a.Check());  // starts again from no handle
    EXPECT_FALSE(b.Check());
    // Close releases the lock, so the other guard now becomes first.
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(b.Check());
}

TEST(SingleInstance, ALaterInstanceRaisesTheRunningWindow) {
    RuntimeFolder run;
    CSingleExe first, later;
    first.mutexName = later.mutexName = kMutex;
    ASSERT_TRUE(first.Check());

    struct Case {
        bool activate;
        bool windowExists;
        int finds;  // lookups expected (the wait limit is 0: one look)
        int raises;
    };
    // Without activate no lookup happens. With activate there is one lookup, and both raise calls
    // happen only when a window is found.
    for (Case c : {Case{false, true, 0, 0}, Case{true, true, 1, 1}, Case{true, false, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.activate << c.windowExists);
        // Only compared, never used as a real window.
        HWND fake = reinterpret_cast<HWND>(0x1234);
        int finds = 0, fronts = 0, tops = 0;
        std::wstring askedClass, askedTitle;
        // The callbacks count their calls. The first returns the fake handle only when the case
        // has a window, and the other two report success only for that handle.
        SetTopLevelWindowOps({[&](const std::wstring& cls, const std::wstring& title) -> HWND {
                                  ++finds;
                                  askedClass = cls;
                                  askedTitle = title;
                                  return c.windowExists ? fake : nullptr;
                              },
                              [&](HWND w) { return ++fronts, w == fake; }, [&](HWND w) { return ++tops, w == fake; }});
        later.activateExisting = c.activate;
        later.windowClass = L"MainClsLsPicCompressor";
        later.windowTitle = L"砾森图片压缩软件(联运版)";
        // A wait limit of 0 gives exactly one lookup.
        later.waitLimitMs = 0;
        // False in every case, since the first guard holds the lock; raising does not change the
        // result.
        EXPECT_FALSE(later.Check());
        EXPECT_EQ(finds, c.finds);
        EXPECT_EQ(fronts, c.raises);
        EXPECT_EQ(tops, c.raises);
        if (c.finds) {
            EXPECT_EQ(askedClass, L"MainClsLsPicCompressor");
            EXPECT_EQ(askedTitle, L"砾森图片压缩软件(联运版)");
        }
    }
    // Clears the callbacks, which capture locals of the loop, before any later code can call them.
    SetTopLevelWindowOps({});
}

TEST(SingleInstance, TheLockStaysInAFolderOfThisUser) {
    // A runtime folder others may write into is not used: the data folder takes its place.
    pressa::test::TempDir tmp("pressa-openrun");
    std::filesystem::create_directories(tmp / "run");
    chmod((tmp / "run").c_str(), 0777);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    std::string folder = SingleInstanceLockFolder();
    // The environment is restored before the check, so a failure leaves it unchanged.
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    // Trailing slashes are trimmed before comparing, e.g. "/x/data/" becomes "/x/data".
    std::string data = pressa::test::data_dir().string();
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    EXPECT_EQ(folder, data);
}

TEST(SingleInstance, EachDataFolderHasItsOwnLockAndALockThatCannotBeMadeIsSaid) {
    pressa::test::TempDir tmp("pressa-locks");
    std::filesystem::create_directories(tmp / "open");
    chmod((tmp / "open").c_str(), 0777);
    std::filesystem::create_directories(tmp / "file");
    const std::string notAFolder = (tmp / "file" / "plain").string();
    {
        std::FILE* f = std::fopen(notAFolder.c_str(), "w");
        if (f) std::fclose(f);
    }
    struct Case {
        std::string dataFolder;
        bool first;
        bool failed;
    };
    CSingleExe held;
    held.mutexName = kMutex;
    held.activateExisting = false;
    {
        // The variable is set only during this Check, but the lock in folder a stays held
        // afterwards.
        pressa::test::ScopedEnv env("PRESSA_DATA_DIR", (tmp / "a").c_str());
        ASSERT_TRUE(held.Check());
    }
    // Folder a is held by `held`, so that guard is second. Folders b and open each have their own
    // lock, and a world-writable data folder is still used. A path under a regular file cannot be
    // made, so lockFailed is set and Check is false.
    for (const Case& c : {Case{(tmp / "a").string(), false, false}, Case{(tmp / "b").string(), true, false},
                          Case{(tmp / "open").string(), true, false}, Case{notAFolder + "/Pressa", false, true}}) {
        SCOPED_TRACE(c.dataFolder);
        pressa::test::ScopedEnv env("PRESSA_DATA_DIR", c.dataFolder.c_str());
        CSingleExe guard;
        guard.mutexName = kMutex;
        guard.activateExisting = false;
        EXPECT_EQ(guard.Check(), c.first);
        EXPECT_EQ(guard.lockFailed, c.failed);
    }
}

// An empty name or a size of 0 refuses Create and leaves nothing open. A second Create on the same
// object keeps the same mapping.
TEST(NamedSharedMemory, CreateNeedsASizeAndANameAndIsHeldOnce) {
    CNamedSharedMemory none(L"", 4), empty(kBlock + L"x", 0);
    EXPECT_FALSE(none.Create());
    EXPECT_FALSE(empty.Create());
    EXPECT_FALSE(empty.IsOpen());
    CNamedSharedMemory block(kBlock + L"y", 4);
    ASSERT_TRUE(block.Create());
    void* first = block.Data();
    EXPECT_TRUE(block.Create());
    EXPECT_EQ(block.Data(), first);
}

}  // namespace
