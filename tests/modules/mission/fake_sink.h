#pragma once
// A message sink that plays the interface thread: a worker's "send" blocks until the test
// thread has served it (and run the test's handler there); posts are queued. The test thread
// takes the messages one at a time, in the order they reached the interface thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "modules/mission/message_sink.h"

namespace pressa::test {

struct SinkMessage {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool sent = false;  // SendMissionMessage (true) or PostMissionMessage (false)
};

class FakeMessageSink : public pressa::mission::IMissionMessageSink {
public:
    using Handler = std::function<void(const SinkMessage&)>;

    LRESULT SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        std::unique_lock<std::mutex> lock(mutex_);
        auto entry = std::make_shared<Entry>(Entry{{msg, wParam, lParam, true}, false});
        m_pending.push_back(entry);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return entry->served; });
        return 1;
    }

    bool PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> lock(mutex_);
        m_pending.push_back(std::make_shared<Entry>(Entry{{msg, wParam, lParam, false}, false}));
        m_changed.notify_all();
        return true;
    }

    // Takes the next message; a sent one is handled by `handler` on this thread before its
    // sender is released. Empty only when nothing arrives within the guard, which merely stops
    // a broken test from hanging.
    std::optional<SinkMessage> Next(const Handler& handler = {},
                                    std::chrono::seconds guard = std::chrono::seconds(60)) {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!m_changed.wait_for(lock, guard, [&] { return !m_pending.empty(); })) return std::nullopt;
            entry = m_pending.front();
            m_pending.pop_front();
        }
        if (handler) handler(entry->message);
        std::lock_guard<std::mutex> lock(mutex_);
        entry->served = true;
        m_changed.notify_all();
        return entry->message;
    }

    // Messages that arrived and were not taken yet.
    size_t Waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_pending.size();
    }

private:
    struct Entry {
        SinkMessage message;
        bool served;
    };
    std::mutex mutex_;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Entry>> m_pending;
};

}  // namespace pressa::test
