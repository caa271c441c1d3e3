#pragma once
// Text helpers: conversions between the string types, formatting, random names, URL coding,
// Base64, joining and splitting.
//
// Wide text is std::wstring (one code point per wchar_t). Narrow text is UTF-8; the "ANSI"
// and "OEM" code pages are UTF-8 on this system. UTF-16 exists only where a file or wire
// format asks for it (char16_t / little-endian bytes). Code-page conversions stop at the
// first NUL of their input.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/SString.h"

// ---- code-page conversions ------------------------------------------------------------------
// The returning forms never fail: malformed input becomes U+FFFD. The out-parameter forms
// answer false on malformed input and then leave the output untouched.
std::string WStringToUtf8(const std::wstring& text);
std::wstring Utf8ToWString(const std::string& text);
bool Utf8ToWide(const std::string& text, std::wstring& out);
bool WideToUtf8(const std::wstring& text, std::string& out);
bool AnsiToWide(const std::string& text, std::wstring& out);
std::wstring AnsiToWide(const std::string& text);
bool WideToOem(const std::wstring& text, std::string& out);
std::string Utf8ToOem(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
SOUI::SStringW Utf8ToSString(const SOUI::SStringA& text);
SOUI::SStringW Utf8StdToSString(const std::string& text);
SOUI::SStringA SStringToUtf8(const SOUI::SStringW& text);
SOUI::SStringA SStringToOem(const SOUI::SStringW& text);
// The exception's message as wide text.
std::wstring ExceptionTextW(const std::exception& e);

// ---- file-system paths ----------------------------------------------------------------------
// A path from the file system is bytes and need not be UTF-8. These keep every byte: valid
// UTF-8 becomes its characters, any other byte a reserved code point (U+DC80..U+DCFF) that
// goes back to that very byte. Every path read from or handed to the system or a library goes
// through them; the UTF-16 forms below carry the reserved code points too.
std::wstring PathFromOs(std::string_view bytes);
// Stops at the first NUL, which no path holds.
std::string PathToOs(const std::wstring& path);
// A path for people to read: each byte that is not UTF-8 shows as U+FFFD.
std::wstring PathForDisplay(const std::wstring& path);

// ---- UTF-16 at the boundaries that need it -------------------------------------------------
namespace pressa::services {

// The whole text is converted (NULs included): these serve binary formats.
std::u16string WStringToUtf16(const std::wstring& text);
std::wstring Utf16ToWString(std::u16string_view text);
// Little-endian byte forms; an odd last byte is ignored.
std::string WStringToUtf16le(const std::wstring& text);
std::wstring Utf16leToWString(const void* bytes, size_t count);
std::wstring Utf16leToWString(std::string_view bytes);

}  // namespace pressa::services

// ---- formatting -----------------------------------------------------------------------------
// printf-style wide formatting (glibc rules: %ls for wide text, %s for narrow text).
// Empty when the format fails.
std::wstring FormatWString(const wchar_t* format, ...);
// The local time now, formatted with seven int arguments: year, month, day, hour, minute,
// second, millisecond.
std::wstring FormatLocalTime(const wchar_t* format);
// `count` characters from [A-Za-z0-9], drawn from the system's secure random source.
std::wstring MakeRandomAlnum(int count);
// "hh:mm:ss" (hours may have more digits); a negative value gives the translated "未知".
SOUI::SStringW FormatDuration(int seconds);
// "<whole>.<tenth> <unit>" with binary units B, KB, MB, GB, TB, PB, EB; the tenth is rounded
// down (2047 bytes give "1.9 KB").
SOUI::SStringW FormatFileSize(uint64_t bytes);

namespace pressa::services {

// Translator used for interface texts formatted here (context, text) -> translation.
// The default answers the text unchanged; the window kit installs its own at start-up.
using TextTranslator = std::function<std::wstring(const wchar_t* context, const wchar_t* text)>;
void SetTextTranslator(TextTranslator translator);
std::wstring TranslateText(const wchar_t* context, const wchar_t* text);

}  // namespace pressa::services

// ---- numbers --------------------------------------------------------------------------------
namespace pressa::services {

// The leading decimal number of a text, as _wtoi reads it: leading blanks, an optional sign,
// digits. 0 when the text starts with no number; clamped to the int range.
int LeadingInt(const std::wstring& text);

}  // namespace pressa::services

// ---- lists ----------------------------------------------------------------------------------
std::wstring JoinStrings(const std::vector<std::wstring>& items, const std::wstring& separator);
// Pieces between separators, from the left; a trailing separator gives a last empty piece,
// an empty text one empty piece. An empty separator gives the text as its only piece.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator);

// ---- URL coding (narrow UTF-8 texts) --------------------------------------------------------
namespace pressa::services {

enum class UrlEncodeMode {
    // A value for a query or form: space -> %20, '+' -> %2B; letters, digits, * - . _ and the
    // delimiters & / : = ? stay; an existing %XX stays; everything else is escaped.
    Component,
    // A whole URL: every character a URL may hold (RFC 3986 unreserved and reserved ones,
    // '+' included) and every existing %XX stay; only other bytes are escaped.
    WholeUrl,
};

}  // namespace pressa::services

std::string UrlEncode(const std::string& text,
                      pressa::services::UrlEncodeMode mode = pressa::services::UrlEncodeMode::Component);
// '+' -> space; %XX -> the byte, except escapes of letters, digits, ! $ & ' ( ) * + , - . / :
// ; = ? @ _ # [ ] and %, which stay as written so that the text keeps its meaning.
std::string UrlDecode(const std::string& text);
// True for a non-empty, well-formed UTF-8 text with at least one byte >= 0x80.
bool IsNonAsciiUtf8(const std::string& text);
// key=value pairs joined by '&' in key order; nothing is escaped.
std::string BuildQueryString(const std::map<std::string, std::string>& pairs);

// ---- Base64 (RFC 4648, padded, no line breaks) ----------------------------------------------
class CBase64Ex {
public:
    virtual ~CBase64Ex() = default;
    std::string Encode(const void* bytes, size_t length) const;
    std::wstring EncodeW(const void* bytes, size_t length) const;
};
