// The shell-keyword dispatch: the keyword table, reading (and deleting) the selection list,
// and what the main window is asked to do.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/handover/pending_command.h"
#include "app/handover/selection_list_file.h"
#include "app/handover/shell_command_dispatch.h"
#include "app/handover/shell_keyword.h"
#include "services/text.h"
#include "shellext/selection_list.h"
#include "tests/app/handover/fake_shell_target.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::app::ReadSelectionList;
using pressa::app::SelectionListContent;
using pressa::app::ShellCommandOutcome;
using pressa::shellext::EncodeSelectionLine;
using pressa::shellext::EncodeSelectionList;
using pressa::ui::ModuleId;

namespace {

// Matching is exact: a wrong letter case, a trailing space, a bare "compress" prefix, an empty
// string and a module word without the prefix must each give nullopt, so only the eight spellings
// in the table map to a module.
TEST(ShellKeyword, MapsTheEightKeywordsExactlyAndIgnoresEverythingElse) {
    const std::vector<std::pair<std::wstring, ModuleId>> known = {
        {L"compressimage", ModuleId::Image}, {L"compressvideo", ModuleId::Video},
        {L"compressaudio", ModuleId::Audio}, {L"compresspdf", ModuleId::Pdf},
        {L"compressgif", ModuleId::Gif},     {L"compresspowerpoint", ModuleId::PowerPoint},
        {L"compressword", ModuleId::Word},   {L"compressexcel", ModuleId::Excel},
    };
    for (const auto& [keyword, module] : known) EXPECT_EQ(pressa::app::ModuleForKeyword(keyword), module);
    for (const wchar_t* other : {L"compresshere", L"CompressImage", L"compressimage ", L"compress", L"", L"image"})
        EXPECT_EQ(pressa::app::ModuleForKeyword(other), std::nullopt) << other;
}

// Creates the folder that ReadSelectionList looks in before each test, and removes it with
// everything in it afterwards, so a list written by one test is never read by another.
class SelectionList : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder_); }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes in binary mode so CR LF pairs and any other bytes reach the file unchanged. Returns
    // the full path so a test can check afterwards whether reading deleted the file.
    fs::path Write(const std::string& name, const std::string& content) {
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // The fixture takes its folder from SelectionListFolder itself, so the tests write exactly
    // where the reader reads.
    const fs::path folder_ = pressa::app::SelectionListFolder();
};

TEST_F(SelectionList, TheFolderIsTempInTheDataFolder) { EXPECT_EQ(folder_, pressa::test::data_dir() / "temp"); }

// The paths include CJK text and a character above U+FFFF, so the round trip through the shell
// extension's encoding has to preserve wide text exactly.
TEST_F(SelectionList, ReadsTheLinesTheShellExtensionsWriteAndDeletesTheFile) {
    const std::vector<std::wstring> paths = {L"/home/u/a.docx", L"/home/u/报告 2.docx", L"/home/u/\U0001F600.doc"};
    const fs::path file = Write("AbC123xyz", EncodeSelectionList(paths));
    const SelectionListContent read = ReadSelectionList(L"AbC123xyz");
    EXPECT_EQ(read.paths, paths);
    EXPECT_FALSE(read.NeedsReport());
    // Reading consumes the list: the file is gone after one successful read.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SelectionList, LineFormsBlankLinesAndUndecodableLines) {
    // Eight bytes, "/noz" as 16-bit little-endian units with no zero unit after them, built by
    // hand because EncodeSelectionLine always writes the zero unit. The expected "/noz" below
    // shows that the missing terminator is tolerated.
    const std::string units("/\0n\0o\0z\0", 8);
    const std::string withoutZero =
        pressa::shellext::Base64Encode(reinterpret_cast<const std::uint8_t*>(units.data()), units.size());
    const std::string content = EncodeSelectionLine(L"/a") + "\r\n" +  // CR LF
                                "\r\n" +                               // blank (CR only)
                                "\n" +                                 // blank
                                EncodeSelectionLine(L"/b") + "\n" +    // LF only
                                "  \t\r\n" +                           // white space only
                                "!!not base64!!\r\n" +                 // does not decode
                                withoutZero + "\r\n" +                 // no terminating zero
                                EncodeSelectionLine(L"/c");            // no line end at all
    Write("Lines1", content);
    const SelectionListContent read = ReadSelectionList(L"Lines1");
    // Blank lines, white-space-only lines and lines that do not decode are dropped silently and
    // counted neither as unsupported nor as duplicates. The final line is read even though it has
    // no line end.
    EXPECT_EQ(read.paths, (std::vector<std::wstring>{L"/a", L"/b", L"/noz", L"/c"}));
    EXPECT_TRUE(read.unsupported.empty());
    EXPECT_TRUE(read.duplicates.empty());
}

