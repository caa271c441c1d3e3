/*
 * Reads and writes the GIF module's settings through one table of rows, which also serves the
 * range checks. The constructor sets the desktop default folder and binds the module's file.
 * Because kFirstRead is WhenBuilt, it also loads the file at once. Load and Save both set the
 * section first.
 */
#include "modules/gif/gif_settings.h"

#include "services/global_setting.h"
#include "services/paths.h"

using pressa::services::ApplySettingRanges;
using pressa::services::BindModuleSettingsFile;
using pressa::services::RangedSetting;
using pressa::services::ReadSettingRows;
using pressa::services::SettingRow;
using pressa::services::SettingsFirstRead;
using pressa::services::TextSetting;
using pressa::services::WithoutDataFolder;
using pressa::services::WriteSettingRows;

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
    // Ranges are applied after the read, so a value in the file outside its row's limits, such as
    // 1 to 100 for pixratio, is brought within them.
    ApplySettingRanges(*this, kRows);
}

void CGGifOutParam::Save() {
    section = kSection;
    WriteSettingRows(*this, kRows);
}

// Taken from the same row that Load checks, so the page's edit and loading keep one range.
pressa::services::SettingRange CGGifOutParam::PixRatioRange() {
    return pressa::services::RangeOf<CGGifOutParam>(kRows, &CGGifOutParam::pixratio);
}
