/*
 * Supplies the document record's hooks to the shared mission manager and instantiates that manager
 * once for CDocInfoItem. Readiness needs both ready and free, queueing clears the error and marks
 * the record Started and Running, a dropped mission returns it to Idle and NotStarted, and the
 * finish state comes from the cancel flag and the error text.
 */
#include "modules/document/doc_mission_manager.h"

namespace pressa::mission {

bool MissionRecordTraits<CDocInfoItem>::IsReady(CDocInfoItem& record) {
    std::lock_guard<std::mutex> guard(record.lock);
    return record.ready && record.free;
}

void MissionRecordTraits<CDocInfoItem>::OnQueued(CDocInfoItem& record) {
    {
        std::lock_guard<std::mutex> guard(record.lock);
        record.resultCode = 0;
        record.errorText.clear();
    }
    record.runPhase.exchange(CDocInfoItem::RunPhase::Started);
    record.runState.exchange(CDocInfoItem::RunState::Running);
}

void MissionRecordTraits<CDocInfoItem>::ResetDropped(CDocInfoItem& record) {
    record.runState.exchange(CDocInfoItem::RunState::Idle);
    record.runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
    std::lock_guard<std::mutex> guard(record.lock);
    record.progress = 0;
    record.resultSizeText = L"--";
}

void MissionRecordTraits<CDocInfoItem>::SetFinishState(CDocInfoItem& record, bool cancelled) {
    std::lock_guard<std::mutex> guard(record.lock);
    record.finishState = FinishStateOf(cancelled, record.errorText);
}

// Matches the extern declaration in the header, so the manager's body is compiled only here.
template class CMissionManagerT<CDocInfoItem>;

}  // namespace pressa::mission
