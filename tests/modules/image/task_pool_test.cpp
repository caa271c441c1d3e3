// Analysis of added pictures, the readable extensions and the pool's fixed settings.
#include <gtest/gtest.h>

#include "modules/image/img_task_pool.h"
#include "services/text.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(record.ext, L"JPG");
    EXPECT_EQ(record.width, 96);
    EXPECT_EQ(record.height, 64);
    EXPECT_EQ(record.dimText, L"96*64");
    EXPECT_EQ(record.sizeText, CImgAnalyzeTask::FormatSizeText(fs::file_size(jpg)));

    CiFileItem untouched;
    EXPECT_EQ(pool.AnalyzeFile(Utf8ToWString(text.string()), nullptr, untouched), ImgTaskState::Unreadable);
    EXPECT_TRUE(untouched.sourcePath.empty());
    EXPECT_EQ(pool.AnalyzeFile(L"", nullptr, untouched), ImgTaskState::Failed);

    CImgTaskResult r;
    CImgAnalyzeTask task;
    EXPECT_EQ(task.Run(&r), 2);
    EXPECT_EQ(r.state, ImgTaskState::Failed);
}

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
    const Case cases[] = {{L"/a/b.jpg", true},  {L"/a/B.JPG", true},      {L"/a/b.png64", true},
                          {L"/a/b.gif", false}, {L"/a/b.brf", false},     {L"/a/b", false},
                          {L"/a.x/b", false},   {L"/a/b.tar.heic", true}, {L"/a/b.", false}};
    for (const auto& tc : cases) EXPECT_EQ(pool.IsReadable(tc.path), tc.readable) << WStringToUtf8(tc.path);
}

// Stands in for the interface's picker: records how it was set up and answers as a user would.
struct FakePicker {
    static inline std::vector<std::wstring> answer;
    static inline uint32_t lastOptions = 0, lastForm = 0;
    static inline std::vector<std::pair<std::wstring, std::wstring>> lastTypes;
    uint32_t options = 0, displayNameForm = 0;
    std::vector<std::wstring> results;
    std::vector<std::pair<std::wstring, std::wstring>> types;
    FakePicker& AddFileType(const std::wstring& name, const std::wstring& pattern) {
        if (!pattern.empty()) types.emplace_back(name, pattern);
        return *this;
    }
    int DoModal(HWND) {
        lastOptions = options;
        lastForm = displayNameForm;
        lastTypes = types;
        results = answer;
        return results.empty() ? 100 : 101;
    }
};

TEST(CiTaskPool, PickersAndTheAllSupportPattern) {
    CiTaskPool pool;
    pool.readableExts = {{L"bmp", L"bmp"}, {L"jpg", L"jpg"}};
    EXPECT_EQ(pool.GetAllSupportPattern(), L"*.bmp;*.jpg;");

    std::vector<std::wstring> list;
    FakePicker::answer = {L"/p/a.jpg", L"/p/b.png"};
    EXPECT_TRUE(pool.OpenFilesDialog<FakePicker>(nullptr, list));
    EXPECT_EQ(list, FakePicker::answer);
    EXPECT_EQ(FakePicker::lastOptions, 0x1248u);
    EXPECT_EQ(FakePicker::lastForm, 0x80058000u);
    ASSERT_EQ(FakePicker::lastTypes.size(), 3u);
    EXPECT_EQ(FakePicker::lastTypes[0], std::make_pair(std::wstring(L"All Support"), std::wstring(L"*.bmp;*.jpg;")));
    EXPECT_EQ(FakePicker::lastTypes[1].second, L"*.jpg;*.jpeg");

    FakePicker::answer = {};  // cancelled: nothing appended, the answer tells what the list holds
    EXPECT_TRUE(pool.OpenFolderDialog<FakePicker>(nullptr, list));
    EXPECT_EQ(FakePicker::lastOptions, 0x1268u);
    EXPECT_TRUE(FakePicker::lastTypes.empty());
    EXPECT_EQ(list.size(), 2u);
    std::vector<std::wstring> empty;
    EXPECT_FALSE(pool.OpenFolderDialog<FakePicker>(nullptr, empty));
}

}  // namespace
