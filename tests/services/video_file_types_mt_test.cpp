// Loader threads of several pages may make the first call of the video tests at the same
// moment: the sets and the filter list are filled once, and every caller sees them whole.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "services/video_file_types.h"

namespace {

TEST(VideoFileTypesConcurrent, FirstCallsOnManyThreadsAllSeeFullTables) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<const pressa::services::FileTypeFilter*> filters(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Threads start on different tests, so that each table is filled while others read.
            for (int round = 0; round < 3; ++round) {
                switch ((t + round) % 3) {
                    case 0:
                        if (!IsVideoInputFile(L"/v/a.M2TS") || IsVideoInputFile(L"/v/a.mp44")) ++wrong[t];
                        break;
                    case 1:
                        if (!IsVideoOutputFormat(L"/v/a.m4b") || IsVideoOutputFormat(L"/v/a.webm")) ++wrong[t];
                        break;
                    default: {
                        int count = 0;
                        if (GetVideoOpenFilter(&filters[t], &count) != 24 || count != 24 ||
                            filters[t][23].pattern != L"*.m4v;*.m4b")
                            ++wrong[t];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(filters[t], filters[0]) << "thread " << t;
    }
}

}  // namespace
