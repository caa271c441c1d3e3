/*
 * Turns one listed file's VideoJob into the engine's option record, through small pure functions
 * for the presets, the frame rate, the muxer and the extension.
 */
#include "modules/video/video_options.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "modules/video/video_settings.h"
#include "services/paths.h"

namespace pressa::video {

std::map<std::string, std::string> VideoEncoderOptions(int32_t mode) {
    switch (mode) {
        case kVideoModeSpeed:
            return {{"preset", "veryfast"}, {"tune", "zerolatency"}};
        case kVideoModeBalance:
            return {{"preset", "medium"}};
        case kVideoModeQuality:
            return {{"preset", "veryslow"}, {"tune", "film"}};
        default:
            return {};
    }
}

// 30 fps at 60 %: (60 × 15 / 100 + 15) / 30 = 24 / 30 = 0.8, so 24 fps remain. A non-positive
// part, a rate of 15 or less, NaN or infinity gives 1.0.
double VideoFrameRateFactor(int32_t frameRateNum, int32_t frameRateDen, int32_t percent) {
    if (frameRateNum <= 0 || frameRateDen <= 0) return 1.0;
    const double fps = static_cast<double>(frameRateNum) / frameRateDen;
    if (!(fps > kVideoKeptFrameRate) || !std::isfinite(fps)) return 1.0;
    return (percent * (fps - kVideoKeptFrameRate) / 100 + kVideoKeptFrameRate) / fps;
}

std::string VideoOutputMuxer(const std::wstring& extension) {
    return wcscasecmp(extension.c_str(), L"3gpp") == 0 ? "3gp" : "";
}

// Audio is capped at 128 kbit/s, so a 192 kbit/s source asks for 128. The video encoder id is
// libx264's when FFmpeg has that encoder, else 0.
MCConvertParam BuildVideoConvertParam(const VideoJob& job) {
    MCConvertParam p;
    p.outputFormat = VideoOutputMuxer(job.outputExtension);
    p.useHwEncoder = job.useHwEncoder ? 1 : 0;
    p.keepSubtitle = job.hasSubtitles ? 1 : 0;
    p.allowStreamCopy = 0;
    p.videoBitRate = job.targetVideoBitRate;
    p.videoQuality = 0;
    p.width = -1;
    p.height = -1;
    p.audioBitRateKbps = std::min(job.audioKbps, kVideoAudioKbpsMax);
    p.sampleRate = 44100;
    p.frameRateFactor = VideoFrameRateFactor(job.frameRateNum, job.frameRateDen, job.percent);
    p.progressStep = 10;
    p.failOnCopyWriteError = 1;
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    p.encoderCodecId[AVMEDIA_TYPE_VIDEO] = x264 ? static_cast<int32_t>(x264->id) : 0;
    p.videoEncoderOptions = VideoEncoderOptions(job.mode);
    return p;
}

// The source's extension is used only when OutputFormat is 2, the record says its container can be
// written, and the path has an extension.
std::wstring VideoOutputExtension(int32_t outputFormat, bool sourceFormatWritable, const std::wstring& sourcePath) {
    if (outputFormat == kVideoOutputSourceFormat && sourceFormatWritable) {
        std::wstring own = GetExtensionOf(sourcePath);
        // Without an extension the engine could not tell which container to write.
        if (!own.empty()) return own;
    }
    return L"mp4";
}

}  // namespace pressa::video
