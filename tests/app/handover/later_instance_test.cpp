// The start-up decision: the first instance keeps the guard; a later one hands its command
// line over by the road its arguments and the running instance call for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/handover/later_instance.h"
#include "app/handover/selection_list_file.h"
#include "services/single_instance.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::app::HandOver;
using pressa::app::RunningInstance;

namespace {

// Stands in for the platform side of a hand-over: each method records how it was called and
// answers from the public fields below. The defaults describe a running instance of the same user
// whose socket and copy-data roads both work.
class FakeOps : public pressa::app::ILaterInstanceOps {
public:
    bool ForwardBySocket(const std::vector<std::wstring>& args) override {
        socketTried.push_back(args);
        return socketWorks;
    }
    // waitedMs stays 0 until this is called, so the tests read 0 as "never looked for a running
    // instance" and kRunningInstanceWaitMs as "looked with the usual wait".
    RunningInstance FindRunning(uint32_t waitMs) override {
        waitedMs = waitMs;
        return running;
    }
    // Only matters when FindRunning reports an elevated instance: the test at the end expects
    // copy-data to go through only when this side is elevated too.
    bool SelfElevated() const override { return selfElevated; }
    bool SendCopyData(const std::vector<std::wstring>& args) override {
        copyData.push_back(args);
        return copyDataTaken;
    }
    void BringRunningToFront() override { ++broughtToFront; }
    void ShowElevationTip() override { ++tips; }

    // Answers the fake gives; each test sets them before the call it exercises.
    bool socketWorks = true;
    bool copyDataTaken = true;
    RunningInstance running = RunningInstance::SameUser;
    bool selfElevated = false;

    // What the fake saw; counts are compared exactly, so a fresh FakeOps is needed for each case.
    std::vector<std::vector<std::wstring>> socketTried;
    uint32_t waitedMs = 0;
    std::vector<std::vector<std::wstring>> copyData;
    int broughtToFront = 0;
    int tips = 0;
};

// The guard's lock lives in a private runtime folder of the test, never the real one.
class Startup : public ::testing::Test {
protected:
    // Points XDG_RUNTIME_DIR at a 0700 temp folder so the guard's lock is made there, and gives
    // both guards the same mutex name so that second_ finds the lock first_ took.
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old, hadRuntime_ = true;
        chmod(runtime_.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime_.str().c_str(), 1);
        first_.mutexName = second_.mutexName = L"MUTEX_Pressa_app_test";
    }
    // Puts the environment back as it was, unsetting the variable when it had none, so later
    // suites see the real runtime folder.
    void TearDown() override {
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }

    pressa::test::TempDir runtime_{"pressa-run"};
    std::string saved_;
    bool hadRuntime_ = false;
    CSingleExe first_, second_;
    FakeOps ops_;
};

// activateExisting is set beforehand to show that the first instance's check clears it rather than
// looking for another window.
TEST_F(Startup, TheFirstInstanceKeepsTheGuardAndHandsNothingOver) {
    first_.activateExisting = true;
    const auto decision = pressa::app::DecideInstanceStartup(first_, {L"compressword", L"Ab1"}, ops_);
    EXPECT_TRUE(decision.firstInstance);
    EXPECT_EQ(decision.handOver, HandOver::None);
    EXPECT_FALSE(first_.activateExisting) << "the first check never looks for another window";
    EXPECT_TRUE(first_.IsHeld());
    EXPECT_TRUE(ops_.socketTried.empty());
    // Neither a socket attempt nor a search happened, because the first instance has nobody to
    // hand over to.
    EXPECT_EQ(ops_.waitedMs, 0u);
}

