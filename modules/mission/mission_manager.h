#pragma once
// The mission manager: queues the missions of one module and runs them, one at a time in the
// order queued, on a worker thread of its own. Each finished file is sent to the interface
// thread as WM_MISSION_FINISHED (record, 0), and the end of the queue is posted as
// WM_MISSION_FINISHED (0, 1).
//
// One body serves every kind of per-file record; MissionRecordTraits<Record> says how a
// record is judged ready, marked queued, reset when its waiting mission is dropped and given
// its finish state.
//
// Lock order: the manager's mutex, then a mission's own lock (Stop is called with the mutex
// held), then the record's lock. No lock is held while the per-file message is sent, so its
// handler may call back into the manager.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "modules/mission/message_sink.h"
#include "modules/mission/mission.h"
#include "services/app_messages.h"

namespace pressa::mission {

// Specialised for every record type the manager runs. Members:
//   static bool IsReady(Record&);                       // may the worker take it now?
//   static void OnQueued(Record&);                      // before its mission is created
//   static void ResetDropped(Record&);                  // its waiting mission was dropped
//   static void SetFinishState(Record&, bool cancelled);
template <class Record>
struct MissionRecordTraits;

template <class Record, class Traits = MissionRecordTraits<Record>>
class CMissionManagerT {
public:
    using Mission = IMissionT<Record>;
    using Factory = IMissionFactoryT<Record>;

    struct CPWorkStatus {
        std::thread task;
        bool busy = false;
        Mission* mission = nullptr;  // running now; owned by the manager
        Record* record = nullptr;    // the record the worker holds until it has reported it
        bool cancelled = false;
    };

    // Neither pointer is owned; both must outlive the manager.
    CMissionManagerT(Factory* factory, IMissionMessageSink* sink);
    ~CMissionManagerT();
    CMissionManagerT(const CMissionManagerT&) = delete;
    CMissionManagerT& operator=(const CMissionManagerT&) = delete;

    // Queues a new mission for the record unless one is already waiting. Always true.
    bool AddMission(Record* record);
    // Drops the record's waiting mission (no message follows), or asks its running one to
    // stop (it reports FinishState::Cancelled). Always true.
    bool RemoveMission(Record* record);
    // Drops every waiting mission and asks every running one to stop. Always false.
    bool StopAll();
    // True while the record has a waiting mission or a worker still holds it (until its
    // per-file message has been handled): such a record must not be freed.
    bool HasMission(Record* record) const;
    // Workers whose loop is active; the pages read it without the mutex.
    int32_t GetRunningCount() const { return runningCount.load(); }

    std::atomic<int32_t> runningCount{0};

private:
    void StartWorkers();
    int32_t WorkerLoop(CPWorkStatus* worker);
    void DropWaiting(Record* record);

    Factory* factory_;
    IMissionMessageSink* sink_;
    std::map<Record*, Mission*> missions_;  // waiting missions by record
    std::vector<std::unique_ptr<CPWorkStatus>> workers_;
    std::vector<std::pair<Record*, Mission*>> queue_;  // waiting missions in queue order
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the queue changed
};

// ---- implementation -------------------------------------------------------------------------

template <class Record, class Traits>
CMissionManagerT<Record, Traits>::CMissionManagerT(Factory* factory, IMissionMessageSink* sink)
    : factory_(factory), sink_(sink) {
    workers_.push_back(std::make_unique<CPWorkStatus>());
}

template <class Record, class Traits>
CMissionManagerT<Record, Traits>::~CMissionManagerT() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& entry : missions_) delete entry.second;
        missions_.clear();
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        if (worker->task.joinable()) worker->task.join();
}

template <class Record, class Traits>
bool CMissionManagerT<Record, Traits>::AddMission(Record* record) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (missions_.find(record) == missions_.end()) {
        Traits::OnQueued(*record);
        Mission* mission = factory_->CreateMission(record);
        missions_[record] = mission;
        queue_.emplace_back(record, mission);
        StartWorkers();
        wake_.notify_all();
    }
    return true;
}

