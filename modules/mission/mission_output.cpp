#include "modules/mission/mission_output.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "modules/mission/info_item.h"
#include "services/app_messages.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;
using pressa::services::IVolumeInfo;
using pressa::services::kProductDisplayName;
using pressa::services::TranslateText;

namespace pressa::mission {

namespace {

void DropTrailingSeparator(std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
}

void CutLastComponent(std::wstring& folder) {
    size_t slash = folder.rfind(L'/');
    if (slash != std::wstring::npos) folder.erase(slash);
}

// Paths reach the system as UTF-8 whatever the process's locale.
std::filesystem::path NativePath(const std::wstring& path) { return std::filesystem::path(PathToOs(path)); }

bool FolderExists(const std::wstring& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(NativePath(folder), ec);
}

}  // namespace

std::wstring MissionText(const wchar_t* text) { return TranslateText(L"text", text); }

bool CheckMissionOutputFolder(std::wstring& outdir, uint64_t neededBytes, IMissionMessageSink* sink,
                              IUIShareCustom* prompts, const IVolumeInfo& volumes,
                              pressa::services::CRunFolders* made) {
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = outdir;
    DropTrailingSeparator(folder);
    if (subFolder) folder += L"/" + std::wstring(kProductDisplayName);
    std::wstring checked = CheckOutputFolder(folder, neededBytes, kProductDisplayName, prompts, volumes, made);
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
    std::wstring folder;
    return PrepareMissionOutputFolder(outdir, outputType, source, folder, nullptr) == 0 ? folder : std::wstring();
}

int PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source,
                               std::wstring& folder, pressa::services::CRunFolders* made) {
    folder = outputType == 0 ? GetFolderOfPath(source) : outdir;
    DropTrailingSeparator(folder);
    folder += L'/';
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    if (FolderExists(folder)) return 0;
    if (made) return made->Create(folder);
    pressa::services::CRunFolders kept;  // made for this mission alone: they stay
    return kept.Create(folder);
}

// ---- controller -----------------------------------------------------------------------------

CPOutputControler::CPOutputControler(IMissionMessageSink* sink, IUIShareCustom* prompts, const IVolumeInfo& volumes,
                                     uint64_t neededBytes)
    : m_sink(sink), m_prompts(prompts), m_volumes(volumes), m_neededBytes(neededBytes), m_manager(this, sink) {}

bool CPOutputControler::CheckFolder() {
    return CheckMissionOutputFolder(ChosenOutputFolder(), m_neededBytes, m_sink, m_prompts, m_volumes,
                                    m_runFolders.get());
}

void CPOutputControler::ResetAndQueue(CPInfoItem* item) {
    item->ResetForRun();
    m_manager.AddMission(item);
}

bool CPOutputControler::Start(CPInfoItem* item, CPInfoItem::RunState op) {
    if (op != CPInfoItem::RunState::Idle && op != CPInfoItem::RunState::Finished) {
        m_manager.RemoveMission(item);
        return false;
    }
    if (OutputType() == 1 && !CheckFolder()) return false;
    ResetAndQueue(item);
    return false;
}

CPOutputMission* CPOutputControler::WithRunFolders(CPOutputMission* mission) {
    if (mission) mission->SetRunFolders(m_runFolders);
    return mission;
}

void CPOutputControler::RunEnded(bool anySucceeded) {
    if (anySucceeded) m_runFolders->Forget();
    else m_runFolders->RemoveCreatedIfEmpty();
}

bool CPOutputControler::StartList(const std::vector<CPInfoItem*>& items) {
    if (items.empty()) return false;
    if (OutputType() == 1 && !CheckFolder()) return false;
    for (CPInfoItem* item : items) ResetAndQueue(item);
    return true;
}

// ---- mission --------------------------------------------------------------------------------

bool CPOutputMission::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    OnStopLocked();
    if (m_item->runState.load() != CPInfoItem::RunState::Finished) m_cancel.store(true);
    return true;
}

int32_t CPOutputMission::FailOutputPath() {
    m_item->runState.exchange(CPInfoItem::RunState::Finished);
    m_item->resultState.exchange(CPInfoItem::ResultState::Failed);
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->errorCode = kMissionErrorOutputPath;
    m_item->errorText = MissionText(L"输出路径错误");
    return -22;
}

int32_t CPOutputMission::FailOutput(int err) {
    m_item->runState.exchange(CPInfoItem::RunState::Finished);
    m_item->resultState.exchange(CPInfoItem::ResultState::Failed);
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->errorCode = kMissionErrorOutputPath;
    m_item->errorText = MissionText(FailureTextOfErrno(err, FileSide::Output).c_str());
    return -22;
}

int CPOutputMission::PrepareFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source,
                                   std::wstring& folder) {
    return PrepareMissionOutputFolder(outdir, outputType, source, folder, m_runFolders.get());
}

int CPOutputMission::BeginOutput(const std::wstring& folder, const std::wstring& title, const std::wstring& ext) {
    std::lock_guard<std::mutex> guard(m_lock);
    const int err = m_output.Begin(folder, ext.empty() ? title : title + L"." + ext);
    m_outputPath = err == 0 ? m_output.TempPath() : std::wstring();
    return err;
}

int CPOutputMission::CommitOutput() {
    const int err = m_output.Commit(pressa::services::OutputNaming::Underscore1);
    m_outputPath = err == 0 ? m_output.FinalPath() : std::wstring();
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->outputPath = m_outputPath;
    return err;
}

int32_t CPOutputMission::SettleCommitted(uint64_t size) {
    if (int err = CommitOutput())
        return SettleFailed(kMissionErrorOutputPath, MissionText(FailureTextOfErrno(err, FileSide::Output).c_str()));
    SettleDone(size);
    m_item->progress.exchange(100);
    return 0;
}

void CPOutputMission::DropOutput() {
    m_output.Discard();
    m_outputPath.clear();
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->outputPath.clear();
}

int32_t CPOutputMission::SettleCancelled() {
    m_item->runState.exchange(CPInfoItem::RunState::Idle);
    m_item->resultState.exchange(CPInfoItem::ResultState::None);
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        m_item->errorCode = kMissionErrorCancelled;
        m_item->errorText = MissionText(L"用户停止");
    }
    DropOutput();
    return kMissionErrorCancelled;
}

int32_t CPOutputMission::SettleFailed(int32_t code, const std::wstring& text) {
    m_item->resultState.exchange(CPInfoItem::ResultState::Failed);
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        m_item->errorCode = code;
        m_item->errorText = text;
    }
    DropOutput();
    return code;
}

void CPOutputMission::SetResultSize(uint64_t size) {
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->resultSizeText = FormatFileSize(size);
}

void CPOutputMission::SettleDone(uint64_t size) {
    SetResultSize(size);
    m_item->resultState.exchange(CPInfoItem::ResultState::Done);
}

int32_t CPOutputMission::SettleWithSourceCopy() {
    std::wstring source;
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        source = m_item->path;
    }
    std::error_code ec;
    std::filesystem::copy_file(NativePath(source), NativePath(m_outputPath),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return -(ec.value() ? ec.value() : EIO);
    const uint64_t size = GetFileSizeOf(m_outputPath);
    if (int err = CommitOutput()) return -err;
    SettleDone(size);
    m_item->progress.exchange(100);
    return 0;
}

}  // namespace pressa::mission
