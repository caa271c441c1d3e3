#pragma once
// The video page's way into the mission framework: checks the output folder, resets the rows'
// records and queues them on its mission manager, for which it makes one video mission per
// record.
#include <cstdint>

#include "modules/mission/mission_output.h"
#include "modules/video/video_settings.h"

namespace pressa::video {

// Free space a video run needs in its output folder.
inline constexpr uint64_t kVideoNeededFreeBytes = 1073741824;

}  // namespace pressa::video

class CVVideoCompressController : public pressa::mission::CPOutputControler {
public:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned. The settings are not
    // read here: the page loads them once it has built the controller.
    CVVideoCompressController(pressa::mission::IMissionMessageSink* sink, IUIShareCustom* prompts,
                              const pressa::services::IVolumeInfo& volumes = pressa::services::SystemVolumeInfo());
    // Saves the settings.
    ~CVVideoCompressController() override;

    CPIMission* CreateMission(CPInfoItem* item) override;

    CVVideoOutParam& GetParam() { return param_; }

protected:
    std::wstring& ChosenOutputFolder() override { return param_.outdir; }
    int32_t OutputType() const override { return param_.outputType; }

private:
    CVVideoOutParam param_;
};
