// The output-folder check as a decision table (free space and fixed drives injected, prompts
// faked; "unwritable" is a folder below a regular file, which even root cannot create), and
// the helpers it uses: numbered free names, folder chains, tree removal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/output_folder.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::services::DriveCandidate;
using pressa::services::IVolumeInfo;
using pressa::test::TempDir;

// kNeed is 100 << 20 = 104,857,600 bytes. Roomy cases report exactly this much free and pass
// without a prompt, so free space equal to the need counts as enough.
constexpr uint64_t kNeed = 100ull << 20;
// Subfolder name joined to a drive root to form the proposed folder, so big_.root + kSub is what
// Proposal() expects.
const std::wstring kSub = L"砾森图片压缩软件(联运版)";

// W and P convert through UTF-8 between filesystem paths and the wide strings the checked
// functions take and return.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }
fs::path P(const std::wstring& w) { return fs::path(WStringToUtf8(w)); }

// FreeBytes ignores the path asked about and returns workFree. FixedDrives returns drives in the
// order set, so each case controls both the space test and the list of candidate drives.
class FakeVolumes : public IVolumeInfo {
public:
    uint64_t FreeBytes(const std::wstring&) const override { return workFree; }
    std::vector<DriveCandidate> FixedDrives() const override { return drives; }
    uint64_t workFree = 0;
    std::vector<DriveCandidate> drives;
};

// Each prompt is logged as "kind:proposed", so a case can check which prompt appeared and which
// folder it offered; nothing after the colon means no proposal was offered. In the table, a
// low-space answer of 1 takes the proposal, 0 keeps the folder and -1 stops the run.
class FakePrompts : public IUIShareCustom {
public:
    bool ConfirmUnwritableFolder(std::wstring proposed) override {
        calls.push_back(L"unwritable:" + proposed);
        return unwritableAnswer;
    }
    int ConfirmLowSpaceFolder(std::wstring proposed) override {
        calls.push_back(L"lowspace:" + proposed);
        return lowSpaceAnswer;
    }
    bool unwritableAnswer = false;
    int lowSpaceAnswer = 0;
    std::vector<std::wstring> calls;
};

// Sorted so comparisons do not depend on the order in which the directory is listed.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class OutputFolderCheck : public ::testing::Test {
protected:
    // "blocker" is a regular file, so every path below it (unwritable_, blocked_) can never be
    // created. small_ reports 10 bytes, under kNeed. big_ reports 500 GiB. blocked_ reports 900
    // GiB, the most room of all, so picking big_ shows that a drive whose folder cannot be made is
    // skipped rather than ranked first. Roots end in '/' so root + kSub is a full path.
    void SetUp() override {
        fs::create_directories(tmp_ / "out");
        fs::create_directories(tmp_ / "small");
        fs::create_directories(tmp_ / "big");
        tmp_.write("blocker", "a file, so nothing can be created below it");
        out_ = W(tmp_ / "out");
        unwritable_ = W(tmp_ / "blocker" / "out");
        small_ = {W(tmp_ / "small") + L"/", 10};
        big_ = {W(tmp_ / "big") + L"/", 500ull << 30};
        blocked_ = {W(tmp_ / "blocker" / "drive") + L"/", 900ull << 30};  // roomiest, but unusable
    }
    // Listed drives come in the order small_, blocked_, big_, yet big_ is always expected: it is
    // the only one with room whose folder can be made.
    std::wstring Proposal() const { return big_.root + kSub; }

    TempDir tmp_{"pressa-outcheck"};
    std::wstring out_, unwritable_;
    DriveCandidate small_, big_, blocked_;
};

