// The list adapter between the loader thread, which adds rows, and the interface thread,
// which reads the rows and removes some meanwhile. No window is built: the adapter's own
// locking is what is checked (the drawing stack's libraries run threads ThreadSanitizer
// cannot see into).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "modules/mission/mission_output.h"
#include "modules/mission/page/compress_adapter.h"
#include "modules/mission/page/page_message_sink.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/gated_mission.h"
#include "tests/modules/mission/mission_test_support.h"

namespace pressa::test {
namespace {

class NoMissions : public pressa::mission::CPOutputControler {
public:
    NoMissions(pressa::mission::IMissionMessageSink* sink, IUIShareCustom* prompts,
               const pressa::services::IVolumeInfo& volumes)
        : CPOutputControler(sink, prompts, volumes, 1) {}
    CPIMission* CreateMission(CPInfoItem*) override { return nullptr; }

protected:
    std::wstring& ChosenOutputFolder() override { return outdir; }
    int32_t OutputType() const override { return 0; }
    std::wstring outdir;
};

TEST(CompressAdapterThreads, RowsAddedOnTheLoaderThreadWhileTheListIsReadAndThinned) {
    TempDir files("pressa-adapter-mt-files");
    std::vector<std::filesystem::path> gifs;
    for (int i = 0; i < 4; ++i) {
        auto path = files / ("动画_" + std::to_string(i) + ".gif");
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-frames:v", "3", path.string()}));
        gifs.push_back(path);
    }
    pressa::mission::CPageMessageSink sink(nullptr);
    Prompts prompts;
    Volumes volumes(std::filesystem::temp_directory_path());
    NoMissions controller(&sink, &prompts, volumes);
    auto* adapter = new CPCompressAdapter(nullptr, nullptr, nullptr, &controller, &controller.GetManager(), nullptr,
                                          nullptr, CPCompressAdapter::Kind::Gif);

    std::atomic<bool> done{false};
    std::atomic<int> added{0};
    std::thread loader([&] {
        for (int round = 0; round < 4; ++round)
            for (const auto& gif : gifs) {
                int32_t code = 0;
                std::wstring text;
                if (adapter->AddFile(Utf8ToWString(gif.string()), code, text,
                                     [](CPInfoItem* item) { item->percent = 50; }))
                    ++added;
            }
        done = true;
    });
    int removed = 0;
    while (!done.load()) {
        // Read every row the loader has appended so far as the list draws it, and take the
        // first one out again now and then, as a user would.
        adapter->notifyDataSetChanged();
        for (CPInfoItem* item : adapter->GetItems()) {
            std::lock_guard<std::mutex> guard(item->lock);
            EXPECT_EQ(item->percent, 50);
            EXPECT_FALSE(item->resolutionText.empty());
        }
        if (adapter->getCount() > 1) {
            adapter->RemoveItem(0);
            ++removed;
        }
        std::this_thread::yield();
    }
    loader.join();
    EXPECT_EQ(adapter->getCount(), added.load() - removed);
    EXPECT_GE(added.load(), static_cast<int>(gifs.size()));
    adapter->ReleaseAll();
    adapter->Release();
}

}  // namespace
}  // namespace pressa::test
