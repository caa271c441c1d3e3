/*
 * Implements the module's two tasks on a common base that lets Cancel, from another thread, stop a
 * special reader that is running. ProbeAudioFile, used by both tasks, may first turn the source
 * into a WAV and then writes the engine's probe into the list item. CaTaskCompress::Run copies the
 * item, chooses encode parameters, converts into a temporary output through COutputFile and
 * commits it. It races Cancel through claim_, so exactly one finished report is posted.
 * CaTaskGetAudioInfo probes through its own uniquely named WAV and deletes it afterwards. Every
 * report is a heap CaTaskReport handed to the window.
 */
#include "modules/audio/ca_task.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/media_probe.h"
#include "modules/audio/ca_encode_params.h"
#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_format.h"
#include "modules/audio/ca_task_manager.h"
#include "modules/audio/readers/sa_analysis.h"
#include "services/app_messages.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::audio::CaLastEngineError;
using pressa::audio::IsReaderCandidateFormat;
using pressa::audio::kAudioFormatFlac;
using pressa::audio::kAudioFormatM4r;
using pressa::audio::kAudioFormatOgg;
using pressa::audio::kAudioFormatWav;
using pressa::services::FailureCause;
using pressa::services::FailureText;
using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;
using pressa::services::kProductDisplayName;
using pressa::services::TranslateText;

