#include "modules/gif/gif_settings.h"

#include "services/global_setting.h"
#include "services/paths.h"

namespace {

void ApplyRange(int32_t& value, int32_t def, int32_t min, int32_t max) {
    if (value < min || value > max) value = def;
}

}  // namespace

CGGifOutParam::CGGifOutParam() : outdir(GetDesktopFolder() + L"/") {
    std::wstring folder = GetDataFolder() + L"module-gif";
    EnsureFolder(folder);
    SetFile(folder + L"/config.ini");
    Load();
}

void CGGifOutParam::Load() {
    section = L"PUBLIC";
    compresslevel = GetInt(L"compresslevel", compresslevel);
    pixratio = GetInt(L"pixratio", pixratio);
    // Read whole: a folder cut short would send outputs somewhere else.
    outdir = GetString(L"outdir", outdir);
    outputType = GetInt(L"outputType", outputType);
    ApplyRange(compresslevel, 1, 0, 3);
    ApplyRange(pixratio, 50, 1, 100);
    ApplyRange(outputType, 0, 0, 1);
}

void CGGifOutParam::Save() {
    section = L"PUBLIC";
    WriteInt(L"compresslevel", compresslevel);
    WriteInt(L"pixratio", pixratio);
    WriteString(L"outdir", outdir.c_str());
    WriteInt(L"outputType", outputType);
}
