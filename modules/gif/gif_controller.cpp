#include "modules/gif/gif_controller.h"

#include "modules/gif/gif_mission.h"
#include "modules/mission/info_item.h"
#include "modules/mission/mission_output.h"

CGGifCompressControler::CGGifCompressControler(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                               const IVolumeInfo& volumes)
    : m_sink(sink), m_prompts(prompts), m_volumes(volumes), m_manager(this, sink) {}

CGGifCompressControler::~CGGifCompressControler() { m_param.Save(); }

bool CGGifCompressControler::CheckOutputFolder() {
    return CheckMissionOutputFolder(m_param.outdir, kGifNeededFreeBytes, m_sink, m_prompts, m_volumes);
}

void CGGifCompressControler::ResetAndQueue(CPInfoItem* item) {
    item->ResetForRun();
    m_manager.AddMission(item);
}

bool CGGifCompressControler::Start(CPInfoItem* item, int32_t op) {
    if (op != kMissionOpStartIdle && op != kMissionOpRestart) {
        m_manager.RemoveMission(item);
        return false;
    }
    if (m_param.outputType == 1 && !CheckOutputFolder()) return false;
    ResetAndQueue(item);
    return false;
}

bool CGGifCompressControler::StartList(const std::vector<CPInfoItem*>& items) {
    if (items.empty()) return false;
    if (m_param.outputType == 1 && !CheckOutputFolder()) return false;
    for (CPInfoItem* item : items) ResetAndQueue(item);
    return true;
}

CPIMission* CGGifCompressControler::CreateMission(CPInfoItem* item) {
    return new CGGifCompressMission(item, m_param);
}
