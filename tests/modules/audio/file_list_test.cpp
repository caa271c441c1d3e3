// The audio list and its items: keyed access, replacement, removal with renumbering, aliases,
// absent keys, the temporary WAV of a file a reader must convert, reserved names, and the
// progress rule of the task manager.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "modules/audio/ca_file_list.h"
#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_task_manager.h"
#include "services/paths.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::GetAudioCacheDir;
using pressa::test::TempDir;
namespace fs = std::filesystem;

CaAudioItem ItemOf(const std::wstring& path, const wchar_t* name = L"") {
    CaAudioItem item;
    item.path = path;
    item.media.path = path;
    item.name = name;
    return item;
}

int OpenDescriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d && ::readdir(d)) ++n;
    if (d) ::closedir(d);
    return n;
}

// Adding a key that is already listed replaces that item where it stands. The fourth Add of
// /m/a.mp3 leaves the count at 3 and the index at 0, and the name becomes "second". RemoveAt(1)
// drops b and moves c from index 2 to 1. RemoveAt(5) is past the end, changes nothing and still
// returns true.
TEST(AudioFileList, AddReplacesInPlaceAndRemovalRenumbers) {
    CaFileList list;
    list.Add(ItemOf(L"/m/a.mp3", L"first"));
    list.Add(ItemOf(L"/m/b.mp3"));
    list.Add(ItemOf(L"/m/c.mp3"));
    list.Add(ItemOf(L"/m/a.mp3", L"second"));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.IndexOf(L"/m/a.mp3"), 0);
    EXPECT_EQ(list.GetAt(0).name, L"second");

    EXPECT_TRUE(list.RemoveAt(1));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.IndexOf(L"/m/c.mp3"), 1);
    EXPECT_EQ(list.GetAt(1).path, L"/m/c.mp3");
    EXPECT_EQ(list.IndexOf(L"/m/b.mp3"), -1);
    EXPECT_TRUE(list.RemoveAt(5));  // past the end: nothing
    EXPECT_EQ(list.Count(), 2u);

    // Keys are case-sensitive.
    list.Add(ItemOf(L"/m/X.mp3"));
    // Keys are compared exactly, so /m/X.mp3 and /m/x.MP3 are two new entries, which takes the
    // count from 2 to 4.
    list.Add(ItemOf(L"/m/x.MP3"));
    EXPECT_EQ(list.Count(), 4u);

    // Update replaces the item only when the key is listed and answers whether it did.
    EXPECT_TRUE(list.Update(L"/m/X.mp3", ItemOf(L"/m/X.mp3", L"updated")));
    EXPECT_EQ(list.GetByKey(L"/m/X.mp3").name, L"updated");
    EXPECT_FALSE(list.Update(L"/m/none.mp3", ItemOf(L"/m/none.mp3")));
}

// An alias is a second key for an item that is already listed. It is ignored when the alias is
// itself a key or the target is absent. The alias follows the item rather than its position: after
// a is removed it gives index 0. It disappears with its item.
TEST(AudioFileList, AliasFindsTheSameItemUntilItIsRemoved) {
    CaFileList list;
    list.Add(ItemOf(L"/m/a.mp3"));
    list.Add(ItemOf(L"/m/b.mp3"));
    list.AddAlias(L"/m/b.mp3", L"/cache/1.wav");
    list.AddAlias(L"/m/b.mp3", L"/m/a.mp3");         // already a key: ignored
    list.AddAlias(L"/m/none.mp3", L"/cache/2.wav");  // absent key: ignored
    EXPECT_EQ(list.IndexOf(L"/cache/1.wav"), 1);
    EXPECT_EQ(list.IndexOf(L"/m/a.mp3"), 0);
    EXPECT_EQ(list.IndexOf(L"/cache/2.wav"), -1);
    // Writing through the alias answers the previous progress, 0.0, and changes the item stored
    // under /m/b.mp3.
    EXPECT_EQ(list.SetProgress(L"/cache/1.wav", 0.5), 0.0);
    EXPECT_EQ(list.GetByKey(L"/m/b.mp3").progress, 0.5);

    list.Remove(L"/m/a.mp3");
    EXPECT_EQ(list.IndexOf(L"/cache/1.wav"), 0);
    list.Remove(L"/m/b.mp3");
    EXPECT_EQ(list.IndexOf(L"/cache/1.wav"), -1);
    EXPECT_EQ(list.Count(), 0u);
}

