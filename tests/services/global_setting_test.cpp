/*
 * Checks GlobalSetting, the shared instance that reads and writes five values in the PUBLIC
 * section of config.ini. It also checks the data folder functions that place that file using
 * PRESSA_DATA_DIR, XDG_DATA_HOME or HOME. Because the instance is one object shared by all tests,
 * each fixture test resets both the file and the in-memory values first. Further tests cover the
 * folder's permissions, the desktop folder read from user-dirs.dirs, ASCII-only lowering and the
 * product name.
 */
#include "services/global_setting.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "services/text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::services::DataFolderError;
using pressa::services::kProductDisplayName;
using pressa::test::data_dir;
using pressa::test::read_file;
using pressa::test::ScopedEnv;
using pressa::test::TempDir;

namespace {

std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// Starts every test from a fresh config.ini under the test's data folder.
class GlobalSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the file first makes each test start with no stored values.
        fs::remove(data_dir() / "config.ini");
        gs.SetFile(GetConfigIniPath());
        // These values survive from test to test in the shared instance, so they are put back
        // here. They are also what Load must keep when nothing is stored.
        gs.doubleclickfile = 1;
        gs.doneOpenFile = true;
        gs.haveFileRelation = false;
        gs.videoHw = true;
        gs.doneCreatDir = true;
    }
    // Writes one key through a separate CFileIni on the same file, as if it had been stored
    // earlier. A failing ASSERT here ends only this helper, not the test.
    void Store(const wchar_t* key, const wchar_t* value) {
        CFileIni ini;
        ini.SetFile(GetConfigIniPath());
        ini.section = L"PUBLIC";
        ASSERT_TRUE(ini.WriteString(key, value));
    }
    GlobalSetting& gs = GlobalSetting::Instance();
};

TEST_F(GlobalSettings, FoldersFollowTheDataDirectory) {
    EXPECT_EQ(GetDataFolder(), W(data_dir()) + L"/");
    EXPECT_EQ(GetConfigIniPath(), W(data_dir() / "config.ini"));
    EXPECT_EQ(CSrvProduct::GetConfigIniPath(), GetConfigIniPath());
    EXPECT_EQ(gs.path, GetConfigIniPath());
}

TEST_F(GlobalSettings, NoFileGivesDefaults) {
    // After SetUp the file exists again, holding only those two bytes and no keys, and Load on it
    // must keep every value SetUp set.
    EXPECT_EQ(read_file(data_dir() / "config.ini"), "\xFF\xFE");
    gs.Load();
    EXPECT_EQ(gs.doubleclickfile, 1);
    EXPECT_TRUE(gs.doneOpenFile);
    EXPECT_TRUE(gs.doneCreatDir);
    EXPECT_FALSE(gs.haveFileRelation);
    EXPECT_TRUE(gs.videoHw);
}

TEST_F(GlobalSettings, LoadTable) {
    // Each row stores one key and names the three values Load must then give. For doubleclickfile,
    // 5 and -1 leave it at 1 while 0 is taken. For the flags, 0 and a non-number give false, while
    // an empty value keeps true.
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;
        int doubleclickfile;
        bool doneCreatDir;
        bool videoHw;
    } cases[] = {
        {L"doubleclickfile", L"5", 1, true, true}, {L"doubleclickfile", L"-1", 1, true, true},
        {L"doubleclickfile", L"0", 0, true, true}, {L"doneCreatDir", L"0", 1, false, true},
        {L"doneCreatDir", L"abc", 1, false, true},  // a number 0, not the default
        {L"videoHw", L"0", 1, true, false},        {L"videoHw", L"", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(std::wstring(c.key) + L"=" + c.stored));
        // SetUp runs again for each row, since all rows share one test; otherwise the file and the
        // instance would carry the previous row's key.
        SetUp();
        Store(c.key, c.stored);
        gs.Load();
        EXPECT_EQ(gs.doubleclickfile, c.doubleclickfile);
        EXPECT_EQ(gs.doneCreatDir.load(), c.doneCreatDir);
        EXPECT_EQ(gs.videoHw.load(), c.videoHw);
    }
}

TEST_F(GlobalSettings, SaveWritesTheFiveValues) {
    Store(L"doubleclickfile", L"0");
    // A stored 7 loads as true and is written back as 1, as the check below shows.
    Store(L"haveFileRelation", L"7");
    gs.Load();
    gs.doneCreatDir = false;
    gs.videoHw = false;
    EXPECT_TRUE(gs.Save());

    // A separate reader on the same file sees exactly what Save wrote. doneOpenFile and
    // doubleclickfile keep their values, and the two cleared flags are written as 0.
    CFileIni ini;
    ini.SetFile(GetConfigIniPath());
    ini.section = L"PUBLIC";
    EXPECT_EQ(ini.GetString(L"doneOpenFile", L""), L"1");
    EXPECT_EQ(ini.GetString(L"doneCreatDir", L""), L"0");
    EXPECT_EQ(ini.GetString(L"doubleclickfile", L""), L"0");
    EXPECT_EQ(ini.GetString(L"haveFileRelation", L""), L"1");
    EXPECT_EQ(ini.GetString(L"videoHw", L""), L"0");
    // Loading again after the save reads the two false flags back from the file.
    gs.Load();
    EXPECT_FALSE(gs.doneCreatDir);
    EXPECT_FALSE(gs.videoHw);
}

