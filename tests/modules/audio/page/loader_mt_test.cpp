// The audio page's threads together: files dropped while one row is compressing are read on
// the loader thread while the compression worker reports its progress into the same list and
// the interface thread walks it for the total progress and redraws the rows.
#include "tests/modules/audio/page/audio_page_fixture.h"

using pressa::audio::kItemCompressed;
using pressa::audio::kItemPending;

namespace pressa::test {
namespace {

class AudioPageThreads : public AudioPageTest {};

TEST_F(AudioPageThreads, LoadingWhileARowCompressesKeepsEveryFileAndReport) {
    const fs::path running = Noise("running.wav", 20);
    AddFiles({running});
    std::vector<fs::path> more;
    for (int i = 0; i < 6; ++i) more.push_back(Tone("more" + std::to_string(i) + ".wav", 1));

    // One row is no batch run: the add buttons and drops stay open.
    EXPECT_EQ(page_->OnItemStart(0, W(running), 1), 0);
    ASSERT_TRUE(Bll().CheckIdle());
    std::vector<SOUI::SStringW> paths;
    for (const auto& p : more) paths.push_back(W(p));
    const int reports = main_->importReports;
    drv_->DropFiles(L"win_audio_dropall", paths);
    // The interface thread keeps refreshing the progress while the loader and the worker run.
    ASSERT_TRUE(TestDriver::RunUntil(
        [&] {
            Tick();
            return main_->importReports > reports;
        },
        std::chrono::minutes(3)));
    EXPECT_TRUE(main_->lastFailures.empty());
    EXPECT_EQ(List().Count(), 7u);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(List().GetAt(0).state, kItemCompressed);
    EXPECT_TRUE(fs::exists(out_ / "running.mp3"));
    for (size_t i = 1; i < List().Count(); ++i) {
        EXPECT_EQ(List().GetAt(i).state, kItemPending);
        EXPECT_EQ(List().GetAt(i).durationText, L"00:00:01");
    }
    EXPECT_EQ(resultBoxes.size(), 1u);
}

}  // namespace
}  // namespace pressa::test