// Each case writes a number of copies of one path followed by one other path. Every copy after the
// first counts as a duplicate: 2 copies give 1, 3 give 2, and 4 give 3. Only at three duplicates
// does NeedsReport turn true.
TEST_F(SelectionList, DuplicatesAreReportedFromTheThirdOn) {
    struct Case {
        int copies;
        size_t duplicates;
        bool report;
    };
    for (const Case c : {Case{2, 1, false}, Case{3, 2, false}, Case{4, 3, true}}) {
        SCOPED_TRACE(c.copies);
        std::vector<std::wstring> paths(static_cast<size_t>(c.copies), L"/x/same.png");
        paths.push_back(L"/x/other.png");
        Write("Dup1", EncodeSelectionList(paths));
        const SelectionListContent read = ReadSelectionList(L"Dup1");
        // Whatever the number of copies, the kept list holds each path once, in the order it was
        // first seen.
        EXPECT_EQ(read.paths, (std::vector<std::wstring>{L"/x/same.png", L"/x/other.png"}));
        EXPECT_EQ(read.duplicates.size(), c.duplicates);
        EXPECT_EQ(read.NeedsReport(), c.report);
    }
    // Built directly as paths, unsupported and duplicates, in that order. The three duplicates
    // make the message count 3, and the map lists all three under the duplicate reason.
    const SelectionListContent four{{L"/x/same.png"}, {}, {L"/x/same.png", L"/x/same.png", L"/x/same.png"}};
    EXPECT_EQ(four.FailureMessage(), L"3 个文件导入失败，请检查失败原因");
    EXPECT_EQ(four.FailureMap(), (std::map<std::wstring, std::vector<std::wstring>>{
                                     {L"已存在重复文件", {L"/x/same.png", L"/x/same.png", L"/x/same.png"}}}));
}

// `fits` is PATH_MAX - 1 bytes, which leaves room for the terminating zero. `tooLong` is one byte
// more.
TEST_F(SelectionList, APathTheSystemCannotOpenIsUnsupportedAndReportedAlone) {
    // The limit is the system's, in bytes: 1366 three-byte characters are 4098 bytes.
    const std::wstring fits = L"/" + std::wstring(PATH_MAX - 2, L'a');
    const std::wstring tooLong = L"/" + std::wstring(PATH_MAX - 1, L'a');
    const std::wstring wide = L"/" + std::wstring(1366, L'图');
    Write("Long1", EncodeSelectionList({fits, tooLong, wide, L"/ok"}));
    const SelectionListContent read = ReadSelectionList(L"Long1");
    // The refused paths leave the list without stopping it: the good paths on either side still
    // load, in their original order.
    EXPECT_EQ(read.paths, (std::vector<std::wstring>{fits, L"/ok"}));
    EXPECT_EQ(read.unsupported, (std::vector<std::wstring>{tooLong, wide}));
    EXPECT_TRUE(read.NeedsReport());
    EXPECT_EQ(read.FailureMessage(), L"2 个文件导入失败，请检查失败原因");
    // Both refused paths share one reason key. No duplicate key is present when nothing was
    // duplicated.
    EXPECT_EQ(read.FailureMap().at(L"不支持该文件格式").size(), 2u);
    EXPECT_EQ(read.FailureMap().count(L"已存在重复文件"), 0u);
}

