/*
 * Tests the path helpers from services/paths.h: splitting paths into folder, name and extension,
 * finding parent folders and collapsing slashes, reading file sizes, creating folders, picking and
 * reserving free names, and deleting files, trees and links. Each test works inside TempDir
 * folders and checks results on disk with std::filesystem as well as by return value. Free-name
 * helpers create an empty file for the name they return, so later calls in the same test skip it.
 */
#include "services/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::TempDir;

namespace {

std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// One row per path; each column is the expected result of the helpers named beside it, so all
// splitters are checked against the same inputs.
TEST(PathSplit, Table) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folderWithSlash;  // GetFolderWithSlash
        const wchar_t* nameNoExt;        // GetNameNoExt
        const wchar_t* ext;              // GetExtNoDot / GetExtensionOf
        const wchar_t* title;            // GetFileTitleOf / GetFileBaseName(path, true)
        const wchar_t* folder;           // GetFolderOfPath
        const wchar_t* baseName;         // GetFileBaseName(path, false)
    } cases[] = {
        {L"/a/b.c.txt", L"/a/", L"b.c", L"txt", L"b.c", L"/a/", L"b.c.txt"},
        {L"b.txt", L"b.txt", L"", L"txt", L"b", L"", L"b.txt"},
        // The extension comes from the file name only, never from a folder.
        {L"/a.d/readme", L"/a.d/", L"readme", L"", L"readme", L"/a.d/", L"readme"},
        {L"/x/photo.jpg.jpg", L"/x/", L"photo.jpg", L"jpg", L"photo.jpg", L"/x/", L"photo.jpg.jpg"},
        {L"/x/README", L"/x/", L"README", L"", L"README", L"/x/", L"README"},
        {L"/home/u/.profile", L"/home/u/", L".profile", L"", L".profile", L"/home/u/", L".profile"},
        {L"/o/.cache.tar", L"/o/", L".cache", L"tar", L".cache", L"/o/", L".cache.tar"},
        {L"/o/..", L"/o/", L"..", L"", L"..", L"/o/", L".."},
        {L"/o/a.JPG", L"/o/", L"a", L"JPG", L"a", L"/o/", L"a.JPG"},
        {L"/o/dir/", L"/o/dir/", L"", L"", L"", L"/o/dir/", L""},
        {L"/o/名字.照片", L"/o/", L"名字", L"照片", L"名字", L"/o/", L"名字.照片"},
        {L"", L"", L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.path));
        EXPECT_EQ(GetFolderWithSlash(c.path), c.folderWithSlash);
        EXPECT_EQ(GetNameNoExt(c.path), c.nameNoExt);
        EXPECT_EQ(GetExtNoDot(c.path), c.ext);
        EXPECT_EQ(GetExtensionOf(c.path), c.ext);
        // GetFileExtension is the ext column with a leading dot, or empty when there is no
        // extension.
        EXPECT_EQ(GetFileExtension(c.path), *c.ext ? std::wstring(L".") + c.ext : L"");
        EXPECT_EQ(GetFileTitleOf(c.path), c.title);
        EXPECT_EQ(GetFileBaseName(c.path, true), c.title);
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder);
        EXPECT_EQ(GetFileBaseName(c.path, false), c.baseName);
    }
}

TEST(PathSplit, ParentFolderAndSlashes) {
    TempDir dir;
    std::wstring existing = W(dir.path());
    // An existing folder given without a slash comes back unchanged. A file path yields its folder
    // with a trailing slash, so "//" collapses to one slash, and a bare name gives "".
    EXPECT_EQ(GetParentFolder(existing), existing);
    EXPECT_EQ(GetParentFolder(existing + L"/x.txt"), existing + L"/");
    EXPECT_EQ(GetParentFolder(L"/data//x.txt"), L"/data/");
    EXPECT_EQ(GetParentFolder(L"x.txt"), L"");
    std::wstring p = L"//a///b/c";
    // Runs of slashes are collapsed in place, including the leading pair.
    NormalizePathSlashes(p);
    EXPECT_EQ(p, L"/a/b/c");
}

