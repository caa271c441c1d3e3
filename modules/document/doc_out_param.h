#pragma once
// What the Office and PDF settings share: the five options, their defaults, their order in
// the file and the range table that resets loaded values outside their range.
#include <string>

#include "services/ini.h"
#include "services/settings_table.h"

namespace pressa::document {

class CDocOutParamBase : public CFileIni {
public:
    // The pages load their settings once they know what to read (the Office pages their
    // document type).
    static constexpr pressa::services::SettingsFirstRead kFirstRead = pressa::services::SettingsFirstRead::ByLoad;

    ~CDocOutParamBase() override = default;

    std::wstring outputdir;  // the chosen output folder, with a trailing '/'
    int outputType = 0;      // 0 beside the source, 1 into outputdir
    int model = 0;           // 0 quick (level), 1 custom (ratio)
    int level = 1;           // 0, 1 or 2
    int ratio = 50;          // 1..100

    // Every option outside its row's range goes back to the row's default.
    void ApplyRangeTable();
    // The range of ratio that loading keeps; the page's edit holds to it as well.
    static pressa::services::SettingRange RatioRange();

protected:
    CDocOutParamBase();
    // The five options of the current section, each defaulting to its current value.
    void ReadOptions();
    // In the file's order: model, level, ratio, outputdir, outputType.
    void WriteOptions();
};

}  // namespace pressa::document
