// The launcher of the file managers' entries: it writes a selection list that the program's
// reader takes back exactly, names it as the program expects, starts the program beside it,
// and refuses the way the Explorer launcher does. The launcher program itself runs once too,
// copied beside a stand-in program that records how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/handover/selection_list_file.h"
#include "app/launcher/desktop_launch.h"
#include "services/text.h"
#include "shellext/selection_list.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::launcher::LaunchResult;

namespace {

// A stand-in program that writes its arguments, one a line, to the file named by RECORD.
// With TAKEN set it says on its report descriptor that it took the command and stays until
// RECORD.end exists, or until the test's folder is gone (it may go before the script saw the end
// file); else it ends with the code EXIT_CODE (0 by default).
constexpr char kRecorder[] =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD.part\"\n"
    "mv \"$RECORD.part\" \"$RECORD\"\n"
    "if [ -n \"$TAKEN\" ]; then printf 1 >&\"$PRESSA_LAUNCH_REPORT_FD\"; exec >&- 2>&-\n"
    "  while [ ! -e \"$RECORD.end\" ] && [ -e \"$RECORD\" ]; do sleep 0.05; done; fi\n"
    "exit \"${EXIT_CODE:-0}\"\n";

// Filled by the hooks in call order: each text the launcher would show, and the argument list of
// each start it asks for.
struct Recorded {
    std::vector<std::wstring> messages;
    std::vector<std::vector<std::string>> starts;
};

// Sets up a launcher folder holding an executable recorder named Pressa, and hooks that record
// messages and starts instead of showing or starting anything; each hooked start returns
// startAnswer_.
class LaunchTest : public ::testing::Test {
protected:
    // Must be able to run again on the same fixture: the refusal test calls it once per case after
    // deleting the bin folder, so it recreates the folder and the recorder each time.
    void SetUp() override {
        fs::create_directories(launcherDir_);
        dir_.write("bin/Pressa", kRecorder);
        // owner_all gives the owner the execute bit, which the launcher needs to see the program
        // as present; the "program not executable" case takes it away again.
        fs::permissions(launcherDir_ / "Pressa", fs::perms::owner_all);
        hooks_.showMessage = [this](const std::wstring& text) { recorded_.messages.push_back(text); };
        // The answer decides the result, as the tests show: 0 gives Started, -1 gives StartFailed
        // and 1 gives NotTaken.
        hooks_.start = [this](const std::vector<std::string>& argv) {
            recorded_.starts.push_back(argv);
            return startAnswer_;
        };
    }

