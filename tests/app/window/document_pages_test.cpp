// The program's own Word, Excel and PowerPoint pages in the main window: one drop of a
// .docx, a .xlsx and a .pptx on a document tile lists that tile's own package on its page and
// reports the other two as files of another type.
#include <filesystem>

#include "app/program_pages.h"
#include "modules/office/page/office_compress_part.h"
#include "services/text.h"
#include "tests/app/window/main_window_fixture.h"
#include "tests/modules/office/office_fixtures.h"

namespace fs = std::filesystem;

namespace pressa::test {
namespace {

struct TileCase {
    const wchar_t* tile;
    int moduleId;
    int own;  // index of the package the page keeps
};

class DocumentPages : public MainWindowTest, public testing::WithParamInterface<TileCase> {};

TEST_P(DocumentPages, OneDropOfThreePackagesListsTheTilesOwnTypeOnItsPage) {
    const TileCase& c = GetParam();
    const MediaFiles photo{{"image1.jpeg", NoiseJpegBytes(320, 240, 90)}};
    const std::vector<fs::path> packages{files_ / "报告.docx", files_ / "报表.xlsx", files_ / "演示.pptx"};
    MakeOfficePackage(packages[0], "word", photo);
    MakeOfficePackage(packages[1], "xl", photo);
    MakeOfficePackage(packages[2], "ppt", photo);

    pressa::app::MainWindowSetup setup;
    setup.pages = pressa::app::ProgramPages();
    ASSERT_NE(Build(std::move(setup)), nullptr);
    std::vector<SStringW> drop;
    for (const fs::path& p : packages) drop.emplace_back(Utf8ToWString(p.string()));
    ASSERT_TRUE(driver_->DropFiles(c.tile, drop));
    Settle();

    EXPECT_EQ(CurrentModule(), c.moduleId);
    auto* page = dynamic_cast<COfficeCompressPart*>(main_->GetPartManager()->GetPage(c.moduleId));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetAdapter()->getCount(), 1);
    EXPECT_EQ(page->GetAdapter()->GetItem(0)->path, Utf8ToWString(packages[static_cast<size_t>(c.own)].string()));

    // The other two are in the failure list, under the reason of another type.
    const SeenDialog* failures = nullptr;
    for (const SeenDialog& d : seen_)
        if (!d.rows.empty()) failures = &d;
    ASSERT_NE(failures, nullptr);
    ASSERT_EQ(failures->rows.size(), 3u);
    EXPECT_EQ(failures->rows[0].text, L"不支持该文件格式");
    for (size_t i = 0; i < packages.size(); ++i) {
        bool listed = false;
        for (const auto& row : failures->rows)
            listed = listed || row.text.find(Utf8ToWString(packages[i].string())) != std::wstring::npos;
        EXPECT_EQ(listed, static_cast<int>(i) != c.own) << packages[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, DocumentPages,
                         testing::Values(TileCase{L"moudle_wordcompress", 7, 0},
                                         TileCase{L"moudle_excelcompress", 8, 1},
                                         TileCase{L"moudle_pptcompress", 6, 2}));

}  // namespace
}  // namespace pressa::test
