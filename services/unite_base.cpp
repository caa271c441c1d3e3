/*
 * Writes timestamped trace lines to standard error, and turns stored key-value options into a
 * single command line or an argument list.
 */
#include "services/unite_base.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "services/text.h"

std::wstring CDebugStr::FormatLine(int type, const std::wstring& text) {
    // The timestamp runs year, month and day together, then gives hours, minutes and seconds
    // joined by dashes, with milliseconds after a dot. The type number and the text follow.
    return FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d") + FormatWString(L" Type:%d,%ls", type, text.c_str());
}

void CDebugStr::Trace(int type, const std::wstring& text) {
    const char* on = std::getenv("PRESSA_TRACE");
    // Tracing is on only when PRESSA_TRACE is exactly "1".
    if (!on || std::strcmp(on, "1") != 0) return;
    std::string line = WStringToUtf8(FormatLine(type, text)) + "\n";
    // One write, so that lines of several threads do not interleave.
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    (void)n;
}

void CCmdLineParse::Set(const std::wstring& key, const std::wstring& value) { pairs_[key] = value; }

namespace {
// Removes every leading and trailing quote character, not just one pair. ""ab" gives ab, and a
// value made only of quotes gives an empty text.
std::wstring StripOuterQuotes(const std::wstring& value) {
    size_t first = value.find_first_not_of(L'"');
    if (first == std::wstring::npos) return {};
    size_t last = value.find_last_not_of(L'"');
    return value.substr(first, last - first + 1);
}
}  // namespace

bool CCmdLineParse::Build(std::wstring& out) {
    out.clear();
    std::wstring line;
    for (const auto& [key, raw] : pairs_) {
        std::wstring value = StripOuterQuotes(raw);
        // Checked after stripping, because each value is wrapped in quotes and a quote inside
        // would end it early. On failure out stays empty.
        if (key.find(L'"') != std::wstring::npos || value.find(L'"') != std::wstring::npos) {
            SetErrorText(L"a command-line option holds a quote: " + key);
            return false;
        }
        if (!line.empty()) line += L' ';
        line += key + L"=\"" + value + L"\"";
    }
    out = std::move(line);
    return true;
}

std::vector<std::string> CCmdLineParse::BuildArgv() const {
    std::vector<std::string> argv;
    // Quotes are neither added nor checked here, since each element is an argument of its own.
    for (const auto& [key, raw] : pairs_) argv.push_back(WStringToUtf8(key + L"=" + StripOuterQuotes(raw)));
    return argv;
}
