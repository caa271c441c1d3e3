/*
 * Checks and prepares output folders and carries a mission's output from a temporary file to its
 * final name, writing the outcome into the record. The controller checks the chosen folder before
 * it resets records and queues them with its manager. It hands every mission it makes the same
 * shared CRunFolders, so folders made during a run can be removed at its end when nothing
 * succeeded. Each settling step writes the record's atomics first and then its texts under the
 * record's lock.
 */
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

// Only '/' is searched, which is the separator this file appends; a path without one is left as it
// is.
void CutLastComponent(std::wstring& folder) {
    size_t slash = folder.rfind(L'/');
    if (slash != std::wstring::npos) folder.erase(slash);
}

// Paths reach the system as UTF-8 whatever the process's locale.
std::filesystem::path NativePath(const std::wstring& path) { return std::filesystem::path(PathToOs(path)); }

// The error_code form reports a missing or unreadable path as false instead of throwing.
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
    // Example: outdir "D:/out/" becomes "D:/out/P", where P is kProductDisplayName, and that is
    // the folder checked.
    if (subFolder) folder += L"/" + std::wstring(kProductDisplayName);
    std::wstring checked = CheckOutputFolder(folder, neededBytes, kProductDisplayName, prompts, volumes, made);
    if (checked.empty()) return false;
    // Both sides lose the product level before they are compared, so an accepted "E:/x/P" is
    // stored as "E:/x/". PrepareMissionOutputFolder adds the sub-folder again later.
    if (subFolder) {
        CutLastComponent(folder);
        CutLastComponent(checked);
    }
    // Equal paths leave outdir untouched, trailing separator included, and post nothing.
    if (checked != folder) {
        outdir = checked + L"/";
        sink->PostMissionMessage(WM_OUTDIR_CHANGED, subFolder ? 1 : 0, 0);
    }
    return true;
}

std::wstring PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source) {
    std::wstring folder;
    // Any nonzero errno becomes an empty string, so this form does not keep the reason.
    return PrepareMissionOutputFolder(outdir, outputType, source, folder, nullptr) == 0 ? folder : std::wstring();
}

int PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source,
                               std::wstring& folder, pressa::services::CRunFolders* made) {
    // Any outputType other than 0 writes into outdir.
    folder = outputType == 0 ? GetFolderOfPath(source) : outdir;
    DropTrailingSeparator(folder);
    folder += L'/';
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    // An existing folder returns 0 without being recorded, so only levels made by this call can be
    // removed later.
    if (FolderExists(folder)) return 0;
    if (made) return made->Create(folder);
    pressa::services::CRunFolders kept;  // made for this mission alone: they stay
    return kept.Create(folder);
}

// ---- controller -----------------------------------------------------------------------------

CPOutputControler::CPOutputControler(IMissionMessageSink* sink, IUIShareCustom* prompts, const IVolumeInfo& volumes,
                                     uint64_t neededBytes)
    : sink_(sink), prompts_(prompts), volumes_(volumes), neededBytes_(neededBytes), manager_(this, sink) {}

bool CPOutputControler::CheckFolder() {
    // ChosenOutputFolder returns a reference, so a proposal the user accepts rewrites the setting
    // itself.
    return CheckMissionOutputFolder(ChosenOutputFolder(), neededBytes_, sink_, prompts_, volumes_, runFolders_.get());
}

void CPOutputControler::ResetAndQueue(CPInfoItem* item) {
    item->ResetForRun();
    manager_.AddMission(item);
}

bool CPOutputControler::Start(CPInfoItem* item, CPInfoItem::RunState op) {
    // StartRow passes the record's current run state. The same call therefore starts an idle or
    // finished file and cancels a queued or running one.
    if (op != CPInfoItem::RunState::Idle && op != CPInfoItem::RunState::Finished) {
        manager_.RemoveMission(item);
        return false;
    }
    // Only output type 1 needs the chosen folder checked. A refusal leaves the record neither
    // reset nor queued.
    if (OutputType() == 1 && !CheckFolder()) return false;
    ResetAndQueue(item);
    return false;
}

CPOutputMission* CPOutputControler::WithRunFolders(CPOutputMission* mission) {
    if (mission) mission->SetRunFolders(runFolders_);
    return mission;
}

void CPOutputControler::RunEnded(bool anySucceeded) {
    if (anySucceeded) runFolders_->Forget();
    else runFolders_->RemoveCreatedIfEmpty();
}

bool CPOutputControler::StartList(const std::vector<CPInfoItem*>& items) {
    if (items.empty()) return false;
    // The folder is checked once for the whole list, and a refusal queues none of it.
    if (OutputType() == 1 && !CheckFolder()) return false;
    for (CPInfoItem* item : items) ResetAndQueue(item);
    return true;
}

// ---- mission --------------------------------------------------------------------------------

