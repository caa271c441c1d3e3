#pragma once
// The mission manager over the document records of the Word, Excel, PowerPoint and PDF lists.
// Those modules include this header together with their record's definition; the manager is
// the same body as the GIF and video one.
//
// A document record provides: `lock` (mutex), `ready` and `free` (bool, read under the lock),
// `runState` and `runPhase` (atomic int32), `progress` (double), `resultSizeText`,
// `resultCode` and `errorText` (under the lock), and `finishState` (int32).
#include <mutex>

#include "modules/mission/mission_manager.h"

template <class DocRecord>
struct DocumentRecordTraits {
    // Both flags are set when a document record is built, so every record is ready at once.
    static bool IsReady(DocRecord& record) {
        std::lock_guard<std::mutex> guard(record.lock);
        return record.ready && record.free;
    }
    // Document missions do not mark their record queued themselves: the manager does.
    static void OnQueued(DocRecord& record) {
        {
            std::lock_guard<std::mutex> guard(record.lock);
            record.resultCode = 0;
            record.errorText.clear();
        }
        record.runPhase.exchange(1);
        record.runState.exchange(1);
    }
    static void ResetDropped(DocRecord& record) {
        record.runState.exchange(0);
        record.runPhase.exchange(0);
        std::lock_guard<std::mutex> guard(record.lock);
        record.progress = 0;
        record.resultSizeText = L"--";
    }
    static void SetFinishState(DocRecord& record, bool cancelled) {
        std::lock_guard<std::mutex> guard(record.lock);
        record.finishState = cancelled ? 2 : record.errorText.empty() ? 0 : 1;
    }
};

class CDocInfoItem;

template <>
struct MissionRecordTraits<CDocInfoItem> : DocumentRecordTraits<CDocInfoItem> {};

using CPOfficeMissionCreateFactory = IMissionFactoryT<CDocInfoItem>;
using CPPDFMissionCreateFactory = IMissionFactoryT<CDocInfoItem>;
// One body for both: the PDF manager shares every operation of the Office manager.
using COfficeMissionManager = CMissionManagerT<CDocInfoItem>;
using CPDFMissionManager = CMissionManagerT<CDocInfoItem>;
