#pragma once
// The GIF page's way into the mission framework: checks the output folder, resets the rows'
// records and queues them on its mission manager, for which it makes one GIF mission per
// record.
#include <cstdint>

#include "modules/gif/gif_settings.h"
#include "modules/mission/mission_output.h"

namespace pressa::gif {

// Free space a GIF run needs in its output folder.
inline constexpr uint64_t kGifNeededFreeBytes = 104857600;

}  // namespace pressa::gif

class CGGifCompressControler : public pressa::mission::CPOutputControler {
public:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned.
    CGGifCompressControler(pressa::mission::IMissionMessageSink* sink, IUIShareCustom* prompts,
                           const pressa::services::IVolumeInfo& volumes = pressa::services::SystemVolumeInfo());
    // Saves the settings.
    ~CGGifCompressControler() override;

    CPIMission* CreateMission(CPInfoItem* item) override;

    CGGifOutParam& GetParam() { return param_; }

protected:
    std::wstring& ChosenOutputFolder() override { return param_.outdir; }
    int32_t OutputType() const override { return param_.outputType; }

private:
    CGGifOutParam param_;
};
