/*
 * Builds the GIF page's controller on the shared output controller with the GIF free-space need.
 * It saves its settings when destroyed and makes, for each record, a GIF mission over the current
 * settings with the run's folders applied.
 */
#include "modules/gif/gif_controller.h"

#include "modules/gif/gif_mission.h"

using pressa::gif::kGifNeededFreeBytes;
using pressa::mission::IMissionMessageSink;
using pressa::services::IVolumeInfo;

CGGifCompressControler::CGGifCompressControler(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                               const IVolumeInfo& volumes)
    : CPOutputControler(sink, prompts, volumes, kGifNeededFreeBytes) {}

CGGifCompressControler::~CGGifCompressControler() { param_.Save(); }

CPIMission* CGGifCompressControler::CreateMission(CPInfoItem* item) {
    return WithRunFolders(new CGGifCompressMission(item, param_));
}
