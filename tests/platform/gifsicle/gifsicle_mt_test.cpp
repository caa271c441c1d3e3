// gifsicle's entry on the real program: results, progress, stopping, programs that crash or
// flood their error output, and runs from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gifsicle/gifsicle.h"
#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::gifsicle::ChildOptions;
using pressa::gifsicle::GifsicleLastErrorText;
using pressa::gifsicle::kGifsicleBadArguments;
using pressa::gifsicle::kGifsicleNotStarted;
using pressa::gifsicle::kGifsicleStopped;
using pressa::gifsicle::RunGifsicleArgs;
using pressa::gifsicle::RunWithProgress;

// Records every (done, total) pair. With stopAfter 2, the first two calls return 0 and the third,
// where calls.size() is 3 > 2, returns 1, so a stopped run shows stopAfter + 1 calls.
struct Progress {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    int stopAfter = -1;  // answer non-zero from this call on (-1: never)

    static int Callback(void* context, uint64_t done, uint64_t total) {
        auto* self = static_cast<Progress*>(context);
        self->calls.emplace_back(done, total);
        return self->stopAfter >= 0 && static_cast<int>(self->calls.size()) > self->stopAfter ? 1 : 0;
    }
    // A run counts as finished only when its last report was exactly (1, 1).
    bool EndedWithDone() const { return !calls.empty() && calls.back() == std::make_pair<uint64_t, uint64_t>(1, 1); }
};

class GifsicleTest : public ::testing::Test {
protected:
    // One animated GIF per suite, made by ffmpeg from a 64x48 test pattern at 10 frames a second
    // for one second; the directory lives on the heap until TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        dir = new pressa::test::TempDir("pressa-gifsicle");
        made = pressa::test::RunFfmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", (*dir / "anim.gif").string()});
    }
    static void TearDownTestSuite() { delete dir; }
    // A failed ffmpeg run is reported by each test rather than by the suite setup.
    void SetUp() override { ASSERT_TRUE(made) << "ffmpeg could not make the GIF"; }

    static std::string Path(const char* name) { return (*dir / name).string(); }

    static inline pressa::test::TempDir* dir = nullptr;
    static inline bool made = false;
};

TEST_F(GifsicleTest, RunsTheProgramAndReportsTheEnd) {
    Progress progress;
    const std::string out = Path("small.gif");
    // The type string has one 's' for each of the seven string arguments that follow it.
    int rc = RunGifsicle(&progress, &Progress::Callback, "sssssss", "gifsicle", "--resize", "32x24",
                         Path("anim.gif").c_str(), "-O3", "-o", out.c_str());
    EXPECT_EQ(rc, 0) << GifsicleLastErrorText();
    std::string bytes = pressa::test::read_file(out);
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    // A GIF's logical screen width sits in bytes 6-7 and its height in bytes 8-9, little-endian;
    // 32 and 24 fit in the low byte.
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 32);  // logical width, little-endian
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 24);
    EXPECT_TRUE(progress.EndedWithDone());
    for (auto& [done, total] : progress.calls) EXPECT_LE(done, total);
}

TEST_F(GifsicleTest, FailuresAreResultsWithTheProgramsErrorText) {
    dir->write("junk.gif", "this is not a GIF");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"not a GIF", {"gifsicle", Path("junk.gif"), "-o", Path("junk-out.gif")}},
        {"missing input", {"gifsicle", Path("none.gif"), "-o", Path("none-out.gif")}},
        {"unknown option", {"gifsicle", "--no-such-option", Path("anim.gif")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failing program is a non-zero result, not an exception, and its error output is kept
        // for GifsicleLastErrorText.
        EXPECT_NE(RunGifsicleArgs(nullptr, nullptr, c.args), 0);
        EXPECT_FALSE(GifsicleLastErrorText().empty());
    }
}

TEST_F(GifsicleTest, MalformedTypeStringsStartNothing) {
    // Each call must return kGifsicleBadArguments: an empty type string, a null one, a type string
    // with a 'd' in it, and a null string argument.
    EXPECT_EQ(RunGifsicle(nullptr, nullptr, ""), kGifsicleBadArguments);
    EXPECT_EQ(RunGifsicle(nullptr, nullptr, nullptr), kGifsicleBadArguments);
    EXPECT_EQ(RunGifsicle(nullptr, nullptr, "sd", "gifsicle", 3), kGifsicleBadArguments);
    EXPECT_EQ(RunGifsicle(nullptr, nullptr, "ss", "gifsicle", static_cast<const char*>(nullptr)),
              kGifsicleBadArguments);
}

TEST(GifsicleChildTest, ProgramsThatCrashHangOrFloodNeverHarmTheCaller) {
    struct Case {
        const char* name;
        std::string script;
        int stopAfter;
        int expected;
    };
    // A shell that kills itself with SIGSEGV is expected as 128 + 11. The two stopped cases ask to
    // stop on the third and second report; in the second, TERM is ignored and the run must still
    // end as stopped.
    const Case cases[] = {
        {"crash", "kill -SEGV $$", -1, 128 + 11},
        {"exit status", "exit 3", -1, 3},
        // more than a pipe holds: the child must not block on its error output
        {"flood", "head -c 1000000 /dev/zero | tr '\\0' x >&2", -1, 0},
        {"stopped", "exec sleep 1000", 2, kGifsicleStopped},
        {"ignores SIGTERM", "trap '' TERM; exec sleep 1000", 1, kGifsicleStopped},
    };
    ChildOptions options;
    // A short grace period keeps the case where TERM is ignored from waiting long.
    options.stopGrace = std::chrono::milliseconds(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress progress;
        progress.stopAfter = c.stopAfter;
        std::string errors;
        int rc = RunWithProgress("sh", {"sh", "-c", c.script}, &progress, &Progress::Callback, &errors, options);
        EXPECT_EQ(rc, c.expected);
        if (c.stopAfter >= 0) {
            // The run stops on the report that asked for it, with no later (1, 1).
            EXPECT_EQ(static_cast<int>(progress.calls.size()), c.stopAfter + 1);
            EXPECT_FALSE(progress.EndedWithDone());
        } else {
            EXPECT_TRUE(progress.EndedWithDone());
        }
    }
}

TEST(GifsicleChildTest, AMissingProgramIsAFailedCall) {
    std::string errors;
    // An absent program gives kGifsicleNotStarted and leaves text in errors, instead of a crash or
    // a hang.
    EXPECT_EQ(RunWithProgress("pressa-no-such-program", {"x"}, nullptr, nullptr, &errors), kGifsicleNotStarted);
    EXPECT_FALSE(errors.empty());
}

TEST_F(GifsicleTest, SeveralThreadsRunAtOnce) {
    constexpr int kThreads = 4;
    // Each result starts at -100 so a thread that never stored one shows up; -200 marks a run that
    // returned without its final (1, 1).
    std::vector<int> results(kThreads, -100);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, &results] {
            const std::string out = Path(("t" + std::to_string(i) + ".gif").c_str());
            Progress progress;
            results[i] =
                RunGifsicleArgs(&progress, &Progress::Callback,
                                {"gifsicle", "--resize", std::to_string(8 + i) + "x8", Path("anim.gif"), "-o", out});
            if (!progress.EndedWithDone()) results[i] = -200;
        });
    }
    // All threads are joined before results and files are read.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], 0) << "thread " << i;
        std::string bytes = pressa::test::read_file(*dir / ("t" + std::to_string(i) + ".gif"));
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 8 + i);
    }
}

}  // namespace
