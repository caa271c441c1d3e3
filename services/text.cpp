/*
 * Converts between wide, UTF-8 and UTF-16 text, formats times, durations and sizes, draws random
 * names, and does URL and Base64 coding. Most conversions go to the os layer after UpToNul cuts
 * the input at its first NUL; the UTF-16 forms hand over the whole text. Interface texts are
 * translated through one process-wide translator, guarded by a mutex. SetTextTranslator may
 * replace it and TranslateText may read it at any time, from any thread. The URL helpers share the
 * byte tests in the anonymous namespace, and the wide Base64 form builds on the narrow one.
 */
#include "services/text.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cwchar>
#include <mutex>

#include "platform/os/codepage.h"

using pressa::services::TextTranslator;
using pressa::services::TranslateText;
using pressa::services::UrlEncodeMode;

namespace {

// Views that end at the first NUL. c_str() yields a terminated buffer and the pointer constructor
// measures it, so "ab\0cd" gives "ab".
std::string_view UpToNul(const std::string& s) { return std::string_view(s.c_str()); }
std::wstring_view UpToNul(const std::wstring& s) { return std::wstring_view(s.c_str()); }

// Every read and write of g_translator holds this mutex. A default-constructed std::function is
// empty, which TranslateText treats as no translator.
std::mutex g_translatorMutex;
TextTranslator g_translator;

}  // namespace

// ---- code-page conversions ------------------------------------------------------------------

std::string WStringToUtf8(const std::wstring& text) {
    std::string out;
    pressa::os::Utf32ToUtf8(UpToNul(text), out, false);
    return out;
}

std::wstring Utf8ToWString(const std::string& text) {
    std::wstring out;
    pressa::os::Utf8ToUtf32(UpToNul(text), out, false);
    return out;
}

bool Utf8ToWide(const std::string& text, std::wstring& out) {
    return pressa::os::Utf8ToUtf32(UpToNul(text), out, true);
}

bool WideToUtf8(const std::wstring& text, std::string& out) {
    return pressa::os::Utf32ToUtf8(UpToNul(text), out, true);
}

// The ANSI and OEM names forward to the UTF-8 functions, since those code pages are UTF-8 here.
bool AnsiToWide(const std::string& text, std::wstring& out) { return Utf8ToWide(text, out); }
std::wstring AnsiToWide(const std::string& text) { return Utf8ToWString(text); }
bool WideToOem(const std::wstring& text, std::string& out) { return WideToUtf8(text, out); }

// Both code pages are UTF-8: the text comes back with malformed bytes replaced.
std::string Utf8ToOem(const std::string& text) { return WStringToUtf8(Utf8ToWString(text)); }

std::string AnsiToUtf8(const std::string& text) { return Utf8ToOem(text); }

// These compile only because SString converts to and from the std string types in both directions.
SOUI::SStringW Utf8ToSString(const SOUI::SStringA& text) { return Utf8ToWString(text); }
SOUI::SStringW Utf8StdToSString(const std::string& text) { return Utf8ToWString(text); }
SOUI::SStringA SStringToUtf8(const SOUI::SStringW& text) { return WStringToUtf8(text); }
SOUI::SStringA SStringToOem(const SOUI::SStringW& text) { return WStringToUtf8(text); }

// A null what() is read as an empty message.
std::wstring ExceptionTextW(const std::exception& e) {
    std::wstring out;
    AnsiToWide(e.what() ? e.what() : "", out);
    return out;
}

// ---- file-system paths ----------------------------------------------------------------------

std::wstring PathFromOs(std::string_view bytes) { return pressa::os::NameBytesToWide(bytes); }
std::string PathToOs(const std::wstring& path) { return pressa::os::WideToNameBytes(UpToNul(path)); }
std::wstring PathForDisplay(const std::wstring& path) { return pressa::os::NameForDisplay(path); }

// ---- UTF-16 ---------------------------------------------------------------------------------

