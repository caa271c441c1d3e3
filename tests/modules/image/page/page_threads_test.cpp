// The image page's threads at once: the loader adds files while the pool's workers convert
// and the interface thread refreshes the progress from the same list. (Not run under
// ThreadSanitizer: the SVG and font libraries of the window kit report their own threads.)
#include "tests/modules/image/page/page_fixture.h"

namespace pressa::test {
namespace {

TEST_F(ImagePageTest, LoadingWhileARunConvertsKeepsTheListWhole) {
    std::vector<fs::path> first, second;
    for (int i = 0; i < 8; ++i) {
        first.push_back(src_ / ("run" + std::to_string(i) + ".jpg"));
        second.push_back(src_ / ("load" + std::to_string(i) + ".jpg"));
        pressa::test::MakeNoiseJpeg(first.back(), 400, 300);
        pressa::test::MakeNoiseJpeg(second.back(), 400, 300);
    }
    AddFiles(first);
    ASSERT_TRUE(drv_->Click(L"btn_img_convert"));
    std::vector<SOUI::SStringW> drop;
    for (const auto& p : second) drop.push_back(W(p));
    const int reports = main_->importReports;
    drv_->DropFiles(L"win_image_dropall", drop);
    ASSERT_TRUE(TestDriver::RunUntil([&] {
        clock_.Advance(SPartMoudleImageController::kProgressPeriodMs);
        return main_->importReports > reports && !Bll().HasState(CiBllMain::kStateConverting) &&
               Bll().GetPool().GetTaskCount() == 0;
    }));
    ASSERT_EQ(List().Count(), 16u);
    for (size_t i = 0; i < List().Count(); ++i) {
        const CiFileItem row = List().GetAt(i);
        const bool fromRun = row.sourcePath.find(L"/run") != std::wstring::npos;
        EXPECT_EQ(row.state, fromRun ? 1 : -2) << WStringToUtf8(row.sourcePath);
    }
    EXPECT_EQ(page_->loading.load(), 0);
    EXPECT_EQ(page_->currentIndex.load(), 8);
}

}  // namespace
}  // namespace pressa::test
