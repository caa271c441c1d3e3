#pragma once
// Waits for something another process brings about: asks `done` every 50 ms until it holds or
// `limit` has passed; the last answer counts.
#include <chrono>
#include <functional>
#include <thread>

namespace pressa::test {

inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace pressa::test