namespace {

// Hands the report to the window; when it cannot be delivered it is freed here.
void PostReport(HWND hwnd, UINT message, CaTaskReport* report) {
    pressa::kit::PostMessageOwned(hwnd, message, reinterpret_cast<WPARAM>(report), 0,
                                  [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<CaTaskReport*>(w); });
}

// NaN fails `>= 0`, so NaN and negative durations give -1. Values at or above INT_MAX clamp there;
// others truncate, e.g. 183.7 gives 183.
int DurationSeconds(double duration) {
    if (!(duration >= 0)) return -1;
    return duration >= INT_MAX ? INT_MAX : static_cast<int>(duration);
}

// The folder the output goes to, ending in '/'.
std::wstring OutputFolderFor(const CaConvertArgs& args, const std::wstring& key) {
    // Output type 0 writes next to the source (the key's folder); any other type uses args.dir.
    // One trailing separator is stripped before '/' is added, so "D:\out\" becomes "D:\out/".
    std::wstring folder = args.outputType != 0 ? args.dir : GetFolderOfPath(key);
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    folder += L'/';
    if (GlobalSetting::Instance().doneCreatDir.load()) folder += std::wstring(kProductDisplayName) + L"/";
    return folder;
}

bool IsFolder(const std::wstring& path) {
    struct stat st {};
    return ::stat(PathToOs(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- base -----------------------------------------------------------------------------------

ICaTaskBase::~ICaTaskBase() { converter.Stop(); }

// The stop flag is checked and reader_ published under the lock, so a Cancel that came first skips
// the run. One that comes later reaches the reader. reader_ is cleared under the lock, so
// CancelReader never touches a reader that has already returned. A cancel during a successful
// Convert still answers false.
bool ICaTaskBase::RunReader(ISAAnalysis& reader, const std::string& outPath) {
    {
        std::lock_guard<std::mutex> guard(readerLock_);
        if (readerStopped_) return false;
        reader_ = &reader;
    }
    bool ok = reader.Convert(outPath.c_str());
    std::lock_guard<std::mutex> guard(readerLock_);
    reader_ = nullptr;
    return ok && !readerStopped_;
}

// readerStopped_ is never reset, so every later RunReader of this task returns false at once.
void ICaTaskBase::CancelReader() {
    std::lock_guard<std::mutex> guard(readerLock_);
    readerStopped_ = true;
    if (reader_) reader_->Cancel(true);
}

// The engine reads the source itself unless a reader produces the WAV.
bool ProbeAudioFile(ICaTaskBase* task, CaAudioItem& item, const std::wstring& tempWav) {
    std::wstring readPath = item.path;
    if (!task || !task->list) return false;
    CaFileList& list = *task->list;

    // When CreateAnalysis gives no reader, the probe falls back to the source path.
    if (item.needsPreconversion && IsReaderCandidateFormat(item.sourceFormatId)) {
        std::unique_ptr<ISAAnalysis> reader = CreateAnalysis(PathToOs(item.path).c_str());
        if (reader) {
            // The engine must not read the source itself when the reader could not: it would
            // take a damaged file's readable part for the whole.
            if (!task->RunReader(*reader, PathToOs(tempWav))) return false;
            readPath = tempWav;
        }
    }

    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info(probe.Open(PathToOs(readPath).c_str()));
    // An unreadable file leaves the list here; per Remove's contract its temporary WAV goes with
    // it.
    if (!info) {
        list.Remove(item.path);
        return false;
    }
    // Already-loaded items succeed without touching the list, and `item` stays as passed in.
    if (item.infoLoaded) return true;

    // Re-reading the listed item keeps fields that other threads changed since the caller's copy
    // was taken. The media path is reset to the source, and the size comes from the source, never
    // from the temporary WAV.
    CaAudioItem updated = list.GetByKey(item.path);
    bool ok = false;
    if (!updated.IsEmpty()) {
        info->path = item.path;
        updated.media = *info;
        updated.infoLoaded = 1;
        updated.media.fileSize = static_cast<int64_t>(QueryFileSize(item.path));
        updated.durationText = FormatDuration(DurationSeconds(updated.media.duration));
        updated.sizeText = FormatFileSize(static_cast<uint64_t>(updated.media.fileSize));
        ok = list.Update(item.path, updated);
    }
    // On success the caller's copy is refreshed. If Update found no key (the item was removed
    // meanwhile), Remove is still issued for it.
    if (ok) item = list.GetByKey(item.path);
    else list.Remove(item.path);
    return ok;
}

// ---- compression ----------------------------------------------------------------------------

bool CaTaskCompress::Run() {
    // Whichever of Run and Cancel wins this exchange owns the finished report. Losing to Cancel
    // means the report is already posted, so Run does nothing.
    int32_t unclaimed = kUnclaimed;
    if (!claim_.compare_exchange_strong(unclaimed, kClaimedByRun)) return true;  // Cancel reported it
    started = 1;

    // A missing list gives an empty item, which fails with code -1 below.
    CaAudioItem item = list ? list->GetByKey(key) : CaAudioItem{};

    int32_t channels = item.media.audio.channels;
    int32_t sampleRate = item.media.audio.sampleRate;
    double value = item.media.audio.bitRateKbps;
    int32_t formatId = item.sourceFormatId;
    // Starts from the source's own channels, rate, bit rate and format; the chooser may change any
    // of them, including the format id.
    ChooseAudioEncodeParams(item, args, &channels, &sampleRate, &value, &formatId);
    const CaFormatInfo row = GetAudioFormatInfo(formatId);

    param.allowStreamCopy = 0;
    param.keepVideo = 0;
    param.channels = channels;
    param.sampleRate = sampleRate;
    param.outputFormat = formatId == kAudioFormatM4r ? "ipod" : "";
    // `value` means the Vorbis quality for ogg and the FLAC level for flac. Wav takes none, and
    // every other format takes it as kbit/s.
    if (formatId == kAudioFormatOgg) param.vorbisQuality = static_cast<int32_t>(value);
    else if (formatId == kAudioFormatFlac) param.flacCompressionLevel = static_cast<int32_t>(value);
    else if (formatId != kAudioFormatWav) param.audioBitRateKbps = value;

    int32_t code = 0;
    std::wstring input = item.path;
    if (item.IsEmpty()) {
        code = -1;
    } else if (item.needsPreconversion) {
        if (ProbeAudioFile(this, item, item.tempWavPath)) input = item.tempWavPath;
        else code = -1;
    }

    if (code == 0) {
        auto* startedReport = new CaTaskReport;
        // The started report carries the path actually converted (the temporary WAV when there is
        // one), not the list key.
        startedReport->key = input;
        PostReport(hwnd, WM_AUDIO_TASK_STARTED, startedReport);

        std::wstring folder = OutputFolderFor(args, key);
        const std::wstring title = GetFileTitleOf(item.path);
        if (int err = PrepareFolder(folder)) {
            code = FailOutput(err);
        } else if (int begun = output_.Begin(folder, row.ext.empty() ? title : title + L"." + row.ext)) {
            code = FailOutput(begun);
        } else if (!cancelled.load()) {
            const std::wstring temp = output_.TempPath();
            code = RunEngine(input, temp);
            const uint64_t outSize = QueryFileSize(temp);
            // A failure not caused by cancelling is checked against the folder, so a vanished
            // folder or a full volume replaces the engine's text.
            if (code != 0 && !cancelled.load()) {
                // A failure whose cause is the output folder (gone, or its disk full) says so.
                if (!IsFolder(folder)) code = FailOutput(ENOENT);
                else if (pressa::services::VolumeIsFull(folder)) code = FailOutput(ENOSPC);
            } else if (code == 0 && !cancelled.load() &&
                       outSize > static_cast<uint64_t>(std::max<int64_t>(item.media.fileSize, 0))) {
                // Output larger than the source (a negative size counts as 0). With the same
                // extension the source's bytes are copied over the temporary output. Otherwise the
                // task fails, because compressing gained nothing.
                if (ToLowerCopy(GetExtensionOf(key)) == ToLowerCopy(GetExtensionOf(temp))) {
                    // Same format and no gain: the user gets the source's own bytes.
                    std::error_code ec;
                    std::filesystem::copy_file(PathToOs(item.path), PathToOs(temp),
                                               std::filesystem::copy_options::overwrite_existing, ec);
                    if (ec) code = FailOutput(ec.value());
                } else {
                    text = TranslateText(L"text", L"文件已无压缩空间");
                    code = -1;
                }
            }
            // Complete and checked: the output takes its final name now, never replacing a file.
            if (code == 0 && !cancelled.load()) {
                if (int committed = output_.Commit(pressa::services::OutputNaming::Underscore1))
                    code = FailOutput(committed);
                else outputPath = output_.FinalPath();
            }
        }
    }

    // The temporary WAV is deleted whatever the outcome.
    if (!item.tempWavPath.empty()) DeleteFileSilently(item.tempWavPath);
    // A cancelled or failed output is never left behind.
    output_.Discard();
    // A cancelled task reports no output path even when code is 0.
    if (cancelled.load() || code != 0) outputPath.clear();
    PostResult(outputPath, code);
    return code == 0;
}

int CaTaskCompress::PrepareFolder(std::wstring& folder) {
    if (IsFolder(folder)) return 0;
    // The shared record remembers folders it creates; without one, a local record makes the
    // folder.
    if (runFolders) return runFolders->Create(folder);
    pressa::services::CRunFolders kept;  // made for this task alone: they stay
    return kept.Create(folder);
}

// Always answers -1 and sets the user's text from the errno.
int32_t CaTaskCompress::FailOutput(int err) {
    text = TranslateText(L"text", FailureTextOfErrno(err, FileSide::Output).c_str());
    return -1;
}

// Only a full disk or an oversized file count; every other cause keeps the engine's text.
bool CaTaskCompress::IsOutputCause(int err) {
    switch (pressa::services::CauseOfErrno(err, FileSide::Output)) {
        case FailureCause::DiskFull:
        case FailureCause::FileTooLarge:
            return true;
        default:
            return false;
    }
}

// Any non-ASCII character marks the engine's own text, which is answered unchanged. An ASCII text
// with a negative code whose magnitude is 1..4095 is read as an errno. Everything else gets the
// generic failure text.
std::wstring CaTaskCompress::EngineFailureText(int32_t code, const std::string& engineText) {
    // The engine's own table speaks Chinese; a code it does not know gets FFmpeg's English.
    const std::wstring text = Utf8ToWString(engineText);
    for (wchar_t c : text)
        if (c > 0x7F) return text;
    if (code < 0 && -code < 4096) return FailureTextOfErrno(-code, FileSide::Output);
    return FailureText(FailureCause::Failed);
}

// The engine and reader are stopped first. If Run has not claimed the task, Cancel posts the
// finished report itself with code 0 and cancelled set. Always true.
bool CaTaskCompress::Cancel() {
    converter.running = 0;
    cancelled = 1;
    CancelReader();
    int32_t unclaimed = kUnclaimed;
    if (claim_.compare_exchange_strong(unclaimed, kClaimedByCancel)) PostResult(std::wstring(), 0);
    return true;
}

// The progress handler is attached before each conversion, so progress reaches progressSink.
int32_t CaTaskCompress::RunEngine(const std::wstring& input, const std::wstring& output) {
    converter.handler = progressSink;
    int32_t rc = converter.Convert(PathToOs(input).c_str(), PathToOs(output).c_str(), param);
    // A text set earlier, e.g. by FailOutput, is kept; only a fresh failure is explained here.
    if (rc != 0 && text.empty()) {
        const std::string engineText = CaLastEngineError(converter);
        // Where in the engine it failed is for the trace; the user reads why.
        pressa::services::TraceFailure(L"audio", engineText);
        // Output-side errnos turn rc into -1 with the task's own text; other failures keep the
        // engine's code.
        if (rc < 0 && IsOutputCause(-rc)) rc = FailOutput(-rc);
        else text = EngineFailureText(rc, engineText.empty() ? pressa::engine::EngineErrorText(rc) : engineText);
    }
    converter.Stop();
    return rc;
}

void CaTaskCompress::PostResult(const std::wstring& output, int32_t code) {
    auto* report = new CaTaskReport;
    report->key = key;
    report->outputPath = output;
    report->cancelled = cancelled.load();
    report->code = code;
    report->text = text;
    PostReport(hwnd, WM_AUDIO_TASK_FINISHED, report);
}

// ---- information ----------------------------------------------------------------------------

bool CaTaskGetAudioInfo::Cancel() {
    // ReadInfo checks running only before probing; a probe already under way is stopped only
    // through CancelReader.
    running = 0;
    CancelReader();
    return true;
}

// No manager answers true with nothing done; an item no longer listed answers false.
bool CaTaskGetAudioInfo::ReadInfo() {
    if (!manager) return true;
    CaAudioItem item = manager->files.GetByKey(path);
    if (item.IsEmpty()) return false;
    if (running.load() == 0) return false;

    std::wstring probeWav;
    // The probe converts into a fresh, reserved name beside the item's tempWavPath, e.g.
    // ".../cache/7.wav". That leaves the item's own reserved WAV for compression.
    if (item.needsPreconversion) {
        probeWav = MakeUniqueFilePath(GetFolderOfPath(item.tempWavPath) + NextSerialText() + L"." +
                                      GetExtNoDot(item.tempWavPath));
    }
    const bool ok = ProbeAudioFile(this, item, probeWav);
    if (item.needsPreconversion) DeleteFileSilently(probeWav);
    return ok;
}
