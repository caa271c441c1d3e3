/*
 * Builds a list record from a source path and probes the file for the facts its row shows and its
 * mission needs. It also explains a refusal and clears the record before a run. LoadInfo wraps the
 * probe, and LoadFromProbe applies the acceptance test and writes the facts under the record's
 * lock. The video output-format test is a process-wide atomic pointer: records built before it is
 * installed keep sourceFormatWritable false.
 */
#include "modules/mission/info_item.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "engine/engine_error.h"
#include "engine/media_info.h"
#include "engine/media_probe.h"
#include "services/failure_text.h"
#include "services/output_file.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::mission::FinishState;
using pressa::mission::SetVideoOutputFormatTest;
using pressa::mission::VideoOutputFormatTest;

namespace {

std::atomic<VideoOutputFormatTest> g_videoOutputFormatTest{nullptr};

// Only A to Z are changed, so "GIF" and "gif" compare equal and other characters pass through
// unchanged.
std::wstring LowerAscii(std::wstring text) {
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

}  // namespace

namespace pressa::mission {

void SetVideoOutputFormatTest(VideoOutputFormatTest test) { g_videoOutputFormatTest.store(test); }

}  // namespace pressa::mission

// The source is not held open for the record's life: with one descriptor per listed file a
// long list would exhaust the process's descriptors and later probes would fail.
CPInfoItem::CPInfoItem(const std::wstring& sourcePath)
    : title(GetFileTitleOf(sourcePath)), path(sourcePath), fileSize(static_cast<int64_t>(GetFileSizeOf(sourcePath))) {
    // Only '/' separates the name: a path without one leaves fileName empty.
    size_t slash = sourcePath.rfind(L'/');
    if (slash != std::wstring::npos) fileName = sourcePath.substr(slash + 1);
    sizeText = FormatFileSize(static_cast<uint64_t>(fileSize));
    // Without an installed test the flag stays false.
    if (VideoOutputFormatTest test = g_videoOutputFormatTest.load()) sourceFormatWritable = test(sourcePath);
}

CPInfoItem::LoadResult CPInfoItem::LoadInfo() {
    if (path.empty()) return LoadResult::NoPath;
    MCMediaProbe probe;
    probe.running = 1;
    std::unique_ptr<MCMediaInfo> info(probe.Open(PathToOs(path).c_str()));
    const LoadResult result = info ? LoadFromProbe(*info) : LoadResult::Refused;
    info.reset();
    probe.Release();
    return result;
}

CPInfoItem::LoadResult CPInfoItem::LoadFromProbe(MCMediaInfo& info) {
    // The video rate is estimated from the overall rate minus the audio rate. For example,
    // 10000000 bytes over 100 s give a total of 800 kbps; with audio at the 64 default the
    // estimate is 736. An estimate of zero or less leaves the rate at 0.
    if (info.video.bitRateKbps == 0 && info.duration != 0) {
        auto total =
            static_cast<int64_t>(static_cast<double>(static_cast<uint64_t>(fileSize)) / info.duration * 8 / 1000);
        // This writes into info, so audioKbps below takes 64 rather than the 128 fallback.
        if (info.hasAudio && info.audio.bitRateKbps <= 0) info.audio.bitRateKbps = 64;
        auto estimate = static_cast<int64_t>(static_cast<double>(total) - info.audio.bitRateKbps);
        if (estimate > 0) info.video.bitRateKbps = estimate;
    }
    // Animated GIFs carry no bit rate and are accepted without one.
    if (info.video.bitRateKbps == 0 && LowerAscii(info.formatName) != L"gif") return LoadResult::Refused;

    std::lock_guard<std::mutex> guard(lock);
    // For example "1920×1080".
    resolutionText = FormatWString(L"%d\u00D7%d", info.video.width, info.video.height);
    durationText = FormatDuration(static_cast<int>(info.duration));
    hasVideo = info.hasVideo != 0;
    hasSubtitles = info.hasSubtitle != 0;
    infoLoaded = true;
    width = info.video.width;
    height = info.video.height;
    duration = info.duration;
    frameCount = static_cast<int64_t>(info.video.frameCount);
    videoKbps = info.video.bitRateKbps;
    frameRateNum = info.video.frameRateNum;
    frameRateDen = info.video.frameRateDen;
    audioKbps = info.audio.bitRateKbps <= 0 ? 128 : info.audio.bitRateKbps;
    return LoadResult::Accepted;
}

std::wstring CPInfoItem::RefusalText() const {
    using pressa::services::FailureCause;
    // An unreadable source is reported before any format check, with text taken from its errno.
    if (int err = pressa::services::ProbeSourceReadable(path))
        return pressa::services::FailureTextOfErrno(err, pressa::services::FileSide::Source);
    // A GIF's logical screen: "GIF8?a", then width and height, little-endian.
    std::ifstream in(PathToOs(path), std::ios::binary);
    unsigned char head[10] = {};
    // A file shorter than 10 bytes fails the read and falls through to the unsupported-format
    // text.
    if (in.read(reinterpret_cast<char*>(head), sizeof head) && std::memcmp(head, "GIF8", 4) == 0) {
        // The product is taken in 64 bits: a 4000×3000 canvas is 12000000 pixels against the
        // engine's limit.
        const uint64_t w = head[6] | (head[7] << 8), h = head[8] | (head[9] << 8);
        if (w * h > pressa::engine::kMaxVideoFramePixels)
            return pressa::services::FailureText(FailureCause::PictureTooLarge);
    }
    return pressa::services::FailureText(FailureCause::UnsupportedFormat);
}

void CPInfoItem::Release() {
    { std::lock_guard<std::mutex> guard(lock); }
    delete this;
}

void CPInfoItem::ResetForRun() {
    // The atomic state words are reset without the lock, and the texts under it.
    runState.exchange(RunState::Idle);
    resultState.exchange(ResultState::None);
    progress.exchange(0);
    std::lock_guard<std::mutex> guard(lock);
    resultSizeText = L"--";
    // finishState stays NotFinished until the manager writes its verdict.
    finishState = FinishState::NotFinished;
    errorCode = 0;
    errorText.clear();
    // A reset record names no output: a later cancel must not reach an earlier run's file.
    outputPath.clear();
}
