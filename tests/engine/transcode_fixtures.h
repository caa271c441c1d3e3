#pragma once
// Inputs for the transcoder suites, each made with ffmpeg (or, where its command line cannot,
// with the FFmpeg libraries) on first use, in one temporary folder per test process.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"  // CaptureProgram, for the suites that check outputs

namespace pressa::test {

enum class Clip {
    H264AacMp4,       // 320x240 25 fps H.264 + AAC mono 44100, 2 s (testsrc, a 440 Hz tone)
    H264Aac30Mp4,     // 160x120 30 fps H.264 + AAC, 2 s
    CoverMp3,         // MP3 128k, 2 s, with an attached JPEG cover and title "Song"
    RotatedMp4,       // the 320x240 clip with a display matrix of a quarter turn clockwise
    Wav,              // PCM s16 mono 44100, 1 s
    SrtQuoted,        // SubRip file named with a quote, a colon and brackets: 0.5-1.5 s "HELLO"
    TextSubMkv,       // the 320x240 clip plus a SubRip subtitle stream (0.5-1.5 s)
    BitmapSubMkv,     // the 320x240 clip plus a DVD (bitmap) subtitle: a white bar at 0.5-1.5 s
    DataStreamMov,    // the 320x240 clip plus a timecode data track
    UnknownVideoAvi,  // an AVI whose video stream has a codec tag no decoder knows, plus PCM sound
    TruncatedMp4,     // the first half of an MP4 whose index is at its end
    StereoWav48k,     // PCM s16 stereo 48000, 3 s
    TransportStream,  // the 320x240 clip copied into MPEG-TS
    JumpingTs,        // MPEG-TS of two 2-s clips, the second stamped 20 s later
};

// The file of that kind; a failure to make it is reported as a test failure.
const std::filesystem::path& ClipPath(Clip clip);

// Decodes the video of a file into gray pictures of w x h (one byte per pixel), one entry per
// picture, through the ffmpeg program.
std::vector<std::string> DecodeGrayFrames(const std::filesystem::path& file, int w, int h);

// The streams of a file as ffprobe reports them: codec names in stream order.
std::vector<std::string> StreamCodecs(const std::filesystem::path& file);

// The number of packets of the file's first stream of a type ("v", "a", "s"), or -1.
int CountPackets(const std::filesystem::path& file, const std::string& type);

// The duration of a file's container in seconds, or -1.
double DurationSeconds(const std::filesystem::path& file);

// Mean absolute difference of two gray pictures of the same size (0 to 255), over the bytes
// from `from` up to `to`.
double MeanDifference(const std::string& a, const std::string& b, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace pressa::test
