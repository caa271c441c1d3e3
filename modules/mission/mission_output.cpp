#include "modules/mission/mission_output.h"

#include <filesystem>
#include <system_error>

#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

namespace {

void DropTrailingSeparator(std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
}

void CutLastComponent(std::wstring& folder) {
    size_t slash = folder.rfind(L'/');
    if (slash != std::wstring::npos) folder.erase(slash);
}

bool FolderExists(const std::wstring& folder) {
    std::error_code ec;
    // Through UTF-8: a wide path would be converted with the process's locale.
    return std::filesystem::is_directory(std::filesystem::path(WStringToUtf8(folder)), ec);
}

}  // namespace

bool CheckMissionOutputFolder(std::wstring& outdir, uint64_t neededBytes, IMissionMessageSink* sink,
                              IUIShareCustom* prompts, const IVolumeInfo& volumes) {
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = outdir;
    DropTrailingSeparator(folder);
    if (subFolder) folder += L"/" + std::wstring(kProductDisplayName);
    std::wstring checked = CheckOutputFolder(folder, neededBytes, kProductDisplayName, prompts, volumes);
    if (checked.empty()) return false;
    if (subFolder) {
        CutLastComponent(folder);
        CutLastComponent(checked);
    }
    if (checked != folder) {
        outdir = checked + L"/";
        sink->PostMissionMessage(WM_OUTDIR_CHANGED, subFolder ? 1 : 0, 0);
    }
    return true;
}

std::wstring PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source) {
    std::wstring folder = outputType == 0 ? GetFolderOfPath(source) : outdir;
    DropTrailingSeparator(folder);
    folder += L'/';
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    if (!FolderExists(folder) && !CreateFolderPath(folder)) return {};
    return folder;
}
