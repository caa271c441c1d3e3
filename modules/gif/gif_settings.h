#pragma once
// The GIF module's persistent choices: where outputs go, how strongly colours are reduced and
// how far each animation is scaled. File: "module-gif/config.ini" in the data folder,
// section "PUBLIC".
#include <cstdint>
#include <string>

#include "services/ini.h"
#include "services/settings_table.h"

class CGGifOutParam : public CFileIni {
public:
    // Built with the controller and read at once: the page never loads it itself.
    static constexpr pressa::services::SettingsFirstRead kFirstRead = pressa::services::SettingsFirstRead::WhenBuilt;

    // Defaults, and the settings file (created empty when missing), read at once. Throws
    // DataFolderError when the data folder cannot be named.
    CGGifOutParam();
    ~CGGifOutParam() override = default;

    // Reads the four keys, each defaulting to the current value, then applies the ranges.
    void Load();
    // Writes the four keys; failures are not reported.
    void Save();
    // The range of pixratio that loading keeps; the page's edit holds to it as well.
    static pressa::services::SettingRange PixRatioRange();

    std::wstring outdir;        // output folder when outputType is 1; ends with '/'
    int32_t outputType = 0;     // 1: into outdir; 0: beside each source
    int32_t compresslevel = 1;  // 0 high, 1 medium, 2 low, 3 keep the source's colours
    int32_t pixratio = 50;      // output width and height in percent of the source's
};
