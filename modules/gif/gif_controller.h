#pragma once
// The GIF page's way into the mission framework: checks the output folder, resets the rows'
// records and queues them on its mission manager, for which it makes one GIF mission per
// record.
#include <cstdint>
#include <vector>

#include "modules/gif/gif_settings.h"
#include "modules/mission/mission.h"
#include "modules/mission/mission_manager.h"
#include "services/output_folder.h"

// Free space a GIF run needs in its output folder.
inline constexpr uint64_t kGifNeededFreeBytes = 104857600;

class CGGifCompressControler : public CPIControler, public CPMissionCreateFactory {
public:
    // `sink` receives the manager's messages and WM_OUTDIR_CHANGED; `prompts` asks the user
    // about an output folder that fails the check. Neither is owned.
    CGGifCompressControler(IMissionMessageSink* sink, IUIShareCustom* prompts,
                           const IVolumeInfo& volumes = SystemVolumeInfo());
    // Saves the settings.
    ~CGGifCompressControler() override;

    bool Start(CPInfoItem* item, int32_t op) override;
    bool StartList(const std::vector<CPInfoItem*>& items) override;
    CPIMission* CreateMission(CPInfoItem* item) override;

    CPMissionManager& GetManager() { return m_manager; }
    CGGifOutParam& GetParam() { return m_param; }

private:
    // False when the user refused the output folder. May change `outdir`.
    bool CheckOutputFolder();
    void ResetAndQueue(CPInfoItem* item);

    IMissionMessageSink* m_sink;
    IUIShareCustom* m_prompts;
    const IVolumeInfo& m_volumes;
    CPMissionManager m_manager;
    CGGifOutParam m_param;
};
