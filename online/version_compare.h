#pragma once
// Version texts ("255", "2.5.5") compared as numbers, part by part, so that "1000" is newer
// than "999" and "2.10" newer than "2.9".
#include <compare>
#include <optional>
#include <string_view>

namespace pressa::online {

// True for an empty text or for runs of digits separated by single dots.
bool IsVersionText(std::wstring_view text);

// Orders two versions: parts are compared as numbers of any length (leading zeros do not
// count), a missing part counts as 0 ("2.5" equals "2.5.0") and an empty text is version 0.
// nullopt when either text is not a version.
std::optional<std::strong_ordering> CompareVersions(std::wstring_view a, std::wstring_view b);

// True exactly when `latest` is a version newer than the version `current`.
bool IsNewerVersion(std::wstring_view latest, std::wstring_view current);

}  // namespace pressa::online
