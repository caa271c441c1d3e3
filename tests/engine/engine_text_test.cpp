// Error texts, text and path helpers, UTF-8 validation and tag reading/writing.
#include <gtest/gtest.h>

#include "engine/engine_error.h"
#include "engine/engine_text.h"
#include "engine/media_info.h"
#include "platform/ffmpeg/av_handles.h"

using pressa::engine::EngineGb18030ToWide;
using pressa::engine::EngineWideToGb18030;
using pressa::engine::FFmpegErrorTableSize;
using pressa::engine::MCTagMap;
using pressa::engine::WriteMediaTagsForOutput;

namespace {

namespace av = pressa::av;

struct ErrorCase {
    int32_t code;
    const char* text;
};

// SetEngineError stores code, text and module together. When two rows share a value, the earlier
// row's text wins.
TEST(EngineErrorTest, TextsComeFromTheEngineTableFirstRowWins) {
    const ErrorCase cases[] = {
        {AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
        {AVERROR_EOF, "文件读取已结束"},
        {AVERROR_EXIT, "接收到退出请求"},
        {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
        {AVERROR(ENOSPC), "硬件(磁盘)存储空间不足"},
        {AVERROR(EXDEV), "Cross-device link"},
        // Same value as AVERROR_INPUT_CHANGED: the earlier row's text.
        {AVERROR_INPUT_AND_OUTPUT_CHANGED, "输入内容变更"},
    };
    for (const auto& c : cases) {
        MCErrorInfo info;
        SetEngineError(info, c.code, "MCMuxerBase::WriteHead");
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.text, c.text) << c.code;
        EXPECT_EQ(info.module, "MCMuxerBase::WriteHead");
    }
    // The table size is pinned, so any added or removed row makes this check fail.
    EXPECT_EQ(FFmpegErrorTableSize, 66);
    EXPECT_EQ(AVERROR_INPUT_AND_OUTPUT_CHANGED, AVERROR_INPUT_CHANGED);
}

// A code the table lacks falls back to the text av_strerror gives for it.
TEST(EngineErrorTest, CodeOutsideTheTableGetsFFmpegsOwnText) {
    const int32_t code = AVERROR(ECONNREFUSED);
    char expected[256];
    av_strerror(code, expected, sizeof(expected));
    MCErrorInfo info;
    SetEngineError(info, code, "X::Y");
    EXPECT_EQ(info.text, expected);
    EXPECT_FALSE(info.text.empty());

    MCErrorInfo copy;
    copy = info;
    // Self-assignment must keep the text and module.
    copy = copy;  // self-assignment keeps the record
    EXPECT_EQ(copy.text, info.text);
    EXPECT_EQ(copy.module, "X::Y");
}

// Only the part after the last '/' counts. A dot in a directory name gives no extension, a
// trailing dot gives an empty one, a leading dot yields the rest of the name, and case is kept.
TEST(EngineTextTest, FileExtensionLooksOnlyAtTheLastPathElement) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/videos/clip.mp4", L"mp4"},
        {L"/videos/a.b/clip", L""},
        {L"/videos/a.b/clip.tar.gz", L"gz"},
        {L"clip.", L""},
        {L"noext", L""},
        {L"/videos/.hidden", L"hidden"},
        {L"/视频/片段.MKV", L"MKV"},
    };
    for (const auto& [path, ext] : cases) {
        EXPECT_EQ(EngineFileExtensionW(path), ext) << path;
        // The narrow UTF-8 version gives the same result as the wide one.
        EXPECT_EQ(EngineFileExtension(EngineWideToUtf8(path)), EngineWideToUtf8(ext));
    }
}

