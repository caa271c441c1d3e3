#pragma once
// What the engine knows about one input file after probing it, and the tag set that moves
// between FFmpeg dictionaries and the engine's records.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AVDictionary;

namespace pressa::engine {

// Orders keys by UTF-16 code units: the tags are written out, and listed, in this order, and
// it must be the same whatever the platform's wide character is. On Linux a wide character
// holds a whole code point, so characters above U+FFFF are compared as the surrogate pairs
// they would be.
struct MCUtf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

using MCTagMap = std::map<std::wstring, std::wstring, MCUtf16Less>;

}  // namespace pressa::engine

struct MCMediaTags {
    pressa::engine::MCTagMap tags;     // tag name (ASCII upper-cased) to text
    pressa::engine::MCTagMap formats;  // each part of the input format's short name, as key and value
};

struct MCAudioStreamInfo {
    double duration = 0;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    double bitRateKbps = 0;
    int32_t codecId = 0;
    std::map<std::string, std::string> tags;
    int32_t timeBaseNum = 0;
    int32_t timeBaseDen = 0;
    int64_t streamIndex = -1;
    std::string codecName;
};

struct MCVideoStreamInfo {
    std::wstring codecName;
    std::wstring sizeText;
    uint64_t frameCount = 0;
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 0;
    int32_t width = 0;
    int32_t height = 0;
    double duration = 0;
    int64_t bitRateKbps = 0;
    int32_t sampleAspectNum = 0;
    int32_t sampleAspectDen = 0;
    std::map<std::string, std::string> tags;
    int32_t timeBaseNum = 0;
    int32_t timeBaseDen = 0;
    int32_t codecId = 0;
    int32_t streamIndex = -1;
};

struct MCSubtitleStreamInfo {
    std::string codecName;
    int32_t codecId = 0;
    int32_t streamIndex = -1;
    std::map<std::string, std::string> tags;
};

struct MCMediaInfo {
    MCMediaTags tags;
    std::wstring path;
    std::wstring formatName;
    std::vector<std::wstring> formatNames;
    double duration = -1.0;
    int64_t fileSize = 0;
    uint8_t hasVideo = 0;
    uint8_t hasAudio = 0;
    uint8_t hasSubtitle = 0;
    MCAudioStreamInfo audio;
    MCVideoStreamInfo video;
    std::vector<MCAudioStreamInfo> audioStreams;
    std::vector<MCVideoStreamInfo> videoStreams;
    std::vector<MCSubtitleStreamInfo> subtitleStreams;

    // Usable audio (sample rate and channels), usable video (width and height) or subtitles.
    bool IsValid() const;
};

// True when the text holds a byte of 0x80 or above and is well-formed UTF-8 (no overlong
// forms, surrogates, code points above U+10FFFF or 5/6-byte forms).
bool IsValidUtf8Text(const std::string& text);

// Copies every entry of dict (may be null) into tags: keys ASCII upper-cased, values read as
// UTF-8 when they are valid UTF-8, else as GB18030. Existing keys are kept unless overwrite.
void ReadMediaTags(pressa::engine::MCTagMap& tags, const AVDictionary* dict, bool overwrite);

// A new dictionary with every entry as UTF-8 (asUtf8) or GB18030 text; null for no entries.
AVDictionary* WriteMediaTags(const pressa::engine::MCTagMap& tags, bool asUtf8);

// True when the path's extension is exactly "wav" or "aac" (case-sensitive).
bool IsWavOrAacExtension(const std::wstring& path);

namespace pressa::engine {

// Tags for an output file: UTF-8 except into wav and aac outputs, which take GB18030.
AVDictionary* WriteMediaTagsForOutput(const MCTagMap& tags, const std::wstring& outputPath);

}  // namespace pressa::engine