namespace pressa::services {

std::u16string WStringToUtf16(const std::wstring& text) { return pressa::os::Utf32ToUtf16(text); }
std::wstring Utf16ToWString(std::u16string_view text) { return pressa::os::Utf16ToUtf32(text); }

// Each unit goes out low byte first. U+00E9 gives E9 00; U+1F600, the surrogate pair D83D DE00,
// gives 3D D8 00 DE.
std::string WStringToUtf16le(const std::wstring& text) {
    std::u16string units = WStringToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Pairs bytes low-first into units. count / 2 rounds down, so a 5-byte buffer yields two units and
// its fifth byte is never read.
std::wstring Utf16leToWString(const void* bytes, size_t count) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::u16string units(count / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return Utf16ToWString(units);
}

std::wstring Utf16leToWString(std::string_view bytes) { return Utf16leToWString(bytes.data(), bytes.size()); }

}  // namespace pressa::services

// ---- formatting -----------------------------------------------------------------------------

std::wstring FormatWString(const wchar_t* format, ...) {
    if (!format) return {};
    va_list ap;
    va_start(ap, format);
    std::wstring out = SOUI::SStringW::vformat(format, ap);
    va_end(ap);
    return out;
}

// localtime_r splits the real-time seconds into local fields and is thread-safe. tm_year and
// tm_mon are shifted to the calendar year and a 1-based month. The milliseconds are the
// nanoseconds divided by one million, so they run 0..999.
std::wstring FormatLocalTime(const wchar_t* format) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    return FormatWString(format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

namespace {
// Loops because getrandom may return fewer bytes than asked, and retries when a signal interrupts
// it. Any other failure stops the loop and leaves the unfilled bytes at zero.
uint32_t SecureRandom() {
    uint32_t v = 0;
    auto* p = reinterpret_cast<unsigned char*>(&v);
    size_t got = 0;
    while (got < sizeof v) {
        ssize_t n = getrandom(p + got, sizeof v - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the kernel's generator does not fail for 4 bytes
        got += static_cast<size_t>(n);
    }
    return v;
}
}  // namespace

// Each character takes two draws: the first picks upper case, lower case or digit, one chance in
// three each, and the second picks within that class. A count of zero or less gives an empty text.
std::wstring MakeRandomAlnum(int count) {
    std::wstring out;
    for (int i = 0; i < count; ++i) {
        uint32_t kind = SecureRandom() % 3, v = SecureRandom();
        if (kind == 0) out += static_cast<wchar_t>(L'A' + v % 26);
        else if (kind == 1) out += static_cast<wchar_t>(L'a' + v % 26);
        else out += static_cast<wchar_t>(L'0' + v % 10);
    }
    return out;
}

namespace pressa::services {

void SetTextTranslator(TextTranslator translator) {
    std::lock_guard<std::mutex> lock(g_translatorMutex);
    g_translator = std::move(translator);
}

// The translator is copied under the lock and called after the lock is released. So a slow
// translation never holds the mutex, and a translator may itself call SetTextTranslator.
std::wstring TranslateText(const wchar_t* context, const wchar_t* text) {
    TextTranslator t;
    {
        std::lock_guard<std::mutex> lock(g_translatorMutex);
        t = g_translator;
    }
    return t ? t(context, text) : std::wstring(text);
}

}  // namespace pressa::services

// Worked: 3725 seconds give hours 1, minutes 62 - 60 = 2 and seconds 5, so "01:02:05". %.2d pads
// but never cuts, so 360000 seconds give "100:00:00".
SOUI::SStringW FormatDuration(int seconds) {
    if (seconds < 0) return TranslateText(L"text", L"未知");
    int hours = seconds / 60 / 60;
    int minutes = seconds / 60 - hours * 60;
    return FormatWString(L"%.2d:%.2d:%.2d", hours, minutes, seconds % 60);
}

SOUI::SStringW FormatFileSize(uint64_t bytes) {
    static constexpr const wchar_t* kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    // Picks the largest unit the value reaches. 1536 shifted right by 10 is 1 and by 20 is 0, so
    // unit is 1 (KB). The unit < 6 test comes first, so a 70-bit shift of the 64-bit value is
    // never evaluated.
    int unit = 0;
    while (unit < 6 && bytes >> (10 * (unit + 1)) != 0) ++unit;
    // Tenths of the unit, rounded down, computed exactly (no intermediate remainder).
    unsigned __int128 tenths = (static_cast<unsigned __int128>(bytes) * 10) >> (10 * unit);
    // Continuing 1536: tenths = 15360 >> 10 = 15, giving whole 1 and tenth 5, "1.5 KB". The
    // 128-bit product holds bytes * 10 even for the largest 64-bit value.
    auto whole = static_cast<unsigned long long>(tenths / 10);
    int tenth = static_cast<int>(tenths % 10);
    return FormatWString(L"%llu.%d %ls", whole, tenth, kUnits[unit]);
}

// ---- numbers --------------------------------------------------------------------------------

namespace pressa::services {

// wcstol saturates outside the long range. Where long is wider than int, values beyond int are
// clamped here as well.
int LeadingInt(const std::wstring& text) {
    long v = std::wcstol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace pressa::services

// ---- lists ----------------------------------------------------------------------------------

std::wstring JoinStrings(const std::vector<std::wstring>& items, const std::wstring& separator) {
    std::wstring out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// Splits at each match from left to right and resumes after the separator. "a,,b" with "," gives
// "a", "", "b".
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator) {
    if (separator.empty()) return {text};
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::wstring::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// ---- URL coding -----------------------------------------------------------------------------

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Called only after IsHex. OR-ing 0x20 lower-cases 'A'..'F', so one subtraction serves both cases.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
// OR-ing 0x20 maps 'A'..'Z' onto 'a'..'z'. Only those two byte ranges land in 'a'..'z', so no
// punctuation passes.
bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
// Needs two hex digits after the '%'. A '%' at the end of the text, or one followed by a non-hex
// character, is handled as a plain byte.
bool IsEscapeAt(const std::string& s, size_t i) {
    return s[i] == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]);
}

bool KeptInComponent(unsigned char c) {
    return IsAlnum(c) || std::string_view("*-._&/:=?").find(static_cast<char>(c)) != std::string_view::npos;
}
bool KeptInUrl(unsigned char c) {
    return IsAlnum(c) ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Existing escapes are copied as they stand and skipped, so encoding twice changes nothing. In
// Component mode "a b%2Fc+" gives "a%20b%2Fc%2B". Byte 0xE4 gives '%', kHex[14] and kHex[4], which
// is "%E4".
std::string UrlEncode(const std::string& text, UrlEncodeMode mode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsEscapeAt(text, i)) {
            out.append(text, i, 3);
            i += 2;
        } else if (mode == UrlEncodeMode::Component && c == ' ') {
            out += "%20";
        } else if (mode == UrlEncodeMode::Component ? KeptInComponent(c) : KeptInUrl(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Worked: "%41+%20%E4" gives "%41", a space, a space, then byte 0xE4; "%41" stays because it
// stands for a letter. i += 2 skips both hex digits whether or not the escape was decoded.
std::string UrlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (IsEscapeAt(text, i)) {
            auto v = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Escapes whose decoding would change what the text means stay as written.
            if (IsAlnum(v) ||
                std::string_view("!#$&'()*+,-./:;=?@[]_%").find(static_cast<char>(v)) != std::string_view::npos)
                out.append(text, i, 3);
            else out += static_cast<char>(v);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The lead byte's range sets how many continuation bytes must follow, each in 0x80..0xBF. A stray
// continuation byte in lead position, or a sequence cut off by the end, answers false. C3 A9 gives
// true; empty or pure ASCII text stays false.
bool IsNonAsciiUtf8(const std::string& text) {
    bool nonAscii = false;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra;
        if (b < 0x80) extra = 0;
        else if (b < 0xC0) return false;
        else if (b < 0xE0) extra = 1;
        else if (b < 0xF0) extra = 2;
        else if (b < 0xF8) extra = 3;
        else if (b < 0xFC || b >= 0xFE) extra = 4;
        else extra = 5;
        if (extra) nonAscii = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) return false;
            auto cb = static_cast<unsigned char>(text[i + k]);
            if (cb < 0x80 || cb > 0xBF) return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return nonAscii;
}

std::string BuildQueryString(const std::map<std::string, std::string>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        out += key;
        out += '=';
        out += value;
    }
    return out;
}

// ---- Base64 ---------------------------------------------------------------------------------

std::string CBase64Ex::Encode(const void* bytes, size_t length) const {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Packs three bytes into 24 bits and emits four 6-bit indexes, high first. "Man" is
        // 0x4D616E, giving 19, 22, 5 and 46, which is "TWFu".
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two leftover bytes are zero-padded on the right, and each missing output place
    // becomes '='. "Ma" gives indexes 19, 22 and 4, then one '=': "TWE=".
    if (length - i == 1) {
        uint32_t v = b[i] << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Base64 output is ASCII, so converting it to wide only widens each character.
std::wstring CBase64Ex::EncodeW(const void* bytes, size_t length) const {
    std::wstring out;
    Utf8ToWide(Encode(bytes, length), out);
    return out;
}
