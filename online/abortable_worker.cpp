#include "online/abortable_worker.h"

namespace pressa::online {

CAbortableWorker::~CAbortableWorker() { Abort(); }

bool CAbortableWorker::Start(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.load()) return false;
    // The previous job has ended; its thread is collected before the next one starts.
    if (thread_.joinable()) thread_.join();
    abort_ = false;
    running_ = true;
    thread_ = std::thread([this, job = std::move(job)] {
        job(abort_);
        running_ = false;
    });
    return true;
}

void CAbortableWorker::Abort() {
    abort_ = true;
    Wait();
}

void CAbortableWorker::Wait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) thread_.join();
}

}  // namespace pressa::online
