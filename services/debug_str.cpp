/*
 * Builds a timestamped trace line and, while tracing is on, writes it as UTF-8 plus a newline to
 * standard error.
 */
#include "services/debug_str.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "services/text.h"

std::wstring CDebugStr::FormatLine(int type, const std::wstring& text) {
    return FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + FormatWString(L" Type:%d,%ls", type, text.c_str());
}

void CDebugStr::Trace(int type, const std::wstring& text) {
    const char* on = std::getenv("PRESSA_TRACE");
    // Checked on every call; only the exact value "1" enables tracing, so "true" or "01" leave it
    // off.
    if (!on || std::strcmp(on, "1") != 0) return;
    std::string line = WStringToUtf8(FormatLine(type, text)) + "\n";
    // One write, so that lines of several threads do not interleave.
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    (void)n;
}
