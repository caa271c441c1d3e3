#pragma once
// The error record every engine object keeps, and the engine's texts for FFmpeg's codes.
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

// Not one of FFmpeg's own codes: the engine's table names the "input and output changed"
// condition with the value FFmpeg gives AVERROR_INPUT_CHANGED.
#ifndef AVERROR_INPUT_AND_OUTPUT_CHANGED
#define AVERROR_INPUT_AND_OUTPUT_CHANGED (AVERROR_INPUT_CHANGED)
#endif

struct MCErrorInfo {
    int32_t code = 0;    // 0: none; else a negative FFmpeg-style code
    std::string module;  // "Class::Method" of the step that failed
    std::string text;    // readable UTF-8 text
};

namespace pressa::engine {

struct FFmpegErrorRow {
    int32_t code;
    const char* name;
    const char* text;
};

}  // namespace pressa::engine

// The engine's table of FFmpeg codes, in the order of FFmpeg's own error table.
extern const pressa::engine::FFmpegErrorRow FFmpegErrorTable[];

namespace pressa::engine {

extern const int FFmpegErrorTableSize;

// The engine's own code for video frames with more pixels than it decodes (see
// kMaxVideoFramePixels): refused before a decoder is opened.
inline constexpr int32_t kEngineErrorFrameTooLarge = FFERRTAG('P', 'F', 'B', 'G');
// 8192 x 8192: a frame beyond that would take gigabytes through the decoder and filters.
inline constexpr uint64_t kMaxVideoFramePixels = uint64_t{8192} * 8192;

// The engine's text for a code: the first table row with that code, the engine's own text for
// its own codes, else FFmpeg's own text.
std::string EngineErrorText(int32_t code);

}  // namespace pressa::engine

// Fills info with the code, its text and the failing step's "Class::Method".
void SetEngineError(MCErrorInfo& info, int32_t code, const char* module);
