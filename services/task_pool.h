#pragma once
// The named task pool: slow work wrapped in ITask objects, added under unique names and run on
// worker threads, at most a set number at a time, in the order added. When the last worker
// leaves, the owner window gets WM_TASKPOOL_IDLE and then WM_TASKPOOL_EMPTY.
//
// Workers exist only while there is startable work; a worker that finds nothing to start
// leaves. Whether a worker leaves and whether AddTask starts one are decided under one lock,
// so a task added at any moment is either seen by a worker that stays or starts a new one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/message.h"
#include "services/kv_vector.h"

// State bits of a task. The pool sets and tests the first four.
enum TaskStateFlag : uint32_t {
    StartPending = 0x01,   // queued, not yet claimed by a worker
    Running = 0x02,        // claimed by a worker
    CancelPending = 0x04,  // a cancel was requested and not yet applied
    Cancelled = 0x08,      // the cancel was applied (ITask::Cancel called)
    PausePending = 0x10,   // for tasks that pause themselves; the pool does not use it
    ResumePending = 0x20,  // likewise
};

class ITask {
public:
    ITask() = default;
    virtual ~ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // The task's work, called at most once, on a worker thread, with no pool lock held.
    virtual bool Run() = 0;
    // Called at most once, on the cancelling thread, after a cancel was applied: a running
    // task must make Run return soon; a task that never ran may report itself as cancelled.
    virtual bool Cancel() = 0;
    // Not called by the pool.
    virtual bool IsValid() { return true; }

    uint32_t GetState() const { return state_.load(std::memory_order_acquire); }
    // True when every bit of `bits` is set.
    bool HasState(uint32_t bits) const { return (GetState() & bits) == bits; }
    // True once a cancel was requested, whether or not it was applied yet.
    bool IsCancelRequested() const { return (GetState() & (CancelPending | Cancelled)) != 0; }

protected:
    // Guards changes of the state word.
    std::mutex& TaskLock() { return lock_; }
    void AddState(uint32_t bits) { state_.fetch_or(bits, std::memory_order_acq_rel); }
    void RemoveState(uint32_t bits) { state_.fetch_and(~bits, std::memory_order_acq_rel); }

private:
    friend class CTaskPool;
    std::mutex lock_;
    std::atomic<uint32_t> state_{StartPending};
};

class CTaskPool {
public:
    CTaskPool();
    // Cancels every task, waits for every worker and frees everything.
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    void SetWorkerLimit(int limit);
    int GetWorkerLimit() const;
    // The window that receives WM_TASKPOOL_IDLE / WM_TASKPOOL_EMPTY with wParam = userValue
    // and lParam = this pool. None (nullptr) posts nothing.
    void SetOwnerWindow(HWND owner, WPARAM userValue = 0);

    // Queues the task under the name and starts a worker when fewer than the limit run. A
    // name already queued or running leaves the pool unchanged (the new task is dropped).
    void AddTask(std::wstring name, std::shared_ptr<ITask> task);
    // Marks a task of the list startable again unless it runs or a cancel is pending; answers
    // whether fewer workers than the limit are in their loops (the caller may StartWorker).
    bool StartTask(const std::shared_ptr<ITask>& task);
    // Starts one more worker thread.
    void StartWorker();

    // Cancels the task of that name: a queued task leaves the list and never runs; a running
    // one is told to stop and leaves the list when its Run returns. ITask::Cancel is called
    // once per task however often this is called. False when no task has that name.
    bool CancelTask(std::wstring name);
    // Cancels every task in the list. With join also waits until every worker has ended and
    // empties the list. On the thread that runs the message loop, cross-thread messages sent
    // by the tasks are served while waiting. Always true.
    bool CancelAll(bool join);

    // True while at least one worker is inside its loop (both arguments: a worker counts as
    // busy from the start to the end of its loop).
    bool IsBusy(bool includeIdleWorkers = false) const;
    // Names of all queued and running tasks, in name order.
    std::vector<std::wstring> GetTaskNames() const;
    bool HasTask(std::wstring name) const;
    // Number of queued and running tasks.
    size_t GetTaskCount() const;
    std::shared_ptr<ITask> GetTaskAt(size_t index) const;
    // Throws KvMissingKey when the name is absent.
    std::shared_ptr<ITask> GetTask(const std::wstring& name) const;

private:
    struct WorkerRecord {
        std::thread thread;
        std::atomic<long> tid{0};
        bool finished = false;  // guarded by threadLock_; the last thing the worker does
    };

    void WorkerLoop(WorkerRecord* self);
    // Starts a worker thread for a slot already counted in workers_.
    void LaunchWorker();
    // Joins threads whose loop has ended.
    void ReapFinishedWorkers();
    void JoinWorkers();
    void WaitForWorkersToEnd();

    struct TaskEntry {
        std::wstring name;
        std::shared_ptr<ITask> task;
    };

    TaskEntry FindTaskWithState(uint32_t bits) const;
    // Removes the entry of that name when it holds that very task.
    void RemoveTask(const std::wstring& name, const std::shared_ptr<ITask>& task);
    bool RequestCancel(const TaskEntry& entry);
    void ApplyCancel(const std::shared_ptr<ITask>& task);
    void RunTask(const TaskEntry& entry);
    void PostToOwner(UINT message);

    // Set by the pool when a task's Run has returned.
    static constexpr uint32_t kFinished = 0x40000000;

    // Thread list. Never held while another pool lock is taken.
    mutable std::mutex threadLock_;
    std::list<WorkerRecord> threads_;

    // Counter lock: workers_ and limit_. Taken before the task-list lock (a worker decides
    // to leave while looking at the list), never after it.
    mutable std::mutex counterLock_;
    std::condition_variable workersEnded_;
    int workers_ = 0;
    int limit_ = 1;

    // Task list: the tasks in the order added, and the index by name (a keyed vector whose
    // removals cost no renumbering, so a burst of thousands of tasks stays linear). A task's
    // own lock is taken before this one.
    mutable std::mutex taskListLock_;
    std::list<TaskEntry> taskOrder_;
    std::map<std::wstring, std::list<TaskEntry>::iterator> taskIndex_;

    mutable std::mutex ownerLock_;
    HWND owner_ = nullptr;
    WPARAM userValue_ = 0;
};
