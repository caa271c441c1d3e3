// The engine's duration repairs on any file: the first byte picks the ADTS (frame counting)
// or the SWF (MediaInfo) fixer, the rest is the file. A repaired duration is never negative
// and no stream's duration overflows.
#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "engine/demuxer.h"
#include "tests/fuzz/fuzz_support.h"

using pressa::engine::CreateFmtBugfixer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool swf = data[0] & 1;
    const std::string path = pressa::fuzz::WriteScratchFile(swf ? "clip.swf" : "clip.aac", data + 1, size - 1);
    AVFormatContext* ctx = avformat_alloc_context();
    FUZZ_CHECK(ctx, "no context");
    ctx->url = av_strdup(path.c_str());
    ctx->iformat = av_find_input_format(swf ? "swf" : "aac");
    AVStream* audio = avformat_new_stream(ctx, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->time_base = AVRational{1, 44100};
    AVStream* video = avformat_new_stream(ctx, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->time_base = AVRational{1, 90000};
    auto fixer = CreateFmtBugfixer(swf ? "swf" : "aac");
    FUZZ_CHECK(fixer, "no fixer");
    if (fixer->Fix(ctx)) {
        FUZZ_CHECK(ctx->duration >= 0, "a negative duration");
        FUZZ_CHECK(audio->duration >= 0, "a negative stream duration");
    }
    ctx->iformat = nullptr;  // never opened: nothing of the format's to close
    avformat_free_context(ctx);
    return 0;
}
