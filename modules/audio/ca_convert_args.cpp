#include "modules/audio/ca_convert_args.h"

#include <charconv>
#include <cwctype>

#include "modules/audio/ca_folders.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::audio::GetAudioModuleDir;
using pressa::audio::GetAudioSettingsPath;
using pressa::audio::kAudioFormatMp3;
using pressa::audio::kAudioFormatUnknown;

namespace {

// The decimal number at the start of the text (after blanks), read the same in every locale;
// 0 when there is none.
double LeadingDouble(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    if (i < text.size() && text[i] == L'+') ++i;
    std::string narrow;
    for (; i < text.size() && text[i] < 0x80; ++i) narrow.push_back(static_cast<char>(text[i]));
    double value = 0.0;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return value;
}

// "%f": six decimals and a point, whatever the locale.
std::wstring SixDecimals(double value) {
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc()) return L"0.000000";
    return std::wstring(buf, res.ptr);
}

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
    // Read whole: a folder path has no length limit here.
    saved.dir = GetString(L"dir", saved.dir);
    saved.outputType = GetInt(L"outputType", saved.outputType);
    saved.type = GetInt(L"type", saved.type);
    saved.shutdown = GetBool(L"shutdown", saved.shutdown);
    std::wstring quality = GetString(L"quality_audio", L"");
    if (!quality.empty()) saved.qualityAudio = LeadingDouble(quality);
    saved.typeCompressLevel = GetInt(L"type_compress_level", saved.typeCompressLevel);
    saved.typeCompressSize = GetInt(L"type_compress_size", saved.typeCompressSize);

    saved.format = GetAudioFormatInfo(formatId);
}

bool CaFileArgConvert::Save() {
    if (path.empty()) return false;
    section = L"COMPRESS";
    WriteInt(L"format", saved.format.id);
    WriteString(L"describe", saved.format.label.c_str());
    WriteString(L"format_name", saved.format.ext.c_str());

    section = L"OUT";
    WriteString(L"dir", saved.dir.c_str());
    WriteInt(L"outputType", saved.outputType);
    WriteInt(L"type", saved.type);
    WriteInt(L"shutdown", saved.shutdown);
    WriteString(L"quality_audio", SixDecimals(saved.qualityAudio).c_str());
    WriteInt(L"type_compress_level", saved.typeCompressLevel);
    WriteInt(L"type_compress_size", saved.typeCompressSize);
    return true;
}

int32_t CaFileArgConvert::SetFormat(int32_t id) {
    CaFormatInfo row = GetAudioFormatInfo(id);
    if (row.id != id || id == kAudioFormatUnknown) return kAudioFormatUnknown;
    current.format = std::move(row);
    saved = current;
    return id;
}
