#include "modules/video/video_mission.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/engine_error.h"
#include "modules/mission/info_item.h"
#include "modules/mission/mission_output.h"
#include "modules/video/video_options.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

namespace {

std::wstring Translated(const wchar_t* text) { return TranslateText(L"text", text); }

// Paths reach the system as UTF-8 whatever the process's locale.
std::filesystem::path NativePath(const std::wstring& path) { return std::filesystem::path(WStringToUtf8(path)); }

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
    : CPIMission(item),
      m_useHwEncoder(GlobalSetting::Instance().videoHw.load()),
      m_outputFormat(param.OutputFormat),
      m_outdir(param.outdir),
      m_outputType(param.outputType),
      m_converter(std::make_unique<MCConverter>()) {
    m_converter->handler = this;
}

CVVideoCompressMission::~CVVideoCompressMission() = default;

int32_t CVVideoCompressMission::Run() {
    CPInfoItem* item = m_item;
    std::wstring source, title;
    bool writable;
    VideoJob job;
    {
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
    job.useHwEncoder = m_useHwEncoder;
    // Stopped before it started: nothing to do but settle.
    if (m_cancel.load()) return Settle(0, {});

    m_folder = PrepareMissionOutputFolder(m_outdir, m_outputType, source);
    if (m_folder.empty()) return FailOutputPath();

    std::wstring output = MakeUniqueFileName(m_folder, title, VideoOutputExtension(m_outputFormat, writable, source));
    if (output.empty()) return FailOutputPath();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outputPath = output;
    }
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->outputPath = output;
    }

    // A Stop from here on reaches the engine through its running flag.
    int32_t result = m_converter->Convert(WStringToUtf8(source), WStringToUtf8(output), BuildVideoConvertParam(job));
    return Settle(result, result != 0 ? GetErrorText() : std::wstring());
}

std::wstring CVVideoCompressMission::GetErrorText() const {
    if (!m_converter || !m_converter->stateMachine) return {};
    const MCErrorInfo& error = m_converter->stateMachine->error;
    if (error.module.empty() || error.text.empty()) return {};
    return Translated(L"错误模块:") + Utf8ToWString(error.module) + Translated(L" ") + Utf8ToWString(error.text);
}

int32_t CVVideoCompressMission::FailOutputPath() {
    m_item->runState.exchange(2);
    m_item->resultState.exchange(2);
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->errorCode = kVideoErrorOutputPath;
    m_item->errorText = Translated(L"输出路径错误");
    return -22;
}

void CVVideoCompressMission::DropOutput() {
    if (!m_outputPath.empty()) DeleteFileSilently(m_outputPath);
    m_outputPath.clear();
    std::lock_guard<std::mutex> guard(m_item->lock);
    m_item->outputPath.clear();
}

int32_t CVVideoCompressMission::Fail(int32_t code, const std::wstring& errorText) {
    m_item->resultState.exchange(2);
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        m_item->errorCode = code;
        // The list judges a file by its error text: a failure must never leave it empty.
        m_item->errorText = errorText.empty() ? Utf8ToWString(EngineErrorText(code)) : errorText;
    }
    DropOutput();
    return code;
}

int32_t CVVideoCompressMission::KeepSourceCopy() {
    std::wstring source, title;
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        source = m_item->path;
        title = m_item->title;
    }
    // The copy holds the source's container, so it takes the source's extension.
    const std::wstring sourceExt = GetExtensionOf(source);
    if (!SameExtension(GetExtensionOf(m_outputPath), sourceExt)) {
        std::wstring renamed = MakeUniqueFileName(m_folder, title, sourceExt);
        if (renamed.empty()) return Fail(kVideoErrorOutputPath, Translated(L"输出路径错误"));
        DeleteFileSilently(m_outputPath);
        m_outputPath = renamed;
        std::lock_guard<std::mutex> guard(m_item->lock);
        m_item->outputPath = renamed;
    }
    std::error_code ec;
    std::filesystem::copy_file(NativePath(source), NativePath(m_outputPath),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Fail(AVERROR(ec.value() ? ec.value() : EIO), {});
    {
        std::lock_guard<std::mutex> guard(m_item->lock);
        m_item->resultSizeText = FormatFileSize(GetFileSizeOf(m_outputPath));
    }
    m_item->resultState.exchange(1);
    m_item->progress.exchange(100);
    return 0;
}

int32_t CVVideoCompressMission::Settle(int32_t result, const std::wstring& errorText) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_converter) {
        m_converter->Stop();
        m_converter.reset();
    }
    CPInfoItem* item = m_item;
    const uint64_t size = m_outputPath.empty() ? 0 : GetFileSizeOf(m_outputPath);
    item->runState.exchange(2);

    if (m_cancel.load()) {
        item->runState.exchange(0);
        item->resultState.exchange(0);
        {
            std::lock_guard<std::mutex> itemGuard(item->lock);
            item->errorCode = kVideoErrorCancelled;
            item->errorText = Translated(L"用户停止");
        }
        DropOutput();
        return kVideoErrorCancelled;
    }

    {
        std::lock_guard<std::mutex> itemGuard(item->lock);
        item->resultSizeText = FormatFileSize(size);
    }
    // A failed run's partial output is no result, whatever its size.
    if (result != 0) return Fail(result, errorText);

    int64_t sourceSize;
    {
        std::lock_guard<std::mutex> itemGuard(item->lock);
        sourceSize = item->fileSize;
    }
    if (size >= static_cast<uint64_t>(sourceSize)) return KeepSourceCopy();
    item->resultState.exchange(1);
    item->progress.exchange(100);
    return 0;
}

bool CVVideoCompressMission::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_converter) m_converter->running.store(0);
    // Only the flag: the run is still going and settles itself (deleting its own output).
    if (m_item->runState.load() != 2) m_cancel.store(true);
    return true;
}

bool CVVideoCompressMission::OnConvertProgress(const std::wstring&, int64_t done, int64_t total) {
    if (total <= 0) return true;
    if (done < 0) done = 0;
    int64_t percent = done >= total ? 100 : done * 100 / total;
    if (percent > 100) percent = 100;
    m_item->progress.exchange(static_cast<int32_t>(percent));
    return true;
}