// A settings file made read-only is not replaced, and the save says so.
TEST_F(GlobalSettings, SaveReportsAFileItCouldNotWrite) {
    Store(L"doneCreatDir", L"1");
    fs::path file = data_dir() / "config.ini";
    std::string before = read_file(file);
    // Write bits are removed so the save fails, and the file's bytes must match what was there
    // before.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    gs.doneCreatDir = false;
    EXPECT_FALSE(gs.Save());
    EXPECT_EQ(read_file(file), before);
    // With write access back, the same save succeeds and the changed flag reaches the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(gs.Save());
    gs.Load();
    EXPECT_FALSE(gs.doneCreatDir);
}

TEST(DataFolder, EnsureCreatesAPrivateFolder) {
    TempDir tmp;
    fs::path data = tmp / "nested/Pressa";
    // The folder's parent does not exist either, so creation must make both levels.
    ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
    EnsureDataFolders();
    ASSERT_TRUE(fs::is_directory(data));
    // owner_all alone is mode 0700: nothing for group or others.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EnsureDataFolders();  // already there: nothing happens
    // A second call finds the folder in place and creates nothing inside it.
    EXPECT_TRUE(fs::is_empty(data));
}

TEST(DataFolder, AFolderOthersMayWriteIntoIsClosedToThem) {
    struct Case {
        fs::perms found;
        fs::perms after;
    };
    // Worked cases: 0777, 0775, 0720 and 0702 all become 0700, because any group or others write
    // bit removes every group and others bit. 0755 and 0700 stay as found.
    const fs::perms all = fs::perms::all;
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    for (const Case& c :
         {Case{all, fs::perms::owner_all},
          Case{fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec,
               fs::perms::owner_all},
          Case{fs::perms::owner_all | fs::perms::group_write, fs::perms::owner_all},
          Case{fs::perms::owner_all | fs::perms::others_write, fs::perms::owner_all}, Case{readable, readable},
          Case{fs::perms::owner_all, fs::perms::owner_all}}) {
        SCOPED_TRACE(static_cast<int>(c.found));
        TempDir tmp;
        const fs::path data = tmp / "Pressa";
        fs::create_directory(data);
        fs::permissions(data, c.found);
        ScopedEnv env("PRESSA_DATA_DIR", data.c_str());
        EnsureDataFolders();
        EXPECT_EQ(fs::status(data).permissions() & all, c.after);
    }
}

// With no override, the data folder comes from XDG_DATA_HOME, and without that from HOME. Relative
// or root overrides throw DataFolderError.
TEST(DataFolder, XdgDefaultAndFailures) {
    TempDir tmp;
    ScopedEnv noOverride("PRESSA_DATA_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", tmp.path().c_str());
        // The data folder is Pressa under XDG_DATA_HOME, with a trailing slash. The common folder
        // is XDG_DATA_HOME itself: with a slash from GetCommonAppDataFolder, without one from
        // GetSpecialFolderCommonAppData.
        EXPECT_EQ(GetDataFolder(), W(tmp / "Pressa") + L"/");
        EXPECT_EQ(GetCommonAppDataFolder(), W(tmp.path()) + L"/");
        EXPECT_EQ(GetSpecialFolderCommonAppData(), W(tmp.path()));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", tmp.path().c_str());
        // Without XDG_DATA_HOME, the folder is .local/share/Pressa under HOME.
        EXPECT_EQ(GetDataFolder(), W(tmp / ".local/share/Pressa") + L"/");
    }
    {
        // A relative override is refused rather than taken from the current folder.
        ScopedEnv bad("PRESSA_DATA_DIR", "relative/dir");
        EXPECT_THROW(GetDataFolder(), DataFolderError);
    }
    {
        // The root folder as data folder is refused both when naming config.ini and when creating
        // folders.
        ScopedEnv root("PRESSA_DATA_DIR", "/");
        EXPECT_THROW(GetConfigIniPath(), DataFolderError);
        EXPECT_THROW(EnsureDataFolders(), DataFolderError);
    }
}

TEST(DataFolder, DesktopFromUserDirs) {
    TempDir home;
    ScopedEnv h("HOME", home.path().c_str());
    // XDG_CONFIG_HOME is cleared so that user-dirs.dirs is read from .config under HOME.
    ScopedEnv cfg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(GetDesktopFolder(), W(home.path()));  // no user-dirs file: the home folder
    home.write(".config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    // $HOME is replaced by the home folder, and comment lines and other keys are skipped.
    EXPECT_EQ(GetDesktopFolder(), W(home / "桌面"));
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n");
    // A trailing slash is dropped from the stored value.
    EXPECT_EQ(GetDesktopFolder(), L"/srv/desk");
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"relative\"\n");
    // A relative value falls back to the home folder.
    EXPECT_EQ(GetDesktopFolder(), W(home.path()));
}

// Ä and Ö stay capitals although they are letters, since only A to Z change.
TEST(Text, ToLowerCopyChangesOnlyAsciiLetters) { EXPECT_EQ(ToLowerCopy(L"ABC.Jpg-ÄÖ中"), L"abc.jpg-ÄÖ中"); }

TEST(ProductName, DisplayName) { EXPECT_STREQ(kProductDisplayName, L"砾森图片压缩软件(联运版)"); }

}  // namespace
