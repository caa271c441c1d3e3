#pragma once
// What a video mission hands the media engine: the option record built from a listed file's
// own settings and facts, the encoder presets of the three modes, the frame-rate reduction
// and the output's extension. Pure functions, so that each rule can be checked alone.
#include <cstdint>
#include <map>
#include <string>

#include "engine/convert_param.h"

namespace pressa::video {

// Modes of a listed video.
enum : int32_t {
    kVideoModeSpeed = 0,    // "速度优先"
    kVideoModeBalance = 1,  // "平衡模式"
    kVideoModeQuality = 2,  // "画质优先"
};

// Audio is never encoded above this rate, in kbit/s.
inline constexpr double kVideoAudioKbpsMax = 128.0;
// Sources at or below this frame rate keep every frame.
inline constexpr double kVideoKeptFrameRate = 15.0;

// What the option record is built from: one listed file's settings and probed facts.
struct VideoJob {
    int32_t mode = kVideoModeBalance;
    int32_t percent = 70;            // share of the source's bit rate and extra frame rate
    int64_t targetVideoBitRate = 0;  // bit/s
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 0;
    bool hasSubtitles = false;
    double audioKbps = 0;  // the source's audio bit rate
    bool useHwEncoder = false;
    std::wstring outputExtension;  // of the output file, without its dot
};

// x264 options of a mode; none for a value outside the three modes.
std::map<std::string, std::string> VideoEncoderOptions(int32_t mode);

// The factor the engine applies to the source's frame rate: 15 frames a second are kept, plus
// `percent` percent of the rate above 15. 1.0 for 15 fps or less and for an unknown rate.
double VideoFrameRateFactor(int32_t frameRateNum, int32_t frameRateDen, int32_t percent);

// The container to name for an output extension FFmpeg cannot tell by itself ("3gpp", which
// the module writes, is "3gp" to FFmpeg); empty for every other, where FFmpeg picks the
// container from the output file's name.
std::string VideoOutputMuxer(const std::wstring& extension);

// The engine's option record for one file.
MCConvertParam BuildVideoConvertParam(const VideoJob& job);

// The output's extension, without its dot: the source's own (as written) when the settings
// keep the source's container and the module can write it, else "mp4".
std::wstring VideoOutputExtension(int32_t outputFormat, bool sourceFormatWritable, const std::wstring& sourcePath);

}  // namespace pressa::video