TEST_F(Startup, ALaterInstanceHandsOverByTheRoadItsArgumentsCallFor) {
    // first_ must hold the guard before the table runs, or second_ would become the first instance
    // in the first case.
    ASSERT_TRUE(pressa::app::DecideInstanceStartup(first_, {}, ops_).firstInstance);

    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        bool socketWorks;
        HandOver expected;
        size_t socketTries;
        size_t copyData;
        int front;
    };
    // The road follows the argument count: none brings the window to front, one goes by copy-data
    // only, two or more try the socket and fall back to copy-data when it fails.
    const std::vector<Case> cases = {
        {"no argument", {}, true, HandOver::BroughtToFront, 0, 0, 1},
        {"one argument never uses the socket", {L"compressimage"}, true, HandOver::CopyData, 0, 1, 0},
        {"two arguments by socket", {L"compressimage", L"Ab1"}, true, HandOver::Socket, 1, 0, 0},
        {"two arguments, socket fails", {L"compressimage", L"Ab1"}, false, HandOver::CopyData, 1, 1, 0},
        {"three arguments by socket", {L"a", L"b", L"c"}, true, HandOver::Socket, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOps ops;
        ops.socketWorks = c.socketWorks;
        const auto decision = pressa::app::DecideInstanceStartup(second_, c.args, ops);
        EXPECT_FALSE(decision.firstInstance);
        EXPECT_EQ(decision.handOver, c.expected);
        EXPECT_EQ(ops.socketTried.size(), c.socketTries);
        ASSERT_EQ(ops.copyData.size(), c.copyData);
        if (c.copyData) {
            EXPECT_EQ(ops.copyData[0], c.args);
        }
        EXPECT_EQ(ops.broughtToFront, c.front);
        EXPECT_EQ(ops.tips, 0);
        // A running instance is looked for only on the roads that need one; a socket hand-over
        // that works never searches.
        if (c.expected != HandOver::Socket) {
            EXPECT_EQ(ops.waitedMs, pressa::app::kRunningInstanceWaitMs);
        }
    }
    // second_ never takes the guard while first_ holds it, however many later starts it made.
    EXPECT_FALSE(second_.IsHeld());
}

TEST_F(Startup, AHandOverThatReachesNoOneIsSaidEndsWithAnErrorAndDeletesTheList) {
    const fs::path folder = pressa::app::SelectionListFolder();
    fs::create_directories(folder);
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        RunningInstance running;
        bool copyDataTaken;
        HandOver expected;
        const wchar_t* text;
    };
    // Each case's failure text and exit code: NoneRunning when no instance is found, NotHandedOver
    // when copy-data is refused; only the taken case has no text and exit code 0.
    const std::vector<Case> cases = {
        {"nobody answers, no argument",
         {},
         RunningInstance::None,
         true,
         HandOver::NoneRunning,
         pressa::app::kNoAnswerText},
        {"nobody answers, one argument",
         {L"compressimage"},
         RunningInstance::None,
         true,
         HandOver::NoneRunning,
         pressa::app::kNoAnswerText},
        {"nobody answers, a list",
         {L"compressimage", L"Lost1"},
         RunningInstance::None,
         true,
         HandOver::NoneRunning,
         pressa::app::kNoAnswerText},
        {"the record is not taken",
         {L"compressimage", L"Lost2"},
         RunningInstance::SameUser,
         false,
         HandOver::NotHandedOver,
         pressa::app::kNotHandedOverText},
        {"taken", {L"compressimage", L"Kept3"}, RunningInstance::SameUser, true, HandOver::CopyData, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A selection list named by the second argument is made only when there is one, so cases
        // with fewer arguments check nothing about files.
        const fs::path list = c.args.size() >= 2 ? folder / WStringToUtf8(c.args[1]) : fs::path();
        if (!list.empty()) std::ofstream(list) << "x";
        FakeOps ops;
        ops.running = c.running;
        // The socket is made to fail so that every case reaches FindRunning and the copy-data
        // road.
        ops.socketWorks = false;
        ops.copyDataTaken = c.copyDataTaken;
        const HandOver result = pressa::app::HandOverToRunningInstance(c.args, ops);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ops.broughtToFront, 0);
        if (c.text) {
            EXPECT_STREQ(pressa::app::HandOverFailureText(result), c.text);
            EXPECT_EQ(pressa::app::HandOverExitCode(result), 1);
        } else {
            EXPECT_EQ(pressa::app::HandOverFailureText(result), nullptr);
            EXPECT_EQ(pressa::app::HandOverExitCode(result), 0);
        }
        // A list stays only for a command that was taken.
        if (!list.empty()) {
            // The list must be gone exactly when a failure text is expected, since that command
            // will never run.
            EXPECT_EQ(fs::exists(list), c.text == nullptr);
        }
    }
    fs::remove_all(folder);
}