// Real files are planted where some of the rejected names would lead: beside the list folder
// through "..", inside a subfolder, and under a dotted name. Their survival shows that refusal
// happens by name, before any read or delete.
TEST_F(SelectionList, NamesThatAreNotPlainAreRefusedWithoutTouchingTheDisk) {
    // A valid list where "../x" would lead: beside the list folder.
    const fs::path outside = folder_.parent_path() / "x";
    std::ofstream(outside, std::ios::binary) << EncodeSelectionList({L"/etc/passwd"});
    fs::create_directories(folder_ / "sub");
    std::ofstream(folder_ / "sub" / "y", std::ios::binary) << EncodeSelectionList({L"/y"});
    std::ofstream(folder_ / "a.b", std::ios::binary) << EncodeSelectionList({L"/z"});

    // The rejected names include parent and current directory names, separators, absolute paths, a
    // dot, an empty name, non-ASCII letters, a space and a newline. For each one the read is empty
    // and the delete reports false.
    for (const wchar_t* name : {L"../x", L"..", L".", L"sub/y", L"/etc/passwd", L"a.b", L"", L"名字", L"a b", L"x\n"}) {
        EXPECT_FALSE(pressa::app::IsPlainListName(name)) << name;
        EXPECT_TRUE(ReadSelectionList(name).paths.empty());
        EXPECT_FALSE(pressa::app::DeleteSelectionList(name));
    }
    // A name of 256 ASCII letters is too long. The next line shows that ASCII letters and digits
    // of ordinary length pass.
    EXPECT_FALSE(pressa::app::IsPlainListName(std::wstring(256, L'a')));
    EXPECT_TRUE(pressa::app::IsPlainListName(L"Zq09azAZ"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "y"));
    EXPECT_TRUE(fs::exists(folder_ / "a.b"));
    // The planted file lies outside the fixture folder, so TearDown would not remove it.
    fs::remove(outside);
}

// A missing list reads as empty and deletes nothing. The read is then repeated with the whole
// folder removed.
TEST_F(SelectionList, AMissingFileOrFolderReadsEmptyAndDeletesNothing) {
    EXPECT_TRUE(ReadSelectionList(L"Missing1").paths.empty());
    EXPECT_FALSE(pressa::app::DeleteSelectionList(L"Missing1"));
    fs::remove_all(folder_);
    EXPECT_TRUE(ReadSelectionList(L"Missing1").paths.empty());
}

// ---- the dispatch ---------------------------------------------------------------------------

class ShellCommand : public SelectionList {
protected:
    const std::vector<std::wstring> docs_ = {L"/d/a.docx", L"/d/b.docx", L"/d/c.doc"};
    // Holds the start arguments and the forwarded commands. Each run takes one command out of it.
    pressa::app::PendingCommand pending_;
    // A fake that records the pages it was asked to leave, the files it loaded, the page each load
    // went to, and how often it was shown.
    pressa::test::FakeShellTarget window_;
};

// The current page is already Word, so the dispatch loads straight away, without asking to leave
// the page.
TEST_F(ShellCommand, WordListWithTheWordPageCurrentLoadsWithoutAsking) {
    const fs::path file = Write("Words1", EncodeSelectionList(docs_));
    // Start arguments are the keyword followed by the list name. The list file itself is read and
    // deleted by the run.
    pending_.StoreStartArguments({L"compressword", L"Words1"});
    window_.current = ModuleId::Word;
    EXPECT_EQ(RunPendingShellCommand(pending_, window_), ShellCommandOutcome::Loaded);
    EXPECT_TRUE(window_.asked.empty());
    ASSERT_EQ(window_.loaded.size(), 1u);
    EXPECT_EQ(window_.loaded[0], docs_);
    EXPECT_EQ(window_.loadedInto[0], ModuleId::Word);
    EXPECT_EQ(window_.shown, 1);
    EXPECT_FALSE(fs::exists(file));
    // A command runs once.
    EXPECT_TRUE(pending_.Queued().empty());
    // A second run finds the queue empty and loads nothing more.
    EXPECT_EQ(RunPendingShellCommand(pending_, window_), ShellCommandOutcome::NothingPending);
    EXPECT_EQ(window_.loaded.size(), 1u);
}

