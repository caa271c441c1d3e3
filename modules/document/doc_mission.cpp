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

std::wstring WithoutOneTrailingSlash(std::wstring folder) {
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    return folder;
}

// Size of the regular file at the path; -1 when there is none.
int64_t RegularFileSize(const std::wstring& path) {
    struct stat st {};
    if (::stat(PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// Replaces the file at `target` by a copy of `source`: the copy is written beside the target
// under a short temporary name (the target's own may be near NAME_MAX) and renamed over it,
// so the target is never half-written. 0, or the errno and the side it came from.
int ReplaceWithCopy(const std::wstring& source, const std::wstring& target, FileSide& side) {
    side = FileSide::Source;
    const int in = ::open(PathToOs(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    side = FileSide::Output;
    std::string temp;
    int out = -1;
    int err = 0;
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
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            side = FileSide::Source;
        }
        if (n <= 0) break;
        for (ssize_t done = 0; err == 0 && done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : EIO;
            else done += w;
        }
        if (err != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), PathToOs(target).c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

}  // namespace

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
    : m_record(record), m_settings(settings) {}

void CDocCompressMission::SetProgress(double percent) {
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->progress = percent;
}

void CDocCompressMission::SetError(int code, const std::wstring& text) {
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->resultCode = code;
    m_record->errorText = text;
}

void CDocCompressMission::FailEarly(int code, const std::wstring& text) {
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
    SetError(code, TranslateText(L"text", text.c_str()));
    m_record->runState.exchange(CDocInfoItem::RunState::Failed);
    DoneWithSource();
}

int CDocCompressMission::PrepareFolder(const std::wstring& folder) {
    struct stat st {};
    if (::stat(PathToOs(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    if (m_runFolders) return m_runFolders->Create(folder);
    pressa::services::CRunFolders kept;  // made for this mission alone: they stay
    return kept.Create(folder);
}

std::wstring CDocCompressMission::OutputFolderFailureText() const {
    struct stat st {};
    if (m_folder.empty()) return {};
    if (::stat(PathToOs(m_folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FailureText(FailureCause::OutputFolderMissing);
    if (pressa::services::VolumeIsFull(m_folder)) return FailureText(FailureCause::DiskFull);
    return {};
}

void CDocCompressMission::DoneWithSource() { m_record->CloseSource(); }

int32_t CDocCompressMission::Run() {
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->outputPath.clear();
        m_record->progress = 0;
    }
    std::wstring folder = m_settings.outputType == 0 ? GetFolderOfPath(m_record->path) : m_settings.outputdir;
    folder = WithoutOneTrailingSlash(folder) + L"/";
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    m_folder = folder;
    if (int err = PrepareFolder(folder)) {
        FailEarly(-3, FailureTextOfErrno(err, FileSide::Output));
        return -22;
    }

    SetError(0, L"");
    m_record->runState.exchange(CDocInfoItem::RunState::Running);
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::Started);

    // The result is written under a temporary name; its final name is chosen when it is done.
    const std::wstring wanted =
        m_record->extension.empty() ? m_record->title : m_record->title + L"." + m_record->extension;
    if (int err = m_output.Begin(folder, wanted)) {
        FailEarly(-3, FailureTextOfErrno(err, FileSide::Output));
        return -22;
    }
    m_outputPath = m_output.TempPath();
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->outputPath = m_outputPath;
    }
    // A stop that came before the compression began leaves nothing to do.
    if (!m_stopped.load()) Compress(m_outputPath);
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
    Settle();
    return 0;
}

void CDocCompressMission::Settle() {
    int code = 0;
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        code = m_record->resultCode;
    }
    uint64_t resultSize = 0;
    if (code == 0 && !m_stopped.load()) {
        const int64_t size = RegularFileSize(m_outputPath);
        FileSide side = FileSide::Output;
        if (size <= 0) {
            // Nothing came out although nobody reported a failure.
            code = -1;
            const std::wstring why = OutputFolderFailureText();
            SetError(code, why.empty() ? TranslateText(L"text", L"文件压缩失败") : why);
        } else if (size >= m_record->sourceSize) {
            if (int err = ReplaceWithCopy(m_record->path, m_outputPath, side)) {
                code = -3;
                SetError(code, TranslateText(L"text", FailureTextOfErrno(err, side).c_str()));
            }
        }
        if (code == 0) resultSize = static_cast<uint64_t>(std::max<int64_t>(RegularFileSize(m_outputPath), 0));
    } else if (code != 0 && !m_stopped.load()) {
        // A failure whose real cause is the output folder says so.
        const std::wstring why = OutputFolderFailureText();
        if (!why.empty()) SetError(code, why);
    }

    // The final state and a stop never interleave.
    std::lock_guard<std::mutex> stopGuard(m_stopMutex);
    if (m_stopped.load()) {
        m_output.Discard();
        {
            std::lock_guard<std::mutex> guard(m_record->lock);
            m_record->outputPath.clear();
            m_record->resultCode = 0;
            m_record->errorText.clear();
            m_record->progress = 0;
        }
        m_record->runState.exchange(CDocInfoItem::RunState::Idle);
        m_record->runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
        DoneWithSource();
        return;
    }
    if (code == 0) {
        // Complete and checked: the result takes its final name now, never replacing a file.
        if (int err = m_output.Commit(pressa::services::OutputNaming::Underscore1)) {
            code = -3;
            SetError(code, TranslateText(L"text", FailureTextOfErrno(err, FileSide::Output).c_str()));
        } else {
            m_outputPath = m_output.FinalPath();
            {
                std::lock_guard<std::mutex> guard(m_record->lock);
                m_record->outputPath = m_outputPath;
                m_record->progress = 100;
                m_record->resultSizeText = FormatFileSize(resultSize);
            }
            m_record->runState.exchange(CDocInfoItem::RunState::Done);
            DoneWithSource();
            return;
        }
    }
    m_output.Discard();
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->outputPath.clear();
    }
    m_record->runState.exchange(CDocInfoItem::RunState::Failed);
    DoneWithSource();
}

bool CDocCompressMission::Stop() {
    std::lock_guard<std::mutex> stopGuard(m_stopMutex);
    if (m_record->runState.load() == CDocInfoItem::RunState::Done) return true;
    m_stopped.store(true);
    CancelCompression();
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
    m_record->runState.exchange(CDocInfoItem::RunState::Idle);
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->resultCode = -1;
        m_record->errorText = StopText();
        m_record->outputPath.clear();
    }
    return true;
}

// ---- controller -----------------------------------------------------------------------------

CDocCompressController::CDocCompressController(IMissionMessageSink* sink, CDocOutParamBase& settings)
    : m_manager(this, sink), m_sink(sink), m_settingsRef(settings), m_volumes(&SystemVolumeInfo()) {}

CDocCompressMission* CDocCompressController::WithRunFolders(CDocCompressMission* mission) {
    if (mission) mission->SetRunFolders(m_runFolders);
    return mission;
}

void CDocCompressController::RunEnded(bool anySucceeded) {
    if (anySucceeded) m_runFolders->Forget();
    else m_runFolders->RemoveCreatedIfEmpty();
}

bool CDocCompressController::CheckOutputFolderForRun() {
    if (m_settingsRef.outputType != 1) return true;
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = WithoutOneTrailingSlash(m_settingsRef.outputdir);
    if (subFolder) folder += std::wstring(L"/") + kProductDisplayName;
    std::wstring chosen =
        CheckOutputFolder(folder, kDocNeededBytes, kProductDisplayName, m_prompts, *m_volumes, m_runFolders.get());
    if (chosen.empty()) return false;
    if (subFolder) {
        auto cutLast = [](std::wstring& path) {
            const size_t slash = path.rfind(L'/');
            if (slash != std::wstring::npos) path.erase(slash);
        };
        cutLast(chosen);
        cutLast(folder);
    }
    if (chosen != folder) {
        m_settingsRef.outputdir = chosen + L"/";
        m_sink->PostMissionMessage(WM_OUTDIR_CHANGED, subFolder ? 1 : 0, 0);
    }
    return true;
}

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
    if (operation != CDocInfoItem::RunPhase::NotStarted && operation != CDocInfoItem::RunPhase::Ended) {
        m_manager.RemoveMission(record);
        return;
    }
    if (!CheckOutputFolderForRun()) return;
    ResetForStart(*record);
    m_manager.AddMission(record);
}

bool CDocCompressController::StartList(const std::vector<CDocInfoItem*>& records) {
    if (records.empty()) return false;
    if (!CheckOutputFolderForRun()) return false;
    for (CDocInfoItem* record : records) {
        if (!record) continue;
        ResetForStart(*record);
        m_manager.AddMission(record);
    }
    return true;
}

}  // namespace pressa::document
