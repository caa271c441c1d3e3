// The image list and the source records of the Office module.
#include <gtest/gtest.h>

#include <filesystem>

#include "modules/image/file_list.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds a bare record with only a source path and a size text. Every other field keeps the
// CiFileItem defaults that the blank-record checks below depend on.
CiFileItem Record(const std::wstring& path, const std::wstring& size = L"1.00KB") {
    CiFileItem item;
    item.sourcePath = path;
    item.sizeText = size;
    return item;
}

// The list keys records by the exact path string. Paths that differ only in case, or by a doubled
// slash, are separate entries, so five adds give five records.
TEST(CiFileList, AddReplaceRemoveAndIndexes) {
    CiFileList list;
    list.Add(Record(L"/p/a.jpg"));
    list.Add(Record(L"/p/b.jpg"));
    list.Add(Record(L"/p/c.jpg"));
    list.Add(Record(L"/p/A.jpg"));   // another case: another file
    list.Add(Record(L"/p//b.jpg"));  // no normalisation either
    EXPECT_EQ(list.Count(), 5u);

    // Adding a path the list already holds replaces that record in its slot rather than appending.
    // The count stays 5, "/p/b.jpg" stays at index 1, and it now carries the new size text.
    CiFileItem replacement = Record(L"/p/b.jpg", L"9.00MB");
    replacement.state = 1;
    list.Add(replacement);
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.IndexOf(L"/p/b.jpg"), 1);
    EXPECT_EQ(list.GetAt(1).sizeText, L"9.00MB");
    // This compares the progress pointers, not their values, so the stored record now holds the
    // replacement's own counter.
    EXPECT_EQ(list.GetAt(1).progress, replacement.progress);

    // Removing index 0 moves later records down by one: b goes from 1 to 0, c from 2 to 1, and a
    // is no longer found (-1). Removing at Count() is out of range and returns false.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.IndexOf(L"/p/b.jpg"), 0);
    EXPECT_EQ(list.IndexOf(L"/p/c.jpg"), 1);
    EXPECT_EQ(list.IndexOf(L"/p/a.jpg"), -1);
    EXPECT_FALSE(list.RemoveAt(list.Count()));

    // GetAt past the end returns a default record instead of failing: an empty path, state -2, the
    // Start button and a counter at 0.
    CiFileItem blank = list.GetAt(list.Count());
    EXPECT_TRUE(blank.sourcePath.empty());
    EXPECT_EQ(blank.state, -2);
    EXPECT_EQ(blank.rowButton, RowButtonMode::Start);
    EXPECT_EQ(blank.progress->load(), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(CiFileList, UpdatesAndAbsentRecords) {
    CiFileList list;
    list.Add(Record(L"/p/a.jpg"));
    CiFileItem copy = list.GetByPath(L"/p/a.jpg");
    copy.progress->store(70);  // copies share the counter with the stored record
    // ResetProgress returns the value the counter held before zeroing it, 70 here. The copy then
    // reads 0 because it shares that counter.
    EXPECT_EQ(list.ResetProgress(L"/p/a.jpg"), 70);
    EXPECT_EQ(copy.progress->load(), 0);
    copy.progress->store(30);
    // The index form does the same through row 0 and returns the 30 stored through the copy.
    EXPECT_EQ(list.ResetProgressAt(0), 30);

    list.SetState(L"/p/a.jpg", 1);
    // MarkWaitingAt overwrites the state 1 set just before, leaving -1.
    list.MarkWaitingAt(0);
    EXPECT_EQ(list.GetAt(0).state, -1);
    // Both row-button setters return the mode held before the change: Start by default, then
    // Cancel after the first call.
    EXPECT_EQ(list.SetRowButton(L"/p/a.jpg", RowButtonMode::Cancel), RowButtonMode::Start);
    EXPECT_EQ(list.SetRowButtonAt(0, RowButtonMode::RunAgain), RowButtonMode::Cancel);
    list.SetError(L"/p/a.jpg", 7, L"broken");
    EXPECT_EQ(list.GetAt(0).errorCode, 7);
    EXPECT_EQ(list.GetAt(0).errorText, L"broken");
    // SetOutputSize returns the previous byte count, 0 on a fresh record, and rebuilds
    // outputSizeText through FormatFileSize. The second call returns 1536 and stores a value above
    // 2^32, which ClearOutputSizeAt returns before resetting the size to 0.
    EXPECT_EQ(list.SetOutputSize(L"/p/a.jpg", 1536), 0);
    EXPECT_EQ(list.GetAt(0).outputSizeText, FormatFileSize(1536));
    EXPECT_EQ(list.SetOutputSize(L"/p/a.jpg", 6'000'000'000LL), 1536);  // 64-bit sizes
    EXPECT_EQ(list.ClearOutputSizeAt(0), 6'000'000'000LL);
    EXPECT_EQ(list.GetAt(0).outputSizeText, FormatFileSize(0));
    list.SetOutputPath(L"/p/a.jpg", L"/o/a.jpg");
    EXPECT_EQ(list.GetAt(0).outputPath, L"/o/a.jpg");

    // Absent paths and indexes change nothing and answer the documented values.
    EXPECT_EQ(list.SetRowButton(L"/none", RowButtonMode::Cancel), std::nullopt);
    EXPECT_EQ(list.SetRowButtonAt(9, RowButtonMode::Cancel), std::nullopt);
    EXPECT_EQ(list.SetOutputSize(L"/none", 5), -1);
    EXPECT_EQ(list.ClearOutputSizeAt(9), -1);
    EXPECT_EQ(list.ResetProgress(L"/none"), 0);
    EXPECT_EQ(list.ResetProgressAt(9), 0);
    // SetState and SetError return nothing, so the only check for an unknown path is that no
    // record was added, which the count of 1 confirms.
    list.SetState(L"/none", 1);
    list.SetError(L"/none", 1, L"x");
    EXPECT_EQ(list.Count(), 1u);
}

// OpenSource opens the file and sets displayName from the file name and ext from the lowercased
// extension. It also reserves an empty .png with the same stem in the module-image data folder.
TEST(CiFileItem, OpenSourceAndCloseSource) {
    pressa::test::TempDir dir("pressa-filelist");
    const std::wstring raw = Utf8ToWString(dir.write("shot.CR2", "raw bytes").string());
    CiFileItem item = CiFileItem::OpenSource(raw);
    EXPECT_EQ(item.displayName, L"shot.CR2");
    EXPECT_EQ(item.ext, L"cr2");
    ASSERT_NE(item.sourceFile, nullptr);
    const std::wstring folder = GetDataFolder() + L"module-image/";
    EXPECT_EQ(item.intermediatePath, folder + L"shot.png");
    EXPECT_TRUE(fs::exists(WStringToUtf8(item.intermediatePath)));
    EXPECT_EQ(fs::file_size(WStringToUtf8(item.intermediatePath)), 0u);

    // The reserved name is taken: the next record gets a numbered one.
    CiFileItem second = CiFileItem::OpenSource(raw);
    // The stem is already reserved while the first record is open, so the second record gets the
    // _0 suffix.
    EXPECT_EQ(second.intermediatePath, folder + L"shot_0.png");
    // CloseSource resets the file handle to nullptr and deletes the reserved intermediate file.
    second.CloseSource();
    item.CloseSource();
    EXPECT_EQ(item.sourceFile, nullptr);
    EXPECT_FALSE(fs::exists(WStringToUtf8(item.intermediatePath)));

    // A name without an extension still gets a trailing dot in displayName. ext and
    // intermediatePath stay empty, and no handle is opened for a missing file.
    CiFileItem plain = CiFileItem::OpenSource(Utf8ToWString((dir / "README").string()));
    EXPECT_EQ(plain.displayName, L"README.");
    EXPECT_TRUE(plain.ext.empty());
    EXPECT_TRUE(plain.intermediatePath.empty());
    EXPECT_EQ(plain.sourceFile, nullptr);  // does not exist: nothing opened, nothing reported
    // The module's ini file sits in the same data folder as the intermediate files.
    EXPECT_EQ(GetImageIniPath(), folder + L"config_img.ini");
}

}  // namespace
