/*
 * Sends FFmpeg's log output to the program's trace, but only when PRESSA_TRACE is exactly "1" and
 * the level passes FFmpeg's own threshold. Each line is assembled per thread from partial calls
 * and traced once it ends in a newline, without that newline.
 */
#include "engine/engine_log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/engine_text.h"
#include "services/debug_str.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Trace type of FFmpeg's lines.
constexpr int kFfmpegTraceType = 5;

// Read on every call, so changing the variable takes effect at once.
bool TraceOn() {
    const char* on = std::getenv("PRESSA_TRACE");
    return on && std::strcmp(on, "1") == 0;
}

void EngineLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level() || !TraceOn()) return;
    // FFmpeg may write one line in several calls; each thread collects its own.
    thread_local std::string line;
    // Carried across calls so FFmpeg knows whether the next part starts a new line and needs its
    // prefix.
    thread_local int printPrefix = 1;
    char part[1024];
    av_log_format_line2(avcl, level, fmt, vl, part, sizeof(part), &printPrefix);
    line += part;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        CDebugStr::Trace(kFfmpegTraceType, EngineUtf8ToWide(line));
        line.clear();
    }
}

}  // namespace

namespace pressa::engine {

void InstallEngineLogCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&EngineLog); });
}

}  // namespace pressa::engine
