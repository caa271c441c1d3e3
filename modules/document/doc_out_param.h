#pragma once
// What the Office and PDF settings share: the five options, their defaults, their order in
// the file and the range table that resets loaded values outside their range.
#include <string>

#include "services/ini.h"

class CDocOutParamBase : public CFileIni {
public:
    ~CDocOutParamBase() override = default;

    std::wstring outputdir;  // the chosen output folder, with a trailing '/'
    int outputType = 0;      // 0 beside the source, 1 into outputdir
    int model = 0;           // 0 quick (level), 1 custom (ratio)
    int level = 1;           // 0, 1 or 2
    int ratio = 50;          // 1..100

    // One row of the range table; a row of type kRangeEnd ends it.
    struct RangeRow {
        const wchar_t* key;
        int CDocOutParamBase::*member;
        int type;  // kRangeInt32, or kRangeEnd
        double def;
        double min;
        double max;
    };
    static constexpr int kRangeInt32 = 0;
    static constexpr int kRangeEnd = 4;
    static const RangeRow kRangeTable[];

    // Every option outside its row's range goes back to the row's default.
    void ApplyRangeTable();

protected:
    CDocOutParamBase();
    // Makes the module folder (one level, under the data folder) and binds the object to its
    // "config.ini". Without a data folder the object stays unbound: reads give the defaults
    // and writes go nowhere.
    void BindModuleFolder(const std::wstring& moduleName);
    // The five options of the current section, each defaulting to its current value.
    void ReadOptions();
    // In the file's order: model, level, ratio, outputdir, outputType.
    void WriteOptions();
    // The data folder + moduleName + "/", or empty when there is no data folder.
    static std::wstring ModuleFolder(const std::wstring& moduleName);
};
