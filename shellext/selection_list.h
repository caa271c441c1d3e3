#pragma once
// The selection list file that the Explorer extensions hand to the program: one line per
// selected path, each the Base64 text of the path's UTF-16LE code units and their terminating
// zero, ending in CR LF. Both the writing side (the extensions) and the reading side (the
// program's keyword dispatch) use these functions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pressa::shellext {

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string Base64Encode(const std::uint8_t* bytes, size_t count);
// Decodes Base64, skipping blanks, tabs, CR and LF. False, with out emptied, when the text
// holds anything else or ends in an incomplete group.
bool Base64Decode(std::string_view text, std::vector<std::uint8_t>& out);

// UTF-16 code units of a wide string (surrogate pairs where wchar_t holds whole code points).
std::u16string ToUtf16(const std::wstring& text);
// Wide string from UTF-16 code units; a lone surrogate becomes U+FFFD where wchar_t holds
// whole code points, but for U+DC80..U+DCFF, the program's stand-ins for file-name bytes that
// are not UTF-8.
std::wstring FromUtf16(std::u16string_view units);

// One list line without its CR LF: Base64 of the path's UTF-16LE units and the zero unit.
std::string EncodeSelectionLine(const std::wstring& path);
// The whole list file: every path's line followed by CR LF, in order.
std::string EncodeSelectionList(const std::vector<std::wstring>& paths);

// The path a line holds: the decoded UTF-16LE text up to the first zero unit. Accepts lines
// with or without the zero unit and with or without CR; a line that does not decode gives an
// empty path.
std::wstring DecodeSelectionLine(std::string_view line);
// Every line of a list file (lines end at LF; text after the last LF is a line when not
// empty), decoded in order.
std::vector<std::wstring> DecodeSelectionList(std::string_view content);

// A source of random 32-bit numbers; false when a draw failed.
using RandomDraw = std::function<bool(std::uint32_t&)>;

}  // namespace pressa::shellext

// count characters, each first choosing its class (upper-case letter, lower-case letter or
// digit, with equal chance) and then a character of that class. A failed draw counts as 0.
std::wstring MakeRandomName(size_t count, const pressa::shellext::RandomDraw& draw);

namespace pressa::shellext {

inline constexpr size_t kListNameLength = 16;

}  // namespace pressa::shellext
