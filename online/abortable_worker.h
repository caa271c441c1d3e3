#pragma once
// One background job at a time on a thread of its own, with a flag that asks it to stop. The
// destructor raises the flag and waits for the job, so nothing the job uses can go away
// under it.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace pressa::online {

class CAbortableWorker {
public:
    // The job gets the flag it should watch (the HTTP requests of this folder take it).
    using Job = std::function<void(const std::atomic<bool>& abort)>;

    CAbortableWorker() = default;
    ~CAbortableWorker();
    CAbortableWorker(const CAbortableWorker&) = delete;
    CAbortableWorker& operator=(const CAbortableWorker&) = delete;

    // Starts `job` on the worker thread; false (and nothing started) while a job runs.
    bool Start(Job job);
    bool IsRunning() const { return running_.load(); }
    // Raises the flag and waits until the job has ended.
    void Abort();
    // Waits until the job has ended.
    void Wait();

private:
    std::mutex mutex_;  // guards thread_
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
};

}  // namespace pressa::online
