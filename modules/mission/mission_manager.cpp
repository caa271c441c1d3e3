/*
 * Gives CPInfoItem records their manager hooks and window message sink. A record is ready once its
 * info is loaded, and a dropped waiting mission returns it to idle with a "--" size text. Its
 * finish state follows the cancel flag and the error text. The manager template is instantiated
 * here once for CPInfoItem.
 */
#include "modules/mission/mission_manager.h"

#include "modules/mission/info_item.h"

namespace pressa::mission {

bool MissionRecordTraits<CPInfoItem>::IsReady(CPInfoItem& item) {
    std::lock_guard<std::mutex> guard(item.lock);
    return item.infoLoaded;
}

void MissionRecordTraits<CPInfoItem>::ResetDropped(CPInfoItem& item) {
    item.runState.exchange(CPInfoItem::RunState::Idle);
    item.resultState.exchange(CPInfoItem::ResultState::None);
    item.progress.exchange(0);
    std::lock_guard<std::mutex> guard(item.lock);
    item.resultSizeText = L"--";
}

void MissionRecordTraits<CPInfoItem>::SetFinishState(CPInfoItem& item, bool cancelled) {
    std::lock_guard<std::mutex> guard(item.lock);
    item.finishState = FinishStateOf(cancelled, item.errorText);
}

template class CMissionManagerT<CPInfoItem>;

}  // namespace pressa::mission

// Runs when the factory makes a mission, so the record shows as queued with progress 0 from then
// on; the atomics change before the record's lock is taken.
CPIMission::CPIMission(CPInfoItem* item) : item_(item) {
    item->progress.exchange(0);
    item->resultState.exchange(CPInfoItem::ResultState::None);
    item->runState.exchange(CPInfoItem::RunState::QueuedOrRunning);
    std::lock_guard<std::mutex> guard(item->lock);
    item->resultSizeText = L"--";
}

namespace pressa::mission {

LRESULT CWindowMessageSink::SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessage(window_, msg, wParam, lParam);
}

bool CWindowMessageSink::PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(window_, msg, wParam, lParam);
}

}  // namespace pressa::mission
