#include "online/version_compare.h"

#include <algorithm>
#include <vector>

namespace pressa::online {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The parts of a version without their leading zeros; nullopt when the text is no version.
std::optional<std::vector<std::wstring_view>> SplitVersion(std::wstring_view text) {
    std::vector<std::wstring_view> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L'.', start);
        std::wstring_view part = text.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (part.empty()) return std::nullopt;
        for (wchar_t c : part)
            if (!IsDigit(c)) return std::nullopt;
        size_t first = part.find_first_not_of(L'0');
        parts.push_back(first == std::wstring_view::npos ? std::wstring_view() : part.substr(first));
        if (end == std::wstring_view::npos) return parts;
        start = end + 1;
    }
}

// Two digit runs without leading zeros: the longer one is larger, equal lengths compare by
// their digits. No conversion, so no part is too long.
std::strong_ordering ComparePart(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    int c = a.compare(b);
    return c <=> 0;
}

}  // namespace

bool IsVersionText(std::wstring_view text) { return SplitVersion(text).has_value(); }

std::optional<std::strong_ordering> CompareVersions(std::wstring_view a, std::wstring_view b) {
    auto pa = SplitVersion(a), pb = SplitVersion(b);
    if (!pa || !pb) return std::nullopt;
    size_t n = std::max(pa->size(), pb->size());
    for (size_t i = 0; i < n; ++i) {
        std::wstring_view x = i < pa->size() ? (*pa)[i] : std::wstring_view();
        std::wstring_view y = i < pb->size() ? (*pb)[i] : std::wstring_view();
        if (auto c = ComparePart(x, y); c != 0) return c;
    }
    return std::strong_ordering::equal;
}

bool IsNewerVersion(std::wstring_view latest, std::wstring_view current) {
    auto c = CompareVersions(latest, current);
    return c && *c == std::strong_ordering::greater;
}

}  // namespace pressa::online
