/*
 * Tests the INI profile functions. GetPrivateProfileString reads a value by section and key,
 * falling back to a default. WritePrivateProfileString adds or replaces a value, and a null value
 * removes the key. Files are read as UTF-16LE, UTF-16BE, or UTF-8 with or without a mark. A write
 * keeps the file's encoding, other lines, order and mode, and creates new files as UTF-16LE. It
 * refuses input that would forge entries, files that are read-only, and paths it cannot read as
 * files.
 */
#include "platform/os/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::os::GetPrivateProfileString;
using pressa::os::WritePrivateProfileString;
using pressa::test::read_file;
using pressa::test::TempDir;

namespace {

std::wstring Read(const std::string& path, const wchar_t* section, const wchar_t* key, const wchar_t* def = L"<none>") {
    std::wstring out;
    GetPrivateProfileString(section, key, def, out, path);
    return out;
}

// UTF-16LE bytes of an ASCII text.
std::string Le(const std::string& ascii) {
    // Puts a zero byte after each byte, so "ab" becomes 'a',0,'b',0. This is correct little-endian
    // UTF-16 only for ASCII input.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(Profile, ReadsEveryEncodingAndLayout) {
    TempDir dir;
    // Sections and keys match without regard to case or surrounding blanks. Values are trimmed
    // unless quoted; the quotes are stripped and inner blanks kept. The "noequals" line and the
    // other sections must never be taken.
    const std::string body =
        "; comment\r\n[Other]\r\nkey=wrong\r\n [ Public ] \r\n  Key  =  value with blanks  \r\n"
        "quoted=\" padded \"\r\nempty=\r\nnoequals\r\n[other2]\r\nkey=also wrong\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf16le", "\xFF\xFE" + Le(body)},
        {"utf8", body},
        {"utf8bom", "\xEF\xBB\xBF" + body},
        {"lf-only", "[PUBLIC]\nkey=value with blanks\nquoted=\" padded \"\nempty=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write(c.name, c.bytes).string();
        EXPECT_EQ(Read(path, L"public", L"KEY"), L"value with blanks");
        EXPECT_EQ(Read(path, L"PUBLIC", L"quoted"), L" padded ");
        EXPECT_EQ(Read(path, L"PUBLIC", L"empty"), L"");
        // A missing key in an existing section and a missing section both give the default, as
        // does a file that does not exist.
        EXPECT_EQ(Read(path, L"PUBLIC", L"missing"), L"<none>");
        EXPECT_EQ(Read(path, L"absent", L"key"), L"<none>");
    }
    EXPECT_EQ(Read((dir / "nofile").string(), L"s", L"k", L"dflt"), L"dflt");
}

TEST(Profile, UnicodeAndLongValuesRoundTrip) {
    TempDir dir;
    std::string path = (dir / "new.ini").string();
    std::wstring chinese = L"砾森图片压缩软件(联运版)";
    std::wstring longValue = L"/home/user/" + std::wstring(300, L'x') + L"/out";
    // One wchar_t holding 0x1F600, which is above 0xFFFF. In the UTF-16LE file it takes a
    // surrogate pair, which reading must join back into one character.
    std::wstring astral(1, static_cast<wchar_t>(0x1F600));
    ASSERT_TRUE(WritePrivateProfileString(L"中文", L"名字", chinese.c_str(), path));
    ASSERT_TRUE(WritePrivateProfileString(L"PUBLIC", L"dir", longValue.c_str(), path));
    ASSERT_TRUE(WritePrivateProfileString(L"PUBLIC", L"emoji", astral.c_str(), path));
    EXPECT_EQ(Read(path, L"中文", L"名字"), chinese);
    EXPECT_EQ(Read(path, L"public", L"DIR"), longValue);
    EXPECT_EQ(Read(path, L"PUBLIC", L"emoji"), astral);
    // A file that did not exist is written as UTF-16LE with its mark.
    EXPECT_EQ(read_file(path).substr(0, 2), "\xFF\xFE");
}

