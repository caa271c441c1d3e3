// The tests' program runner: what it hands back, and no stall on a program that writes much
// to both of its captured streams.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using pressa::test::Output;
using pressa::test::RunProgram;

TEST(RunProgramTest, ResultsOfARun) {
    // Each case runs through sh -c with both streams captured, and every field of the run is
    // compared.
    struct Case {
        const char* script;
        int exitCode;
        int signal;
        const char* out;
        const char* err;
    } cases[] = {
        {"echo one; echo two >&2", 0, 0, "one\n", "two\n"},
        {"printf x; exit 4", 4, 0, "x", ""},
        {"kill -TERM $$", 128 + SIGTERM, SIGTERM, "", ""},
    };
    // Killed by SIGTERM, the shell's exit code is 128 + 15 = 143 and signal is 15.
    for (const auto& c : cases) {
        const auto run = RunProgram({"sh", "-c", c.script}, {.out = Output::Captured, .err = Output::Captured});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(run.signal, c.signal) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
    }
    // A program that cannot be started gives -1 and no signal.
    EXPECT_EQ(RunProgram({"pressa-no-such-program"}).exitCode, -1);
}

// Far more than a pipe holds, on each stream, interleaved.
TEST(RunProgramTest, BothStreamsCapturedInFull) {
    // 20000 lines per stream, far more than one pipe buffer, so reading only one stream at a time
    // would stall the shell.
    const auto run = RunProgram({"sh", "-c", "for i in $(seq 20000); do echo out$i; echo err$i >&2; done"},
                                {.out = Output::Captured, .err = Output::Captured});
    ASSERT_TRUE(run.Ok());
    // Each last line, such as "out20000\n", is 9 characters.
    EXPECT_EQ(run.out.substr(run.out.size() - 9), "out20000\n");
    EXPECT_EQ(run.err.substr(run.err.size() - 9), "err20000\n");
    // Summed, the "outN\n" lines come to 168894 bytes, so more than 150000 shows the output was
    // not cut short.
    EXPECT_GT(run.out.size(), 150000u);
}

TEST(RunProgramTest, FolderEnvironmentAndInput) {
    pressa::test::TempDir dir;
    setenv("PRESSA_RUN_KEPT", "kept", 1);
    setenv("PRESSA_RUN_SET", "ours", 1);
    // The child sees PRESSA_RUN_SET replaced and PRESSA_RUN_KEPT inherited; grep -c reports 1, so
    // the old entry did not stay beside the new one.
    const pressa::test::ChildEnvironment env({"PRESSA_RUN_SET=theirs"});
    const auto run = RunProgram(
        {"sh", "-c", "pwd -P; echo \"$PRESSA_RUN_KEPT $PRESSA_RUN_SET\"; cat; env | grep -c '^PRESSA_RUN_SET='"},
        {.out = Output::Captured, .inputNull = true, .folder = dir.str(), .environment = env.get()});
    unsetenv("PRESSA_RUN_KEPT");
    unsetenv("PRESSA_RUN_SET");
    EXPECT_TRUE(run.Ok());
    // pwd -P resolves symlinks, so the folder is compared in canonical form; cat reads /dev/null
    // and adds nothing.
    EXPECT_EQ(run.out, std::filesystem::canonical(dir.path()).string() + "\nkept theirs\n1\n");
}

TEST(RunProgramTest, CaptureProgramGivesNothingForAFailure) {
    EXPECT_EQ(pressa::test::CaptureProgram({"sh", "-c", "echo fine"}), "fine\n");
    EXPECT_EQ(pressa::test::CaptureProgram({"sh", "-c", "echo partial; exit 1"}), "");
}

}  // namespace
