#pragma once
// A fake mission for the manager suites: it waits for its gate (or a stop), then leaves its
// record as a real mission would, idle after a stop and in `kEnded` otherwise, with the
// script's error text.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace pressa::test {

// What a gated mission does, set by the test before the manager runs it.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    bool started = false;
    bool stopped = false;
    int runs = 0;
    std::wstring failText;  // empty: success
    int32_t returnValue = 0;

    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    void WaitStarted() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
};

template <class Record, class Base, typename Record::RunState kEnded>
class GatedMission : public Base {
public:
    GatedMission(Record* record, Script* script, std::atomic<int>* live)
        : Base(record), record_(record), m_script(script), m_live(live) {
        ++*m_live;
    }
    ~GatedMission() override { --*m_live; }

    int32_t Run() override {
        std::unique_lock<std::mutex> lock(m_script->mutex);
        m_script->started = true;
        ++m_script->runs;
        m_script->changed.notify_all();
        m_script->changed.wait(lock, [&] { return m_script->gateOpen || m_script->stopped; });
        bool stopped = m_script->stopped;
        std::wstring failText = m_script->failText;
        lock.unlock();
        std::lock_guard<std::mutex> guard(record_->lock);
        if (stopped) {
            record_->errorText = L"用户停止";
            record_->runState.exchange(Record::RunState::Idle);
            return -1;
        }
        record_->errorText = failText;
        record_->runState.exchange(kEnded);
        return m_script->returnValue;
    }
    bool Stop() override {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->stopped = true;
        m_script->changed.notify_all();
        return true;
    }

private:
    Record* record_;
    Script* m_script;
    std::atomic<int>* m_live;
};

}  // namespace pressa::test
