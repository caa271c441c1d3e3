/*
 * Keeps the audio file list, the run arguments and a map of task pools keyed by task kind, and
 * turns listed files into compression tasks on the compression pool. The constructor builds pools
 * for the idle, compress and info kinds, each limited to half the logical processors. PoolOf
 * builds any other kind on first use with the same limit, while GetPool and Pools only look. The
 * arguments and the pool map each have their own mutex, and the pools are called without the map's
 * lock held. Progress setters go through WholePercent so callers learn only when the shown whole
 * percentage moved.
 */
#include "modules/audio/ca_task_manager.h"

#include <thread>

#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_format.h"
#include "modules/audio/ca_task.h"
#include "services/global_setting.h"
#include "services/paths.h"

using pressa::audio::GetAudioCacheDir;
using pressa::audio::GetAudioModuleDir;
using pressa::audio::kCaTaskKindCompress;
using pressa::audio::kCaTaskKindIdle;
using pressa::audio::kCaTaskKindInfo;
using pressa::audio::kNoResultText;

namespace {

// The whole percentage of a fraction, truncated toward zero; false when it is over 100 or no
// number at all.
bool WholePercent(double fraction, int64_t& p) {
    const double v = fraction * 100.0;
    // The negated test also rejects NaN, since every comparison with NaN is false. For example
    // 0.42 gives 42, 1.005 gives 100.5 and is kept as 100, and 1.02 gives 102 and is refused.
    if (!(v < 101.0 && v > -1e15)) return false;
    p = static_cast<int64_t>(v);
    return true;
}

}  // namespace

// Halving is integer division, so 8 processors give 4 workers and 3 give 1. Both 0 and 1 give 1,
// so a pool never has a zero limit.
int CaTaskManager::WorkerLimitFor(unsigned processors) { return processors < 2 ? 1 : static_cast<int>(processors / 2); }

CaTaskManager::CaTaskManager() : acceptedExts(GetInputAudioExtensions()) {
    const int limit = WorkerLimitFor(std::thread::hardware_concurrency());
    // The three kinds get their pools up front, so Pools, IsBusy and the destructor see them even
    // before any task was added.
    for (int32_t kind : {kCaTaskKindIdle, kCaTaskKindCompress, kCaTaskKindInfo}) {
        auto pool = std::make_unique<CTaskPool>();
        pool->SetWorkerLimit(limit);
        pools_.emplace(kind, std::move(pool));
    }
    EnsureDataFolders();
    CreateFolderPath(GetAudioModuleDir());
    CreateFolderPath(GetAudioCacheDir());
}

CaTaskManager::~CaTaskManager() {
    // Joining serves the interface thread's messages, whose handlers may ask for a pool: no
    // lock is held meanwhile.
    for (CTaskPool* pool : Pools()) pool->CancelAll(true);
    // Pools() copies the pointers and releases the lock before the cancelling loop. The lock is
    // taken again only to drop the map, which destroys the pools.
    std::lock_guard<std::mutex> guard(poolsLock_);
    pools_.clear();
}

// Callers get raw pointers and can call into the pools without holding poolsLock_.
std::vector<CTaskPool*> CaTaskManager::Pools() const {
    std::lock_guard<std::mutex> guard(poolsLock_);
    std::vector<CTaskPool*> all;
    for (const auto& entry : pools_) all.push_back(entry.second.get());
    return all;
}

CTaskPool& CaTaskManager::PoolOf(int32_t kind) {
    std::lock_guard<std::mutex> guard(poolsLock_);
    // operator[] inserts an empty slot for an unknown kind, and the slot is filled at once, so
    // PoolOf always returns a pool. A std::map reference stays valid when other kinds are inserted
    // later.
    auto& pool = pools_[kind];
    if (!pool) {
        pool = std::make_unique<CTaskPool>();
        pool->SetWorkerLimit(WorkerLimitFor(std::thread::hardware_concurrency()));
    }
    return *pool;
}

// Unlike PoolOf it never creates a pool, so const queries such as HasTask can answer for a kind
// that was never used.
CTaskPool* CaTaskManager::GetPool(int32_t kind) const {
    std::lock_guard<std::mutex> guard(poolsLock_);
    auto it = pools_.find(kind);
    return it == pools_.end() ? nullptr : it->second.get();
}

void CaTaskManager::AddFile(const std::wstring& path) {
    CaAudioItem item = CaAudioItem::FromPath(path);
    files.Add(item);
    if (item.needsPreconversion) files.AddAlias(item.path, item.tempWavPath);
}

CaAudioItem CaTaskManager::GetFile(const std::wstring& key) const { return files.GetByKey(key); }

void CaTaskManager::RemoveFile(const std::wstring& key) { files.Remove(key); }

int32_t CaTaskManager::FindFile(const std::wstring& key) const { return files.IndexOf(key); }

bool CaTaskManager::IsSupportedFile(const std::wstring& path) const {
    const size_t dot = path.rfind(L'.');
    // A path without a dot tests the empty extension. For example "C:\a\Song.MP3" tests "mp3",
    // while "a.b\song" tests "b\song", which matches only if that text is in the set.
    const std::wstring ext = dot == std::wstring::npos ? std::wstring() : ToLowerCopy(path.substr(dot + 1));
    return acceptedExts.count(ext) != 0;
}

