// The list adapter between the loader thread, which adds rows, and the interface thread,
// which draws the list and removes rows meanwhile.
#include <atomic>
#include <thread>

#include "tests/modules/mission/page/adapter_fixture.h"

namespace pressa::test {
namespace {

TEST_F(AdapterTest, RowsAddedOnTheLoaderThreadWhileTheListIsDrawnAndThinned) {
    std::atomic<bool> done{false};
    std::atomic<int> added{0};
    std::thread loader([&] {
        for (int round = 0; round < 3; ++round)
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
        // Draw every row the loader has appended so far, and take the first one out again now
        // and then, as a user would.
        adapter->notifyDataSetChanged();
        host->UpdateLayoutNow();
        for (int row = 0; row < adapter->getCount(); ++row) EXPECT_EQ(adapter->GetItem(row)->percent, 50);
        if (adapter->getCount() > 1) {
            adapter->RemoveItem(0);
            ++removed;
        }
        pressa::kit::TestDriver::RunUntilIdle();
    }
    loader.join();
    EXPECT_EQ(adapter->getCount(), added.load() - removed);
    EXPECT_GE(added.load(), static_cast<int>(gifs.size()));
}

}  // namespace
}  // namespace pressa::test
