// Analysis of added pictures, the readable extensions and the pool's fixed settings.
#include <gtest/gtest.h>

#include "modules/image/img_task_pool.h"
#include "services/text.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The expected texts step by 1024 per unit with two decimals taken from the last step's remainder:
// 1536 is 1 KB with 512 left, 512/1024 = 0.50, so 1.50KB, and 3 GiB + 512 MiB leaves 512 MiB of
// 1024 at the last step, giving 3.50GB.
TEST(ImgAnalyze, SizeText) {
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"0.00B"},
        {500, L"500.00B"},
        {1536, L"1.50KB"},
        {1048576, L"1.00MB"},
        {1048576 + 512, L"1.00MB"},  // only the last remainder counts
        {3ULL * 1024 * 1024 * 1024 + 512ULL * 1024 * 1024, L"3.50GB"},
        {5ULL << 40, L"5.00TB"},  // sizes are 64-bit
    };
    for (const auto& tc : cases) EXPECT_EQ(CImgAnalyzeTask::FormatSizeText(tc.bytes), tc.text) << tc.bytes;
}

TEST(ImgAnalyze, AnalyzeFileFillsTheRecord) {
    pressa::test::TempDir dir("pressa-analyze");
    fs::path jpg = dir / "Photo.JPG";
    pressa::test::MakeFixture(pressa::test::Fixture::Jpeg, jpg);
    fs::path text = dir / "text.jpg";
    pressa::test::MakeFixture(pressa::test::Fixture::TextAsJpg, text);

    CiTaskPool pool;
    CiFileItem record;
    EXPECT_EQ(pool.AnalyzeFile(Utf8ToWString(jpg.string()), nullptr, record), ImgTaskState::Analysed);
    EXPECT_EQ(record.sourcePath, Utf8ToWString(jpg.string()));
    EXPECT_EQ(record.displayName, L"Photo.JPG");
    // The extension keeps the case of the file name, as the display name does.
    EXPECT_EQ(record.ext, L"JPG");
    EXPECT_EQ(record.width, 96);
    EXPECT_EQ(record.height, 64);
    EXPECT_EQ(record.dimText, L"96*64");
    // The expected size text is built from the fixture's real byte count, so the test does not pin
    // the exact size of the encoded file.
    EXPECT_EQ(record.sizeText, CImgAnalyzeTask::FormatSizeText(fs::file_size(jpg)));

    CiFileItem untouched;
    // A text file with a .jpg name is Unreadable and leaves the record unfilled; an empty path
    // gives Failed, a separate state.
    EXPECT_EQ(pool.AnalyzeFile(Utf8ToWString(text.string()), nullptr, untouched), ImgTaskState::Unreadable);
    EXPECT_TRUE(untouched.sourcePath.empty());
    EXPECT_EQ(pool.AnalyzeFile(L"", nullptr, untouched), ImgTaskState::Failed);

    CImgTaskResult r;
    CImgAnalyzeTask task;
    // A default task has nothing to analyse: Run returns 2 and marks the result Failed.
    EXPECT_EQ(task.Run(&r), 2);
    EXPECT_EQ(r.state, ImgTaskState::Failed);
}

// The expected limits are half the hardware threads, rounded down and never below one: 7 gives 3,
// 8 gives 4, and 0, 1 and 2 give 1.
TEST(CiTaskPool, WorkerLimitReadablesAndKeys) {
    for (auto [hw, limit] : {std::pair{0u, 1}, {1u, 1}, {2u, 1}, {7u, 3}, {8u, 4}})
        EXPECT_EQ(CiTaskPool::WorkerLimitFor(hw), limit) << hw;
    CiTaskPool pool;
    EXPECT_EQ(pool.fileList->Count(), 0u);
    EXPECT_EQ(pool.readableExts.size(), 81u);
    EXPECT_EQ(CiTaskPool::MakeTaskKey(L"/a/b.jpg"), L"convert|/a/b.jpg");
    struct Case {
        const wchar_t* path;
        bool readable;
    };
    // Only the text after the last dot of the file name counts, in any case: B.JPG and b.tar.heic
    // are readable, while the dot in /a.x/b and the empty extension of b. are not.
    const Case cases[] = {{L"/a/b.jpg", true},  {L"/a/B.JPG", true},      {L"/a/b.png64", true},
                          {L"/a/b.gif", false}, {L"/a/b.brf", false},     {L"/a/b", false},
                          {L"/a.x/b", false},   {L"/a/b.tar.heic", true}, {L"/a/b.", false}};
    for (const auto& tc : cases) EXPECT_EQ(pool.IsReadable(tc.path), tc.readable) << WStringToUtf8(tc.path);
}

// The add-files chooser offers every readable format first, then JPG and PNG alone.
TEST(CiTaskPool, PickerFileTypesAndTheAllSupportPattern) {
    CiTaskPool pool;
    // With two known extensions, each key appears as "*.key;" in turn, trailing semicolon
    // included.
    pool.readableExts = {{L"bmp", L"bmp"}, {L"jpg", L"jpg"}};
    EXPECT_EQ(pool.GetAllSupportPattern(), L"*.bmp;*.jpg;");

    const std::vector<pressa::services::FileTypeFilter> types = pool.GetPickerFileTypes();
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"All Support", L"*.bmp;*.jpg;"},
        {L"JPG", L"*.jpg;*.jpeg"},
        {L"PNG", L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64"},
    };
    // Only the All Support entry follows readableExts; the JPG and PNG entries stay fixed even
    // with this reduced set.
    ASSERT_EQ(types.size(), std::size(expected));
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].name, expected[i].first) << i;
        EXPECT_EQ(types[i].pattern, expected[i].second) << i;
    }

    // Every readable extension of the module is offered under "All Support".
    CiTaskPool full;
    const std::wstring all = full.GetPickerFileTypes().front().pattern;
    // Searching for "*.ext;" with its semicolon stops a short extension from matching inside a
    // longer one, such as png inside png64.
    for (const auto& [ext, value] : full.readableExts)
        EXPECT_NE(all.find(L"*." + ext + L";"), std::wstring::npos) << WStringToUtf8(ext);
}

}  // namespace
