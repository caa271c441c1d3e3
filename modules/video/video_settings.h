#pragma once
// The video module's persistent choices: where outputs go, which container is written, and
// the mode and bit-rate percentage that newly listed videos take. File:
// "module-video/config.ini" in the data folder, section "PUBLIC".
#include <cstdint>
#include <string>

#include "services/ini.h"
#include "services/settings_table.h"

namespace pressa::video {

// Bit-rate percentages the module works with; the page's slider covers the same range.
inline constexpr int32_t kVideoPercentMin = 10;
inline constexpr int32_t kVideoPercentMax = 100;
inline constexpr int32_t kVideoPercentDefault = 60;

// OutputFormat: keep the source's container where it can be written; any other value is MP4.
inline constexpr int32_t kVideoOutputSourceFormat = 2;
inline constexpr int32_t kVideoOutputMp4 = 0;

// A percentage brought into 10..100: a stored 0 would aim at no bit rate at all, and anything
// above 100 would ask for more frames than the source has.
int32_t ClampVideoPercent(int32_t percent);

}  // namespace pressa::video

class CVVideoOutParam : public CFileIni {
public:
    // Built with the controller; the page loads it right after.
    static constexpr pressa::services::SettingsFirstRead kFirstRead = pressa::services::SettingsFirstRead::ByLoad;

    // Defaults, and the settings file (created empty when missing); the file is not read
    // until Load. Throws DataFolderError when the data folder cannot be named.
    CVVideoOutParam();
    ~CVVideoOutParam() override = default;

    // Reads the five keys, each defaulting to the current value, then applies the ranges.
    void Load();
    // Writes the five keys; failures are not reported.
    void Save();

    std::wstring outdir;                                            // output folder when outputType is 1; ends with '/'
    int32_t outputType = 0;                                         // 1: into outdir; 0: beside each source
    int32_t compresslevel = 1;                                      // mode of new rows: 0 speed, 1 balanced, 2 quality
    int32_t compresspercent = pressa::video::kVideoPercentDefault;  // bit-rate percentage of new rows
    int32_t OutputFormat = pressa::video::kVideoOutputSourceFormat;
};
