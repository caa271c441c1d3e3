/*
 * Recompresses one listed video. Run copies the record's settings under its lock, prepares the
 * output folder and a temporary output under the chosen extension, and hands both paths to the
 * engine. Settle then releases the converter, marks the record finished and ends in one of four
 * ways: cancelled, failed, committed, or, when the output is not smaller than the source, replaced
 * by a copy of the source. Engine failures reach the user through UserTextOf.
 */
#include "modules/video/video_mission.h"

#include "engine/engine_error.h"
#include "modules/mission/info_item.h"
#include "modules/video/video_options.h"
#include "modules/video/video_settings.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::engine::EngineErrorText;
using pressa::mission::MissionText;
using pressa::services::FailureText;
using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;
using pressa::video::BuildVideoConvertParam;
using pressa::video::kVideoErrorOutputPath;
using pressa::video::VideoJob;
using pressa::video::VideoOutputExtension;

namespace {

// Compares ASCII letters without regard to case and every other character exactly, so "MP4"
// matches "mp4".
bool SameExtension(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

CVVideoCompressMission::CVVideoCompressMission(CPInfoItem* item, const CVVideoOutParam& param)
    : CPOutputMission(item),
      useHwEncoder_(GlobalSetting::Instance().videoHw.load()),
      outputFormat_(param.OutputFormat),
      outdir_(param.outdir),
      outputType_(param.outputType),
      converter_(std::make_unique<MCConverter>()) {
    converter_->handler = this;
}

CVVideoCompressMission::~CVVideoCompressMission() = default;

int32_t CVVideoCompressMission::Run() {
    CPInfoItem* item = item_;
    std::wstring source, title;
    bool writable;
    VideoJob job;
    {
        // All of the record's inputs are taken in one locked copy, and the last run's output path
        // is cleared.
        std::lock_guard<std::mutex> guard(item->lock);
        item->outputPath.clear();
        source = item->path;
        title = item->title;
        writable = item->sourceFormatWritable;
        job.mode = item->videoMode;
        job.percent = item->percent;
        job.targetVideoBitRate = item->targetVideoBitRate;
        job.frameRateNum = item->frameRateNum;
        job.frameRateDen = item->frameRateDen;
        job.hasSubtitles = item->hasSubtitles;
        job.audioKbps = item->audioKbps;
    }
    job.useHwEncoder = useHwEncoder_;
    // Stopped before it started: nothing to do but settle.
    if (cancel_.load()) return Settle(0, {});

    if (int err = PrepareFolder(outdir_, outputType_, source, folder_)) return FailOutput(err);
    job.outputExtension = VideoOutputExtension(outputFormat_, writable, source);
    if (int err = BeginOutput(folder_, title, job.outputExtension)) return FailOutput(err);

    // A Stop from here on reaches the engine through its running flag.
    int32_t result = converter_->Convert(PathToOs(source), PathToOs(outputPath_), BuildVideoConvertParam(job));
    // GetErrorText is evaluated before Settle resets the converter, so the engine's text is still
    // there; an empty text is filled in by Fail.
    return Settle(result, result != 0 ? GetErrorText() : std::wstring());
}

std::wstring CVVideoCompressMission::GetErrorText() const {
    if (!converter_ || !converter_->stateMachine) return {};
    const MCErrorInfo& error = converter_->stateMachine->error;
    if (error.module.empty() || error.text.empty()) return {};
    // Where in the engine it failed is for the trace; the user reads why.
    pressa::services::TraceFailure(L"video " + Utf8ToWString(error.module), error.text);
    return UserTextOf(error.code, Utf8ToWString(error.text));
}

// A frame-too-large code has its own text. Any character above 0x7F marks the engine's own text,
// which is kept as is. Otherwise a code from -1 to -4095 is read as minus an errno value, so -2
// gives the output-side text of errno 2; anything else gets the generic failure text.
std::wstring CVVideoCompressMission::UserTextOf(int32_t code, const std::wstring& engineText) {
    if (code == pressa::engine::kEngineErrorFrameTooLarge)
        return FailureText(pressa::services::FailureCause::FrameTooLarge);
    // The engine's own table speaks Chinese; a code it does not know gets FFmpeg's English.
    for (wchar_t c : engineText)
        if (c > 0x7F) return engineText;
    if (code < 0 && -code < 4096) return pressa::services::FailureTextOfErrno(-code, FileSide::Output);
    return FailureText(pressa::services::FailureCause::Failed);
}

void CVVideoCompressMission::OnStopLocked() {
    if (converter_) converter_->running.store(0);
}

int32_t CVVideoCompressMission::Fail(int32_t code, const std::wstring& errorText) {
    // The list judges a file by its error text: a failure must never leave it empty.
    return SettleFailed(code, errorText.empty() ? UserTextOf(code, Utf8ToWString(EngineErrorText(code))) : errorText);
}

// If the output's extension differs from the source's (ignoring ASCII case), the temporary output
// is discarded and a new one begun as the title plus the source's extension: a clip.MOV source
// with an mp4 output becomes clip.MOV.
int32_t CVVideoCompressMission::KeepSourceCopy() {
    std::wstring source, title;
    {
        std::lock_guard<std::mutex> guard(item_->lock);
        source = item_->path;
        title = item_->title;
    }
    // The copy holds the source's container, so it takes the source's extension.
    const std::wstring sourceExt = GetExtensionOf(source);
    if (!SameExtension(GetExtensionOf(outputPath_), sourceExt)) {
        output_.Discard();
        if (int err = output_.Begin(folder_, title + L"." + sourceExt))
            return Fail(kVideoErrorOutputPath, MissionText(FailureTextOfErrno(err, FileSide::Output).c_str()));
        outputPath_ = output_.TempPath();
    }
    const int32_t copied = SettleWithSourceCopy();
    // Minus the error number is also how FFmpeg codes it.
    return copied == 0 ? 0 : Fail(copied, {});
}

// Stops and releases the converter under lock_, and reads the output size before the record is
// marked finished. A cancel wins over any result. Otherwise the size is recorded and a nonzero
// result fails. A 900 000-byte output against an 800 000-byte source goes to KeepSourceCopy; 700
// 000 is committed.
int32_t CVVideoCompressMission::Settle(int32_t result, const std::wstring& errorText) {
    std::lock_guard<std::mutex> guard(lock_);
    if (converter_) {
        converter_->Stop();
        converter_.reset();
    }
    const uint64_t size = outputPath_.empty() ? 0 : GetFileSizeOf(outputPath_);
    item_->runState.exchange(CPInfoItem::RunState::Finished);
    if (cancel_.load()) return SettleCancelled();

    SetResultSize(size);
    // A failed run's partial output is no result, whatever its size.
    if (result != 0) return Fail(result, errorText);

    int64_t sourceSize;
    {
        std::lock_guard<std::mutex> itemGuard(item_->lock);
        sourceSize = item_->fileSize;
    }
    if (size >= static_cast<uint64_t>(sourceSize)) return KeepSourceCopy();
    return SettleCommitted(size);
}

// Ignores a zero or unknown total and clamps a negative done to 0: 37 of 200 gives 18 %, and
// anything at or past the total gives 100.
bool CVVideoCompressMission::OnConvertProgress(const std::wstring&, int64_t done, int64_t total) {
    if (total <= 0) return true;
    if (done < 0) done = 0;
    int64_t percent = done >= total ? 100 : done * 100 / total;
    item_->progress.exchange(static_cast<int32_t>(percent));
    return true;
}
