#pragma once
// The engine's input side: opens a media file, picks the best streams, repairs the
// duration of formats FFmpeg reads wrongly and hands out packets.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_error.h"
#include "platform/ffmpeg/av_handles.h"

class MCDeMuxerBase {
public:
    MCDeMuxerBase() = default;
    MCDeMuxerBase(const MCDeMuxerBase&) = delete;
    MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;
    virtual ~MCDeMuxerBase();

    // Opens path (UTF-8) with the options dictionary (freed by the call; may be null).
    // 0 or a negative FFmpeg error, recorded in `error`.
    virtual int32_t InitDeMuxer(const char* path, AVDictionary* options);
    // From now on FFmpeg's blocking calls on this input return AVERROR_EXIT.
    virtual void Abort();
    // The next packet of the file; AVERROR_EOF / AVERROR(EAGAIN) are returned unrecorded.
    virtual int32_t GetStreamPacket(AVPacket* packet);
    // A reference to the cover picture, or an empty packet and 0 when there is none.
    virtual int32_t GetAttachedPic(AVPacket* packet);
    virtual void DiscardStream(int streamIndex);
    virtual int32_t SeekStream(int streamIndex, int64_t timestamp, bool seekToStart);

    MCErrorInfo error;
    pressa::av::InputFormatPtr formatContext;
    int32_t videoStreamIndex = -1;
    int32_t audioStreamIndex = -1;
    int32_t subtitleStreamIndex = -1;
    std::string path;
    uint8_t abortRequested = 0;
    // When set and pointing to 0, blocking FFmpeg calls are interrupted.
    std::atomic<uint8_t>* runningFlag = nullptr;
    // When set, the input may open no file but `path` itself: a playlist or reference inside
    // the file cannot lead FFmpeg to other files.
    uint8_t ownFileOnly = 0;

private:
    // A new format context with the interrupt callback and, when asked, the own-file guard.
    bool NewContext();
    static int InterruptCallback(void* opaque);
    static int OpenOwnFileOnly(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                               AVDictionary** options);

    int (*defaultIoOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

// Repairs the duration of one input format after it was opened.
class IFmtBugfixer {
public:
    virtual bool Fix(AVFormatContext* context) = 0;
    virtual std::string Name() const = 0;
    virtual ~IFmtBugfixer() = default;
};

// ADTS AAC: the duration from counting frames.
class MCaacFmtBugfixer : public IFmtBugfixer {
public:
    bool Fix(AVFormatContext* context) override;
    std::string Name() const override { return "aac"; }
};

// SWF: the duration MediaInfo reports, in whole seconds.
class MCswfFmtBugfixer : public IFmtBugfixer {
public:
    bool Fix(AVFormatContext* context) override;
    std::string Name() const override { return "swf"; }
};

namespace pressa::engine {

// The fixer for an input format name, or null.
std::shared_ptr<IFmtBugfixer> CreateFmtBugfixer(const std::string& formatName);

}  // namespace pressa::engine
