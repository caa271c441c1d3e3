#pragma once
// Media files made with the ffmpeg program at test time.
#include <filesystem>
#include <string>
#include <vector>

namespace pressa::test {

// Runs ffmpeg (quiet, overwriting) with the given arguments.
bool RunFfmpeg(const std::vector<std::string>& args);

// The set of small media files the engine suites probe, made once in `dir`.
struct MediaFixtures {
    std::filesystem::path mp4;       // H.264 320x240 25 fps + AAC mono 44100, 2 s
    std::filesystem::path mp3Cover;  // MP3 128k with an attached JPEG cover and title "Song"
    std::filesystem::path rotated;   // the MP4 with a display matrix of a quarter turn clockwise
    std::filesystem::path wav;       // PCM s16 mono 44100, 1 s
    std::filesystem::path gif;       // 64x48 animation, 1 s at 10 fps
    std::filesystem::path textMp4;   // plain text named .mp4
    std::filesystem::path mkvTags;   // container, audio and video titles
    std::filesystem::path ts;        // MPEG-TS (H.264 + AAC), 1 s
    std::filesystem::path adts;      // ADTS AAC, 2 s
    std::filesystem::path wavGbk;    // WAV whose title is GB18030 bytes of "中文"
    std::filesystem::path wavUtf8;   // WAV whose title is UTF-8 "中文"

    // Makes every file; false when ffmpeg failed on one.
    bool Make(const std::filesystem::path& dir);
};

// One set for the whole test process, made on first use in a temporary folder; a failure to
// make it is reported as a test failure.
const MediaFixtures& SharedMediaFixtures();

}  // namespace pressa::test
