#pragma once
// The engine's output side: the output container, its streams, header, packets and trailer,
// and the engine's container rules (default codecs and per-container stream adjustments).
#include <cstdint>
#include <string>

#include "engine/engine_error.h"
#include "platform/ffmpeg/av_handles.h"

class MCMuxerBase {
public:
    MCMuxerBase() = default;
    MCMuxerBase(const MCMuxerBase&) = delete;
    MCMuxerBase& operator=(const MCMuxerBase&) = delete;
    virtual ~MCMuxerBase();

    // Creates the container for path (UTF-8); formatName null or empty: guessed from the path.
    // A path naming the same file as inputPath is refused: the source is never written.
    virtual int32_t InitOutputFmt(const char* path, const char* formatName, const char* inputPath = nullptr);
    // Adds a stream; the container may change the parameters and time base, which are handed
    // back. The new stream's index or a negative error.
    virtual int32_t AddStream(AVCodecParameters* parameters, AVRational* timeBase);
    virtual int32_t WritePacket(AVPacket* packet);
    virtual int32_t WriteHead(AVDictionary* options);
    virtual int32_t WriteTrailer();

    // The container's default video, audio, text-subtitle and picture-subtitle codecs.
    void GetDefaultCodecs(int* video, int* audio, int* textSubtitle, int* pictureSubtitle) const;

    MCErrorInfo error;
    pressa::av::OutputFormatPtr formatContext;
    std::string path;
    int64_t packetsWritten = 0;  // packets the container took
};

namespace pressa::engine {

// True when both paths name the same existing file, or are the same path.
bool IsSameFilePath(const std::string& a, const std::string& b);

}  // namespace pressa::engine
