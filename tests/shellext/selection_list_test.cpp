// The selection list file between the Explorer extensions and the program, both ways.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "shellext/selection_list.h"

using pressa::shellext::Base64Decode;
using pressa::shellext::Base64Encode;
using pressa::shellext::DecodeSelectionLine;
using pressa::shellext::DecodeSelectionList;
using pressa::shellext::EncodeSelectionLine;
using pressa::shellext::EncodeSelectionList;
using pressa::shellext::kListNameLength;

namespace pressa::test {
namespace {

// Each pair is checked both ways: encoding the plain bytes must give the text exactly, and
// decoding the text must give the same bytes back. The last pair covers '+' and '/', the two
// characters beyond letters and digits.
TEST(SelectionList, Base64FollowsRfc4648) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), encoded);
        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(Base64Decode(encoded, decoded)) << encoded;
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
    }
}

// Blanks (space, tab, CR and LF) are skipped anywhere in the text. A missing pad, a character
// outside the alphabet, data after padding or three pad characters make the decoder refuse.
TEST(SelectionList, Base64DecodingSkipsBlanksAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        bool ok;
        const char* plain;
    };
    const Case cases[] = {
        {"Zm9v\r\n", true, "foo"},     {" Zm 9v\tYg ==", true, "foob"}, {"Zm9vYg", false, ""},
        {"Zm9v!", false, ""},          {"Zg==Zg==", false, ""},         {"Z===", false, ""},
        {"Zm9vYmE=\r", true, "fooba"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so the expectations show that the decoder replaces the vector: on
        // success it holds only the plain bytes, and on refusal it is empty.
        std::vector<std::uint8_t> decoded = {1, 2, 3};
        EXPECT_EQ(Base64Decode(c.text, decoded), c.ok) << c.text;
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.plain) << c.text;
    }
}

TEST(SelectionList, ALineIsTheBase64OfTheUtf16PathAndItsZero) {
    // C:\x as the ten bytes 43 00 3A 00 5C 00 78 00 00 00.
    EXPECT_EQ(EncodeSelectionLine(L"C:\\x"), "QwA6AFwAeAAAAA==");
    // In the list form, each line is followed by CR LF.
    EXPECT_EQ(EncodeSelectionList({L"C:\\x"}), "QwA6AFwAeAAAAA==\r\n");
    // Outside the basic plane a character takes a surrogate pair: 3D D8 00 DE.
    std::vector<std::uint8_t> bytes;
    // Decoded back to bytes to check the UTF-16 units, low byte first, with the zero unit at the
    // end.
    ASSERT_TRUE(Base64Decode(EncodeSelectionLine(L"\U0001F600"), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}));
}

TEST(SelectionList, ListsReadBackAsTheyWereWritten) {
    // Grown past 300 characters, so the list has to carry a path longer than the usual
    // 260-character limit.
    std::wstring longPath = L"C:\\";
    while (longPath.size() < 300) longPath += L"a long folder name\\";
    longPath += L"file.png";
    const std::vector<std::vector<std::wstring>> lists = {
        {L"C:\\a.jpg", L"C:\\b.jpg", L"C:\\c.jpg"},
        {L"D:\\照片\\猫咪.png", L"E:\\Ünïcödé\\\U0001F600.gif"},
        {longPath},
        {},
        // The program's stand-ins for file-name bytes that are not UTF-8: "测试" in GBK, FF FE.
        {L"/d/\xDCB2\xDCE2\xDCCA\xDCD4.jpg", L"/d/\xDCFF\xDCFE"},
    };
    for (const auto& paths : lists) {
        const std::string file = EncodeSelectionList(paths);
        // Whatever characters the paths hold, each byte of the file must be plain ASCII from the
        // Base64 alphabet or CR/LF.
        for (const char c : file)
            EXPECT_TRUE(c > 0 && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("+/=\r\n", c)));
        EXPECT_EQ(DecodeSelectionList(file), paths);
        // An empty list has no line whose ending could be checked.
        if (!paths.empty()) {
            EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
        }
    }
}

TEST(SelectionList, TheReaderTakesLinesWithOrWithoutZeroAndCr) {
    // "C:\y" without its zero unit, a line ending in LF only, a last line without any end,
    // and a line that is not Base64.
    const std::string file =
        "QwA6AFwAeQA=\n" + EncodeSelectionLine(L"C:\\z") + "\r\n" + "not base64!\r\n" + EncodeSelectionLine(L"C:\\end");
    // A line that is not Base64 still yields an entry, an empty path, so the later paths keep
    // their places.
    EXPECT_EQ(DecodeSelectionList(file), (std::vector<std::wstring>{L"C:\\y", L"C:\\z", L"", L"C:\\end"}));
    EXPECT_EQ(DecodeSelectionLine("QwA6AFwAeAAAAEEA"), L"C:\\x") << "text after the zero is not part of the path";
    // Twelve characters give nine bytes: four whole UTF-16 units plus one byte that cannot form a
    // unit.
    EXPECT_EQ(DecodeSelectionLine("QwA6AFwAeAAA"), L"C:\\x") << "an odd last byte is dropped";
}

TEST(SelectionList, RandomNamesDrawTheClassFirstAndTheCharacterSecond) {
    // Draws in pairs: class (mod 3), then character.
    std::vector<std::uint32_t> draws = {0, 25, 1, 26, 2, 19, 3, 0, 4, 1, 5, 0};
    size_t next = 0;
    // Replays the script in order, wraps around at its end, and reports every draw as successful.
    const auto scripted = [&](std::uint32_t& value) {
        value = draws[next++ % draws.size()];
        return true;
    };
    // Traced: class 0 gives upper case and 25 gives Z; class 1 gives lower case and 26 wraps to a;
    // class 2 gives a digit and 19 gives 9. Then 3, 4 and 5 wrap to classes 0, 1 and 2 with A, b
    // and 0, which makes Za9Ab0.
    EXPECT_EQ(MakeRandomName(6, scripted), L"Za9Ab0");
    EXPECT_EQ(MakeRandomName(4, [](std::uint32_t&) { return false; }), L"AAAA") << "failed draws count as 0";

    std::uint32_t state = 12345;
    // A fixed linear congruential generator makes the 50 names the same from run to run.
    const auto lcg = [&](std::uint32_t& value) {
        state = state * 1664525u + 1013904223u;
        value = state;
        return true;
    };
    for (int i = 0; i < 50; ++i) {
        const std::wstring name = MakeRandomName(kListNameLength, lcg);
        // kListNameLength is 16 characters, each from A–Z, a–z or 0–9.
        ASSERT_EQ(name.size(), 16u);
        for (const wchar_t c : name)
            EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) << name;
    }
}

}  // namespace
}  // namespace pressa::test