TEST_F(OutputFolderCheck, DecisionTable) {
    enum class Folder { Writable, WritableWithSlash, Unwritable };
    struct Case {
        const char* name;
        Folder folder;
        bool roomy;
        bool drives;  // small, big and an unusable drive; otherwise only the unusable one
        bool unwritableAnswer;
        int lowSpaceAnswer;
        const char* expect;  // "folder", "proposal" or "" (do not start)
        const char* prompt;  // expected prompt: "", "lowspace", "lowspace-empty", "unwritable", "unwritable-empty"
    };
    const Case cases[] = {
        {"writable and roomy", Folder::Writable, true, true, false, 0, "folder", ""},
        {"trailing slash kept", Folder::WritableWithSlash, true, true, false, 0, "folder", ""},
        {"low space, take proposal", Folder::Writable, false, true, false, 1, "proposal", "lowspace"},
        {"low space, keep folder", Folder::Writable, false, true, false, 0, "folder", "lowspace"},
        {"low space, prompt closed", Folder::Writable, false, true, false, -1, "", "lowspace"},
        {"unwritable, take proposal", Folder::Unwritable, true, true, true, 0, "proposal", "unwritable"},
        {"unwritable, refuse", Folder::Unwritable, true, true, false, 0, "", "unwritable"},
        {"unwritable and short, proposal", Folder::Unwritable, false, true, true, 0, "proposal", "unwritable"},
        {"low space, no drive, stop", Folder::Writable, false, false, false, 1, "", "lowspace-empty"},
        {"low space, no drive, go on", Folder::Writable, false, false, false, 0, "folder", "lowspace-empty"},
        // Nothing can be written and there is nowhere else: the user is told and the run stops,
        // whatever the answer.
        {"unwritable, no drive, answer yes", Folder::Unwritable, true, false, true, 0, "", "unwritable-empty"},
        {"unwritable, no drive, answer no", Folder::Unwritable, true, false, false, 0, "", "unwritable-empty"},
    };
    // Fresh volumes and prompts for every row, so the answers and logged calls of one case cannot
    // leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVolumes volumes;
        // Short cases get kNeed - 1 = 104,857,599 bytes, one byte below the need.
        volumes.workFree = c.roomy ? kNeed : kNeed - 1;
        // Without the full list only blocked_ remains. Its folder cannot be created, so no
        // proposal exists and the prompt is shown with empty text.
        volumes.drives =
            c.drives ? std::vector<DriveCandidate>{small_, blocked_, big_} : std::vector<DriveCandidate>{blocked_};
        FakePrompts prompts;
        prompts.unwritableAnswer = c.unwritableAnswer;
        prompts.lowSpaceAnswer = c.lowSpaceAnswer;

        std::wstring folder = c.folder == Folder::Unwritable          ? unwritable_
                              : c.folder == Folder::WritableWithSlash ? out_ + L"/"
                                                                      : out_;
        // The folder under test is passed exactly as built, trailing slash included, and a
        // matching result must equal it character for character.
        std::wstring got = CheckOutputFolder(folder, kNeed, kSub, &prompts, volumes);

        // An empty expected string means the check returned nothing, i.e. the run must not start.
        std::wstring expect = std::string(c.expect) == "folder"     ? folder
                              : std::string(c.expect) == "proposal" ? Proposal()
                                                                    : std::wstring();
        EXPECT_EQ(got, expect);
        std::string p = c.prompt;
        // Comparing the whole call list also proves that at most one prompt was shown per case.
        std::vector<std::wstring> expectCalls;
        if (p == "lowspace") expectCalls = {L"lowspace:" + Proposal()};
        if (p == "lowspace-empty") expectCalls = {L"lowspace:"};
        if (p == "unwritable") expectCalls = {L"unwritable:" + Proposal()};
        if (p == "unwritable-empty") expectCalls = {L"unwritable:"};
        EXPECT_EQ(prompts.calls, expectCalls);

        // The check leaves nothing behind: no probe, no proposed folder.
        EXPECT_TRUE(Entries(tmp_ / "out").empty());
        // Even when the proposal is returned, it must not exist afterwards: the check names the
        // folder but leaves it uncreated.
        EXPECT_FALSE(fs::exists(P(Proposal())));
    }
}

TEST_F(OutputFolderCheck, AUserFileNamedTestIsLeftAlone) {
    // Files named "test" and "test(1)" sit where a write probe might go. The check must keep their
    // contents and add no entry of its own.
    fs::path test = tmp_.write("out/test", "user data");
    tmp_.write("out/test(1)", "more user data");
    FakeVolumes volumes;
    volumes.workFree = kNeed;
    FakePrompts prompts;
    EXPECT_EQ(CheckOutputFolder(out_, kNeed, kSub, &prompts, volumes), out_);
    EXPECT_EQ(pressa::test::read_file(test), "user data");
    EXPECT_EQ(Entries(tmp_ / "out"), (std::vector<std::string>{"test", "test(1)"}));
}

