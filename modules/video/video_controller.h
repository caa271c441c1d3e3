#pragma once
// The video page's way into the mission framework: checks the output folder, resets the rows'
// records and queues them on its mission manager, for which it makes one video mission per
// record.
#include <cstdint>
#include <vector>

#include "modules/mission/mission.h"
#include "modules/mission/mission_manager.h"
#include "modules/video/video_settings.h"
#include "services/output_folder.h"

// Free space a video run needs in its output folder.
inline constexpr uint64_t kVideoNeededFreeBytes = 1073741824;

class CVVideoCompressController : public CPIControler, public CPMissionCreateFactory {
public:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned. The settings are not
    // read here: the page loads them once it has built the controller.
    CVVideoCompressController(IMissionMessageSink* sink, IUIShareCustom* prompts,
                              const IVolumeInfo& volumes = SystemVolumeInfo());
    // Saves the settings.
    ~CVVideoCompressController() override;

    bool Start(CPInfoItem* item, int32_t op) override;
    bool StartList(const std::vector<CPInfoItem*>& items) override;
    CPIMission* CreateMission(CPInfoItem* item) override;

    CPMissionManager& GetManager() { return m_manager; }
    CVVideoOutParam& GetParam() { return m_param; }

private:
    void ResetAndQueue(CPInfoItem* item);

    IMissionMessageSink* m_sink;
    IUIShareCustom* m_prompts;
    const IVolumeInfo& m_volumes;
    CPMissionManager m_manager;
    CVVideoOutParam m_param;
};
