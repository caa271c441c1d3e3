#include "modules/video/video_controller.h"

#include "modules/mission/info_item.h"
#include "modules/mission/mission_output.h"
#include "modules/video/video_mission.h"

CVVideoCompressController::CVVideoCompressController(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                                     const IVolumeInfo& volumes)
    : m_sink(sink), m_prompts(prompts), m_volumes(volumes), m_manager(this, sink) {}

CVVideoCompressController::~CVVideoCompressController() { m_param.Save(); }

void CVVideoCompressController::ResetAndQueue(CPInfoItem* item) {
    item->ResetForRun();
    m_manager.AddMission(item);
}

bool CVVideoCompressController::Start(CPInfoItem* item, int32_t op) {
    if (op != kMissionOpStartIdle && op != kMissionOpRestart) {
        m_manager.RemoveMission(item);
        return false;
    }
    if (m_param.outputType == 1 &&
        !CheckMissionOutputFolder(m_param.outdir, kVideoNeededFreeBytes, m_sink, m_prompts, m_volumes))
        return false;
    ResetAndQueue(item);
    return false;
}

bool CVVideoCompressController::StartList(const std::vector<CPInfoItem*>& items) {
    if (items.empty()) return false;
    if (m_param.outputType == 1 &&
        !CheckMissionOutputFolder(m_param.outdir, kVideoNeededFreeBytes, m_sink, m_prompts, m_volumes))
        return false;
    for (CPInfoItem* item : items) ResetAndQueue(item);
    return true;
}

CPIMission* CVVideoCompressController::CreateMission(CPInfoItem* item) {
    return new CVVideoCompressMission(item, m_param);
}