    // launcherDir_ stands for the launcher's own folder; once it is cleared, an empty string is
    // passed and the launcher answers NoProgramFolder.
    LaunchResult Launch(const std::string& keyword, const std::vector<std::wstring>& paths) {
        return pressa::launcher::LaunchCompressor(keyword, paths, launcherDir_.string(), hooks_);
    }
    static fs::path ListFolder() { return pressa::test::data_dir() / "temp"; }
    // A missing list folder sets ec and counts as zero lists, so a launch that never made the
    // folder passes the zero checks.
    static size_t ListCount() {
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(ListFolder(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    // Removing the list folder lets every test start from zero lists; the error_code form keeps a
    // folder that was never made from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(ListFolder(), ec);
    }

    pressa::test::TempDir dir_{"pressa-launch"};
    // Initialised from dir_, so dir_ must stay declared above it.
    fs::path launcherDir_ = dir_ / "bin";
    pressa::launcher::LaunchHooks hooks_;
    Recorded recorded_;
    int startAnswer_ = 0;
};

// Only the eight lowercase keywords name kinds 1 to 8; a different case, a trailing space, the
// empty string and "compresshere" all give 0.
TEST(LaunchKeywords, EveryCategoryKeywordAndNothingElseNamesAKind) {
    const std::pair<const char*, CompressKind> cases[] = {
        {"compressword", 1}, {"compressexcel", 2}, {"compresspowerpoint", 3}, {"compressgif", 4},
        {"compresspdf", 5},  {"compressvideo", 6}, {"compressimage", 7},      {"compressaudio", 8},
        {"compresshere", 0}, {"CompressImage", 0}, {"compressimage ", 0},     {"", 0},
    };
    // The keyword is quoted in the failure text so that a trailing space shows.
    for (const auto& [keyword, kind] : cases)
        EXPECT_EQ(pressa::launcher::KindOfKeyword(keyword), kind) << '"' << keyword << '"';
}

// A relative path is joined to the given folder and "." and ".." are folded ("sub/../d.jpg"
// becomes "/home/u/pics/d.jpg"), an absolute path stays as it is, and the empty entry is dropped,
// so five inputs give four paths.
TEST(LaunchPaths, RelativePathsAreTakenFromTheCurrentFolder) {
    const std::vector<std::wstring> full =
        pressa::launcher::FullPaths({"a.jpg", "/x/b c.png", "sub/../d.jpg", "", "./照片.jpg"}, "/home/u/pics");
    const std::vector<std::wstring> expected = {L"/home/u/pics/a.jpg", L"/x/b c.png", L"/home/u/pics/d.jpg",
                                                L"/home/u/pics/照片.jpg"};
    EXPECT_EQ(full, expected);
}

TEST_F(LaunchTest, TheListHoldsTheSelectionAsTheProgramReadsItAndTheProgramGetsItsName) {
    const std::vector<std::wstring> paths = {L"/home/u/a.jpg", L"/home/u/二 b.png", L"/home/u/c.webp"};
    ASSERT_EQ(Launch("compressimage", paths), LaunchResult::Started);
    ASSERT_EQ(recorded_.starts.size(), 1u);
    const std::vector<std::string>& argv = recorded_.starts[0];
    // Exactly three arguments: the program's full path, the keyword, and the list's name alone,
    // without its folder.
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], (launcherDir_ / "Pressa").string());
    EXPECT_EQ(argv[1], "compressimage");
    const std::string& name = argv[2];
    EXPECT_EQ(name.size(), pressa::shellext::kListNameLength);
    EXPECT_TRUE(pressa::app::IsPlainListName(Utf8ToWString(name))) << name;
    EXPECT_TRUE(recorded_.messages.empty());

