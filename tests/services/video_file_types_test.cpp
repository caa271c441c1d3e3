// The video format table as the video page and the mission records use it: the extension
// lists, which paths are read and which containers are written, and the open-dialog filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/ext_trie.h"
#include "services/text.h"
#include "services/video_file_types.h"

namespace {

using Strings = std::vector<std::wstring>;

// The input list has 30 entries and the output list 16, each in table order; m4v appears twice in
// both because two rows list it.
TEST(VideoFileTypesTest, ExtensionListsFollowTheTableWithRepeatsKept) {
    const Strings inputs = {L"mp4", L"avi", L"mkv", L"wmv",  L"flv", L"f4v",  L"swf", L"ogv", L"mov",  L"m4v",
                            L"asf", L"vob", L"mxf", L"webm", L"mpg", L"mpeg", L"ps",  L"wtv", L"m2ts", L"m2t",
                            L"mts", L"ts",  L"3gp", L"3gpp", L"dv",  L"rmvb", L"rm",  L"m2v", L"m4v",  L"m4b"};
    const Strings outputs = {L"mp4",  L"avi", L"mkv", L"flv", L"f4v", L"mov",  L"m4v", L"wtv",
                             L"m2ts", L"m2t", L"mts", L"ts",  L"3gp", L"3gpp", L"m4v", L"m4b"};
    EXPECT_EQ(GetVideoExtensions(true), inputs);
    EXPECT_EQ(GetVideoExtensions(false), outputs);

    // Filled as the tests fill their sets: the repeated "m4v" counts once.
    struct Case {
        bool input;
        int words;
    };
    // Inserting into a CExtTrie collapses the repeat: 30 input entries give 29 words, and 16
    // output entries give 15.
    for (const Case& c : {Case{true, 29}, Case{false, 15}}) {
        CExtTrie set;
        for (const std::wstring& ext : GetVideoExtensions(c.input)) set.Insert(ext);
        EXPECT_EQ(set.WordCount(), c.words) << (c.input ? "input" : "output");
    }
}

// A path counts only when the text after the last dot of its last component matches a listed
// extension, ignoring letter case. A trailing dot, a longer or shorter extension, or a dot in a
// folder name gives false for both checks.
TEST(VideoFileTypesTest, PathsAreJudgedByTheirWholeExtensionInAnyCase) {
    struct Case {
        const wchar_t* path;
        bool input;
        bool output;
    };
    // wmv, webm, mpeg, ps, rmvb and rm are read but not written, which matches their absence from
    // the output list.
    const Case cases[] = {
        {L"/v/clip.mp4", true, true},    {L"/v/clip.MP4", true, true},        {L"/v/clip.Mp4", true, true},
        {L"clip.mp4", true, true},       {L"/v/clip.mp4.part", false, false}, {L"/v/clip", false, false},
        {L"/v.mp4/clip", false, false},  // the dot of a folder is no extension
        {L"/v/clip.", false, false},     {L"/v/clip.wmv", true, false},       {L"/v/clip.ts", true, true},
        {L"/v/clip.M2TS", true, true},   {L"/v/clip.m2t", true, true},        {L"/v/clip.3GPP", true, true},
        {L"/v/clip.m4b", true, true},    {L"/v/clip.mkv", true, true},        {L"/v/clip.mov", true, true},
        {L"/v/clip.webm", true, false},  {L"/v/clip.mpeg", true, false},      {L"/v/clip.ps", true, false},
        {L"/v/clip.rmvb", true, false},  {L"/v/clip.rm", true, false},        {L"/v/clip.mp", false, false},
        {L"/v/clip.mp44", false, false}, {L"/v/clip.mpeg4", false, false},    {L"/v/clip.gif", false, false},
        {L"/v/clip.m", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsVideoInputFile(c.path), c.input) << WStringToUtf8(c.path);
        EXPECT_EQ(IsVideoOutputFormat(c.path), c.output) << WStringToUtf8(c.path);
    }
}

// The open filter has 24 entries: the combined all-formats entry at index 0, then one entry for
// each row of the 23-row table.
TEST(VideoFileTypesTest, OpenFilterListsAllFormatsFirstThenEachRow) {
    const pressa::services::FileTypeFilter* entries = nullptr;
    int count = 0;
    // The count is both returned and written through the second pointer.
    ASSERT_EQ(GetVideoOpenFilter(&entries, &count), 24);
    ASSERT_EQ(count, 24);
    ASSERT_NE(entries, nullptr);

    const std::wstring all = entries[0].pattern;
    // The combined pattern holds every row's pattern string, separated by semicolons (checked
    // below). It starts with mp4 and ends with the m4v and m4b row, 180 characters in all.
    EXPECT_EQ(all.size(), 180u);
    EXPECT_EQ(all.substr(0, 12), L"*.mp4;*.avi;");
    EXPECT_EQ(all.substr(all.size() - 12), L";*.m4v;*.m4b");
    // The all-formats name puts that same combined pattern in parentheses after a fixed label.
    EXPECT_EQ(entries[0].name, L"All Supported Formats File (" + all + L")");

    struct Case {
        int index;
        const wchar_t* name;
        const wchar_t* pattern;
    };
    // A row's name and pattern may list its extensions in different orders, as the
    // transport-stream row shows: ts comes first in the name, and m2ts first in the pattern.
    const Case cases[] = {
        {1, L"MPEG-4 File (*.mp4)", L"*.mp4"},
        {10, L"M4v File (*.m4v)", L"*.m4v"},
        {15, L"MPEG program stream File(*.mpg,*.mpeg,*.ps)", L"*.mpg;*.mpeg;*.ps"},
        {17, L"MPEG-2 Transport Stream File(*.ts,*.mts,*.m2t,*.m2ts)", L"*.m2ts;*.m2t;*.mts;*.ts"},
        {23, L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)", L"*.m4v;*.m4b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries[c.index].name, c.name) << c.index;
        EXPECT_EQ(entries[c.index].pattern, c.pattern) << c.index;
    }
    // every row's own entry, in table order; every pattern is among all of them
    const auto table = pressa::services::VideoFormatTable();
    ASSERT_EQ(table.size(), 23u);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(entries[i + 1].name, table[i].description);
        EXPECT_EQ(entries[i + 1].pattern, table[i].patterns);
        // Each row's pattern string must occur whole inside the all-formats pattern.
        EXPECT_NE(all.find(table[i].patterns), std::wstring::npos) << i;
    }

    // kept: a second call hands out the same list
    const pressa::services::FileTypeFilter* again = nullptr;
    EXPECT_EQ(GetVideoOpenFilter(&again, nullptr), 24);
    EXPECT_EQ(again, entries);
    EXPECT_EQ(GetVideoOpenFilter(nullptr, nullptr), 24);
}

}  // namespace
