#include "modules/gif/gif_settings.h"

#include "services/global_setting.h"
#include "services/paths.h"

using pressa::mission::ApplySettingRanges;
using pressa::mission::BindModuleSettingsFile;
using pressa::mission::RangedSetting;
using pressa::mission::ReadSettingRows;
using pressa::mission::SettingRow;
using pressa::mission::SettingsFirstRead;
using pressa::mission::TextSetting;
using pressa::mission::WithoutDataFolder;
using pressa::mission::WriteSettingRows;

namespace {

// In the order of the file. The folder is read whole: one cut short would send outputs
// somewhere else.
constexpr SettingRow<CGGifOutParam> kRows[] = {
    RangedSetting(L"compresslevel", &CGGifOutParam::compresslevel, 1, 0, 3),
    RangedSetting(L"pixratio", &CGGifOutParam::pixratio, 50, 1, 100),
    TextSetting(L"outdir", &CGGifOutParam::outdir),
    RangedSetting(L"outputType", &CGGifOutParam::outputType, 0, 0, 1),
};

constexpr wchar_t kSection[] = L"PUBLIC";

}  // namespace

CGGifOutParam::CGGifOutParam() : outdir(GetDesktopFolder() + L"/") {
    BindModuleSettingsFile(*this, L"module-gif", WithoutDataFolder::Throw);
    if (kFirstRead == SettingsFirstRead::WhenBuilt) Load();
}

void CGGifOutParam::Load() {
    section = kSection;
    ReadSettingRows(*this, kRows);
    ApplySettingRanges(*this, kRows);
}

void CGGifOutParam::Save() {
    section = kSection;
    WriteSettingRows(*this, kRows);
}
