/*
 * Several threads write and read back their own keys in one shared INI file through the profile
 * functions. The main thread then checks every key again after all threads have joined, so a write
 * that discards another thread's key shows up as a missing value.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// Writers of different keys of one file from several threads lose none of them.
TEST(ProfileConcurrent, NoWriteIsLost) {
    pressa::test::TempDir dir;
    std::string path = (dir / "c.ini").string();
    constexpr int kThreads = 6, kKeys = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(k);
                // Each thread reads its key back at once. After the joins, all 60 keys (6 threads
                // × 10 keys) are checked once more, so no thread's later rewrite of the file may
                // drop another's entry.
                pressa::os::WritePrivateProfileString(L"S", key, std::to_wstring(k).c_str(), path);
                std::wstring back;
                pressa::os::GetPrivateProfileString(L"S", key, L"", back, path);
                EXPECT_EQ(back, std::to_wstring(k));
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            std::wstring out;
            pressa::os::GetPrivateProfileString(L"S", L"k" + std::to_wstring(t) + L"_" + std::to_wstring(k), L"", out,
                                                path);
            EXPECT_EQ(out, std::to_wstring(k));
        }
}

}  // namespace
