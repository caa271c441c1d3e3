#pragma once
// The mission manager over the document records of the Word, Excel, PowerPoint and PDF lists:
// the same body as the GIF and video one, with the document record's rules for readiness,
// queueing, dropping and the finish state.
#include "modules/document/doc_info_item.h"
#include "modules/mission/mission_manager.h"

namespace pressa::mission {

template <>
struct MissionRecordTraits<CDocInfoItem> {
    // Both flags are set when a document record is built, so every record is ready at once.
    static bool IsReady(CDocInfoItem& record);
    // Document missions do not mark their record queued themselves: the manager does.
    static void OnQueued(CDocInfoItem& record);
    static void ResetDropped(CDocInfoItem& record);
    static void SetFinishState(CDocInfoItem& record, bool cancelled);
};

}  // namespace pressa::mission

using CPOfficeMissionCreateFactory = pressa::mission::IMissionFactoryT<CDocInfoItem>;
using CPPDFMissionCreateFactory = pressa::mission::IMissionFactoryT<CDocInfoItem>;
// One body for both: the PDF manager shares every operation of the Office manager.
using COfficeMissionManager = pressa::mission::CMissionManagerT<CDocInfoItem>;
using CPDFMissionManager = pressa::mission::CMissionManagerT<CDocInfoItem>;
extern template class pressa::mission::CMissionManagerT<CDocInfoItem>;
