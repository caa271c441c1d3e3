#include "modules/gif/gif_controller.h"

#include "modules/gif/gif_mission.h"
#include "modules/mission/info_item.h"
#include "services/app_messages.h"
#include "services/global_setting.h"

namespace {

void DropTrailingSeparator(std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
}

void CutLastComponent(std::wstring& folder) {
    size_t slash = folder.rfind(L'/');
    if (slash != std::wstring::npos) folder.erase(slash);
}

}  // namespace

CGGifCompressControler::CGGifCompressControler(IMissionMessageSink* sink, IUIShareCustom* prompts,
                                               const IVolumeInfo& volumes)
    : m_sink(sink), m_prompts(prompts), m_volumes(volumes), m_manager(this, sink) {}

CGGifCompressControler::~CGGifCompressControler() { m_param.Save(); }

bool CGGifCompressControler::CheckOutputFolder() {
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = m_param.outdir;
    DropTrailingSeparator(folder);
    if (subFolder) folder += L"/" + std::wstring(kProductDisplayName);
    std::wstring checked =
        ::CheckOutputFolder(folder, kGifNeededFreeBytes, kProductDisplayName, m_prompts, m_volumes);
    if (checked.empty()) return false;
    if (subFolder) {
        CutLastComponent(folder);
        CutLastComponent(checked);
    }
    if (checked != folder) {
        m_param.outdir = checked + L"/";
        m_sink->PostMissionMessage(WM_OUTDIR_CHANGED, subFolder ? 1 : 0, 0);
    }
    return true;
}

void CGGifCompressControler::ResetAndQueue(CPInfoItem* item) {
    item->ResetForRun();
    m_manager.AddMission(item);
}

bool CGGifCompressControler::Start(CPInfoItem* item, int32_t op) {
    if (op != kMissionOpStartIdle && op != kMissionOpRestart) {
        m_manager.RemoveMission(item);
        return false;
    }
    if (m_param.outputType == 1 && !CheckOutputFolder()) return false;
    ResetAndQueue(item);
    return false;
}

bool CGGifCompressControler::StartList(const std::vector<CPInfoItem*>& items) {
    if (items.empty()) return false;
    if (m_param.outputType == 1 && !CheckOutputFolder()) return false;
    for (CPInfoItem* item : items) ResetAndQueue(item);
    return true;
}

CPIMission* CGGifCompressControler::CreateMission(CPInfoItem* item) {
    return new CGGifCompressMission(item, m_param);
}
