/*
 * Tests COutputFile and the output helpers around it. Begin creates a hidden temporary file in the
 * target folder, named with a prefix and a tag derived from the data folder. A caller fills that
 * file by its path, and Commit moves it to the wanted name, or to a numbered name under the chosen
 * rule, without replacing any existing entry. Destroying an uncommitted object deletes the file.
 * Folders used by Begin are recorded in the data folder, so RemoveOutputLeftovers on a later start
 * can delete this data folder's temporary files and its stale work files. The probes report folder
 * and source problems as errno values.
 */
#include "services/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "services/text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pressa::services;
using pressa::test::read_file;
using pressa::test::ScopedEnv;
using pressa::test::TempDir;

namespace {

// Converts a path's bytes to the wide form that Begin and the probes take.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// The folder's entry names, sorted, so a test can compare the whole content of a folder at once.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Writes `bytes` into a begun output, as a library would by its path.
void Fill(const COutputFile& out, const std::string& bytes) {
    std::ofstream(out.TempPathBytes(), std::ios::binary) << bytes;
}

TEST(OutputFile, TempNameIsHiddenKeepsTheExtensionAndCarriesTheDataFolderTag) {
    TempDir dir;
    COutputFile out;
    ASSERT_EQ(out.Begin(W(dir.path()), L"照片.JPG"), 0);
    const std::string name = fs::path(out.TempPathBytes()).filename().string();
    // rfind starting at position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(name.rfind(OutputTempPrefix(), 0), 0u) << name;
    EXPECT_TRUE(IsOutputTempName(name));
    // The extension keeps its case.
    EXPECT_EQ(fs::path(name).extension(), ".JPG");
    EXPECT_EQ(fs::path(out.TempPathBytes()).parent_path(), dir.path());
    EXPECT_TRUE(fs::is_regular_file(out.TempPathBytes()));
    // Begin alone does not commit.
    EXPECT_FALSE(out.Committed());
}

TEST(OutputFile, TagsDifferBetweenDataFoldersAndStayForOne) {
    TempDir a, b;
    std::string tagA, tagB;
    {
        // The tag depends on the data folder path. Calling again gives the same tag, and a
        // trailing slash does not change it.
        ScopedEnv env("PRESSA_DATA_DIR", a.str().c_str());
        tagA = OutputTempTag();
        EXPECT_EQ(OutputTempTag(), tagA);
        ScopedEnv slash("PRESSA_DATA_DIR", (a.str() + "/").c_str());
        EXPECT_EQ(OutputTempTag(), tagA);
    }
    {
        ScopedEnv env("PRESSA_DATA_DIR", b.str().c_str());
        tagB = OutputTempTag();
    }
    // Two data folders give two tags, so each run's cleanup can tell its own temporary files from
    // another run's.
    EXPECT_NE(tagA, tagB);
}

TEST(OutputFile, CommitTakesTheWantedNameOnlyWhenTheFileIsComplete) {
    TempDir dir;
    COutputFile out;
    ASSERT_EQ(out.Begin(W(dir.path()), L"a.jpg"), 0);
    Fill(out, "picture");
    // Until the commit nothing stands under a real name.
    EXPECT_EQ(Names(dir.path()).count("a.jpg"), 0u);
    // No entry is named a.jpg, so the numbering rule is not used and the wanted name is taken as
    // given.
    ASSERT_EQ(out.Commit(OutputNaming::Underscore0), 0);
    EXPECT_EQ(out.FinalPathBytes(), (dir / "a.jpg").string());
    EXPECT_EQ(read_file(dir / "a.jpg"), "picture");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.jpg"});
    // After a commit the temporary path is cleared, so the destructor has nothing to delete.
    EXPECT_TRUE(out.TempPathBytes().empty());
}

// Underscore0 starts numbering at _0, Underscore1 at _1, and Parenthesized at (1). Each takes the
// first number that is free.
TEST(OutputFile, NumberedNamesOfEachRuleNeverReplaceAFile) {
    struct Case {
        OutputNaming naming;
        std::vector<std::string> existing;
        std::string expected;
    } cases[] = {
        {OutputNaming::Underscore0, {"a.jpg"}, "a_0.jpg"},
        {OutputNaming::Underscore0, {"a.jpg", "a_0.jpg"}, "a_1.jpg"},
        {OutputNaming::Underscore1, {"a.jpg"}, "a_1.jpg"},
        {OutputNaming::Underscore1, {"a.jpg", "a_1.jpg"}, "a_2.jpg"},
        {OutputNaming::Parenthesized, {"a.jpg", "a(1).jpg"}, "a(2).jpg"},
        // A folder under the wanted name is passed over like a file.
        {OutputNaming::Underscore0, {"a.jpg/"}, "a_0.jpg"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& e : c.existing) {
            // A trailing slash marks a folder to create rather than a file.
            if (e.back() == '/') fs::create_directory(dir / e.substr(0, e.size() - 1));
            else dir.write(e, "old " + e);
        }
        COutputFile out;
        ASSERT_EQ(out.Begin(W(dir.path()), L"a.jpg"), 0);
        Fill(out, "new");
        ASSERT_EQ(out.Commit(c.naming), 0) << c.expected;
        EXPECT_EQ(fs::path(out.FinalPathBytes()).filename(), c.expected);
        EXPECT_EQ(read_file(out.FinalPathBytes()), "new");
        // Every existing file keeps its old content, so nothing was overwritten.
        for (const auto& e : c.existing) {
            if (e.back() != '/') {
                EXPECT_EQ(read_file(dir / e), "old " + e);
            }
        }
    }
}

TEST(OutputFile, ExactNamingRefusesATakenNameAndLeavesNothing) {
    TempDir dir;
    dir.write("a.pdf", "old");
    COutputFile out;
    ASSERT_EQ(out.Begin(W(dir.path()), L"a.pdf"), 0);
    // Exact has no numbered fallback. The failed commit returns EEXIST and removes the temporary
    // file while the object still lives, so only the old file remains.
    EXPECT_EQ(out.Commit(OutputNaming::Exact), EEXIST);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"a.pdf"});
    EXPECT_EQ(read_file(dir / "a.pdf"), "old");
}

