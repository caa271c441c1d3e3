#include "services/task_pool.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/app_messages.h"

namespace {

// The pool's thread lines go to the trace stream without a time stamp.
void TraceRaw(const char* text) {
    const char* flag = std::getenv("PRESSA_TRACE");
    if (flag && std::strcmp(flag, "1") == 0) std::fputs(text, stderr);
}

// A worker may be blocked in SendMessage to a window of the thread that now waits for it.
// When the waiting thread is the one that runs the message loop (it owns, or can take, the
// main context), let the loop serve what is pending so the worker can go on.
void ServeSentMessages() {
    if (pressa::kit::PendingSentMessages() <= 0) return;
    GMainContext* ctx = g_main_context_default();
    if (!g_main_context_acquire(ctx)) return;  // another thread runs the loop
    while (pressa::kit::PendingSentMessages() > 0 && g_main_context_iteration(ctx, FALSE)) {}
    g_main_context_release(ctx);
}

bool MayServeMessages() {
    GMainContext* ctx = g_main_context_default();
    if (g_main_context_is_owner(ctx)) return true;
    if (!g_main_context_acquire(ctx)) return false;
    g_main_context_release(ctx);
    return true;
}

}  // namespace

CTaskPool::CTaskPool() = default;

CTaskPool::~CTaskPool() { CancelAll(true); }

void CTaskPool::SetWorkerLimit(int limit) {
    std::lock_guard lock(counterLock_);
    limit_ = limit;
}

int CTaskPool::GetWorkerLimit() const {
    std::lock_guard lock(counterLock_);
    return limit_;
}

void CTaskPool::SetOwnerWindow(HWND owner, WPARAM userValue) {
    std::lock_guard lock(ownerLock_);
    owner_ = owner;
    userValue_ = userValue;
}

void CTaskPool::AddTask(std::wstring name, std::shared_ptr<ITask> task) {
    if (!task) return;
    {
        std::lock_guard lock(taskListLock_);
        if (taskIndex_.count(name)) return;
        taskOrder_.push_back(TaskEntry{name, std::move(task)});
        taskIndex_.emplace(std::move(name), std::prev(taskOrder_.end()));
    }
    // The task is in the list before the decision: a worker that leaves after this point
    // has looked at the list under the counter lock and would have seen it.
    bool start = false;
    {
        std::lock_guard lock(counterLock_);
        if (workers_ < limit_) {
            ++workers_;
            start = true;
        }
    }
    if (start) LaunchWorker();
}

bool CTaskPool::StartTask(const std::shared_ptr<ITask>& task) {
    if (task) {
        std::lock_guard lock(task->lock_);
        if ((task->GetState() & (Running | CancelPending)) == 0) task->AddState(StartPending);
    }
    std::lock_guard lock(counterLock_);
    return workers_ < limit_;
}

void CTaskPool::StartWorker() {
    {
        std::lock_guard lock(counterLock_);
        ++workers_;
    }
    LaunchWorker();
}

void CTaskPool::LaunchWorker() {
    ReapFinishedWorkers();
    try {
        std::lock_guard lock(threadLock_);
        WorkerRecord& rec = threads_.emplace_back();
        try {
            rec.thread = std::thread([this, &rec] { WorkerLoop(&rec); });
        } catch (...) {
            threads_.pop_back();
            throw;
        }
    } catch (...) {
        // The slot was counted for a thread that never started.
        bool idle;
        {
            std::lock_guard lock(counterLock_);
            idle = --workers_ < 1;
        }
        if (idle) workersEnded_.notify_all();
        throw;
    }
}

void CTaskPool::ReapFinishedWorkers() {
    std::list<WorkerRecord> done;
    {
        std::lock_guard lock(threadLock_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            auto next = std::next(it);
            if (it->finished) done.splice(done.end(), threads_, it);
            it = next;
        }
    }
    for (auto& rec : done)
        if (rec.thread.joinable()) rec.thread.join();
}

void CTaskPool::WorkerLoop(WorkerRecord* self) {
    self->tid.store(static_cast<long>(syscall(SYS_gettid)), std::memory_order_relaxed);
    for (;;) {
        TaskEntry task;
        bool idle = false;
        {
            std::lock_guard lock(counterLock_);
            // Over the limit (lowered meanwhile): shed this worker. Otherwise look for work
            // and leave only when there is none, both under this lock, so AddTask either sees
            // this worker gone or this worker sees the new task.
            if (workers_ <= limit_) task = FindTaskWithState(StartPending);
            if (!task.task) {
                --workers_;
                idle = workers_ < 1;
            }
        }
        if (!task.task) {
            if (idle) {
                workersEnded_.notify_all();
                PostToOwner(WM_TASKPOOL_IDLE);
                PostToOwner(WM_TASKPOOL_EMPTY);
            }
            break;
        }
        RunTask(task);
    }
    std::lock_guard lock(threadLock_);
    self->finished = true;
}

CTaskPool::TaskEntry CTaskPool::FindTaskWithState(uint32_t bits) const {
    std::lock_guard lock(taskListLock_);
    for (const auto& entry : taskOrder_)
        if (entry.task->HasState(bits)) return entry;
    return {};
}

void CTaskPool::RemoveTask(const std::wstring& name, const std::shared_ptr<ITask>& task) {
    std::lock_guard lock(taskListLock_);
    auto it = taskIndex_.find(name);
    if (it == taskIndex_.end() || it->second->task != task) return;
    taskOrder_.erase(it->second);
    taskIndex_.erase(it);
}

