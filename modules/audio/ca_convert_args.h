#pragma once
// The user's choices for an audio run and their settings file, "convert_params.ini" in the
// audio module folder.
#include <cstdint>
#include <string>

#include "modules/audio/ca_format.h"
#include "services/ini.h"
#include "services/settings_table.h"

struct CaConvertArgs {
    CaConvertArgs();

    int32_t type = 0;               // 0 quick, 1 by size
    CaFormatInfo format;            // the output format; the id-67 row keeps each file's own format
    std::wstring dir;               // the chosen output folder, ending in '/'
    int32_t outputType = 0;         // 0 next to each source, otherwise into `dir`
    int32_t shutdown = 0;           // kept in the settings file only
    double qualityAudio = 256.0;    // kept in the settings file only
    int32_t typeCompressLevel = 0;  // quick mode: 0 best quality, 1 normal, 2 smallest
    int32_t typeCompressSize = 8;   // by size: 0..8 stand for 10 % .. 90 % of the source
};

// The module's settings: `saved` mirrors the file, `current` is what the page edits and a run
// uses. Used on the interface thread only.
class CaFileArgConvert : public CFileIni {
public:
    // Defaults, then the settings file (created empty when missing) read into both copies.
    CaFileArgConvert();
    // Keeps `current` and writes it.
    ~CaFileArgConvert() override;
    CaFileArgConvert(const CaFileArgConvert&) = delete;
    CaFileArgConvert& operator=(const CaFileArgConvert&) = delete;

    // Reads the file into `saved`; every key missing or empty keeps what `saved` held. Numbers
    // are kept as stored (the shutdown choice becomes 0 or 1).
    void Load();
    // Writes `saved`; false (nothing written) when no settings file is set.
    bool Save();
    // Makes the row of `id` the output format of `current` and copies `current` into
    // `saved`. Answers the id, or 68 with nothing changed when the table lacks it.
    int32_t SetFormat(int32_t id);

    // What the page offers for a number, as its settings row gives it.
    static pressa::services::SettingRange RangeOf(int32_t CaConvertArgs::*member);

    CaConvertArgs saved;
    CaConvertArgs current;
};

namespace pressa::audio {

// The settings file's full path.
std::wstring GetAudioSettingsPath();

}  // namespace pressa::audio