// A window whose page asks before it is left, and while it asks (a nested loop) another
// command comes and a run is asked for again.
class AskingTarget : public pressa::test::FakeShellTarget {
public:
    explicit AskingTarget(pressa::app::PendingCommand& pending) : pending_(pending) {}
    // Each confirmation first stores the command that is due to arrive, if any. std::exchange
    // empties it, so only the first confirmation stores it. It then tries a nested run, records
    // that run's outcome, and lets the base fake give the answer.
    bool ConfirmLeaveCurrentPage(ModuleId target) override {
        if (!comingWhileAsked.empty()) pending_.StoreForwarded(std::exchange(comingWhileAsked, {}));
        nestedOutcomes.push_back(RunPendingShellCommand(pending_, *this));
        return FakeShellTarget::ConfirmLeaveCurrentPage(target);
    }
    // Switches the current page to the target, so the next command, which is for a different
    // module, again has to ask before leaving.
    void LoadFiles(std::vector<std::wstring> paths, ModuleId target) override {
        current = target;
        FakeShellTarget::LoadFiles(std::move(paths), target);
    }
    std::vector<std::wstring> comingWhileAsked;
    std::vector<ShellCommandOutcome> nestedOutcomes;

private:
    pressa::app::PendingCommand& pending_;
};

// Every command targets a module other than the page that is current before it, so every run asks
// for confirmation. Three commands are queued up front, and the fourth arrives during the first
// confirmation.
TEST_F(ShellCommand, QueuedCommandsRunEachOnceInOrderOneRunAtATime) {
    struct Command {
        const wchar_t* keyword;
        std::string list;
        std::vector<std::wstring> paths;
        ModuleId module;
    };
    const std::vector<Command> commands = {
        {L"compressword", "Queue1", {L"/q/1.docx"}, ModuleId::Word},
        {L"compresspdf", "Queue2", {L"/q/2.pdf"}, ModuleId::Pdf},
        {L"compressimage", "Queue3", {L"/q/3.png", L"/q/4.png"}, ModuleId::Image},
        {L"compressgif", "Queue4", {L"/q/5.gif"}, ModuleId::Gif},
    };
    AskingTarget window(pending_);
    // Audio is none of the commands' modules, so even the first run has to ask.
    window.current = ModuleId::Audio;
    for (const Command& c : commands) Write(c.list, EncodeSelectionList(c.paths));
    // Stores every command but the last. The last is the one that arrives while the window is
    // asking.
    for (size_t i = 0; i + 1 < commands.size(); ++i)
        pending_.StoreForwarded({commands[i].keyword, Utf8ToWString(commands[i].list)});
    window.comingWhileAsked = {commands.back().keyword, Utf8ToWString(commands.back().list)};

    // The main window's way: one command per run, the next one asked for while more wait.
    size_t runs = 0;
    // Mirrors the main window: one run, then MoreToRun decides whether another is asked for.
    // `runs` counts completed iterations, and ASSERT_LE stops the loop if MoreToRun never turns
    // false.
    for (bool more = true; more; ++runs) {
        const ShellCommandOutcome outcome = RunPendingShellCommand(pending_, window);
        EXPECT_EQ(outcome, ShellCommandOutcome::Loaded);
        more = pressa::app::MoreToRun(outcome, pending_);
        ASSERT_LE(runs, commands.size());
    }
    EXPECT_EQ(runs, commands.size());
    // Four confirmations produced four nested runs, and each returned AlreadyRunning without
    // loading anything.
    EXPECT_EQ(window.nestedOutcomes,
              std::vector<ShellCommandOutcome>(commands.size(), ShellCommandOutcome::AlreadyRunning))
        << "a run asked for while one runs runs nothing";
    // An AlreadyRunning outcome asks for no further run.
    EXPECT_FALSE(pressa::app::MoreToRun(ShellCommandOutcome::AlreadyRunning, pending_));
    ASSERT_EQ(window.loaded.size(), commands.size());
    // The loads follow the order the commands were stored, with the late arrival last, and each
    // command's list file is deleted.
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(window.loaded[i], commands[i].paths);
        EXPECT_EQ(window.loadedInto[i], commands[i].module);
        EXPECT_FALSE(fs::exists(folder_ / commands[i].list));
    }
    EXPECT_TRUE(pending_.Queued().empty());
}

}  // namespace
