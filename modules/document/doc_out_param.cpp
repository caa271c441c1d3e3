#include "modules/document/doc_out_param.h"

#include "services/global_setting.h"
#include "services/paths.h"

const CDocOutParamBase::RangeRow CDocOutParamBase::kRangeTable[] = {
    {L"model", &CDocOutParamBase::model, kRangeInt32, 0, 0, 1},
    {L"level", &CDocOutParamBase::level, kRangeInt32, 1, 0, 2},
    {L"ratio", &CDocOutParamBase::ratio, kRangeInt32, 50, 1, 100},
    {L"outputType", &CDocOutParamBase::outputType, kRangeInt32, 0, 0, 1},
    {nullptr, nullptr, kRangeEnd, 0, 0, 0},
};

CDocOutParamBase::CDocOutParamBase() : outputdir(GetDesktopFolder() + L"/") {}

std::wstring CDocOutParamBase::ModuleFolder(const std::wstring& moduleName) {
    try {
        return GetDataFolder() + moduleName + L"/";
    } catch (const DataFolderError&) {
        return {};
    }
}

void CDocOutParamBase::BindModuleFolder(const std::wstring& moduleName) {
    const std::wstring folder = ModuleFolder(moduleName);
    if (folder.empty()) return;
    EnsureFolder(folder);
    SetFile(folder + L"config.ini");
}

void CDocOutParamBase::ReadOptions() {
    outputdir = GetString(L"outputdir", outputdir);
    model = GetInt(L"model", model);
    level = GetInt(L"level", level);
    ratio = GetInt(L"ratio", ratio);
    outputType = GetInt(L"outputType", outputType);
}

void CDocOutParamBase::WriteOptions() {
    WriteInt(L"model", model);
    WriteInt(L"level", level);
    WriteInt(L"ratio", ratio);
    WriteString(L"outputdir", outputdir.c_str());
    WriteInt(L"outputType", outputType);
}

void CDocOutParamBase::ApplyRangeTable() {
    for (const RangeRow* row = kRangeTable; row->type != kRangeEnd; ++row) {
        int& value = this->*(row->member);
        const double v = value;
        if (v < row->min || v > row->max) value = static_cast<int>(row->def);
    }
}