bool CPOutputMission::Stop() {
    // Taking lock_ orders Stop against the settling step; once the record is Finished, the cancel
    // flag stays unset.
    std::lock_guard<std::mutex> guard(lock_);
    OnStopLocked();
    if (item_->runState.load() != CPInfoItem::RunState::Finished) cancel_.store(true);
    return true;
}

int32_t CPOutputMission::FailOutputPath() {
    // Unlike SettleFailed, this also marks the run Finished, which Start accepts for a rerun.
    item_->runState.exchange(CPInfoItem::RunState::Finished);
    item_->resultState.exchange(CPInfoItem::ResultState::Failed);
    std::lock_guard<std::mutex> guard(item_->lock);
    item_->errorCode = kMissionErrorOutputPath;
    item_->errorText = MissionText(L"输出路径错误");
    return -22;
}

int32_t CPOutputMission::FailOutput(int err) {
    item_->runState.exchange(CPInfoItem::RunState::Finished);
    item_->resultState.exchange(CPInfoItem::ResultState::Failed);
    std::lock_guard<std::mutex> guard(item_->lock);
    item_->errorCode = kMissionErrorOutputPath;
    item_->errorText = MissionText(FailureTextOfErrno(err, FileSide::Output).c_str());
    return -22;
}

int CPOutputMission::PrepareFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source,
                                   std::wstring& folder) {
    return PrepareMissionOutputFolder(outdir, outputType, source, folder, runFolders_.get());
}

int CPOutputMission::BeginOutput(const std::wstring& folder, const std::wstring& title, const std::wstring& ext) {
    std::lock_guard<std::mutex> guard(lock_);
    // Example: title "clip" with ext "gif" gives "clip.gif"; an empty ext uses the title alone.
    const int err = output_.Begin(folder, ext.empty() ? title : title + L"." + ext);
    // On failure outputPath_ is cleared rather than left naming an earlier file.
    outputPath_ = err == 0 ? output_.TempPath() : std::wstring();
    return err;
}

int CPOutputMission::CommitOutput() {
    const int err = output_.Commit(pressa::services::OutputNaming::Underscore1);
    // The record's copy is written under its lock, the same lock the list rows read under; a
    // failed commit leaves both paths empty.
    outputPath_ = err == 0 ? output_.FinalPath() : std::wstring();
    std::lock_guard<std::mutex> guard(item_->lock);
    item_->outputPath = outputPath_;
    return err;
}

int32_t CPOutputMission::SettleCommitted(uint64_t size) {
    // A commit error becomes kMissionErrorOutputPath with the errno's text. The record then gets
    // neither a size nor progress 100.
    if (int err = CommitOutput())
        return SettleFailed(kMissionErrorOutputPath, MissionText(FailureTextOfErrno(err, FileSide::Output).c_str()));
    SettleDone(size);
    item_->progress.exchange(100);
    return 0;
}

void CPOutputMission::DropOutput() {
    output_.Discard();
    outputPath_.clear();
    std::lock_guard<std::mutex> guard(item_->lock);
    item_->outputPath.clear();
}

int32_t CPOutputMission::SettleCancelled() {
    // Idle and None put the record back where a fresh Start accepts it.
    item_->runState.exchange(CPInfoItem::RunState::Idle);
    item_->resultState.exchange(CPInfoItem::ResultState::None);
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        item_->errorCode = kMissionErrorCancelled;
        item_->errorText = MissionText(L"用户停止");
    }
    // DropOutput runs after the texts are written and outside the record lock, because it takes
    // that lock itself.
    DropOutput();
    return kMissionErrorCancelled;
}

int32_t CPOutputMission::SettleFailed(int32_t code, const std::wstring& text) {
    item_->resultState.exchange(CPInfoItem::ResultState::Failed);
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        item_->errorCode = code;
        item_->errorText = text;
    }
    DropOutput();
    return code;
}

void CPOutputMission::SetResultSize(uint64_t size) {
    std::lock_guard<std::mutex> guard(item_->lock);
    item_->resultSizeText = FormatFileSize(size);
}

void CPOutputMission::SettleDone(uint64_t size) {
    SetResultSize(size);
    item_->resultState.exchange(CPInfoItem::ResultState::Done);
}

int32_t CPOutputMission::SettleWithSourceCopy() {
    std::wstring source;
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        source = item_->path;
    }
    std::error_code ec;
    // overwrite_existing lets the copy replace the temporary file that BeginOutput set up at
    // outputPath_.
    std::filesystem::copy_file(NativePath(source), NativePath(outputPath_),
                               std::filesystem::copy_options::overwrite_existing, ec);
    // An error value of 0 is mapped to EIO, so a failure is always negative and never reads as
    // success; the record is not touched here.
    if (ec) return -(ec.value() ? ec.value() : EIO);
    // The size is read from the temporary file before the commit gives it its final name.
    const uint64_t size = GetFileSizeOf(outputPath_);
    if (int err = CommitOutput()) return -err;
    SettleDone(size);
    item_->progress.exchange(100);
    return 0;
}

}  // namespace pressa::mission