// A folder standing at the lock's path makes the lock impossible to create; that must give
// LockFailed, not a later instance, and the list is deleted.
TEST_F(Startup, ALockThatCannotBeMadeIsNotTakenForARunningInstance) {
    const fs::path folder = pressa::app::SelectionListFolder();
    fs::create_directories(folder);
    const fs::path list = folder / "Locked1";
    std::ofstream(list) << "x";
    const std::wstring listName = L"Locked1";
    // Something that is not a lock file stands where the lock file goes.
    CSingleExe guard;
    guard.mutexName = L"MUTEX_Pressa_app_blocked";
    // The guard's lock path in this setup: its mutex name plus ".lock", one level above the
    // selection list folder.
    const fs::path notALock = folder.parent_path() / "MUTEX_Pressa_app_blocked.lock";
    fs::create_directories(notALock);
    const std::optional<pressa::app::StartupDecision> decision =
        pressa::app::DecideInstanceStartup(guard, {L"compressimage", listName}, ops_);
    // Removed right after the decision so the folder does not outlive this test even when an
    // expectation below fails.
    fs::remove(notALock);
    EXPECT_FALSE(decision->firstInstance);
    EXPECT_EQ(decision->handOver, HandOver::LockFailed);
    EXPECT_STREQ(pressa::app::HandOverFailureText(decision->handOver), pressa::app::kLockFailedText);
    EXPECT_EQ(pressa::app::HandOverExitCode(decision->handOver), 1);
    EXPECT_TRUE(ops_.socketTried.empty()) << "nothing is handed to whoever else runs";
    EXPECT_EQ(ops_.waitedMs, 0u);
    EXPECT_FALSE(fs::exists(list));
    fs::remove_all(folder);
}

// An unelevated start facing an elevated instance shows one tip, brings that instance to front,
// sends no copy-data and deletes its list.
TEST_F(Startup, AnElevatedRunningInstanceGetsNoCommandFromAnUnelevatedOne) {
    const fs::path folder = pressa::app::SelectionListFolder();
    fs::create_directories(folder);
    const fs::path list = folder / "Elev1";
    // A file beside the selection list folder, which a list name of "../keepme" would reach.
    const fs::path outside = folder.parent_path() / "keepme";
    std::ofstream(list) << "x";
    std::ofstream(outside) << "x";

    FakeOps ops;
    ops.running = RunningInstance::Elevated;
    ops.socketWorks = false;
    EXPECT_EQ(pressa::app::HandOverToRunningInstance({L"compressword", L"Elev1"}, ops), HandOver::ElevationRefused);
    EXPECT_EQ(ops.tips, 1);
    EXPECT_EQ(ops.broughtToFront, 1);
    EXPECT_TRUE(ops.copyData.empty());
    EXPECT_FALSE(fs::exists(list));

    // The list name still has to be a plain one.
    FakeOps hostile;
    hostile.running = RunningInstance::Elevated;
    hostile.socketWorks = false;
    // Deleting the list of a refused command goes only to plain names, so the file outside the
    // folder must still exist.
    EXPECT_EQ(pressa::app::HandOverToRunningInstance({L"compressword", L"../keepme"}, hostile),
              HandOver::ElevationRefused);
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);

    // Elevated on both sides: the copy-data road as usual.
    FakeOps both;
    both.running = RunningInstance::Elevated;
    both.selfElevated = true;
    // With both sides elevated, a single argument takes the copy-data road and no tip is shown.
    EXPECT_EQ(pressa::app::HandOverToRunningInstance({L"compressword"}, both), HandOver::CopyData);
    EXPECT_EQ(both.tips, 0);
}

}  // namespace