// Reading past the end gives a blank item with sourceFormatId 68, the unknown-format id. Each
// setter on an absent key or position answers its own marker: -1.0 for progress, 0 for SetState,
// -2 for MarkInProgressAt and button state, empty text, and false for output path and error.
// Removing an absent key still answers true.
TEST(AudioFileList, AbsentKeysAndPositionsChangeNothing) {
    CaFileList list;
    list.Add(ItemOf(L"/m/a.mp3"));
    const CaAudioItem empty = list.GetAt(1);
    EXPECT_TRUE(empty.path.empty());
    EXPECT_EQ(empty.sourceFormatId, 68);
    EXPECT_EQ(empty.buttonState, 1);
    EXPECT_EQ(empty.state, 0);
    EXPECT_EQ(empty.resultText, L" --");
    EXPECT_TRUE(list.GetByKey(L"/m/b.mp3").IsEmpty());

    EXPECT_EQ(list.SetProgress(L"/m/b.mp3", 0.3), -1.0);
    EXPECT_EQ(list.SetProgressAt(1, 0.3), -1.0);
    EXPECT_EQ(list.SetState(L"/m/b.mp3", 1), 0);
    EXPECT_EQ(list.MarkInProgressAt(1), -2);
    EXPECT_EQ(list.SetButtonState(L"/m/b.mp3", 0), -2);
    EXPECT_EQ(list.SetButtonStateAt(1, 0), -2);
    EXPECT_EQ(list.SetResultText(L"/m/b.mp3", L"1 KB"), L"");
    EXPECT_EQ(list.SetResultTextAt(1, L"1 KB"), L"");
    EXPECT_FALSE(list.SetOutputPath(L"/m/b.mp3", L"/out/b.mp3"));
    EXPECT_FALSE(list.SetError(L"/m/b.mp3", -1, L"x"));
    EXPECT_TRUE(list.Remove(L"/m/b.mp3"));

    // The listed item answers its previous values.
    EXPECT_EQ(list.MarkInProgressAt(0), 0);
    // MarkInProgressAt(0) answered the previous state 0 and stored -2. SetState therefore answers
    // -2 before storing -1.
    EXPECT_EQ(list.SetState(L"/m/a.mp3", -1), -2);
    EXPECT_EQ(list.SetButtonStateAt(0, 0), 1);
    EXPECT_EQ(list.SetResultTextAt(0, L"2 KB"), L" --");
    const CaAudioItem a = list.GetAt(0);
    EXPECT_EQ(a.state, -1);
    EXPECT_EQ(a.buttonState, 0);
    EXPECT_EQ(a.resultText, L"2 KB");
}

// SetOutputPath and SetError touch only their own fields. The 0.7 progress written earlier through
// the alias survives both, and SetError finds the item through the alias key.
TEST(AudioFileList, OutputPathAndErrorKeepOtherFieldsWrittenMeanwhile) {
    CaFileList list;
    list.Add(ItemOf(L"/m/a.mp3"));
    list.AddAlias(L"/m/a.mp3", L"/cache/1.wav");
    list.SetProgress(L"/cache/1.wav", 0.7);
    EXPECT_TRUE(list.SetOutputPath(L"/m/a.mp3", L"/out/a.mp3"));
    EXPECT_TRUE(list.SetError(L"/cache/1.wav", -22, L"bad data"));
    const CaAudioItem a = list.GetAt(0);
    EXPECT_EQ(a.outputPath, L"/out/a.mp3");
    EXPECT_EQ(a.errorCode, -22);
    EXPECT_EQ(a.errorText, L"bad data");
    EXPECT_EQ(a.progress, 0.7);
}

// SetUp creates the audio cache folder before each test, because FromPath reserves its temporary
// WAV there. Write returns the path of the written file as a wide string.
class AudioItemTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(WStringToUtf8(GetAudioCacheDir())); }
    std::wstring Write(const std::string& name, const std::string& bytes) {
        return Utf8ToWString(dir_.write(name, bytes).string());
    }
    TempDir dir_;
};

// The format comes from the extension, whatever its case: song.OGG gives id 2. A reader is needed
// for SILK content under mp3 or m4a, and for ape by extension alone. Ogg and amr never get one. An
// unknown extension such as mp4 gives id 68 and an empty sourceExt.
TEST_F(AudioItemTest, FromPathFindsTheFormatAndReservesATemporaryWavForReaders) {
    const struct {
        const char* name;
        std::string content;  // empty: no file
        int32_t formatId;
        const wchar_t* ext;
        bool needsReader;
    } cases[] = {
        {"voice.mp3", "#!SILK_V3 voice", 0, L"mp3", true},
        {"voice.m4a", std::string("\x02#!SILK_V3 voice", 16), 5, L"m4a", true},
        {"song.OGG", "#!SILK_V3 voice", 2, L"ogg", false},  // ogg is never given to a reader
        {"talk.amr", "#!SILK_V3 voice", 9, L"amr", false},  // nor amr
        {"album.ape", "", 15, L"ape", true},                // ape by extension, even when missing
        {"plain.wav", "RIFF....WAVEfmt ", 1, L"wav", false},
        {"x.mp4", "data", 68, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with empty content are never written, so their path is only built.
        const std::wstring path =
            c.content.empty() ? Utf8ToWString((dir_ / c.name).string()) : Write(c.name, c.content);
        const CaAudioItem item = CaAudioItem::FromPath(path);
        EXPECT_EQ(item.path, path);
        EXPECT_EQ(item.media.path, path);
        EXPECT_EQ(item.name, Utf8ToWString(c.name));
        EXPECT_EQ(item.sourceFormatId, c.formatId);
        EXPECT_EQ(item.sourceExt, c.ext);
        EXPECT_EQ(item.needsPreconversion, c.needsReader ? 1 : 0);
        if (c.needsReader) {
            EXPECT_EQ(GetFolderWithSlash(item.tempWavPath), GetAudioCacheDir());
            EXPECT_EQ(item.tempWavPath.substr(item.tempWavPath.size() - 4), L".wav");
            std::error_code ec;
            // With an error_code, file_size of a missing file does not answer 0. A result of 0
            // therefore proves that an empty file holds the reserved name.
            EXPECT_EQ(fs::file_size(WStringToUtf8(item.tempWavPath), ec), 0u) << "the name is reserved";
            fs::remove(WStringToUtf8(item.tempWavPath));
        } else {
            EXPECT_TRUE(item.tempWavPath.empty());
        }
    }
}

// The descriptor count is the same before and after 40 FromPath and Add calls, so neither keeps a
// file open.
TEST_F(AudioItemTest, ListedFilesHoldNoDescriptor) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(Write("f" + std::to_string(i) + ".mp3", "ID3 data"));
    CaFileList list;
    const int before = OpenDescriptors();
    for (const auto& p : paths) list.Add(CaAudioItem::FromPath(p));
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(list.Count(), 40u);
}

