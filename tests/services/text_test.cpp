/*
 * Table tests for the text helpers: size and duration formatting, URL encoding and decoding,
 * Base64, conversions between UTF-8, wide, UTF-16 and OS path bytes, and small string utilities.
 * Most tests pair inputs with exact expected outputs, so a change in rounding, escaping or
 * replacement rules shows up as one failing row. The path tests rely on Escaped, which maps each
 * raw byte to a reserved code point, to check that names that are not UTF-8 survive a round trip.
 * One test installs a translator and removes it again before it ends, so later tests see the
 * untranslated text.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <set>
#include <stdexcept>

using pressa::services::SetTextTranslator;
using pressa::services::UrlEncodeMode;
using pressa::services::Utf16leToWString;
using pressa::services::Utf16ToWString;
using pressa::services::WStringToUtf16;
using pressa::services::WStringToUtf16le;

namespace {

// Each unit is 1024 times the one before, and the value is shown with one decimal that is cut
// rather than rounded.
TEST(FormatFileSize, Table) {
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.0 B"},
        {512, L"512.0 B"},
        {1023, L"1023.0 B"},
        {1024, L"1.0 KB"},
        {1536, L"1.5 KB"},
        {2047, L"1.9 KB"},  // the tenth is rounded down, never "1.10"
        {1024 * 1024 - 1, L"1023.9 KB"},
        {1048576, L"1.0 MB"},
        {1073741824ULL * 3 / 2, L"1.5 GB"},
        {1099511627776ULL - 1, L"1023.9 GB"},
        {1099511627776ULL, L"1.0 TB"},
        {1099511627776ULL * 5 / 2, L"2.5 TB"},
        {1125899906842624ULL, L"1.0 PB"},
        {1152921504606846976ULL, L"1.0 EB"},
        {UINT64_MAX, L"15.9 EB"},
    };
    // For example, 1048575 / 1024 = 1023.999 gives "1023.9 KB", and UINT64_MAX / 2^60 = 15.999
    // gives "15.9 EB".
    for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatDuration, Table) {
    struct Case {
        int seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"}, {59, L"00:00:59"}, {3661, L"01:01:01"}, {360000, L"100:00:00"}, {-1, L"未知"},
    };
    // 3661 seconds is 1 hour, 1 minute and 1 second; 360000 is exactly 100 hours, so the hour
    // field grows past two digits; any negative value gives the untranslated unknown text.
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

// The translator sees the context L"text"; valid durations never go through it, and passing
// nullptr brings the built-in text back.
TEST(FormatDuration, UnknownGoesThroughTheTranslator) {
    std::wstring seenContext;
    SetTextTranslator([&](const wchar_t* ctx, const wchar_t* text) {
        seenContext = ctx;
        return std::wstring(text) == L"未知" ? std::wstring(L"unknown") : std::wstring(text);
    });
    EXPECT_EQ(FormatDuration(-5), L"unknown");
    EXPECT_EQ(seenContext, L"text");
    EXPECT_EQ(FormatDuration(61), L"00:01:01");
    SetTextTranslator(nullptr);
    EXPECT_EQ(FormatDuration(-5), L"未知");
}

TEST(UrlEncode, ComponentTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b+c~", "a%20b%2Bc%7E"},
        {"%41%zz", "%41%25zz"},
        {"%4", "%254"},
        {"%", "%25"},
        {"AZaz09*-._&/:=?", "AZaz09*-._&/:=?"},
        {"\"<>#", "%22%3C%3E%23"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
        {"", ""},
    };
    // A '%' followed by two hex digits counts as already encoded and is kept, so "%41" survives,
    // while "%zz" and a '%' with fewer than two characters after it become "%25...". In this mode
    // '~' and '+' are escaped, but "&/:=?" and the unreserved characters are not.
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(UrlEncode, WholeUrlKeepsWhatAUrlMayHold) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        // An encoded URL passes unchanged: %2B, %25 and '+' keep their meaning.
        {"http://h/p?q=a%2Bb&r=%25x&s=a+b#f", "http://h/p?q=a%2Bb&r=%25x&s=a+b#f"},
        {"http://h/a b/\xE4\xB8\xAD?x=\"1\"", "http://h/a%20b/%E4%B8%AD?x=%221%22"},
        {"http://[::1]:8080/~u/!$'()*,;@", "http://[::1]:8080/~u/!$'()*,;@"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/{a}|b\\^`", "http://h/%7Ba%7D%7Cb%5C%5E%60"},
    };
    // In whole-URL mode the characters with a meaning in a URL ('~', brackets, '!$'()*,;@', '+',
    // '#') pass through, while blanks, quotes, braces, '|', '\\', '^', '`' and bytes above 0x7F
    // are escaped.
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in, UrlEncodeMode::WholeUrl), c.out) << c.in;
}

TEST(UrlDecode, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%20+", "%41  "},
        {"%2B", "%2B"},  // an encoded plus stays a plus, not a blank
        {"%25", "%25"},  // an encoded percent stays encoded
        {"%2541", "%2541"},
        {"%22%3C%7E%e4", "\"<~\xE4"},
        {"%2f%3F%40%23", "%2f%3F%40%23"},
        {"%zz%4", "%zz%4"},
    };
    // Only escapes that stand for characters without a URL meaning are decoded, in either case of
    // hex (so %e4 works); '+' becomes a blank; escapes for %, +, /, ?, @, # and 'A' stay as they
    // are, so "%2541" is not decoded twice; malformed escapes are left untouched.
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlDecode, DecodeThenEncodeKeepsACorrectUrl) {
    const char* urls[] = {"http://h/p?q=a%2Bb&r=%25x", "http://h/%E4%B8%AD?x=%22y%22&z=%26"};
    // Because decoding keeps the meaningful escapes, encoding the result again gives back the
    // exact input.
    for (const char* url : urls) EXPECT_EQ(UrlEncode(UrlDecode(url)), url);
}

TEST(IsNonAsciiUtf8, Table) {
    struct Case {
        const char* in;
        bool expected;
    } cases[] = {
        {"", false},         {"abc", false},  {"\xE4\xB8\xAD", true}, {"a\xE4\xB8\xAD", true},    {"\xE4", false},
        {"\xE4\xB8", false}, {"\x80", false}, {"\xC3\x28", false},    {"\xF0\x9F\x98\x80", true},
    };
    // The answer is true only when a complete, valid multi-byte sequence is present; truncated
    // sequences, a lone continuation byte and a bad continuation byte all give false.
    for (const auto& c : cases) EXPECT_EQ(IsNonAsciiUtf8(c.in), c.expected) << c.in;
}

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    CBase64Ex b64;
    for (const auto& c : cases) {
        // EncodeW gives the same text as Encode, only in wide form.
        EXPECT_EQ(b64.Encode(c.in, std::strlen(c.in)), c.out);
        EXPECT_EQ(b64.EncodeW(c.in, std::strlen(c.in)), Utf8ToWString(c.out));
    }
    // These bytes reach the '+' and '/' entries of the alphabet, which the lettered vectors never
    // use.
    const unsigned char high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(b64.Encode(high, 3), "+/+/");
}

TEST(Utf, Utf8RoundTripTable) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"é", "\xC3\xA9"},
        {L"砾森", "\xE7\xA0\xBE\xE6\xA3\xAE"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WStringToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf8ToWString(c.utf8), c.wide);
        std::wstring w;
        // The out-parameter forms must accept every valid row and give the same results as the
        // returning forms.
        ASSERT_TRUE(Utf8ToWide(c.utf8, w));
        EXPECT_EQ(w, c.wide);
        std::string n;
        ASSERT_TRUE(WideToUtf8(c.wide, n));
        EXPECT_EQ(n, c.utf8);
    }
}

TEST(Utf, MalformedInput) {
    // Returning forms replace, out-parameter forms refuse and leave the output alone.
    EXPECT_EQ(Utf8ToWString("a\xE4"
                            "b"),
              L"a\uFFFDb");
    // Each byte of an overlong form gets its own replacement, whereas an encoded surrogate is
    // replaced by one character in total.
    EXPECT_EQ(Utf8ToWString("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(Utf8ToWString("\xED\xA0\x80"), L"\uFFFD");    // encoded surrogate
    std::wstring w = L"kept";
    EXPECT_FALSE(Utf8ToWide("a\xE4", w));
    EXPECT_EQ(w, L"kept");
    std::string n = "kept";
    EXPECT_FALSE(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800)), n));
    EXPECT_EQ(n, "kept");
    // A wide value past U+10FFFF becomes the UTF-8 form of U+FFFD.
    EXPECT_EQ(WStringToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // Utf8ToOem produces UTF-8 with replacement here, and AnsiToUtf8 passes valid UTF-8 through
    // unchanged.
    EXPECT_EQ(Utf8ToOem("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToUtf8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}

TEST(Utf, ConversionsStopAtTheFirstNul) {
    // The explicit lengths put a NUL inside the string; nothing after it is converted.
    EXPECT_EQ(WStringToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToWString(std::string("ab\0cd", 5)), L"ab");
}

TEST(Utf16, SurrogatePairAndLittleEndianBytes) {
    std::wstring text = L"A中";
    text += static_cast<wchar_t>(0x1F600);
    std::u16string units = WStringToUtf16(text);
    // U+1F600 does not fit in one unit, so it becomes the pair D83D DE00.
    ASSERT_EQ(units, (std::u16string{u'A', u'\u4E2D', char16_t(0xD83D), char16_t(0xDE00)}));
    EXPECT_EQ(Utf16ToWString(units), text);

    std::string le = WStringToUtf16le(text);
    // Each unit is written low byte first: 'A' becomes 41 00 and U+4E2D becomes 2D 4E.
    EXPECT_EQ(le, std::string("A\0\x2D\x4E\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(Utf16leToWString(le), text);
    EXPECT_EQ(Utf16leToWString(le + "\x41"), text);  // an odd last byte is ignored
    // A lone surrogate cannot be carried over.
    EXPECT_EQ(Utf16ToWString(std::u16string{char16_t(0xDC00), u'x'}), L"\uFFFDx");
    // NULs inside stay: the selection and copy-data formats hold several strings.
    EXPECT_EQ(Utf16leToWString(std::string("a\0\0\0b\0", 6)), std::wstring(L"a\0b", 3));
}

// ---- paths from and to the file system -----------------------------------------------------

std::wstring Escaped(std::initializer_list<unsigned> bytes) {
    std::wstring w;
    // Byte b becomes code point 0xDC00 + b, so 0xFF is carried as 0xDCFF, a low surrogate that
    // valid UTF-8 never decodes to.
    for (unsigned b : bytes) w += static_cast<wchar_t>(0xDC00 + b);
    return w;
}

TEST(OsPath, EveryByteComesBack) {
    const std::string gbkName = "\xB2\xE2\xCA\xD4.jpg";  // "测试.jpg" in GBK
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"ASCII", "/tmp/a.jpg", L"/tmp/a.jpg"},
        {"UTF-8", "/tmp/\xE6\xB5\x8B\xE8\xAF\x95.jpg", L"/tmp/测试.jpg"},
        {"a four-byte character", "\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"bytes that never start UTF-8", "/x/\xFF\xFE", L"/x/" + Escaped({0xFF, 0xFE})},
        {"GBK", gbkName, Escaped({0xB2, 0xE2, 0xCA, 0xD4}) + L".jpg"},
        {"a cut sequence", "a\xE6\xB5", L"a" + Escaped({0xE6, 0xB5})},
        {"a lone continuation byte", "\x80z", Escaped({0x80}) + L"z"},
        {"an overlong form", "\xC0\xAF", Escaped({0xC0, 0xAF})},
        {"an encoded surrogate", "\xED\xA0\x80", Escaped({0xED, 0xA0, 0x80})},
        {"past U+10FFFF", "\xF4\x90\x80\x80", Escaped({0xF4, 0x90, 0x80, 0x80})},
        {"valid after invalid", "\xFF\xE4\xB8\xAD", Escaped({0xFF}) + L"中"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PathFromOs escapes every byte that is not part of a valid UTF-8 sequence, one byte at a
        // time, and PathToOs writes those bytes back, so any name comes back byte for byte.
        EXPECT_EQ(PathFromOs(c.bytes), c.wide);
        EXPECT_EQ(PathToOs(c.wide), c.bytes);
        // The UTF-16 carriers of the selection list and the hand-over frames keep it too.
        EXPECT_EQ(Utf16leToWString(WStringToUtf16le(c.wide)), c.wide);
        // People see U+FFFD for each byte that is not UTF-8, and never a reserved code point.
        for (wchar_t ch : PathForDisplay(c.wide)) EXPECT_FALSE(ch >= 0xD800 && ch <= 0xDFFF);
    }
    // Each escaped byte is shown as one U+FFFD, so four GBK bytes give four replacements.
    EXPECT_EQ(PathForDisplay(PathFromOs(gbkName)), L"\uFFFD\uFFFD\uFFFD\uFFFD.jpg");
    EXPECT_EQ(WStringToUtf8(PathFromOs("\xFF")), "\xEF\xBF\xBD") << "text for people stays UTF-8";
    // As with the other conversions, PathToOs stops at the first NUL.
    EXPECT_EQ(PathToOs(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(OsPath, OnlyReservedCodePointsTurnIntoBytes) {
    // Surrogates outside the reserved block and values past U+10FFFF are no bytes of a name.
    EXPECT_EQ(PathToOs(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
    EXPECT_EQ(PathToOs(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(PathToOs(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // Outside path handling, a lone surrogate unit is never taken as an escaped byte.
    EXPECT_EQ(Utf16ToWString(std::u16string{char16_t(0xDC7F)}), L"\uFFFD");
}

TEST(SString, ConversionsKeepText) {
    SOUI::SStringW wide = L"路径/文件.txt";
    EXPECT_EQ(Utf8ToSString(SStringToUtf8(wide)), wide);
    EXPECT_EQ(Utf8StdToSString(WStringToUtf8(wide)), wide);
    // On this platform the OEM form is the same as UTF-8.
    EXPECT_EQ(SStringToOem(wide), SStringToUtf8(wide));
    EXPECT_EQ(ExceptionTextW(std::runtime_error("失败")), L"失败");
}

TEST(FormatWString, FormatsWideAndLongTexts) {
    EXPECT_EQ(FormatWString(L"%ls-%d-%s", L"中", 7, "n"), L"中-7-n");
    std::wstring longText(5000, L'x');
    // A 5000-character argument must come back whole, followed by the '!'.
    EXPECT_EQ(FormatWString(L"%ls!", longText.c_str()), longText + L"!");
}

TEST(FormatLocalTime, SevenFieldsInOrder) {
    std::wstring t = FormatLocalTime(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d");
    // Seven fields give 4+2+2 digits, a blank, 2, '-', 2, '-', 2, '.' and 3, which makes 21
    // characters.
    ASSERT_EQ(t.size(), 21u) << std::string(t.begin(), t.end());
    // The separators are at positions 8, 11, 14 and 17, which proves the fields come in order.
    EXPECT_EQ(std::wstring({t[8], t[11], t[14], t[17]}), L" --.");
    // This assumes a year from 2000 to 2099.
    EXPECT_EQ(t.substr(0, 2), L"20");
}

TEST(MakeRandomAlnum, LengthAndAlphabet) {
    EXPECT_EQ(MakeRandomAlnum(0), L"");
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        std::wstring s = MakeRandomAlnum(16);
        ASSERT_EQ(s.size(), 16u);
        for (wchar_t c : s) EXPECT_TRUE(std::iswalnum(c) && c < 128) << int(c);
        seen.insert(s);
    }
    // Twenty draws of 16 characters from an alphanumeric alphabet are expected never to repeat.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(Lists, JoinAndSplit) {
    EXPECT_EQ(JoinStrings({}, L","), L"");
    EXPECT_EQ(JoinStrings({L"a"}, L","), L"a");
    EXPECT_EQ(JoinStrings({L"a", L"", L"b"}, L", "), L"a, , b");

    struct Case {
        std::wstring text, sep;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"a\nb\n", L"\n", {L"a", L"b", L""}},
        {L"", L"\n", {L""}},
        {L"a::b::::c", L"::", {L"a", L"b", L"", L"c"}},
        {L"abc", L"", {L"abc"}},
    };
    // A trailing separator leaves an empty last piece, empty text gives one empty piece, adjacent
    // separators give an empty piece between them, and an empty separator leaves the text whole.
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.sep), c.pieces);
}

TEST(BuildQueryString, KeyOrderNoEscaping) {
    EXPECT_EQ(BuildQueryString({}), "");
    // Keys are sorted by byte value, so "Uid" comes before lowercase keys, and the values are
    // written as they are, even when they contain '&' or a blank.
    EXPECT_EQ(BuildQueryString({{"vform", "1 2"}, {"exception", "a&b"}, {"Uid", "x"}}),
              "Uid=x&exception=a&b&vform=1 2");
}

}  // namespace
