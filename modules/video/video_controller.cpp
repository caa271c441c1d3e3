#include "modules/video/video_controller.h"

#include "modules/video/video_mission.h"

using pressa::mission::IMissionMessageSink;
using pressa::services::IVolumeInfo;
using pressa::video::kVideoNeededFreeBytes;

CVVideoCompressController::CVVideoCompressController(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                                     const IVolumeInfo& volumes)
    : CPOutputControler(sink, prompts, volumes, kVideoNeededFreeBytes) {}

CVVideoCompressController::~CVVideoCompressController() { m_param.Save(); }

CPIMission* CVVideoCompressController::CreateMission(CPInfoItem* item) {
    return new CVVideoCompressMission(item, m_param);
}
