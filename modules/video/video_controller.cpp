#include "modules/video/video_controller.h"

#include "modules/video/video_mission.h"
#include "services/video_file_types.h"

using pressa::mission::SetVideoOutputFormatTest;

using pressa::mission::IMissionMessageSink;
using pressa::services::IVolumeInfo;
using pressa::video::kVideoNeededFreeBytes;

CVVideoCompressController::CVVideoCompressController(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                                     const IVolumeInfo& volumes)
    : CPOutputControler(sink, prompts, volumes, kVideoNeededFreeBytes) {
    // Records made from now on know whether their source's container can be written, so that
    // the "keep the source's container" choice can keep it.
    SetVideoOutputFormatTest(&IsVideoOutputFormat);
}

CVVideoCompressController::~CVVideoCompressController() { param_.Save(); }

CPIMission* CVVideoCompressController::CreateMission(CPInfoItem* item) {
    return WithRunFolders(new CVVideoCompressMission(item, param_));
}
