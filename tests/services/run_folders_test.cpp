/*
 * Tests CRunFolders, which creates every missing folder along a path, remembers the folders it
 * made itself, and later removes the remembered ones that are still empty. Create returns 0 on
 * success, including when the folder already exists, and an errno value otherwise. Folders that
 * already existed, or that now hold files, are left in place.
 */
#include "services/run_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::services::CRunFolders;
using pressa::test::TempDir;

namespace {

// Converts a path to the wide string Create takes, by way of its UTF-8 form.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

TEST(RunFolders, ARunWithoutSuccessRemovesTheEmptyFoldersItMade) {
    TempDir dir;
    CRunFolders folders;
    // The trailing slash adds no extra level: a, b and c are the three folders made, because the
    // temp folder itself already existed.
    ASSERT_EQ(folders.Create(W(dir / "a" / "b" / "c") + L"/"), 0);
    EXPECT_EQ(folders.Created().size(), 3u);
    ASSERT_EQ(folders.Create(W(dir / "a" / "b" / "c")), 0) << "a folder that exists is fine";
    folders.RemoveCreatedIfEmpty();
    // For a to go, c and then b must have been removed first, since only empty folders are
    // removed.
    EXPECT_FALSE(fs::exists(dir / "a"));
    // The temp folder was never recorded as created, so it stays.
    EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(RunFolders, FoldersThatExistedOrHoldFilesStay) {
    TempDir dir;
    fs::create_directory(dir / "mine");
    CRunFolders folders;
    ASSERT_EQ(folders.Create(W(dir / "mine" / "out")), 0);
    ASSERT_EQ(folders.Create(W(dir / "kept")), 0);
    dir.write("kept/result.jpg", "x");
    folders.RemoveCreatedIfEmpty();
    EXPECT_TRUE(fs::exists(dir / "mine"));
    EXPECT_FALSE(fs::exists(dir / "mine" / "out"));
    EXPECT_TRUE(fs::exists(dir / "kept" / "result.jpg"));
    // The record is emptied after removal, including the entry for the kept folder that was not
    // removed.
    EXPECT_TRUE(folders.Created().empty());
}

TEST(RunFolders, AFileInTheWayIsItsErrno) {
    TempDir dir;
    dir.write("file", "x");
    CRunFolders folders;
    // A regular file with the folder's name is EEXIST, a file standing in the middle of the path
    // is ENOTDIR, and an empty path is ENOENT.
    EXPECT_EQ(folders.Create(W(dir / "file")), EEXIST);
    EXPECT_EQ(folders.Create(W(dir / "file" / "sub")), ENOTDIR);
    EXPECT_EQ(folders.Create(L""), ENOENT);
    folders.RemoveCreatedIfEmpty();
    EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

}  // namespace