// Three missing levels are created and the path comes back unchanged, with no prompt because the
// folder is writable and roomy.
TEST_F(OutputFolderCheck, AMissingFolderSeveralLevelsDeepIsCreatedAndPasses) {
    std::wstring deep = out_ + L"/a/b/c";
    FakeVolumes volumes;
    volumes.workFree = kNeed;
    FakePrompts prompts;
    EXPECT_EQ(CheckOutputFolder(deep, kNeed, kSub, &prompts, volumes), deep);
    EXPECT_TRUE(fs::is_directory(P(deep)));
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(OutputFolderCheck, TheFolderItselfIsNoProposal) {
    // The only drive would propose the very folder being checked (given with a trailing '/').
    fs::create_directories(P(big_.root + kSub));
    FakeVolumes volumes;
    volumes.workFree = 0;
    volumes.drives = {big_};
    FakePrompts prompts;
    prompts.lowSpaceAnswer = 1;
    // The trailing slash does not stop the candidate from matching the folder, so it is dropped
    // and no proposal remains. Answer 1 then stops the run, as in the "low space, no drive, stop"
    // row.
    EXPECT_EQ(CheckOutputFolder(big_.root + kSub + L"/", kNeed, kSub, &prompts, volumes), L"");
    EXPECT_EQ(prompts.calls, (std::vector<std::wstring>{L"lowspace:"}));
}

// When the proposed folder already exists it is returned, and files already inside it stay where
// they are.
TEST_F(OutputFolderCheck, AnExistingProposedFolderIsTakenAndKept) {
    fs::create_directories(P(Proposal()));
    tmp_.write("big/" + WStringToUtf8(kSub) + "/earlier.jpg", "x");
    FakeVolumes volumes;
    volumes.workFree = 0;
    volumes.drives = {big_};
    FakePrompts prompts;
    prompts.lowSpaceAnswer = 1;
    EXPECT_EQ(CheckOutputFolder(out_, kNeed, kSub, &prompts, volumes), Proposal());
    EXPECT_TRUE(fs::exists(P(Proposal()) / "earlier.jpg"));
}

// Taken names get "(n)" before the extension, or at the end when there is none. The chosen name is
// reserved as an empty file: the repeated "a.txt" gets a(3) because the first call already created
// a(2). A free name like "new.png" is returned as given and also created.
TEST(MakeUniqueNumberedPath, FindsAndReservesTheNextFreeName) {
    TempDir tmp("pressa-numbered");
    tmp.write("a.txt", "1");
    tmp.write("a(1).txt", "2");
    tmp.write("readme", "3");
    struct Case {
        const char* given;
        const char* expect;
    };
    for (Case c : {Case{"a.txt", "a(2).txt"}, Case{"readme", "readme(1)"}, Case{"new.png", "new.png"},
                   Case{"a.txt", "a(3).txt"}}) {
        SCOPED_TRACE(c.given);
        std::wstring got = MakeUniqueNumberedPath(W(tmp / c.given));
        EXPECT_EQ(got, W(tmp / c.expect));
        EXPECT_TRUE(fs::is_regular_file(P(got)));
        EXPECT_EQ(fs::file_size(P(got)), 0u);
    }
    EXPECT_EQ(pressa::test::read_file(tmp / "a.txt"), "1");
}

// 8 threads × 25 calls = 200 names. A set of 200 proves no name was handed out twice.
TEST(MakeUniqueNumberedPath, ConcurrentCallersGetDistinctNames) {
    TempDir tmp("pressa-numbered-mt");
    std::vector<std::vector<std::wstring>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) got[t].push_back(MakeUniqueNumberedPath(W(tmp / "out.jpg")));
        });
    for (auto& th : threads) th.join();
    std::set<std::wstring> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 200u);
}

TEST(FolderChainAndTree, CreateAndRemove) {
    TempDir tmp("pressa-tree");
    std::wstring deep = W(tmp / "x" / "y" / "z");
    // A second call on a chain that already exists still reports success.
    EXPECT_TRUE(CreateFolderChain(deep));
    EXPECT_TRUE(CreateFolderChain(deep));  // already there
    tmp.write("file", "");
    // Fails where a path component is a regular file.
    EXPECT_FALSE(CreateFolderChain(W(tmp / "file" / "sub")));

    // A link inside the tree is removed, never followed: what it points at survives.
    fs::path outside = tmp.write("keep/precious.txt", "keep me").parent_path();
    tmp.write("x/y/z/f.txt", "");
    fs::create_directory_symlink(outside, tmp / "x" / "y" / "link");
    // The tree holds a file and a link to a folder outside it. Removal must take the link itself
    // and leave its target alone.
    EXPECT_TRUE(DeleteFolderTree(W(tmp / "x")));
    EXPECT_FALSE(fs::exists(tmp / "x"));
    EXPECT_EQ(pressa::test::read_file(outside / "precious.txt"), "keep me");

    // An empty path and a missing folder both report failure.
    EXPECT_FALSE(DeleteFolderTree(L""));
    EXPECT_FALSE(DeleteFolderTree(W(tmp / "missing")));
}

TEST(SortDrivesBySpace, MostRoomFirstEqualOnesInOrder) {
    std::vector<DriveCandidate> drives{{L"/a/", 5}, {L"/b/", 9}, {L"/c/", 5}, {L"/d/", 0}};
    // Sorted by free space, largest first. /a/ and /c/ both have 5 and keep their input order, so
    // the sort is stable; the drive with 0 comes last.
    auto sorted = SortDrivesBySpace(drives);
    std::vector<std::wstring> roots;
    for (auto& d : sorted) roots.push_back(d.root);
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"/b/", L"/a/", L"/c/", L"/d/"}));
}

}  // namespace