TEST(OutputFile, AnUncommittedFileIsDeletedWhenItsObjectGoes) {
    TempDir dir;
    std::string temp;
    {
        COutputFile out;
        ASSERT_EQ(out.Begin(W(dir.path()), L"v.mp4"), 0);
        temp = out.TempPathBytes();
        Fill(out, "half a video");
        // The move hands over the temporary file and empties the source's path, so exactly one
        // destructor deletes the file.
        COutputFile moved = std::move(out);
        EXPECT_EQ(moved.TempPathBytes(), temp);
        EXPECT_TRUE(out.TempPathBytes().empty());
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(OutputFile, AFolderThatVanishedIsReportedAtBeginAndAtCommit) {
    TempDir dir;
    COutputFile out;
    // Begin on a missing folder fails with ENOENT. The same object is then used again for a Begin
    // that succeeds.
    EXPECT_EQ(out.Begin(W(dir / "missing"), L"a.gif"), ENOENT);
    fs::create_directory(dir / "out");
    ASSERT_EQ(out.Begin(W(dir / "out"), L"a.gif"), 0);
    fs::remove_all(dir / "out");
    // When the folder vanishes between Begin and Commit, Commit fails with ENOENT and does not
    // create the folder again.
    EXPECT_EQ(out.Commit(OutputNaming::Underscore1), ENOENT);
    EXPECT_FALSE(out.Committed());
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(OutputFile, NamesAreCutToNameMaxAtACharacterBoundary) {
    const std::string stem254(250, 'x');  // + ".jpg" = 254 bytes
    struct Case {
        std::string wanted;
        OutputNaming naming;
        long long n;
        std::string expected;
    } cases[] = {
        {stem254 + ".jpg", OutputNaming::Underscore0, 0, stem254 + ".jpg"},
        {stem254 + ".jpg", OutputNaming::Underscore0, 1, std::string(249, 'x') + "_0.jpg"},
        {stem254 + ".jpg", OutputNaming::Underscore1, 12, std::string(248, 'x') + "_12.jpg"},
        {stem254 + ".jpg", OutputNaming::Parenthesized, 3, std::string(248, 'x') + "(3).jpg"},
        // 84 three-byte characters (252 bytes) + ".gif": the cut never splits a character.
        {[] {
             // The 84 characters take 252 bytes, so with .gif the name is 256 bytes. It must be
             // cut for _1, and a whole three-byte character is dropped.
             std::string s;
             for (int i = 0; i < 84; ++i) s += "测";
             return s + ".gif";
         }(),
         OutputNaming::Underscore1, 1,
         [] {
             // 83 × 3 = 249 bytes, plus the 6 of _1.gif, gives 255.
             std::string s;
             for (int i = 0; i < 83; ++i) s += "测";
             return s + "_1.gif";
         }()},
        {"a.jpg", OutputNaming::Exact, 1, ""},
        {"a.jpg", OutputNaming::Underscore1, 65535, ""},
        {".profile", OutputNaming::Underscore0, 1, ".profile_0"},
        {"noext", OutputNaming::Underscore0, 2, "noext_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Candidate n 0 is the wanted name. Underscore0 writes n−1 and Underscore1 writes n, so
        // 249 + 2 + 4 and 248 + 3 + 4 both make 255 bytes once the stem is cut. Exact has no
        // numbered candidate, and n 65535 also gives an empty name. A name with a leading dot has
        // no extension, so the number goes at its end.
        const std::string name = OutputNameCandidate(c.wanted, c.naming, c.n);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), kNameMaxBytes);
        std::wstring wide;
        // The result must still be valid UTF-8, which shows that no character was split.
        EXPECT_TRUE(Utf8ToWide(name, wide));
    }
}

// Each run commits into the same folder. The first takes the 254-byte name, and later runs take
// numbered names whose stem is one byte shorter so that _0 and then _1 fit.
TEST(OutputFile, A254ByteNameTakesItsNumberedNameOnTheSecondRun) {
    TempDir dir;
    const std::string wanted = std::string(250, 'n') + ".png";
    for (int run = 0; run < 3; ++run) {
        COutputFile out;
        // BeginBytes takes the folder and the name as raw bytes rather than wide text.
        ASSERT_EQ(out.BeginBytes(dir.str(), wanted), 0);
        Fill(out, "run " + std::to_string(run));
        ASSERT_EQ(out.Commit(OutputNaming::Underscore0), 0) << run;
    }
    EXPECT_EQ(read_file(dir / wanted), "run 0");
    EXPECT_EQ(read_file(dir / (std::string(249, 'n') + "_0.png")), "run 1");
    EXPECT_EQ(read_file(dir / (std::string(249, 'n') + "_1.png")), "run 2");
}

TEST(OutputFile, ANameThatIsNotUtf8KeepsItsBytes) {
    TempDir dir;
    const std::string wanted = "\xff\xfe\xb2\xe2\xca\xd4.jpg";  // GBK bytes of a Chinese name
    dir.write(wanted, "old");
    COutputFile out;
    ASSERT_EQ(out.BeginBytes(dir.str(), wanted), 0);
    Fill(out, "new");
    // The numbered name is built on the raw bytes, so the stem comes out unchanged.
    ASSERT_EQ(out.Commit(OutputNaming::Underscore0), 0);
    EXPECT_EQ(out.FinalPathBytes(), (dir / "\xff\xfe\xb2\xe2\xca\xd4_0.jpg").string());
    EXPECT_EQ(read_file(dir / wanted), "old");
}

TEST(OutputFile, WideNamesThatAreNotUtf8KeepTheirBytes) {
    TempDir dir;
    const std::string folder = (dir / "\xb2\xe2").string();  // the folder's name is not UTF-8 either
    fs::create_directory(folder);
    COutputFile out;
    // PathFromOs and PathToOs convert between raw OS bytes and the wide path form. The checks that
    // follow require the round trip to give back the same bytes even when they are not UTF-8.
    ASSERT_EQ(out.Begin(PathFromOs(folder), PathFromOs("\xff\xfe.jpg")), 0);
    EXPECT_EQ(PathToOs(out.TempPath()), out.TempPathBytes());
    Fill(out, "new");
    ASSERT_EQ(out.Commit(OutputNaming::Underscore0), 0);
    // No entry exists under the wanted name in the new folder, so the name is taken as given.
    EXPECT_EQ(out.FinalPathBytes(), folder + "/\xff\xfe.jpg");
    EXPECT_EQ(PathToOs(out.FinalPath()), out.FinalPathBytes());
    EXPECT_EQ(read_file(out.FinalPathBytes()), "new");
}

TEST(OutputFile, A254ByteNameOfBytesThatAreNotUtf8IsCutToo) {
    // 250 bytes that could be UTF-8 continuation bytes but continue nothing.
    const std::string stem(250, '\xa0');
    const std::string name = OutputNameCandidate(stem + ".jpg", OutputNaming::Underscore0, 1);
    // With no valid character present, the cut removes single bytes: 249 + 2 + 4 = 255.
    EXPECT_EQ(name, std::string(249, '\xa0') + "_0.jpg");
    EXPECT_LE(name.size(), kNameMaxBytes);
    // A valid character before them is still never split.
    const std::string mixed = "测" + std::string(248, '\xa0');
    // The stem is 3 + 248 = 251 bytes. Only stray bytes are cut, leaving 246, so 3 + 246 + 6 =
    // 255.
    EXPECT_EQ(OutputNameCandidate(mixed + ".jpg", OutputNaming::Underscore0, 1),
              "测" + std::string(246, '\xa0') + "_0.jpg");
}

TEST(OutputFile, ManyWritersInOneFolderGetDistinctNames) {
    TempDir dir;
    // All 20 temporary files exist at the same time before the first commit.
    std::vector<COutputFile> outs(20);
    for (auto& out : outs) ASSERT_EQ(out.Begin(W(dir.path()), L"same.gif"), 0);
    std::set<std::string> finals;
    for (auto& out : outs) {
        // Each commit sees the names taken by the commits before it and picks the next free
        // number.
        ASSERT_EQ(out.Commit(OutputNaming::Underscore1), 0);
        finals.insert(out.FinalPathBytes());
    }
    EXPECT_EQ(finals.size(), outs.size());
    // The folder holds exactly the 20 final files, so no temporary file is left over.
    EXPECT_EQ(Names(dir.path()).size(), outs.size());
}

// ---- leftovers --------------------------------------------------------------------------

TEST(OutputLeftovers, TheNextStartRemovesThisDataFoldersLeftoversOnly) {
    // The data folder in use, another run's data folder, and two output folders.
    TempDir data, other, out1, out2;
    std::string ours1, ours2, theirs;
    {
        ScopedEnv env("PRESSA_DATA_DIR", other.str().c_str());
        COutputFile foreign;
        ASSERT_EQ(foreign.Begin(W(out1.path()), L"x.jpg"), 0);
        theirs = foreign.TempPathBytes();
        // A killed run never discards: keep the file as a kill would.
        fs::copy_file(theirs, theirs + ".kept");
        theirs += ".kept";
    }
    {
        ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
        COutputFile a, b;
        ASSERT_EQ(a.Begin(W(out1.path()), L"a.mp4"), 0);
        ASSERT_EQ(b.Begin(W(out2.path()), L"b.pdf"), 0);
        // Copies made while the objects live survive their destructors, keep the temporary-name
        // prefix, and remain as files of this data folder.
        ours1 = a.TempPathBytes() + ".kept";
        ours2 = b.TempPathBytes() + ".kept";
        fs::copy_file(a.TempPathBytes(), ours1);
        fs::copy_file(b.TempPathBytes(), ours2);
    }
    out1.write("user.jpg", "the user's");
    // Hidden and prefixed, but without this data folder's tag.
    out1.write(".pressa-notours", "hidden but not a temporary name of this data folder");
    // A link with our prefix is removed itself; its target stays.
    const std::string linkName = fs::path(ours1).filename().string() + "-link";
    fs::create_symlink(out1 / "user.jpg", out1 / linkName);
    {
        ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
        // Both recorded output folders are visited. The two files counted are ours1 and ours2; the
        // link to user.jpg is not counted and stays in place.
        LeftoverReport report = RemoveOutputLeftovers();
        EXPECT_EQ(report.folders, 2);
        EXPECT_EQ(report.files, 2);
    }
    EXPECT_FALSE(fs::exists(ours1));
    EXPECT_FALSE(fs::exists(ours2));
    EXPECT_TRUE(fs::exists(theirs)) << "another data folder's run may still be writing it";
    EXPECT_EQ(read_file(out1 / "user.jpg"), "the user's");
    EXPECT_TRUE(fs::exists(out1 / ".pressa-notours"));
    EXPECT_TRUE(fs::is_symlink(out1 / linkName));
}

// A recorded folder that no longer exists is dropped. A folder replaced by a directory symlink is
// dropped without being entered, so the file reachable through the link stays.
TEST(OutputLeftovers, VanishedFoldersAreDroppedAndLinkedFoldersNeverEntered) {
    TempDir data, work;
    ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
    fs::create_directory(work / "gone");
    fs::create_directory(work / "real");
    std::string leftover;
    {
        COutputFile a, b;
        ASSERT_EQ(a.Begin(W(work / "gone"), L"a.jpg"), 0);
        ASSERT_EQ(b.Begin(W(work / "real"), L"b.jpg"), 0);
        leftover = b.TempPathBytes() + ".kept";
        fs::copy_file(b.TempPathBytes(), leftover);
    }
    fs::remove_all(work / "gone");
    // The recorded folder is now a link to a folder that holds a file of our name.
    fs::rename(work / "real", work / "elsewhere");
    fs::create_directory_symlink(work / "elsewhere", work / "real");
    RemoveOutputLeftovers();
    EXPECT_TRUE(fs::exists(work / "elsewhere" / fs::path(leftover).filename()));
    EXPECT_FALSE(fs::exists(data / "output-folders.list")) << "both folders are dropped from the record";
}

TEST(OutputLeftovers, StaleWorkFilesOfTheDataFolderGo) {
    TempDir data, outside;
    ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
    // The work areas of the data folder are emptied even of files written just now, while settings
    // files beside them stay.
    data.write("temp/gs_123", "ghostscript");
    data.write("tempOffice/abc/word/document.xml", "office");
    data.write("module-image/cache/magick-1", "magick");
    data.write("module-audio/cache/x.wav", "wav");
    data.write("module-image/config_img.ini", "settings stay");
    data.write("config.ini", "settings stay");
    outside.write("keep.txt", "outside");
    // The symlink inside temp is removed without being followed, so the outside folder keeps its
    // file.
    fs::create_symlink(outside.path(), data / "temp" / "link");
    RemoveOutputLeftovers();
    EXPECT_TRUE(fs::is_empty(data / "temp"));
    EXPECT_TRUE(fs::is_empty(data / "tempOffice"));
    EXPECT_TRUE(fs::is_empty(data / "module-image" / "cache"));
    EXPECT_TRUE(fs::is_empty(data / "module-audio" / "cache"));
    EXPECT_EQ(read_file(data / "module-image" / "config_img.ini"), "settings stay");
    EXPECT_EQ(read_file(data / "config.ini"), "settings stay");
    EXPECT_EQ(read_file(outside / "keep.txt"), "outside");
}

TEST(OutputLeftovers, HandedOverSelectionListsStayUntilTheyAreStale) {
    TempDir data;
    ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
    // A launcher writes its list before it starts or reaches the program: the command that
    // names it may still be queued.
    data.write("temp/Ab3dEf6hIj9kLm0p", "list");
    data.write("temp/Zz9yXx8wVv7uTt6s", "old list");
    data.write("temp/Ab3dEf6hIj9kLm0p.png", "work file");
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(25);
    // Moving the modification time 25 hours back makes this list stale. The fresh list stays,
    // while the .png beside it is a work file and goes.
    fs::last_write_time(data / "temp" / "Zz9yXx8wVv7uTt6s", dayAgo);
    RemoveOutputLeftovers();
    EXPECT_TRUE(fs::exists(data / "temp" / "Ab3dEf6hIj9kLm0p"));
    EXPECT_FALSE(fs::exists(data / "temp" / "Zz9yXx8wVv7uTt6s"));
    EXPECT_FALSE(fs::exists(data / "temp" / "Ab3dEf6hIj9kLm0p.png"));
}

TEST(OutputLeftovers, FoldersAreRecordedAgainAfterACleanUp) {
    TempDir data, out;
    ScopedEnv env("PRESSA_DATA_DIR", data.str().c_str());
    {
        // a's destructor deletes its own file, but the folder stays in the record.
        COutputFile a;
        ASSERT_EQ(a.Begin(W(out.path()), L"a.jpg"), 0);
    }
    // The cleanup empties the record, so b's Begin must record the folder again for the second
    // cleanup to find b's leftover.
    RemoveOutputLeftovers();
    std::string leftover;
    {
        COutputFile b;
        ASSERT_EQ(b.Begin(W(out.path()), L"b.jpg"), 0);
        leftover = b.TempPathBytes() + ".kept";
        fs::copy_file(b.TempPathBytes(), leftover);
    }
    // Exactly one file, b's copy, matches this data folder's tag.
    EXPECT_EQ(RemoveOutputLeftovers().files, 1);
    EXPECT_FALSE(fs::exists(leftover));
}

// ---- checks -----------------------------------------------------------------------------

TEST(OutputChecks, ProbesAnswerTheErrno) {
    TempDir dir;
    dir.write("src.jpg", "x");
    // 0 means the folder accepts a new file.
    EXPECT_EQ(ProbeFolderTakesFiles(W(dir.path())), 0);
    // The probe leaves the existing file's content as it was.
    EXPECT_TRUE(fs::is_empty(dir / "src.jpg") == false);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"src.jpg"}) << "no probe file remains";
    EXPECT_EQ(ProbeFolderTakesFiles(W(dir / "missing")), ENOENT);
    EXPECT_EQ(ProbeFolderTakesFiles(W(dir / "src.jpg")), ENOTDIR);
    // An empty path is answered like a missing folder.
    EXPECT_EQ(ProbeFolderTakesFiles(L""), ENOENT);
    EXPECT_EQ(ProbeSourceReadable(W(dir / "src.jpg")), 0);
    EXPECT_EQ(ProbeSourceReadable(W(dir / "gone.jpg")), ENOENT);
    // A folder given as the source answers EISDIR.
    EXPECT_EQ(ProbeSourceReadable(W(dir.path())), EISDIR);
}

}  // namespace
