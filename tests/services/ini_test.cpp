/*
 * Tests CFileIni, a settings store kept in a UTF-16LE ini file. The fixture binds one object to a
 * fresh file in a temporary folder and selects a section. Each case writes values and reads them
 * back as text, integers and flags. SetFile's result tells a newly created file (0) from a path
 * that already exists (1), and both from a path it cannot create. Reads of an absent key, or reads
 * on an object bound to no file, give the caller's default, and a value holding a line break is
 * refused.
 */
#include "services/ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::read_file;
using pressa::test::TempDir;

namespace {

class IniFile : public ::testing::Test {
protected:
    // Runs before each test. Binding creates the file, so every test starts with a file that holds
    // only the two-byte mark. Reads and writes go to the section named here until a test assigns
    // another one.
    void SetUp() override {
        path = dir / "settings.ini";
        ini.SetFile(Utf8ToWString(path.string()));
        ini.section = L"PUBLIC";
    }
    TempDir dir;
    fs::path path;
    CFileIni ini;
};

TEST_F(IniFile, NewFileHoldsOnlyTheMarkAndGivesDefaults) {
    EXPECT_EQ(read_file(path), "\xFF\xFE");
    EXPECT_EQ(ini.GetString(L"k", L"dflt"), L"dflt");
    EXPECT_EQ(ini.GetStringEx(L"k", L"dflt"), L"dflt");
    EXPECT_EQ(ini.GetInt(L"k", 42), 42);
    // GetBool hands back the default as given, so a default of 7 comes back as 7 and is not folded
    // to 1.
    EXPECT_EQ(ini.GetBool(L"k", 7), 7);
    // A second object on the same file leaves it alone and says so.
    CFileIni again;
    EXPECT_EQ(again.SetFile(Utf8ToWString(path.string())), 1);
    EXPECT_EQ(read_file(path), "\xFF\xFE");
}

TEST_F(IniFile, SetFileResults) {
    CFileIni other;
    EXPECT_EQ(other.SetFile(Utf8ToWString((dir / "fresh.ini").string())), 0);
    fs::create_directory(dir / "folder");
    // A directory counts as an existing path: SetFile answers 1 and leaves the directory as it
    // was.
    EXPECT_EQ(other.SetFile(Utf8ToWString((dir / "folder").string())), 1);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // A file in a folder that does not exist cannot be created, so the result is some third code,
    // neither 0 nor 1.
    EXPECT_NE(other.SetFile(Utf8ToWString((dir / "missing/x.ini").string())), 0);
    EXPECT_NE(other.SetFile(Utf8ToWString((dir / "missing/x.ini").string())), 1);
}

// Stored text is read the way a C number parse reads it: leading blanks and a sign are taken,
// reading stops at the first non-digit, text without digits gives 0, an empty value gives the
// default, and an overflow clamps to the int maximum. GetBool is 1 only when that number is above
// zero, so -1 reads as 0.
TEST_F(IniFile, NumbersAndFlagsFromStoredText) {
    struct Case {
        const wchar_t* stored;
        int asInt;   // GetInt with default 99
        int asBool;  // GetBool with default 99
    } cases[] = {
        {L"", 99, 99},  {L"abc", 0, 0},    {L"2", 2, 1},
        {L"-1", -1, 0}, {L"0", 0, 0},      {L" 17x", 17, 1},
        {L"+5", 5, 1},  {L"12abc", 12, 1}, {L"99999999999", 2147483647, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.stored));
        // ASSERT ends the test at the first refused write, because the reads that follow would
        // otherwise check a value left over from the previous case.
        ASSERT_TRUE(ini.WriteString(L"v", c.stored));
        EXPECT_EQ(ini.GetInt(L"v", 99), c.asInt);
        EXPECT_EQ(ini.GetBool(L"v", 99), c.asBool);
    }
}

TEST_F(IniFile, WritesReadBack) {
    ASSERT_TRUE(ini.WriteBool(L"flag", true));
    EXPECT_EQ(ini.GetBool(L"flag", 0), 1);
    ASSERT_TRUE(ini.WriteBool(L"flag", false));
    EXPECT_EQ(ini.GetBool(L"flag", 1), 0);
    ASSERT_TRUE(ini.WriteInt(L"n", -123));
    EXPECT_EQ(ini.GetInt(L"N", 0), -123);  // keys match without case
    std::wstring chinese = L"桌面/输出 文件夹";
    ASSERT_TRUE(ini.WriteString(L"dir", chinese.c_str()));
    EXPECT_EQ(ini.GetString(L"DIR", L""), chinese);
    // Section names also match without case, so the value written under PUBLIC is found under
    // public.
    ini.section = L"public";
    EXPECT_EQ(ini.GetString(L"dir", L""), chinese);
    // The file stays UTF-16LE.
    EXPECT_EQ(read_file(path).substr(0, 2), "\xFF\xFE");
}

TEST_F(IniFile, LongValueComesBackWhole) {
    // The path has 8 + 300 + 4 = 312 code units, far beyond a short fixed buffer, and it must come
    // back uncut.
    std::wstring value = L"/home/u/" + std::wstring(300, L'长') + L"/end";
    ASSERT_TRUE(ini.WriteString(L"outdir", value.c_str()));
    EXPECT_EQ(ini.GetString(L"outdir", L""), value);
}

TEST_F(IniFile, SectionsKeepTheirOwnValues) {
    ini.section = L"COMPRESS";
    ASSERT_TRUE(ini.WriteInt(L"quality", 80));
    ini.section = L"OUT";
    ASSERT_TRUE(ini.WriteInt(L"quality", 5));
    EXPECT_EQ(ini.GetInt(L"quality", 0), 5);
    ini.section = L"compress";
    EXPECT_EQ(ini.GetInt(L"QUALITY", 0), 80);
    ASSERT_TRUE(ini.WriteInt(L"Quality", 81));  // updated in place, not added twice
    EXPECT_EQ(ini.GetInt(L"quality", 0), 81);
    std::string text = read_file(path);
    // In UTF-16LE the text 81 is the four bytes 8, 0, 1, 0. The first and the last match being at
    // the same position shows the value occurs once, so the line was replaced rather than added a
    // second time.
    EXPECT_EQ(text.find(std::string("8\0001\0", 4)), text.rfind(std::string("8\0001\0", 4)));
}

TEST_F(IniFile, RefusesLineBreaksInValues) {
    ASSERT_TRUE(ini.WriteString(L"name", L"safe"));
    // The refused write keeps the old value, and the text after the break does not become a key of
    // its own.
    EXPECT_FALSE(ini.WriteString(L"name", L"x\r\ndoneCreatDir=0"));
    EXPECT_EQ(ini.GetString(L"name", L""), L"safe");
    EXPECT_EQ(ini.GetString(L"doneCreatDir", L"absent"), L"absent");
}

// An object never bound by SetFile reads only defaults and refuses every write.
TEST(IniUnbound, WithoutAFileEverythingIsDefault) {
    CFileIni ini;
    ini.section = L"S";
    EXPECT_EQ(ini.GetInt(L"k", 3), 3);
    EXPECT_FALSE(ini.WriteInt(L"k", 1));
}

}  // namespace
