/*
 * Turns the stored options into a helper program's command line, either as one quoted string or as
 * separate argument elements; both strip a value's outer quotes first and walk the map in key
 * order.
 */
#include "services/cmd_line_parse.h"

#include "services/text.h"

void CCmdLineParse::Set(const std::wstring& key, const std::wstring& value) { pairs_[key] = value; }

namespace {
// Drops every leading and trailing quote: for "x" first and last are both 1, giving x; a value
// made only of quotes gives an empty string.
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
    for (const auto& [key, raw] : pairs_) argv.push_back(PathToOs(key + L"=" + StripOuterQuotes(raw)));
    return argv;
}
