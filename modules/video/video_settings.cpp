/*
 * Reads and writes the video settings through a table of rows. Reading fills each key in file
 * order and then brings the values into range; writing stores the same keys unchecked.
 */
#include "modules/video/video_settings.h"

#include <algorithm>

#include "services/global_setting.h"
#include "services/paths.h"

using pressa::services::ApplySettingRanges;
using pressa::services::BindModuleSettingsFile;
using pressa::services::ClampedSetting;
using pressa::services::NumberSetting;
using pressa::services::RangedSetting;
using pressa::services::ReadSettingRows;
using pressa::services::SettingRow;
using pressa::services::SettingsFirstRead;
using pressa::services::TextSetting;
using pressa::services::WithoutDataFolder;
using pressa::services::WriteSettingRows;
using pressa::video::kVideoPercentMax;
using pressa::video::kVideoPercentMin;

namespace {

// In the order of the file. The folder is read whole: one cut short would send outputs
// somewhere else.
constexpr SettingRow<CVVideoOutParam> kRows[] = {
    TextSetting(L"outdir", &CVVideoOutParam::outdir),
    RangedSetting(L"outputType", &CVVideoOutParam::outputType, 0, 0, 1),
    RangedSetting(L"compresslevel", &CVVideoOutParam::compresslevel, 1, 0, 2),
    ClampedSetting(L"compresspercent", &CVVideoOutParam::compresspercent, kVideoPercentMin, kVideoPercentMax),
    NumberSetting(L"OutputFormat", &CVVideoOutParam::OutputFormat),
};

constexpr wchar_t kSection[] = L"PUBLIC";

}  // namespace

namespace pressa::video {

// 0 becomes 10, and 150 becomes 100.
int32_t ClampVideoPercent(int32_t percent) { return std::clamp(percent, kVideoPercentMin, kVideoPercentMax); }

}  // namespace pressa::video

// The output folder defaults to the desktop with a trailing '/'. The file is read here only when
// kFirstRead is WhenBuilt, which it is not for this class.
CVVideoOutParam::CVVideoOutParam() : outdir(GetDesktopFolder() + L"/") {
    BindModuleSettingsFile(*this, L"module-video", WithoutDataFolder::Throw);
    if (kFirstRead == SettingsFirstRead::WhenBuilt) Load();
}

// Both Load and Save set the section first, so the rows always go to PUBLIC.
void CVVideoOutParam::Load() {
    section = kSection;
    ReadSettingRows(*this, kRows);
    ApplySettingRanges(*this, kRows);
}

void CVVideoOutParam::Save() {
    section = kSection;
    WriteSettingRows(*this, kRows);
}
