#pragma once
// Reads what FFmpeg can tell about a media file (container, every stream, tags) into a new
// media record, filling missing durations and bit rates from MediaInfoLib. Decodes nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/demuxer.h"
#include "engine/media_info.h"

class MCMediaProbe {
public:
    MCMediaProbe() = default;
    ~MCMediaProbe() { Release(); }
    MCMediaProbe(const MCMediaProbe&) = delete;
    MCMediaProbe& operator=(const MCMediaProbe&) = delete;

    // A new record owned by the caller, or null for a null path, a file that cannot be opened
    // or one without a usable audio, video or subtitle stream. Only regular files are read:
    // nothing the file refers to (playlists, references) is opened.
    MCMediaInfo* Open(const char* path);
    // Builds the record from the open demuxer.
    MCMediaInfo* Fill();
    // Closes the input.
    void Release();

    std::unique_ptr<MCDeMuxerBase> demuxer;
    std::wstring path;
    // Set to 0 from another thread to interrupt FFmpeg's blocking reads.
    std::atomic<uint8_t> running{1};
};
