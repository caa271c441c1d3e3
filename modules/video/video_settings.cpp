#include "modules/video/video_settings.h"

#include <algorithm>

#include "services/global_setting.h"
#include "services/paths.h"

int32_t ClampVideoPercent(int32_t percent) { return std::clamp(percent, kVideoPercentMin, kVideoPercentMax); }

CVVideoOutParam::CVVideoOutParam() : outdir(GetDesktopFolder() + L"/") {
    std::wstring folder = GetDataFolder() + L"module-video";
    EnsureFolder(folder);
    SetFile(folder + L"/config.ini");
}

void CVVideoOutParam::Load() {
    section = L"PUBLIC";
    // Read whole: a folder cut short would send outputs somewhere else.
    outdir = GetString(L"outdir", outdir);
    outputType = GetInt(L"outputType", outputType);
    compresslevel = GetInt(L"compresslevel", compresslevel);
    compresspercent = GetInt(L"compresspercent", compresspercent);
    OutputFormat = GetInt(L"OutputFormat", OutputFormat);
    if (outputType < 0 || outputType > 1) outputType = 0;
    if (compresslevel < 0 || compresslevel > 2) compresslevel = 1;
    compresspercent = ClampVideoPercent(compresspercent);
}

void CVVideoOutParam::Save() {
    section = L"PUBLIC";
    WriteString(L"outdir", outdir.c_str());
    WriteInt(L"outputType", outputType);
    WriteInt(L"compresslevel", compresslevel);
    WriteInt(L"compresspercent", compresspercent);
    WriteInt(L"OutputFormat", OutputFormat);
}