    const fs::path list = ListFolder() / name;
    EXPECT_EQ(pressa::test::read_file(list), pressa::shellext::EncodeSelectionList(paths));
    // Masking with perms::all drops the special bits, so the list must be exactly 0600 and its
    // folder exactly 0700.
    EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(ListFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The program's reader takes back exactly the selection, and removes the list.
    const pressa::app::SelectionListContent read = pressa::app::ReadSelectionList(Utf8ToWString(name));
    EXPECT_EQ(read.paths, paths);
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(LaunchTest, EveryLaunchWritesANewList) {
    ASSERT_EQ(Launch("compressaudio", {L"/a.mp3"}), LaunchResult::Started);
    ASSERT_EQ(Launch("compressaudio", {L"/a.mp3"}), LaunchResult::Started);
    ASSERT_EQ(recorded_.starts.size(), 2u);
    // Index 2 is the list's name, and the same selection launched twice still gets two names.
    EXPECT_NE(recorded_.starts[0][2], recorded_.starts[1][2]);
    // Nothing reads these lists, so both stay on disk until TearDown.
    EXPECT_EQ(ListCount(), 2u);
}

TEST_F(LaunchTest, RefusalsWriteNothingAndSayWhatTheExplorerLauncherSays) {
    struct Case {
        const char* what;
        std::string keyword;
        std::vector<std::wstring> paths;
        std::function<void()> arrange;
        LaunchResult result;
        // With a null message the case expects no message at all.
        const wchar_t* message;  // null: none
    };
    const std::vector<Case> cases = {
        {"unknown keyword", "compresshere", {L"/a.jpg"}, [] {}, LaunchResult::BadArguments, nullptr},
        {"no file", "compressimage", {}, [] {}, LaunchResult::BadArguments, nullptr},
        {"own folder unknown",
         "compressimage",
         {L"/a.jpg"},
         [this] { launcherDir_.clear(); },
         LaunchResult::NoProgramFolder,
         pressa::launcher::kMessageNoFolder},
        {"program missing",
         "compressimage",
         {L"/a.jpg"},
         [this] { fs::remove(launcherDir_ / "Pressa"); },
         LaunchResult::ProgramMissing,
         pressa::launcher::kMessageIncomplete},
        {"program not executable",
         "compressimage",
         {L"/a.jpg"},
         [this] { fs::permissions(launcherDir_ / "Pressa", fs::perms::owner_read | fs::perms::owner_write); },
         LaunchResult::ProgramMissing,
         pressa::launcher::kMessageIncomplete},
        {"program is a folder",
         "compressimage",
         {L"/a.jpg"},
         [this] {
             // A folder at the program's path must count as a missing program, like a missing or
             // non-executable file.
             fs::remove(launcherDir_ / "Pressa");
             fs::create_directory(launcherDir_ / "Pressa");
         },
         LaunchResult::ProgramMissing,
         pressa::launcher::kMessageIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp restores the bin folder and the recorder that the previous case removed; it does
        // not clear recorded_, hence the reset that follows.
        SetUp();
        recorded_ = {};
        c.arrange();
        EXPECT_EQ(Launch(c.keyword, c.paths), c.result);
        EXPECT_TRUE(recorded_.starts.empty());
        // No refusal may leave a list behind, whatever step refused.
        EXPECT_EQ(ListCount(), 0u);
        // Exactly one message, with the same text the Explorer launcher uses.
        if (c.message) EXPECT_EQ(recorded_.messages, std::vector<std::wstring>{c.message});
        else EXPECT_TRUE(recorded_.messages.empty());
        std::error_code ec;
        // When the case cleared launcherDir_, the real folder is dir_/bin; it is deleted so the
        // next SetUp starts fresh, and launcherDir_ is restored for that case and for TearDown.
        fs::remove_all(launcherDir_.empty() ? dir_ / "bin" : launcherDir_, ec);
        launcherDir_ = dir_ / "bin";
    }
}

TEST_F(LaunchTest, WithoutADataFolderNothingIsWrittenOrStarted) {
    // A relative data folder is refused: the result is NoListFolder and the incomplete-program
    // message, and ScopedEnv restores the variable at the end of the scope.
    pressa::test::ScopedEnv data("PRESSA_DATA_DIR", "relative/data");
    EXPECT_EQ(Launch("compresspdf", {L"/a.pdf"}), LaunchResult::NoListFolder);
    EXPECT_TRUE(recorded_.starts.empty());
    EXPECT_EQ(recorded_.messages, std::vector<std::wstring>{pressa::launcher::kMessageIncomplete});
}

TEST_F(LaunchTest, AListThatCannotBeWrittenStartsNothing) {
    fs::create_directories(ListFolder());
    fs::permissions(ListFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    // Someone allowed to write anywhere, such as root, could still write the list, so the case
    // cannot be checked and is skipped.
    if (access(ListFolder().c_str(), W_OK) == 0) GTEST_SKIP() << "running with the right to write anywhere";
    EXPECT_EQ(Launch("compressgif", {L"/a.gif"}), LaunchResult::ListNotWritten);
    EXPECT_TRUE(recorded_.starts.empty());
    // Gives back the write permission so that TearDown's remove_all can delete the folder.
    fs::permissions(ListFolder(), fs::perms::owner_all);
}

TEST_F(LaunchTest, AProgramThatDoesNotStartLeavesNoListBehind) {
    startAnswer_ = -1;
    EXPECT_EQ(Launch("compressvideo", {L"/a.mp4"}), LaunchResult::StartFailed);
    // The start was attempted once, so the list existed at that point; it is removed after the
    // failure.
    EXPECT_EQ(recorded_.starts.size(), 1u);
    EXPECT_EQ(ListCount(), 0u);
    startAnswer_ = 1;
    // The recorder hook reports that the program did not take the command.
    EXPECT_EQ(Launch("compressvideo", {L"/a.mp4"}), LaunchResult::NotTaken);
}

// The launcher program, copied beside a stand-in program, as a file manager starts it.
class LauncherProgram : public LaunchTest {
protected:
    // The built launcher is copied beside the recorder because it looks for Pressa in its own
    // folder; cwd is the current folder for relative names.
    void SetUp() override {
        LaunchTest::SetUp();
        fs::copy_file(PRESSA_OPEN_PROGRAM, launcherDir_ / "pressa-open");
        fs::create_directories(dir_ / "cwd");
    }
    // Both display variables are set empty, RECORD points the recorder at dir_/record, and the
    // data folder is the one ReadSelectionList uses; extra variables come after these defaults,
    // and relative names resolve against dir_/cwd.
    pressa::test::ProgramRun Run(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {(launcherDir_ / "pressa-open").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> vars = {"DISPLAY=", "WAYLAND_DISPLAY=", "RECORD=" + (dir_ / "record").string(),
                                         "PRESSA_DATA_DIR=" + pressa::test::data_dir().string()};
        vars.insert(vars.end(), extra.begin(), extra.end());
        pressa::test::ChildEnvironment env(vars);
        pressa::test::RunOptions options;
        options.err = pressa::test::Output::Captured;
        options.inputNull = true;
        options.folder = (dir_ / "cwd").string();
        options.environment = env.get();
        return pressa::test::RunProgram(argv, options);
    }
};

TEST_F(LauncherProgram, StartsTheProgramBesideItWithTheKeywordAndTheListOfFullPaths) {
    // The last name is "测试" in GBK bytes: it reaches the program with its bytes.
    const pressa::test::ProgramRun run =
        Run({"compressword", "report.docx", "/data/二.docx", "/d/\xb2\xe2\xca\xd4.doc"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path record = dir_ / "record";
    // Waits at most 200 × 25 ms = 5 s. The recorder renames the .part file only when it is
    // complete, so once record exists it is whole.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string args = pressa::test::read_file(record);
    // rfind(..., 0) == 0 means the record begins with the keyword line.
    ASSERT_EQ(args.rfind("compressword\n", 0), 0u) << args;
    // "compressword\n" is 13 characters, so the name starts at 13; a record of 13 + N + 1 bytes
    // yields N characters, leaving out the final newline.
    const std::string name = args.substr(13, args.size() - 14);
    const pressa::app::SelectionListContent read = pressa::app::ReadSelectionList(Utf8ToWString(name));
    // The relative name is joined to the launcher's current folder, and the GBK bytes are turned
    // into a path the way the OS conversion does.
    const std::vector<std::wstring> expected = {Utf8ToWString((dir_ / "cwd" / "report.docx").string()),
                                                L"/data/二.docx", PathFromOs("/d/\xb2\xe2\xca\xd4.doc")};
    EXPECT_EQ(read.paths, expected);
}

TEST_F(LauncherProgram, EndsAsTheProgramTookTheCommandOrNot) {
    struct Case {
        const char* name;
        std::vector<std::string> vars;
        int exitCode;
    };
    // The launcher's exit code follows the program's: 0 from the recorder, 1 with EXIT_CODE=1, and
    // 0 with TAKEN=1, where the recorder reports on the report descriptor and keeps running.
    for (const Case& c : {Case{"handed over", {}, 0}, Case{"not taken", {"EXIT_CODE=1"}, 1},
                          Case{"running as the first instance", {"TAKEN=1"}, 0}}) {
        SCOPED_TRACE(c.name);
        // Clearing both files ties the existence check to this run and makes a TAKEN recorder wait
        // for the end file.
        fs::remove(dir_ / "record");
        fs::remove(dir_ / "record.end");
        // The launcher ends while a first instance goes on running: it does not wait for its end.
        const pressa::test::ProgramRun run = Run({"compressimage", "a.jpg"}, c.vars);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(fs::exists(dir_ / "record")) << "the launcher returned before the program had started";
        // Lets a waiting recorder from the TAKEN case end; for the other cases the file does
        // nothing.
        std::ofstream(dir_ / "record.end").close();
    }
}

TEST_F(LauncherProgram, WithoutTheProgramItSaysSoAndWithoutAKeywordItShowsItsUse) {
    fs::remove(launcherDir_ / "Pressa");
    pressa::test::ProgramRun run = Run({"compressimage", "a.jpg"});
    // Without the program the launcher exits 1 and prints the text on its error output, since no
    // display is set; without a known keyword it exits 2 with a usage text that names the
    // keywords.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("检测到程序不完整，请重新下载安装！"), std::string::npos) << run.err;
    run = Run({"compress", "a.jpg"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("compressimage"), std::string::npos) << run.err;
    EXPECT_EQ(ListCount(), 0u);
}

}  // namespace