TEST(Files, SizeOfFileAndNothing) {
    TempDir dir;
    auto file = dir.write("five", "12345");
    EXPECT_EQ(GetFileSizeOf(W(file)), 5u);
    EXPECT_EQ(QueryFileSize(W(file)), 5u);
    // A missing path and a folder both report size 0.
    EXPECT_EQ(GetFileSizeOf(W(dir / "missing")), 0u);
    EXPECT_EQ(GetFileSizeOf(W(dir.path())), 0u);
    // Sizes beyond 32 bits come through whole (a sparse file takes no room).
    auto big = dir / "big";
    { std::ofstream(big).put('x'); }
    // 5 << 30 = 5,368,709,120 bytes, past the 32-bit limit of 4,294,967,295.
    fs::resize_file(big, 5ULL << 30);
    EXPECT_EQ(GetFileSizeOf(W(big)), 5ULL << 30);
}

TEST(Files, ModuleFilePathNamesThisProgram) {
    std::wstring self;
    ASSERT_TRUE(GetModuleFilePath(self));
    // /proc/self/exe resolves to the running test binary on Linux, and equivalent compares the
    // files, not the spelling of the two paths.
    EXPECT_TRUE(fs::equivalent(WStringToUtf8(self), "/proc/self/exe"));
}

TEST(Folders, CreateDirectoryTree) {
    TempDir dir;
    std::wstring deep = W(dir / "a/b/c") + L"//";
    // Returns 0 both when it creates the folders and when they already exist; the trailing "//" is
    // accepted.
    EXPECT_EQ(CreateDirectoryTree(deep.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_EQ(CreateDirectoryTree(deep.c_str()), 0);  // exists already
    EXPECT_EQ(CreateDirectoryTree(nullptr), 22);
    dir.write("file", "x");
    // -1 when a component along the way is a regular file; any nonzero code when the final path is
    // itself a file.
    EXPECT_EQ(CreateDirectoryTree(W(dir / "file/sub/x").c_str()), -1);
    EXPECT_NE(CreateDirectoryTree(W(dir / "file").c_str()), 0);
}

TEST(Folders, CreateFolderPathAndEnsureFolder) {
    TempDir dir;
    // A trailing dot stays part of the folder name.
    EXPECT_TRUE(CreateFolderPath(W(dir / "x/y/name.")));
    EXPECT_TRUE(fs::is_directory(dir / "x/y/name."));
    EXPECT_TRUE(CreateFolderPath(W(dir / "x/y/name.")));
    dir.write("f", "x");
    EXPECT_FALSE(CreateFolderPath(W(dir / "f/g")));
    EXPECT_FALSE(CreateFolderPath(L""));

    EnsureFolder(W(dir / "one"));
    EXPECT_TRUE(fs::is_directory(dir / "one"));
    EnsureFolder(W(dir / "two/three"));  // one level only
    EXPECT_FALSE(fs::exists(dir / "two"));
}

TEST(Folders, MakeUniqueFolder) {
    TempDir dir;
    std::wstring base = W(dir / "out");
    // The result always ends in '/'.
    EXPECT_EQ(MakeUniqueFolder(base), base + L"/");  // nothing there: made
    EXPECT_TRUE(fs::is_directory(dir / "out"));
    EXPECT_EQ(MakeUniqueFolder(base + L"/"), base + L"/");  // an existing folder is kept
    dir.write("taken", "x");
    dir.write("taken(0)", "x");
    // "taken" and "taken(0)" are both files, so the first free numbered folder is taken(1), and
    // the file "taken" keeps its contents.
    EXPECT_EQ(MakeUniqueFolder(W(dir / "taken")), W(dir / "taken(1)") + L"/");
    EXPECT_TRUE(fs::is_directory(dir / "taken(1)"));
    EXPECT_EQ(pressa::test::read_file(dir / "taken"), "x");
}

TEST(FreeNames, MakeUniqueFileName) {
    TempDir dir;
    dir.write("a.txt", "keep");
    dir.write("a_1.txt", "keep");
    std::wstring answer = MakeUniqueFileName(W(dir.path()), L"a", L"txt");
    // Numbering uses "_n": with a_1 taken, the answer is a_2, reserved as an empty file.
    EXPECT_EQ(answer, W(dir / "a_2.txt"));
    EXPECT_TRUE(fs::is_regular_file(dir / "a_2.txt"));
    EXPECT_EQ(fs::file_size(dir / "a_2.txt"), 0u);
    EXPECT_EQ(pressa::test::read_file(dir / "a.txt"), "keep");
    // The folder may come with its slash; no extension means no dot.
    EXPECT_EQ(MakeUniqueFileName(W(dir.path()) + L"/", L"b", L""), W(dir / "b"));
    // The previous call reserved "b", so this one moves on to b_1.
    EXPECT_EQ(MakeUniqueFileName(W(dir.path()), L"b", L""), W(dir / "b_1"));
    // Nothing can be created in a missing folder.
    EXPECT_EQ(MakeUniqueFileName(W(dir / "missing"), L"a", L"txt"), L"");
    // A folder of the first name is passed over.
    fs::create_directory(dir / "d.bin");
    // A folder already using the first name counts as taken.
    EXPECT_EQ(MakeUniqueFileName(W(dir.path()), L"d", L"bin"), W(dir / "d_1.bin"));
}

TEST(FreeNames, MakeUniqueOutputPathNeverEmptiesAFile) {
    TempDir dir;
    std::wstring free = W(dir / "new.jpg");
    EXPECT_EQ(MakeUniqueOutputPath(free), free);
    EXPECT_TRUE(fs::exists(dir / "new.jpg"));  // reserved

    dir.write("a.jpg", "source");
    // A taken name is numbered from _0. The second call gets a_1 because the first call reserved
    // a_0; the source stays untouched.
    EXPECT_EQ(MakeUniqueOutputPath(W(dir / "a.jpg")), W(dir / "a_0.jpg"));
    EXPECT_EQ(MakeUniqueOutputPath(W(dir / "a.jpg"), 0, L""), W(dir / "a_1.jpg"));
    EXPECT_EQ(pressa::test::read_file(dir / "a.jpg"), "source");
    EXPECT_EQ(fs::file_size(dir / "a_1.jpg"), 0u);

    dir.write("README", "x");
    EXPECT_EQ(MakeUniqueOutputPath(W(dir / "README")), W(dir / "README_0"));
    // Nothing can be lost in a missing folder: the path comes back as it is.
    EXPECT_EQ(MakeUniqueOutputPath(W(dir / "no/x.jpg")), W(dir / "no/x.jpg"));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// A 250-byte stem plus ".jpg" is 254 bytes. Adding "_0" would make 256, over the 255-byte limit,
// so one stem byte is cut: 249 + "_0.jpg" = 255.
TEST(FreeNames, NumberedNamesOfA254ByteNameFitNameMax) {
    TempDir dir;
    const std::string stem(250, 'n');
    dir.write(stem + ".jpg", "first run");
    // The first run's name is taken; the number must not push the name past 255 bytes.
    const std::wstring next = MakeUniqueOutputPath(W(dir / (stem + ".jpg")));
    EXPECT_EQ(next, W(dir / (std::string(249, 'n') + "_0.jpg")));
    EXPECT_TRUE(fs::exists(WStringToUtf8(next)));
    const std::wstring other = MakeUniqueFileName(W(dir.path()), Utf8ToWString(stem), L"jpg");
    // Same shortened stem; _0 is now reserved, so this call gets _1.
    EXPECT_EQ(other, W(dir / (std::string(249, 'n') + "_1.jpg")));
}

TEST(FreeNames, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir dir;
    const std::string gbk = "\xb2\xe2\xca\xd4";  // "测试" in GBK
    dir.write(gbk + ".jpg", "source");
    // PathFromOs and PathToOs carry the raw name bytes both ways, so a name that is not valid
    // UTF-8 maps back to exactly the same file.
    const std::wstring folder = PathFromOs(dir.str());
    const std::wstring next = MakeUniqueOutputPath(folder + L"/" + PathFromOs(gbk + ".jpg"));
    EXPECT_EQ(PathToOs(next), (dir / (gbk + "_0.jpg")).string());
    EXPECT_TRUE(fs::is_regular_file(dir / (gbk + "_0.jpg")));
    const std::wstring other = MakeUniqueFileName(folder, PathFromOs(gbk), L"jpg");
    EXPECT_EQ(PathToOs(other), (dir / (gbk + "_1.jpg")).string());
    // 6 bytes is the length of "source", proving the original file was found through the converted
    // name and left intact.
    EXPECT_EQ(GetFileSizeOf(folder + L"/" + PathFromOs(gbk + ".jpg")), 6u);
    EXPECT_EQ(pressa::test::read_file(dir / (gbk + ".jpg")), "source");
}

TEST(Delete, FilesTreesAndLinks) {
    TempDir dir;
    TempDir outside;
    auto kept = outside.write("keep/me.txt", "precious");
    dir.write("tree/a/b.txt", "x");
    fs::create_directory_symlink(outside / "keep", dir / "tree/a/link");
    fs::create_symlink(kept, dir / "tree/filelink");

    // The tree holds a link to a folder and a link to a file, both pointing outside it.
    EXPECT_TRUE(DeletePathSilently(W(dir / "tree")));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(pressa::test::read_file(kept), "precious");  // links were not followed

    auto f = dir.write("f.txt", "x");
    EXPECT_TRUE(DeleteFileSilently(W(f)));
    EXPECT_FALSE(fs::exists(f));
    EXPECT_FALSE(DeletePathSilently(W(dir / "missing")));
    EXPECT_FALSE(DeletePathSilently(L""));

    fs::create_directory_symlink(outside / "keep", dir / "dirlink");
    EXPECT_TRUE(DeletePathSilently(W(dir / "dirlink")));
    // symlink_status looks at the link itself, so this proves the link is gone, not just its
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dirlink")));
    EXPECT_EQ(pressa::test::read_file(kept), "precious");
}

TEST(Delete, MagickTempFiles) {
    TempDir dir;
    dir.write("magick-123", "x");
    dir.write("magick-abc.tmp", "x");
    dir.write("my-magick-1", "x");
    dir.write("photo.jpg", "x");
    dir.write("magick-dir/inner", "x");
    // Only top-level regular files whose names begin with "magick-" are removed. "my-magick-1" has
    // the word later in the name, and the "magick-dir" folder with its contents stays.
    DeleteMagickTempFiles(W(dir.path()) + L"/");
    EXPECT_FALSE(fs::exists(dir / "magick-123"));
    EXPECT_FALSE(fs::exists(dir / "magick-abc.tmp"));
    EXPECT_TRUE(fs::exists(dir / "my-magick-1"));
    EXPECT_TRUE(fs::exists(dir / "photo.jpg"));
    EXPECT_TRUE(fs::exists(dir / "magick-dir/inner"));
}

// A stand-in opener on PATH writes its arguments into a FIFO; reading the FIFO waits for it.
TEST(SelectInExplorer, OpensTheContainingFolderAsOneArgument) {
    TempDir bin;
    auto fifo = bin / "args";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The script writes the argument count, then each argument, each followed by '|'. Opening the
    // FIFO for writing blocks until the test reads it.
    auto opener = bin.write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + fifo.string() + "\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);

    TempDir docs;
    auto folder = docs / "a \"b\"; $(x)";
    fs::create_directory(folder);
    bool started = SelectInExplorer(W(folder / "c.txt"));
    // PATH is restored before the assertions, so a failing ASSERT cannot leave it changed for
    // later tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // "1|" shows the folder arrived as a single argument, and its quotes, semicolon and $( ) came
    // through unchanged, with a trailing slash added.
    EXPECT_EQ(pressa::test::read_file(fifo), "1|" + folder.string() + "/|");
}

}  // namespace
