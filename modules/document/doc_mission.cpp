/*
 * Runs one document compression from start to settled result and queues such runs. Run resolves
 * the output folder (beside the source or the chosen one, plus an optional product subfolder),
 * creates it when missing, opens a temporary output through COutputFile and hands it to the
 * module's Compress. Settle then checks the result, puts a copy of the source in its place when
 * compression did not shrink it, and commits or discards the file. Stop and Settle share
 * stopMutex_, so a stop and the final state never interleave. The controller checks the output
 * folder once per start, resets each record and queues it with the manager, and tidies the folders
 * a run made when the run ends.
 */
#include "modules/document/doc_mission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "services/app_messages.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/output_file.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::mission::FinishState;
using pressa::mission::IMissionMessageSink;
using pressa::services::FailureCause;
using pressa::services::FailureText;
using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;
using pressa::services::kProductDisplayName;
using pressa::services::SystemVolumeInfo;
using pressa::services::TranslateText;

namespace pressa::document {

namespace {

// Removes at most one trailing separator, so "a/b/" and "a/b" both become "a/b"; a folder ending
// in two separators keeps one.
std::wstring WithoutOneTrailingSlash(std::wstring folder) {
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    return folder;
}

// Size of the regular file at the path; -1 when there is none.
int64_t RegularFileSize(const std::wstring& path) {
    struct stat st {};
    // stat follows symbolic links; a missing path, a directory or any other non-regular file gives
    // -1.
    if (::stat(PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// Replaces the file at `target` by a copy of `source`: the copy is written beside the target
// under a short temporary name (the target's own may be near NAME_MAX) and renamed over it,
// so the target is never half-written. 0, or the errno and the side it came from.
int ReplaceWithCopy(const std::wstring& source, const std::wstring& target, FileSide& side) {
    // side names where a failure comes from: Source while the source opens, Output from the
    // temporary file on, and back to Source for a failed read.
    side = FileSide::Source;
    const int in = ::open(PathToOs(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    side = FileSide::Output;
    std::string temp;
    int out = -1;
    int err = 0;
    // Up to 16 random names are tried; O_EXCL makes an existing name fail with EEXIST, the only
    // error that retries. Any other error, or 16 collisions, ends the copy with that errno.
    for (int attempt = 0; out < 0 && attempt < 16; ++attempt) {
        temp = PathToOs(GetFolderOfPath(target)) + pressa::services::OutputTempPrefix() + PathToOs(MakeRandomAlnum(8)) +
               ".tmp";
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = out < 0 ? errno : 0;
        if (out < 0 && err != EEXIST) break;
    }
    if (out < 0) {
        ::close(in);
        return err;
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried; a read error is put on the source, and n <= 0 (end of
        // file or error) ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            side = FileSide::Source;
        }
        if (n <= 0) break;
        // Writes until all n bytes are out: a short write advances done, an interrupted one
        // retries, and a write of zero bytes counts as EIO so the loop cannot spin.
        for (ssize_t done = 0; err == 0 && done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : EIO;
            else done += w;
        }
        if (err != 0) break;
    }
    ::close(in);
    // close can report an error of earlier writes, so it counts when nothing had failed yet.
    if (::close(out) != 0 && err == 0) err = errno;
    // The temporary sits in the target's folder, so rename swaps the new content in whole on the
    // same file system.
    if (err == 0 && ::rename(temp.c_str(), PathToOs(target).c_str()) != 0) err = errno;
    // After any failure, a failed rename included, the temporary is removed and the target keeps
    // its earlier content.
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

}  // namespace

// The mission keeps these values by value, so options changed on the page after queueing do not
// affect a queued file.
CDocMissionSettings CDocMissionSettings::From(const CDocOutParamBase& param) {
    CDocMissionSettings s;
    s.outputdir = param.outputdir;
    s.outputType = param.outputType;
    s.model = param.model;
    s.level = param.level;
    s.ratio = param.ratio;
    return s;
}

// ---- mission --------------------------------------------------------------------------------

CDocCompressMission::CDocCompressMission(CDocInfoItem* record, const CDocMissionSettings& settings)
    : record_(record), settings_(settings) {}

void CDocCompressMission::SetProgress(double percent) {
    std::lock_guard<std::mutex> guard(record_->lock);
    record_->progress = percent;
}

void CDocCompressMission::SetError(int code, const std::wstring& text) {
    std::lock_guard<std::mutex> guard(record_->lock);
    record_->resultCode = code;
    record_->errorText = text;
}

// The error text is stored before runState turns Failed, so the record never shows Failed without
// its text.
void CDocCompressMission::FailEarly(int code, const std::wstring& text) {
    record_->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
    SetError(code, TranslateText(L"text", text.c_str()));
    record_->runState.exchange(CDocInfoItem::RunState::Failed);
    DoneWithSource();
}

// An existing directory needs nothing. With the run's folders set, a folder created here is
// remembered there and RunEnded may remove it again.
int CDocCompressMission::PrepareFolder(const std::wstring& folder) {
    struct stat st {};
    if (::stat(PathToOs(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    if (runFolders_) return runFolders_->Create(folder);
    pressa::services::CRunFolders kept;  // made for this mission alone: they stay
    return kept.Create(folder);
}

// Only Settle calls this, after a failure or an empty output. With no folder yet there is no text,
// and a missing folder is reported before a full disk.
std::wstring CDocCompressMission::OutputFolderFailureText() const {
    struct stat st {};
    if (folder_.empty()) return {};
    if (::stat(PathToOs(folder_).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FailureText(FailureCause::OutputFolderMissing);
    if (pressa::services::VolumeIsFull(folder_)) return FailureText(FailureCause::DiskFull);
    return {};
}

void CDocCompressMission::DoneWithSource() { record_->CloseSource(); }

int32_t CDocCompressMission::Run() {
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->outputPath.clear();
        record_->progress = 0;
    }
    // outputType 0 writes beside the source and any other value into the chosen folder; e.g. a
    // source in "/d/" with doneCreatDir on gives "/d/" plus the product name plus "/".
    std::wstring folder = settings_.outputType == 0 ? GetFolderOfPath(record_->path) : settings_.outputdir;
    folder = WithoutOneTrailingSlash(folder) + L"/";
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    // Kept so OutputFolderFailureText can later blame the folder for a failure.
    folder_ = folder;
    // A folder that cannot be made fails before the record is marked Running: -3 goes into the
    // record, -22 back to the caller.
    if (int err = PrepareFolder(folder)) {
        FailEarly(-3, FailureTextOfErrno(err, FileSide::Output));
        return -22;
    }

    // Clears any earlier error before the record shows Running.
    SetError(0, L"");
    record_->runState.exchange(CDocInfoItem::RunState::Running);
    record_->runPhase.exchange(CDocInfoItem::RunPhase::Started);

    // The result is written under a temporary name; its final name is chosen when it is done.
    const std::wstring wanted =
        record_->extension.empty() ? record_->title : record_->title + L"." + record_->extension;
    if (int err = output_.Begin(folder, wanted)) {
        FailEarly(-3, FailureTextOfErrno(err, FileSide::Output));
        return -22;
    }
    // The temporary path is published at once and cleared again unless the result commits.
    outputPath_ = output_.TempPath();
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->outputPath = outputPath_;
    }
    // A stop that came before the compression began leaves nothing to do.
    if (!stopped_.load()) Compress(outputPath_);
    // The phase is Ended before Settle, which alone picks the final state.
    record_->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
    Settle();
    return 0;
}

// Reads the code the compressor left, then decides: a success is checked for size, a failure may
// be replaced by its folder cause, and a stop clears everything.
void CDocCompressMission::Settle() {
    int code = 0;
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        code = record_->resultCode;
    }
    uint64_t resultSize = 0;
    if (code == 0 && !stopped_.load()) {
        const int64_t size = RegularFileSize(outputPath_);
        FileSide side = FileSide::Output;
        // A missing or empty output (size -1 or 0) with code 0 becomes failure -1.
        if (size <= 0) {
            // Nothing came out although nobody reported a failure.
            code = -1;
            const std::wstring why = OutputFolderFailureText();
            SetError(code, why.empty() ? TranslateText(L"text", L"文件压缩失败") : why);
        } else if (size >= record_->sourceSize) {
            if (int err = ReplaceWithCopy(record_->path, outputPath_, side)) {
                code = -3;
                SetError(code, TranslateText(L"text", FailureTextOfErrno(err, side).c_str()));
            }
        }
        // The size is read again because the copy may have changed it; a failed stat counts as 0.
        if (code == 0) resultSize = static_cast<uint64_t>(std::max<int64_t>(RegularFileSize(outputPath_), 0));
    } else if (code != 0 && !stopped_.load()) {
        // A failure whose real cause is the output folder says so.
        const std::wstring why = OutputFolderFailureText();
        if (!why.empty()) SetError(code, why);
    }

    // The final state and a stop never interleave.
    std::lock_guard<std::mutex> stopGuard(stopMutex_);
    // A stop from any point of the run wins over the computed result: the output is discarded, the
    // record returns to Idle and NotStarted, and the code and text Stop left are cleared.
    if (stopped_.load()) {
        output_.Discard();
        {
            std::lock_guard<std::mutex> guard(record_->lock);
            record_->outputPath.clear();
            record_->resultCode = 0;
            record_->errorText.clear();
            record_->progress = 0;
        }
        record_->runState.exchange(CDocInfoItem::RunState::Idle);
        record_->runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
        DoneWithSource();
        return;
    }
    if (code == 0) {
        // Complete and checked: the result takes its final name now, never replacing a file.
        if (int err = output_.Commit(pressa::services::OutputNaming::Underscore1)) {
            code = -3;
            SetError(code, TranslateText(L"text", FailureTextOfErrno(err, FileSide::Output).c_str()));
        } else {
            outputPath_ = output_.FinalPath();
            {
                std::lock_guard<std::mutex> guard(record_->lock);
                record_->outputPath = outputPath_;
                record_->progress = 100;
                record_->resultSizeText = FormatFileSize(resultSize);
            }
            record_->runState.exchange(CDocInfoItem::RunState::Done);
            DoneWithSource();
            return;
        }
    }
    // Reached by every failure, a failed commit included: the temporary file goes away and the
    // record shows Failed.
    output_.Discard();
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->outputPath.clear();
    }
    record_->runState.exchange(CDocInfoItem::RunState::Failed);
    DoneWithSource();
}

// stopped_ is set before the compression is cancelled, so Run skips Compress if it has not begun
// and Settle takes the stop branch. Until Settle runs, the record carries code -1 and StopText.
bool CDocCompressMission::Stop() {
    std::lock_guard<std::mutex> stopGuard(stopMutex_);
    // Checked under stopMutex_, which Settle holds while it sets Done, so a stop either finds the
    // record Done or keeps Settle from committing.
    if (record_->runState.load() == CDocInfoItem::RunState::Done) return true;
    stopped_.store(true);
    CancelCompression();
    record_->runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
    record_->runState.exchange(CDocInfoItem::RunState::Idle);
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->resultCode = -1;
        record_->errorText = StopText();
        record_->outputPath.clear();
    }
    return true;
}

// ---- controller -----------------------------------------------------------------------------

CDocCompressController::CDocCompressController(IMissionMessageSink* sink, CDocOutParamBase& settings)
    : manager_(this, sink), sink_(sink), settingsRef_(settings), volumes_(&SystemVolumeInfo()) {}

// Returns the mission itself so CreateMission can pass it on; null passes through untouched.
CDocCompressMission* CDocCompressController::WithRunFolders(CDocCompressMission* mission) {
    if (mission) mission->SetRunFolders(runFolders_);
    return mission;
}

// With any success every folder the run made is kept; with none, the empty ones it created are
// removed.
void CDocCompressController::RunEnded(bool anySucceeded) {
    if (anySucceeded) runFolders_->Forget();
    else runFolders_->RemoveCreatedIfEmpty();
}

// Only outputType 1 is checked here. With doneCreatDir the product subfolder is the folder
// checked, needing kDocNeededBytes (100 MiB).
bool CDocCompressController::CheckOutputFolderForRun() {
    if (settingsRef_.outputType != 1) return true;
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = WithoutOneTrailingSlash(settingsRef_.outputdir);
    if (subFolder) folder += std::wstring(L"/") + kProductDisplayName;
    std::wstring chosen =
        CheckOutputFolder(folder, kDocNeededBytes, kProductDisplayName, prompts_, *volumes_, runFolders_.get());
    // Empty means the run is declined, and no record is touched.
    if (chosen.empty()) return false;
    // The subfolder is cut from both sides before comparing, so outputdir keeps the parent: e.g.
    // "/out/" plus product replaced by "/x/" plus product stores "/x/".
    if (subFolder) {
        auto cutLast = [](std::wstring& path) {
            const size_t slash = path.rfind(L'/');
            if (slash != std::wstring::npos) path.erase(slash);
        };
        cutLast(chosen);
        cutLast(folder);
    }
    if (chosen != folder) {
        settingsRef_.outputdir = chosen + L"/";
        // The first parameter tells the page whether the subfolder was part of the check.
        sink_->PostMissionMessage(WM_OUTDIR_CHANGED, subFolder ? 1 : 0, 0);
    }
    return true;
}

// Phase and state first, then the shown fields under the lock; finishState is NotFinished again
// until the mission ends.
void CDocCompressController::ResetForStart(CDocInfoItem& record) {
    record.runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
    record.runState.exchange(CDocInfoItem::RunState::Idle);
    std::lock_guard<std::mutex> guard(record.lock);
    record.progress = 0;
    record.resultSizeText = L"--";
    record.finishState = FinishState::NotFinished;
    record.resultCode = 0;
    record.errorText.clear();
}

void CDocCompressController::Start(CDocInfoItem* record, CDocInfoItem::RunPhase operation) {
    if (!record) return;
    // Any other operation means the row is running, so its mission is removed from the manager
    // instead of queued.
    if (operation != CDocInfoItem::RunPhase::NotStarted && operation != CDocInfoItem::RunPhase::Ended) {
        manager_.RemoveMission(record);
        return;
    }
    // A declined folder leaves the record as it was.
    if (!CheckOutputFolderForRun()) return;
    ResetForStart(*record);
    manager_.AddMission(record);
}

bool CDocCompressController::StartList(const std::vector<CDocInfoItem*>& records) {
    if (records.empty()) return false;
    if (!CheckOutputFolderForRun()) return false;
    for (CDocInfoItem* record : records) {
        // Null entries are skipped; the folder was checked once for the whole list.
        if (!record) continue;
        ResetForStart(*record);
        manager_.AddMission(record);
    }
    return true;
}

}  // namespace pressa::document
