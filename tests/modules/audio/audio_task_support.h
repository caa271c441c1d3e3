#pragma once
// Helpers of the audio task suites: a window on the test thread that keeps the tasks'
// reports, and a task that holds a pool worker until it is released.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "modules/audio/ca_task.h"
#include "platform/kit/message.h"
#include "services/app_messages.h"
#include "services/task_pool.h"

namespace pressa::test {

// Receives WM_AUDIO_TASK_STARTED / FINISHED (freeing their reports) and WM_TASKPOOL_IDLE.
class AudioReportWindow {
public:
    AudioReportWindow() {
        hwnd = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_AUDIO_TASK_STARTED || msg == WM_AUDIO_TASK_FINISHED) {
                std::unique_ptr<CaTaskReport> report(reinterpret_cast<CaTaskReport*>(w));
                if (msg == WM_AUDIO_TASK_STARTED) started.push_back(report->key);
                else finished.push_back(*report);
            } else if (msg == WM_TASKPOOL_IDLE) {
                ++idle;
            }
            return 0;
        });
    }
    ~AudioReportWindow() {
        DestroyWindow(hwnd);
        pressa::kit::MessageLoop::RunUntilIdle();
    }
    AudioReportWindow(const AudioReportWindow&) = delete;
    AudioReportWindow& operator=(const AudioReportWindow&) = delete;

    // Runs the loop until the pool has gone idle `count` times, then takes what is queued.
    bool WaitIdle(int count = 1) {
        bool ok = pressa::kit::MessageLoop::RunUntil([&] { return idle >= count; }, std::chrono::minutes(5));
        pressa::kit::MessageLoop::RunUntilIdle();
        return ok;
    }
    bool WaitFinished(size_t count) {
        return pressa::kit::MessageLoop::RunUntil([&] { return finished.size() >= count; }, std::chrono::minutes(5));
    }
    // The finished reports of one key.
    std::vector<CaTaskReport> FinishedOf(const std::wstring& key) const {
        std::vector<CaTaskReport> out;
        for (const auto& r : finished)
            if (r.key == key) out.push_back(r);
        return out;
    }

    HWND hwnd = nullptr;
    std::vector<std::wstring> started;
    std::vector<CaTaskReport> finished;
    int idle = 0;
};

// A gate threads wait at until it opens.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Holds its worker until released (or cancelled).
class BlockerTask : public ITask {
public:
    bool Run() override {
        running.Open();
        release.Wait();
        return true;
    }
    bool Cancel() override {
        release.Open();
        return true;
    }
    Gate running;
    Gate release;
};

}  // namespace pressa::test
