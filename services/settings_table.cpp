#include "services/settings_table.h"

#include "services/global_setting.h"
#include "services/paths.h"

namespace pressa::services {

std::wstring ModuleSettingsFolder(const std::wstring& module) {
    try {
        return GetDataFolder() + module + L"/";
    } catch (const DataFolderError&) {
        return {};
    }
}

void BindModuleSettingsFile(CFileIni& settings, const std::wstring& module, WithoutDataFolder rule) {
    const std::wstring folder =
        rule == WithoutDataFolder::Throw ? GetDataFolder() + module + L"/" : ModuleSettingsFolder(module);
    if (folder.empty()) return;
    EnsureFolder(folder);
    settings.SetFile(folder + L"config.ini");
}

}  // namespace pressa::services