void CTaskPool::RunTask(const TaskEntry& entry) {
    const auto& task = entry.task;
    {
        std::lock_guard lock(task->lock_);
        if (!task->HasState(StartPending)) return;  // claimed by another worker or cancelled
        task->RemoveState(StartPending);
        task->AddState(Running);
    }
    task->Run();
    {
        std::lock_guard lock(task->lock_);
        task->AddState(kFinished);
    }
    RemoveTask(entry.name, task);
}

bool CTaskPool::RequestCancel(const TaskEntry& entry) {
    const auto& task = entry.task;
    std::lock_guard lock(task->lock_);
    uint32_t state = task->GetState();
    // A task whose run has ended is leaving the list: nothing is left to cancel.
    if (state & kFinished) return false;
    // A second request for the same task changes nothing: Cancel runs once per task.
    if (state & (CancelPending | Cancelled)) return (state & Running) != 0;
    if (state & Running) {
        task->AddState(CancelPending);
        return true;
    }
    task->RemoveState(StartPending);
    task->AddState(CancelPending);
    RemoveTask(entry.name, task);
    return false;
}

void CTaskPool::ApplyCancel(const std::shared_ptr<ITask>& task) {
    bool changed = false;
    {
        std::lock_guard lock(task->lock_);
        if (task->GetState() & CancelPending) {
            task->RemoveState(CancelPending);
            task->AddState(Cancelled);
            changed = true;
        }
    }
    if (changed) task->Cancel();
}

bool CTaskPool::CancelTask(std::wstring name) {
    TaskEntry entry;
    {
        std::lock_guard lock(taskListLock_);
        auto it = taskIndex_.find(name);
        if (it == taskIndex_.end()) return false;
        entry = *it->second;
    }
    RequestCancel(entry);
    ApplyCancel(entry.task);
    return true;
}

bool CTaskPool::CancelAll(bool join) {
    // Work on a snapshot: walking the live list by position skips tasks whenever a running
    // task finishes and leaves the list in between.
    std::vector<TaskEntry> snapshot;
    {
        std::lock_guard lock(taskListLock_);
        snapshot.assign(taskOrder_.begin(), taskOrder_.end());
    }
    // Every request first, then the Cancel calls: a running task told to stop frees its
    // worker, which must not find a queued task of the snapshot still startable.
    for (const auto& entry : snapshot) RequestCancel(entry);
    for (const auto& entry : snapshot) ApplyCancel(entry.task);
    if (!join) return true;
    WaitForWorkersToEnd();
    JoinWorkers();
    std::lock_guard lock(taskListLock_);
    taskIndex_.clear();
    taskOrder_.clear();
    return true;
}

void CTaskPool::WaitForWorkersToEnd() {
    using namespace std::chrono_literals;
    const bool serve = MayServeMessages();
    std::unique_lock lock(counterLock_);
    while (workers_ > 0) {
        if (!serve) {
            workersEnded_.wait(lock);
            continue;
        }
        lock.unlock();
        ServeSentMessages();
        lock.lock();
        // A worker blocked in SendMessage does not wake us; look again for its message soon.
        workersEnded_.wait_for(lock, 2ms);
    }
}

void CTaskPool::JoinWorkers() {
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        std::list<WorkerRecord> one;
        {
            std::lock_guard lock(threadLock_);
            if (threads_.empty()) return;
            one.splice(one.end(), threads_, threads_.begin());
        }
        WorkerRecord& rec = one.front();
        if (rec.thread.joinable() && rec.thread.get_id() != self) rec.thread.join();
        char line[64];
        std::snprintf(line, sizeof line, "线程取消： id %ld\n", rec.tid.load(std::memory_order_relaxed));
        TraceRaw(line);
    }
}

bool CTaskPool::IsBusy(bool) const {
    std::lock_guard lock(counterLock_);
    return workers_ > 0;
}

std::vector<std::wstring> CTaskPool::GetTaskNames() const {
    std::lock_guard lock(taskListLock_);
    std::vector<std::wstring> names;
    names.reserve(taskIndex_.size());
    for (const auto& kv : taskIndex_) names.push_back(kv.first);
    return names;
}

bool CTaskPool::HasTask(std::wstring name) const {
    std::lock_guard lock(taskListLock_);
    return taskIndex_.count(name) != 0;
}

size_t CTaskPool::GetTaskCount() const {
    std::lock_guard lock(taskListLock_);
    return taskOrder_.size();
}

std::shared_ptr<ITask> CTaskPool::GetTaskAt(size_t index) const {
    std::lock_guard lock(taskListLock_);
    if (index >= taskOrder_.size()) return nullptr;
    return std::next(taskOrder_.begin(), static_cast<std::ptrdiff_t>(index))->task;
}

std::shared_ptr<ITask> CTaskPool::GetTask(const std::wstring& name) const {
    std::lock_guard lock(taskListLock_);
    auto it = taskIndex_.find(name);
    if (it == taskIndex_.end()) throw KvMissingKey();
    return it->second->task;
}

void CTaskPool::PostToOwner(UINT message) {
    HWND owner;
    WPARAM userValue;
    {
        std::lock_guard lock(ownerLock_);
        owner = owner_;
        userValue = userValue_;
    }
    if (owner && IsWindow(owner)) PostMessage(owner, message, userValue, reinterpret_cast<LPARAM>(this));
}
