#pragma once
// Conversions between the program's wide text (32-bit wchar_t, one code point a unit),
// UTF-8 and UTF-16. On this system the "ANSI" and "OEM" code pages are UTF-8, wherever the
// program names them; text in any other encoding is named after that encoding.
#include <string>
#include <string_view>

namespace pressa::os {

// Decodes UTF-8. Strict: answers false on malformed input and leaves `out` untouched.
// Lossy: every malformed sequence becomes U+FFFD and the answer is true.
bool Utf8ToUtf32(std::string_view in, std::wstring& out, bool strict);

// Encodes as UTF-8. Units that are no code point (surrogates, values above U+10FFFF) fail a
// strict conversion and become U+FFFD in a lossy one.
bool Utf32ToUtf8(std::wstring_view in, std::string& out, bool strict);

// UTF-16 in native char16_t units; units that are no code point become U+FFFD.
std::u16string Utf32ToUtf16(std::wstring_view in);
// Pairs surrogates; a lone surrogate becomes U+FFFD.
std::wstring Utf16ToUtf32(std::u16string_view in);

}  // namespace pressa::os
