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

// UTF-16 in native char16_t units; units that are no code point become U+FFFD, but for the
// escaped name bytes below, which pass as lone units.
std::u16string Utf32ToUtf16(std::wstring_view in);
// Pairs surrogates; a lone surrogate becomes U+FFFD, but for an escaped name byte.
std::wstring Utf16ToUtf32(std::u16string_view in);

// ---- file names -----------------------------------------------------------------------------
// A file name is a string of bytes that need not be UTF-8. Its wide form keeps every byte:
// valid UTF-8 becomes its code points, and each byte that is not part of valid UTF-8 becomes
// the code point U+DC00 + byte (U+DC80..U+DCFF, which valid UTF-8 never yields), and goes
// back to that very byte.
inline bool IsEscapedNameByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }
std::wstring NameBytesToWide(std::string_view bytes);
std::string WideToNameBytes(std::wstring_view wide);
// The form for people: each escaped byte shows as U+FFFD.
std::wstring NameForDisplay(std::wstring_view wide);

}  // namespace pressa::os
