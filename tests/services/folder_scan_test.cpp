// The folder scan: files stand for themselves, folders for every file below them in a stable
// order, and a link that leads back into the tree ends there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/folder_scan.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::test::TempDir;

// Expected paths go through PathFromOs, so they compare with what the scan returns, even for names
// that are not UTF-8.
std::wstring W(const fs::path& p) { return PathFromOs(p.native()); }

std::vector<std::wstring> Scan(const std::wstring& path) {
    // A seed entry shows that CollectFilesRecursive appends to the vector rather than replacing
    // it; the entry is removed again before returning.
    std::vector<std::wstring> files{L"already here"};
    CollectFilesRecursive(path.c_str(), files);
    files.erase(files.begin());
    return files;
}

class FolderScan : public ::testing::Test {
protected:
    void SetUp() override {
        // Files are made out of name order, 2.png before 1.png, so the expected order must come
        // from sorting and not from creation.
        tmp_.write("tree/b.jpg", "");
        tmp_.write("tree/a/2.png", "");
        tmp_.write("tree/a/1.png", "");
        tmp_.write("tree/a/deep/x.gif", "");
        tmp_.write("tree/c.txt", "");
        tmp_.write("tree/.hidden", "");
        tmp_.write("tree/图片.jpg", "");
        fs::create_directories(tmp_ / "tree" / "empty");
    }
    std::wstring T(const std::string& rel) const { return W(tmp_ / "tree" / rel); }
    TempDir tmp_{"pressa-scan"};
};

TEST_F(FolderScan, FoldersGiveTheirFilesDepthFirstInNameOrder) {
    // Entries sort by byte. '.' comes before the letters, so .hidden is first, and the UTF-8 bytes
    // of the Chinese name lie above ASCII, so it is last. Hidden files and the .txt file are both
    // kept, and the empty folder adds nothing.
    const std::vector<std::wstring> expect{T(".hidden"), T("a/1.png"), T("a/2.png"), T("a/deep/x.gif"),
                                           T("b.jpg"),   T("c.txt"),   T("图片.jpg")};
    EXPECT_EQ(Scan(W(tmp_ / "tree")), expect);
    EXPECT_EQ(Scan(W(tmp_ / "tree") + L"/"), expect);  // one '/' between folder and name
    EXPECT_TRUE(Scan(T("empty")).empty());
}

TEST_F(FolderScan, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string names[] = {"\xb2\xe2\xca\xd4.jpg", "\xff\xfe"};  // GBK, and bytes no UTF-8 starts with
    for (const std::string& n : names) tmp_.write("raw/" + n, "x");
    const std::vector<std::wstring> found = Scan(W(tmp_ / "raw"));
    ASSERT_EQ(found.size(), 2u);
    // By byte order, the name starting with 0xB2 comes before the one starting with 0xFF, so
    // found[i] lines up with names[i].
    for (size_t i = 0; i < found.size(); ++i) {
        // The wide path must map back to the exact bytes on disk and carry no U+FFFD replacement
        // character.
        EXPECT_EQ(PathToOs(found[i]), (tmp_ / "raw" / names[i]).native());
        EXPECT_EQ(found[i].find(L'\uFFFD'), std::wstring::npos);
    }
}

TEST_F(FolderScan, PathsThatAreNoFolder) {
    EXPECT_EQ(Scan(T("b.jpg")), (std::vector<std::wstring>{T("b.jpg")}));
    EXPECT_TRUE(Scan(T("missing.jpg")).empty());
    // A null path adds nothing and keeps the entry already present.
    std::vector<std::wstring> files{L"kept"};
    CollectFilesRecursive(nullptr, files);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"kept"}));
}

TEST_F(FolderScan, LinksAreFollowedButALoopEnds) {
    // tree/a/deep/up -> tree (a loop), tree/shortcut -> outside folder
    fs::create_directory_symlink(tmp_ / "tree", tmp_ / "tree" / "a" / "deep" / "up");
    tmp_.write("outside/o.jpg", "");
    fs::create_directory_symlink(tmp_ / "outside", tmp_ / "tree" / "shortcut");
    // The loop through up yields no entries. shortcut leads outside the tree, and its file is
    // listed under the link's own path, sorting between c.txt and the Chinese name.
    std::vector<std::wstring> got = Scan(W(tmp_ / "tree"));
    const std::vector<std::wstring> expect{T(".hidden"), T("a/1.png"), T("a/2.png"),        T("a/deep/x.gif"),
                                           T("b.jpg"),   T("c.txt"),   T("shortcut/o.jpg"), T("图片.jpg")};
    EXPECT_EQ(got, expect);
}

}  // namespace