template <class Record, class Traits>
void CMissionManagerT<Record, Traits>::DropWaiting(Record* record) {
    auto found = missions_.find(record);
    Traits::ResetDropped(*record);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->first == record) {
            queue_.erase(it);
            break;
        }
    }
    delete found->second;
    missions_.erase(found);
}

template <class Record, class Traits>
bool CMissionManagerT<Record, Traits>::RemoveMission(Record* record) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (missions_.find(record) != missions_.end()) {
        DropWaiting(record);
        wake_.notify_all();
        return true;
    }
    for (auto& worker : workers_) {
        if (worker->busy && worker->mission && worker->record == record) {
            worker->cancelled = true;
            worker->mission->Stop();
        }
    }
    return true;
}

template <class Record, class Traits>
bool CMissionManagerT<Record, Traits>::StopAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    while (!missions_.empty()) DropWaiting(missions_.begin()->first);
    for (auto& worker : workers_) {
        if (worker->busy && worker->mission) {
            worker->cancelled = true;
            worker->mission->Stop();
        }
    }
    queue_.clear();
    wake_.notify_all();
    return false;
}

template <class Record, class Traits>
bool CMissionManagerT<Record, Traits>::HasMission(Record* record) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (missions_.find(record) != missions_.end()) return true;
    for (auto& worker : workers_)
        if (worker->record == record) return true;
    return false;
}

template <class Record, class Traits>
void CMissionManagerT<Record, Traits>::StartWorkers() {
    for (auto& worker : workers_) {
        if (runningCount.load() == static_cast<int32_t>(workers_.size())) return;
        if (worker->busy) continue;
        worker->busy = true;
        runningCount.fetch_add(1);
        // The previous loop has already given up the mutex for good (it cleared busy under
        // it), so joining here cannot wait on us.
        if (worker->task.joinable()) worker->task.join();
        CPWorkStatus* status = worker.get();
        worker->task = std::thread([this, status] { WorkerLoop(status); });
    }
}

template <class Record, class Traits>
int32_t CMissionManagerT<Record, Traits>::WorkerLoop(CPWorkStatus* worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (queue_.empty()) break;
        Mission* mission = nullptr;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            Record* record = it->first;
            if (Traits::IsReady(*record)) {
                mission = it->second;
                worker->mission = mission;
                worker->record = record;
                worker->cancelled = false;
                missions_.erase(record);
                queue_.erase(it);
                break;
            }
        }
        if (!mission) {
            // A record that is not ready yet is looked at again shortly, or as soon as the
            // queue changes.
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        lock.unlock();

        mission->Run();

        lock.lock();
        Record* record = worker->record;
        Traits::SetFinishState(*record, worker->cancelled);
        worker->mission = nullptr;
        lock.unlock();

        sink_->SendMissionMessage(WM_MISSION_FINISHED, reinterpret_cast<WPARAM>(record), 0);
        delete mission;

        lock.lock();
        worker->record = nullptr;
    }
    runningCount.fetch_sub(1);
    worker->busy = false;
    worker->mission = nullptr;
    if (runningCount.load() == 0) sink_->PostMissionMessage(WM_MISSION_FINISHED, 0, 1);
    return 0;
}

}  // namespace pressa::mission

// ---- the GIF and video records --------------------------------------------------------------

class CPInfoItem;

namespace pressa::mission {

template <>
struct MissionRecordTraits<CPInfoItem> {
    static bool IsReady(CPInfoItem& item);
    static void OnQueued(CPInfoItem&) {}  // the mission's constructor marks the record queued
    static void ResetDropped(CPInfoItem& item);
    static void SetFinishState(CPInfoItem& item, bool cancelled);
};

}  // namespace pressa::mission

using CPMissionManager = pressa::mission::CMissionManagerT<CPInfoItem>;
extern template class pressa::mission::CMissionManagerT<CPInfoItem>;
