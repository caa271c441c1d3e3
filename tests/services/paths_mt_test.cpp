/*
 * Calls the free-name helpers and folder creation from 8 threads at once and checks that their
 * results do not collide. In the first test, each helper is called 8 × 8 = 64 times in a fresh
 * folder. It must return 64 distinct non-empty names and leave 64 regular files, so every name
 * handed out is also reserved on disk. In the second test, all threads need the same shared/deep
 * levels before their own leaf, and every call must still succeed and produce its folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "services/paths.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

// Workers that ask for a free name at the same moment each get a name of their own.
TEST(FreeNamesConcurrent, EveryWorkerGetsItsOwnFile) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 8;
    struct Case {
        const char* what;
        // Wraps each helper in one signature so the same thread loop drives both; the captured
        // case is only read from the threads.
        std::function<std::wstring(const std::wstring& dir)> pick;
    } cases[] = {
        {"MakeUniqueOutputPath", [](const std::wstring& dir) { return MakeUniqueOutputPath(dir + L"/out.jpg"); }},
        {"MakeUniqueFileName", [](const std::wstring& dir) { return MakeUniqueFileName(dir, L"out", L"jpg"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pressa::test::TempDir dir;
        std::wstring d = Utf8ToWString(dir.str());
        std::vector<std::vector<std::wstring>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) got[t].push_back(c.pick(d));
            });
        for (auto& th : threads) th.join();
        std::set<std::wstring> names;
        for (const auto& list : got)
            for (const auto& n : list) {
                EXPECT_FALSE(n.empty());
                names.insert(n);
            }
        EXPECT_EQ(names.size(), size_t(kThreads * kPerThread));
        size_t files = 0;
        // is_regular_file gives a bool, which adds 1 for each reserved file, so stray folders or
        // other entries do not count.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, size_t(kThreads * kPerThread));
    }
}

// Folder creation from many workers at once: every tree ends up complete.
TEST(CreateFolderPathConcurrent, SharedLevelsAreMadeOnce) {
    pressa::test::TempDir dir;
    std::wstring d = Utf8ToWString(dir.str());
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { ok[t] = CreateFolderPath(d + L"/shared/deep/t" + std::to_wstring(t)); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_TRUE(ok[t]);
        EXPECT_TRUE(std::filesystem::is_directory(dir / ("shared/deep/t" + std::to_string(t))));
    }
}

}  // namespace
