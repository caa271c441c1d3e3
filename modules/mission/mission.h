#pragma once
// The roles of the mission framework: a mission does the job for one listed file, a factory
// makes the mission for a record, a controller is what a page and its rows talk to.
//
// The mission and factory interfaces are templates over the per-file record, so that the GIF
// and video lists (CPInfoItem) and the document lists share one mission manager.
#include <cstdint>
#include <vector>

#include "modules/mission/info_item.h"

namespace pressa::mission {

template <class Record>
class IMissionT {
public:
    virtual ~IMissionT() = default;
    // Does the whole job on the manager's worker; the manager judges the outcome by the
    // record, not by the value.
    virtual int32_t Run() = 0;
    // Asks the job to end as soon as it can and returns without waiting. Also called before
    // Run has started, in which case Run must end at once.
    virtual bool Stop() = 0;
};

template <class Record>
class IMissionFactoryT {
public:
    // A new mission for the record, owned by the caller. Called with the manager's mutex held.
    virtual IMissionT<Record>* CreateMission(Record* record) = 0;

protected:
    virtual ~IMissionFactoryT() = default;
};

}  // namespace pressa::mission

// A mission over a GIF or video record. Building one marks the record queued.
class CPIMission : public pressa::mission::IMissionT<CPInfoItem> {
public:
    explicit CPIMission(CPInfoItem* item);
    ~CPIMission() override = default;

    CPInfoItem* item() const { return item_; }

protected:
    CPInfoItem* item_;  // belongs to the file list and outlives the mission
};

class CPMissionCreateFactory : public pressa::mission::IMissionFactoryT<CPInfoItem> {
public:
    CPIMission* CreateMission(CPInfoItem* item) override = 0;

protected:
    ~CPMissionCreateFactory() override = default;
};

class CPIControler {
public:
    virtual ~CPIControler() = default;
    // The operation is the record's run state as the row shows it: Idle and Finished check the
    // output folder, reset the record and queue it (start, run again); QueuedOrRunning cancels
    // the record's waiting or running mission.
    virtual bool Start(CPInfoItem* item, CPInfoItem::RunState op) = 0;
    // Checks the output folder once, then resets and queues every record in list order;
    // false for an empty list or a refused folder.
    virtual bool StartList(const std::vector<CPInfoItem*>& items) = 0;
};