TEST(Profile, UpdateInPlaceKeepsOtherLinesAndOrder) {
    TempDir dir;
    std::string path =
        dir.write("a.ini", "\xFF\xFE" + Le("; keep me\r\n[A]\r\nx=1\r\nY=2\r\nz=3\r\n\r\n[B]\r\nx=9\r\n")).string();
    ASSERT_TRUE(WritePrivateProfileString(L"a", L"y", L"20", path));    // replaced where it stands
    ASSERT_TRUE(WritePrivateProfileString(L"A", L"w", L"4", path));     // appended to its section
    ASSERT_TRUE(WritePrivateProfileString(L"C", L"k", L"v", path));     // new section at the end
    ASSERT_TRUE(WritePrivateProfileString(L"B", L"x", nullptr, path));  // removed
    ASSERT_TRUE(WritePrivateProfileString(L"B", L"gone", nullptr, path));
    // The replaced key takes the spelling passed in, "y". The new key "w" lands before the blank
    // line that ends [A]. [B] remains as an empty header, and removing the absent "gone" changes
    // nothing.
    EXPECT_EQ(read_file(path),
              "\xFF\xFE" + Le("; keep me\r\n[A]\r\nx=1\r\ny=20\r\nz=3\r\nw=4\r\n\r\n[B]\r\n[C]\r\nk=v\r\n"));
}

TEST(Profile, Utf8FilesStayUtf8) {
    TempDir dir;
    std::string path = dir.write("u.ini", "[S]\nk=旧\n").string();
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", L"新", path));
    // A UTF-8 file without a mark keeps its LF endings and UTF-8 bytes after an edit.
    EXPECT_EQ(read_file(path), "[S]\nk=新\n");
    // The explicit length 16 is needed because the literal holds zero bytes: a big-endian mark and
    // "[S]\nk=v", each high zero byte first, with no final newline.
    path = dir.write("be.ini", std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0v", 16)).string();
    EXPECT_EQ(Read(path, L"S", L"k"), L"v");
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", L"w", path));
    // The rewrite stays big-endian and adds a final newline: 2 + 14 + 2 = 18 bytes.
    EXPECT_EQ(read_file(path), std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0w\0\n", 18));
}

TEST(Profile, RefusesWhatWouldForgeEntries) {
    TempDir dir;
    std::string path = dir.write("s.ini", "[S]\r\nk=v\r\n").string();
    // Each case would put a line break, a control character, a "]" in a section, or a "=" or
    // bracket in a key into the file, or uses a blank key. Any of these could add or split entries
    // on a later read, so every write fails and the file stays byte for byte.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"S", L"k", L"v\r\nadmin=1"}, {L"S", L"k", L"v\n[T]"}, {L"S", L"k", L"a\x01"},
        {L"S\n", L"k", L"v"},          {L"S]x", L"k", L"v"},    {L"S", L"a=b", L"v"},
        {L"S", L"[T]", L"v"},          {L"S", L"  ", L"v"},     {L"S", L"k\r", L"v"},
    };
    for (const auto& c : cases) EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path));
    EXPECT_EQ(read_file(path), "[S]\r\nk=v\r\n");
    // A tab is a control character, yet it is accepted inside a value.
    EXPECT_TRUE(WritePrivateProfileString(L"S", L"k", L"tab\tinside", path));
    EXPECT_EQ(Read(path, L"S", L"k"), L"tab\tinside");
}

TEST(Profile, WritesAtomicallyThroughLinksAndKeepsMode) {
    TempDir dir;
    auto real = dir.write("real.ini", "[S]\nk=v\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir / "link.ini");
    // Writing through the link changes the target, leaves the link a link, and keeps the target's
    // 0640 mode.
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", L"w", (dir / "link.ini").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(read_file(real), "[S]\nk=w\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path())) entries += !e.path().empty();
    // Exactly two entries remain, the file and its link, so the replacement's working file is
    // gone.
    EXPECT_EQ(entries, 2);  // no temporary file left behind
    // A file in a missing folder cannot be written.
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"v", (dir / "no/x.ini").string()));
}

// Renaming over a read-only file would succeed (for the superuser, writing it too): its
// owner's choice is kept all the same.
TEST(Profile, LeavesReadOnlyFilesAlone) {
    TempDir dir;
    auto ini = dir.write("ro.ini", "[S]\nk=v\n");
    ::chmod(ini.c_str(), 0444);
    // At 0444 both a changed value and a new key are refused, and content and mode stay as they
    // were. Once made writable again, the file accepts the write.
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"w", ini.string()));
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"new", L"1", ini.string()));
    EXPECT_EQ(read_file(ini), "[S]\nk=v\n");
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms(0444));
    ::chmod(ini.c_str(), 0644);
    EXPECT_TRUE(WritePrivateProfileString(L"S", L"k", L"w", ini.string()));
}

TEST(Profile, NeverReplacesWhatItCannotRead) {
    TempDir dir;
    fs::create_directory(dir / "folder.ini");
    // A directory with an .ini name fails to be written and stays a directory. Reading it gives
    // the default.
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"v", (dir / "folder.ini").string()));
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    EXPECT_EQ(Read((dir / "folder.ini").string(), L"S", L"k"), L"<none>");
}

}  // namespace
