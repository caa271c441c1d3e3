#include "modules/audio/ca_convert_args.h"

#include "modules/audio/ca_folders.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::audio::GetAudioModuleDir;
using pressa::audio::GetAudioSettingsPath;
using pressa::audio::kAudioFormatMp3;
using pressa::audio::kAudioFormatUnknown;

using pressa::services::ApplySettingRanges;
using pressa::services::ClampedSetting;
using pressa::services::DecimalSetting;
using pressa::services::NumberSetting;
using pressa::services::OfferedSetting;
using pressa::services::ReadSettingRows;
using pressa::services::SettingRange;
using pressa::services::SettingRow;
using pressa::services::TextSetting;
using pressa::services::WriteSettingRows;

namespace {

// The section "OUT", in the order of the file. The folder is read whole. A mode, level or size
// step is loaded as stored: one outside what the page offers gives the neutral factor of a run.
// The shutdown choice is on when the stored number is above 0.
constexpr SettingRow<CaConvertArgs> kOutRows[] = {
    TextSetting(L"dir", &CaConvertArgs::dir),
    NumberSetting(L"outputType", &CaConvertArgs::outputType),
    OfferedSetting(L"type", &CaConvertArgs::type, 0, 1),
    ClampedSetting(L"shutdown", &CaConvertArgs::shutdown, 0, 1),
    DecimalSetting(L"quality_audio", &CaConvertArgs::qualityAudio),
    OfferedSetting(L"type_compress_level", &CaConvertArgs::typeCompressLevel, 0, 2),
    OfferedSetting(L"type_compress_size", &CaConvertArgs::typeCompressSize, 0, 8),
};

}  // namespace

CaConvertArgs::CaConvertArgs() : format(GetAudioFormatInfo(kAudioFormatMp3)) {
    std::wstring desktop = GetDesktopFolder();
    if (!desktop.empty()) dir = desktop + L"/";
}

namespace pressa::audio {

std::wstring GetAudioSettingsPath() { return GetAudioModuleDir() + L"convert_params.ini"; }

}  // namespace pressa::audio

CaFileArgConvert::CaFileArgConvert() {
    // The settings file cannot be made before its folder.
    EnsureDataFolders();
    CreateFolderPath(GetAudioModuleDir());
    SetFile(GetAudioSettingsPath());
    Load();
    current = saved;
}

CaFileArgConvert::~CaFileArgConvert() {
    saved = current;
    Save();
}

void CaFileArgConvert::Load() {
    section = L"COMPRESS";
    int32_t formatId = GetInt(L"format", saved.format.id);
    // Read for the file's sake only: the id alone decides the format.
    GetString(L"describe", saved.format.label);
    GetString(L"format_name", saved.format.ext);

    section = L"OUT";
    ReadSettingRows(*this, saved, kOutRows);
    ApplySettingRanges(saved, kOutRows);

    saved.format = GetAudioFormatInfo(formatId);
}

bool CaFileArgConvert::Save() {
    if (path.empty()) return false;
    section = L"COMPRESS";
    WriteInt(L"format", saved.format.id);
    WriteString(L"describe", saved.format.label.c_str());
    WriteString(L"format_name", saved.format.ext.c_str());

    section = L"OUT";
    WriteSettingRows(*this, saved, kOutRows);
    return true;
}

SettingRange CaFileArgConvert::RangeOf(int32_t CaConvertArgs::*member) {
    return pressa::services::RangeOf<CaConvertArgs>(kOutRows, member);
}

int32_t CaFileArgConvert::SetFormat(int32_t id) {
    CaFormatInfo row = GetAudioFormatInfo(id);
    if (row.id != id || id == kAudioFormatUnknown) return kAudioFormatUnknown;
    current.format = std::move(row);
    saved = current;
    return id;
}