// Empty parts between and after separators are kept. Empty text gives one empty part, an empty
// separator gives no parts, and a separator may be several characters long.
TEST(EngineTextTest, SplitKeepsEmptyElements) {
    using V = std::vector<std::wstring>;
    struct Case {
        std::wstring text, sep;
        V parts;
    };
    const Case cases[] = {
        {L"mov,mp4,m4a", L",", {L"mov", L"mp4", L"m4a"}},
        {L"a,,b,", L",", {L"a", L"", L"b", L""}},
        {L"", L",", {L""}},
        {L"abc", L"", {}},
        {L"a::b", L"::", {L"a", L"b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineSplitW(c.text, c.sep), c.parts) << c.text;
}

// Round trips through both encodings keep a character outside the Basic Multilingual Plane.
TEST(EngineTextTest, Utf8AndGb18030RoundTrip) {
    const std::wstring text = L"音乐 Ab é 😀";
    EXPECT_EQ(EngineUtf8ToWide(EngineWideToUtf8(text)), text);
    EXPECT_EQ(EngineGb18030ToWide(EngineWideToGb18030(text)), text);
    EXPECT_EQ(EngineWideToGb18030(L"中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(EngineGb18030ToWide("\xD6\xD0\xCE\xC4"), L"中文");
    // Broken input never stops the conversion: bad bytes stand for U+FFFD.
    EXPECT_EQ(EngineUtf8ToWide("a\xC0\xAF"
                               "b"),
              L"a\uFFFD\uFFFDb");
    EXPECT_EQ(EngineGb18030ToWide("a\xFF"
                                  "b"),
              L"a\uFFFDb");
}

// Missing paths, a directory and the empty path all report 0.
TEST(EngineTextTest, FileSizeOfFilesOnly) {
    EXPECT_EQ(GetFileSize64(L"/nonexistent/file.bin"), 0);
    EXPECT_EQ(GetFileSize64(L"/"), 0);
    EXPECT_EQ(GetFileSize64(L""), 0);
}

// True only for well-formed UTF-8 with at least one non-ASCII byte. Empty and pure-ASCII text are
// false, and so are overlong, 5- and 6-byte forms, surrogates, values above U+10FFFF, cut
// sequences, stray continuation bytes, and Latin-1 or GB18030 bytes.
TEST(MediaTagsTest, Utf8Validation) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"plain ascii", false},
        {"caf\xC3\xA9", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},   // 中文
        {"\xF0\x9F\x98\x80", true},           // U+1F600
        {"\xC0\xAF", false},                  // overlong '/'
        {"\xC1\xBF", false},                  // overlong
        {"\xE0\x80\xAF", false},              // overlong 3-byte
        {"\xF0\x80\x80\xAF", false},          // overlong 4-byte
        {"\xF8\x88\x80\x80\x80", false},      // 5-byte form
        {"\xFC\x84\x80\x80\x80\x80", false},  // 6-byte form
        {"\xED\xA0\x80", false},              // surrogate
        {"\xF4\x90\x80\x80", false},          // above U+10FFFF
        {"\xE4\xB8", false},                  // cut off
        {"\x80"
         "abc",
         false},  // stray continuation
        {"\xE9"
         "a",
         false},                      // Latin-1
        {"\xD6\xD0\xCE\xC4", false},  // GB18030 中文
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8Text(text), valid) << text;
}

// Builds a dictionary from key/value pairs. With flags 0, av_dict_set matches keys
// case-insensitively and a later equal key replaces the earlier one.
av::DictionaryPtr Dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
    av::DictionaryPtr d;
    for (const auto& [k, v] : entries) av_dict_set(av::InOutPtr(d), k, v, 0);
    return d;
}

// Keys are upper-cased, so "title" and "TITLE" collide, and the third argument decides whether the
// later value replaces the earlier. A null dictionary leaves the map unchanged.
TEST(MediaTagsTest, ReadUpperCasesKeysAndHonoursOverwrite) {
    av::DictionaryPtr first = Dict({{"title", "Ab"}});
    av::DictionaryPtr second = Dict({{"TITLE", "Cd"}, {"artist", "X"}});
    for (bool overwrite : {true, false}) {
        MCTagMap tags;
        ReadMediaTags(tags, first.get(), true);
        ReadMediaTags(tags, second.get(), overwrite);
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[L"TITLE"], overwrite ? L"Cd" : L"Ab");
        EXPECT_EQ(tags[L"ARTIST"], L"X");
    }
    MCTagMap untouched{{L"A", L"B"}};
    ReadMediaTags(untouched, nullptr, true);
    EXPECT_EQ(untouched.size(), 1u);
}