// Remove deletes only the removed item's temporary WAV. Clear deletes the rest and drops the
// aliases, so IndexOf(temps[2]) gives -1.
TEST_F(AudioItemTest, RemovalAndClearDeleteTheTemporaryWavs) {
    CaFileList list;
    std::vector<std::wstring> temps;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        CaAudioItem item = CaAudioItem::FromPath(Write(name, "#!SILK_V3 voice"));
        ASSERT_EQ(item.needsPreconversion, 1);
        temps.push_back(item.tempWavPath);
        list.Add(item);
        list.AddAlias(item.path, item.tempWavPath);
    }
    for (const auto& t : temps) ASSERT_TRUE(fs::exists(WStringToUtf8(t)));
    list.Remove(list.GetAt(0).path);
    EXPECT_FALSE(fs::exists(WStringToUtf8(temps[0])));
    EXPECT_TRUE(fs::exists(WStringToUtf8(temps[1])));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(fs::exists(WStringToUtf8(temps[1])));
    EXPECT_FALSE(fs::exists(WStringToUtf8(temps[2])));
    EXPECT_EQ(list.IndexOf(temps[2]), -1);
}

// a.wav and a_0.wav exist, so the first free name is a_1.wav. It is created empty, and the next
// call skips it and answers a_2.wav. A path that does not exist comes back unchanged and is
// created.
TEST_F(AudioItemTest, UniqueFilePathReservesTheNextFreeName) {
    const std::wstring a = Write("a.wav", "x");
    Write("a_0.wav", "x");
    const std::wstring got = MakeUniqueFilePath(a);
    EXPECT_EQ(got, Utf8ToWString((dir_ / "a_1.wav").string()));
    std::error_code ec;
    EXPECT_EQ(fs::file_size(WStringToUtf8(got), ec), 0u);
    EXPECT_EQ(MakeUniqueFilePath(a), Utf8ToWString((dir_ / "a_2.wav").string()));
    const std::wstring fresh = Utf8ToWString((dir_ / "new.wav").string());
    EXPECT_EQ(MakeUniqueFilePath(fresh), fresh);
    EXPECT_TRUE(fs::exists(WStringToUtf8(fresh)));

    // NextSerialText answers decimal text that grows by one on each call.
    const int first = std::stoi(NextSerialText());
    EXPECT_EQ(std::stoi(NextSerialText()), first + 1);
}

TEST(AudioTaskManagerProgress, AnswersWhetherTheWholePercentChanged) {
    CaTaskManager manager;
    EXPECT_FALSE(manager.SetItemProgress(L"/m/a.mp3", 0.5));  // empty list
    manager.files.Add(ItemOf(L"/m/a.mp3"));
    const struct {
        double fraction;
        bool changed;
        double stored;
    } steps[] = {
        {0.504, true, 0.504}, {0.509, false, 0.509}, {1.02, false, 0.509},
        {0.51, true, 0.51},   {1.0, true, 1.0},      {-0.2, true, -0.2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.fraction);
        EXPECT_EQ(manager.SetItemProgress(L"/m/a.mp3", s.fraction), s.changed);
        EXPECT_DOUBLE_EQ(manager.GetFile(L"/m/a.mp3").progress, s.stored);
    }
    EXPECT_FALSE(manager.SetItemProgress(L"/m/none.mp3", 0.7));
    // 0.3 gives 30 against the stored -0.2, so true. 0.305 still gives 30. Index 1 is out of range
    // and NaN is refused, so both answer false.
    EXPECT_TRUE(manager.SetItemProgressAt(0, 0.3));
    EXPECT_FALSE(manager.SetItemProgressAt(0, 0.305));
    EXPECT_FALSE(manager.SetItemProgressAt(1, 0.9));
    EXPECT_FALSE(manager.SetItemProgressAt(0, std::nan("")));
}

}  // namespace