CaConvertArgs CaTaskManager::GetArgs() const {
    std::lock_guard<std::mutex> guard(argsLock_);
    return args_;
}

void CaTaskManager::SetArgs(const CaConvertArgs& arguments) {
    std::lock_guard<std::mutex> guard(argsLock_);
    args_ = arguments;
}

void CaTaskManager::SetNotifyWindow(int32_t kind, HWND window) { PoolOf(kind).SetOwnerWindow(window); }

void CaTaskManager::AddTask(int32_t kind, const std::wstring& key, std::shared_ptr<ITask> task) {
    PoolOf(kind).AddTask(key, std::move(task));
}

bool CaTaskManager::SubmitCompress(const CaAudioItem& item, const CaConvertArgs& arguments, HWND window) {
    SetNotifyWindow(kCaTaskKindCompress, window);
    auto task = std::make_shared<CaTaskCompress>();
    task->key = item.path;
    task->args = arguments;
    // Each task copies the sink, the list pointer, the window and the shared run-folder object, so
    // all tasks of one run share one set of output folders.
    task->progressSink = progressSink;
    task->list = &files;
    task->hwnd = window;
    task->runFolders = runFolders;
    AddTask(kCaTaskKindCompress, item.path, std::move(task));
    // Always answers true; whether the task is taken is left to the pool.
    return true;
}

bool CaTaskManager::SubmitCompressAll(HWND window) {
    // The arguments are read once under the lock, so every task of this batch gets the same copy
    // even if SetArgs runs meanwhile.
    const CaConvertArgs arguments = GetArgs();
    // Tasks still held from earlier submissions are started before the new ones are added.
    StartQueuedTasks();
    for (size_t i = 0; i < files.Count(); ++i) {
        CaAudioItem item = files.GetAt(i);
        files.SetProgressAt(i, 0.0);
        files.MarkInProgressAt(i);
        files.SetButtonStateAt(i, 0);
        files.SetResultTextAt(i, kNoResultText);
        // The loop stops at the first empty item, and rows after it get no task.
        if (item.IsEmpty()) break;
        SubmitCompress(item, arguments, window);
    }
    return true;
}

void CaTaskManager::StartQueuedTasks() {
    CTaskPool& pool = PoolOf(kCaTaskKindCompress);
    // The count is read again on every pass, and a null task ends the walk.
    for (size_t i = 0; i < pool.GetTaskCount(); ++i) {
        std::shared_ptr<ITask> task = pool.GetTaskAt(i);
        if (!task) break;
        // A worker is started only for a task the pool agreed to start.
        if (pool.StartTask(task)) pool.StartWorker();
    }
}

bool CaTaskManager::RunInfoTask(const std::wstring& path, HWND window) {
    SetNotifyWindow(kCaTaskKindInfo, window);
    // The task is a local object that ends with this call, and ReadInfo's answer is the result.
    CaTaskGetAudioInfo task;
    task.path = path;
    task.key = path;
    task.manager = this;
    task.list = &files;
    task.hwnd = window;
    return task.ReadInfo();
}

void CaTaskManager::CancelTask(const std::wstring& key) { PoolOf(kCaTaskKindCompress).CancelTask(key); }

bool CaTaskManager::HasTask(const std::wstring& key) const {
    const CTaskPool* pool = GetPool(kCaTaskKindCompress);
    // Without a compression pool there is no task.
    return pool && pool->HasTask(key);
}

void CaTaskManager::CancelAll() {
    // Each pool is cancelled through the pointer copy, outside the map lock.
    for (CTaskPool* pool : Pools()) pool->CancelAll(false);
}

bool CaTaskManager::IsBusy(bool includeIdleWorkers) const {
    // Answers true as soon as any pool reports busy; includeIdleWorkers is passed through
    // unchanged.
    for (const CTaskPool* pool : Pools())
        if (pool->IsBusy(includeIdleWorkers)) return true;
    return false;
}

bool CaTaskManager::SetItemProgress(const std::wstring& key, double fraction) {
    int64_t p = 0, before = 0;
    // An empty list or a fraction WholePercent refuses returns false before the list is touched.
    if (files.Count() == 0 || !WholePercent(fraction, p)) return false;
    const double previous = files.SetProgress(key, fraction);
    // A negative previous value counts as no change. Otherwise the answer is true when the old
    // value has no valid percentage or a different one. For example 0.412 after 0.405 compares 41
    // with 40 and gives true, while 0.415 after 0.412 gives false.
    return previous >= 0.0 && (!WholePercent(previous, before) || before != p);
}

bool CaTaskManager::SetItemProgressAt(size_t position, double fraction) {
    int64_t p = 0, before = 0;
    if (files.Count() == 0 || !WholePercent(fraction, p) || position >= files.Count()) return false;
    const double previous = files.SetProgressAt(position, fraction);
    // Here the previous value goes straight to the comparison. For example 0.5 after 0.499
    // compares 50 with 49 and gives true.
    return !WholePercent(previous, before) || before != p;
}