// Values valid as UTF-8 are read as UTF-8, anything else through GB18030. Pure ASCII reads the
// same either way.
TEST(MediaTagsTest, ValuesAreReadAsUtf8OrElseGb18030) {
    const std::pair<const char*, std::wstring> cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", L"中文"},    // UTF-8
        {"\xD6\xD0\xCE\xC4", L"中文"},            // GB18030
        {"\xC9\xCF\xBA\xA3 2024", L"上海 2024"},  // GB18030 with ASCII
        {"plain", L"plain"},
        {"\xE9"
         "a",
         EngineGb18030ToWide("\xE9"
                             "a")},  // Latin-1 bytes go through GB18030
    };
    for (const auto& [raw, expected] : cases) {
        av::DictionaryPtr d = Dict({{"album", raw}});
        MCTagMap tags;
        ReadMediaTags(tags, d.get(), true);
        EXPECT_EQ(tags[L"ALBUM"], expected) << raw;
        // Checks that no case, the Latin-1 one included, is read as Latin-1.
        EXPECT_NE(tags[L"ALBUM"], L"\u00E9a");
    }
}

// An empty map gives null. Otherwise every tag is written, as UTF-8 unless the output ends in
// lower-case .wav or .aac, which gets GB18030.
TEST(MediaTagsTest, WriteAsUtf8OrGb18030ByOutputExtension) {
    EXPECT_EQ(WriteMediaTags({}, true), nullptr);
    const MCTagMap tags{{L"TITLE", L"中文"}, {L"ARTIST", L"A"}};
    struct Case {
        std::wstring output;
        const char* title;
    };
    const Case cases[] = {
        {L"/out/song.mp3", "\xE4\xB8\xAD\xE6\x96\x87"},   {L"/out/song.wav", "\xD6\xD0\xCE\xC4"},
        {L"/out/song.aac", "\xD6\xD0\xCE\xC4"},           {L"/out/song.WAV", "\xE4\xB8\xAD\xE6\x96\x87"},
        {L"/out/a.wav/song", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& c : cases) {
        av::DictionaryPtr d(WriteMediaTagsForOutput(tags, c.output));
        ASSERT_NE(d.get(), nullptr);
        EXPECT_EQ(av_dict_count(d.get()), 2);
        EXPECT_STREQ(av_dict_get(d.get(), "TITLE", nullptr, AV_DICT_MATCH_CASE)->value, c.title) << c.output;
    }
}

// Only a lower-case .wav or .aac on the last path element counts; .WAV, .wave and a directory
// named a.wav do not.
TEST(MediaTagsTest, WavOrAacExtensionIsCaseSensitive) {
    const std::pair<std::wstring, bool> cases[] = {
        {L"/a/b.wav", true},  {L"/a/b.aac", true}, {L"/a/b.WAV", false},
        {L"/a.wav/b", false}, {L"/a/b", false},    {L"/a/b.wave", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(IsWavOrAacExtension(path), expected) << path;
}

TEST(MediaTagsTest, KeysAreOrderedByUtf16CodeUnits) {
    // U+1F600 is a surrogate pair in UTF-16 and sorts before U+FF21; by code point it would not.
    MCTagMap tags{{L"\uFF21", L"1"}, {L"\U0001F600", L"2"}, {L"B", L"3"}};
    std::vector<std::wstring> order;
    for (const auto& [k, v] : tags) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"B", L"\U0001F600", L"\uFF21"}));
}

// A fresh record has duration -1 and stream indexes of -1, and is not valid. Audio needs both a
// sample rate and a channel count, while the subtitle flag alone is enough.
TEST(MediaInfoRecordTest, FreshRecordIsEmptyAndNotValid) {
    MCMediaInfo info;
    EXPECT_EQ(info.duration, -1.0);
    EXPECT_EQ(info.audio.streamIndex, -1);
    EXPECT_EQ(info.video.streamIndex, -1);
    EXPECT_FALSE(info.IsValid());

    MCMediaInfo audioOnly;
    audioOnly.hasAudio = 1;
    audioOnly.audio.sampleRate = 44100;
    EXPECT_FALSE(audioOnly.IsValid());  // no channel count
    audioOnly.audio.channels = 2;
    EXPECT_TRUE(audioOnly.IsValid());

    MCMediaInfo subtitles;
    subtitles.hasSubtitle = 1;
    EXPECT_TRUE(subtitles.IsValid());
}

}  // namespace
