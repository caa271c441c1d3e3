#include "modules/document/doc_mission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/output_file.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::mission::FinishState;
using pressa::mission::IMissionMessageSink;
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
// so the target is never half-written.
bool ReplaceWithCopy(const std::wstring& source, const std::wstring& target) {
    const int in = ::open(PathToOs(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string temp;
    int out = -1;
    for (int attempt = 0; out < 0 && attempt < 16; ++attempt) {
        temp = PathToOs(GetFolderOfPath(target)) + pressa::services::OutputTempPrefix() + PathToOs(MakeRandomAlnum(8)) +
               ".tmp";
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), PathToOs(target).c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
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

void CDocCompressMission::FailEarly(int code, const wchar_t* text) {
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
    SetError(code, TranslateText(L"text", text));
    m_record->runState.exchange(CDocInfoItem::RunState::Failed);
}

int32_t CDocCompressMission::Run() {
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->outputPath.clear();
        m_record->progress = 0;
    }
    std::wstring folder = m_settings.outputType == 0 ? GetFolderOfPath(m_record->path) : m_settings.outputdir;
    folder = WithoutOneTrailingSlash(folder) + L"/";
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    if (!CreateFolderPath(folder)) {
        FailEarly(-3, L"输出路径错误");
        return -22;
    }

    SetError(0, L"");
    m_record->runState.exchange(CDocInfoItem::RunState::Running);
    m_record->runPhase.exchange(CDocInfoItem::RunPhase::Started);

    m_outputPath = MakeUniqueFileName(folder, m_record->title, m_record->extension);
    if (m_outputPath.empty()) {
        FailEarly(-3, L"输出路径错误");
        return -22;
    }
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
    std::wstring resultSize;
    if (code == 0 && !m_stopped.load()) {
        const int64_t size = RegularFileSize(m_outputPath);
        if (size <= 0) {
            // Nothing came out although nobody reported a failure.
            code = -1;
            SetError(code, TranslateText(L"text", L"文件压缩失败"));
        } else if (size >= m_record->sourceSize && !ReplaceWithCopy(m_record->path, m_outputPath)) {
            code = -3;
            SetError(code, TranslateText(L"text", L"输出路径错误"));
        } else {
            resultSize = FormatFileSize(static_cast<uint64_t>(RegularFileSize(m_outputPath)));
        }
    }

    // The final state and a stop never interleave.
    std::lock_guard<std::mutex> stopGuard(m_stopMutex);
    if (m_stopped.load()) {
        DeleteFileSilently(m_outputPath);
        {
            std::lock_guard<std::mutex> guard(m_record->lock);
            m_record->outputPath.clear();
            m_record->resultCode = 0;
            m_record->errorText.clear();
            m_record->progress = 0;
        }
        m_record->runState.exchange(CDocInfoItem::RunState::Idle);
        m_record->runPhase.exchange(CDocInfoItem::RunPhase::NotStarted);
        return;
    }
    if (code == 0) {
        {
            std::lock_guard<std::mutex> guard(m_record->lock);
            m_record->progress = 100;
            m_record->resultSizeText = resultSize;
        }
        m_record->runState.exchange(CDocInfoItem::RunState::Done);
        return;
    }
    DeleteFileSilently(m_outputPath);
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        m_record->outputPath.clear();
    }
    m_record->runState.exchange(CDocInfoItem::RunState::Failed);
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

bool CDocCompressController::CheckOutputFolderForRun() {
    if (m_settingsRef.outputType != 1) return true;
    const bool subFolder = GlobalSetting::Instance().doneCreatDir.load();
    std::wstring folder = WithoutOneTrailingSlash(m_settingsRef.outputdir);
    if (subFolder) folder += std::wstring(L"/") + kProductDisplayName;
    std::wstring chosen = CheckOutputFolder(folder, kDocNeededBytes, kProductDisplayName, m_prompts, *m_volumes);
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
