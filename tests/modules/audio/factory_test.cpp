#include <gtest/gtest.h>

#include <string>

#include "modules/audio/readers/sa_analysis.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::kAnalysisTypeApe;
using pressa::audio::kAnalysisTypeCda;
using pressa::audio::kAnalysisTypeMidi;
using pressa::audio::kAnalysisTypeSilkv3;
using pressa::test::TempDir;

constexpr int kNone = 0;

// A CD-audio track stub for track 2.
std::string CdaStub() {
    std::string s("RIFF\x24\0\0\0CDDAfmt \x18\0\0\0\x01\0\x02\0", 24);
    return s + std::string(20, '\0');
}

int TypeOf(const std::unique_ptr<ISAAnalysis>& reader) { return reader ? reader->GetType() : kNone; }

struct FileCase {
    const char* name;     // file name below the test folder; empty content means "do not create"
    std::string content;  // "<missing>" for no file at all
    int byHeader;
    int byExt;
    int combined;
};

TEST(AnalysisFactories, PickTheReaderByHeaderThenByExtension) {
    const std::string missing = "<missing>";
    const std::string wav = pressa::test::MakePlainWav(1, 8000, 16, pressa::test::MakeSinePcm(1, 8000, 16, 800));
    const FileCase cases[] = {
        // SILK magic at offset 1, whatever the extension.
        {"voice.mp3", "#!SILK_V3", kAnalysisTypeSilkv3, kNone, kAnalysisTypeSilkv3},
        {"voice.wav", std::string("\x02#!SILK_V3\x00\x00", 12), kAnalysisTypeSilkv3, kNone, kAnalysisTypeSilkv3},
        {"voice.m4a", "X!SILK_V3 and more", kAnalysisTypeSilkv3, kNone, kAnalysisTypeSilkv3},
        // The factory's own test passes, the reader's stricter one does not.
        {"voice.flac", "\x02!SILK_V3", kNone, kNone, kNone},
        // Too short for the magic.
        {"short.mp3", "#!SILK_V", kNone, kNone, kNone},
        {"empty.mp3", "", kNone, kNone, kNone},
        {"none.mp3", missing, kNone, kNone, kNone},
        // Extensions in any case; mid and ape need no file at all.
        {"song.APE", missing, kNone, kAnalysisTypeApe, kAnalysisTypeApe},
        {"song.ape", "not an ape file", kNone, kAnalysisTypeApe, kAnalysisTypeApe},
        {"tune.Mid", missing, kNone, kAnalysisTypeMidi, kAnalysisTypeMidi},
        {"a.b.mid", missing, kNone, kAnalysisTypeMidi, kAnalysisTypeMidi},
        {"clip.SLK", "#!SILK_V3", kAnalysisTypeSilkv3, kAnalysisTypeSilkv3, kAnalysisTypeSilkv3},
        {"clip.aud", "#!SILK_V3", kAnalysisTypeSilkv3, kAnalysisTypeSilkv3, kAnalysisTypeSilkv3},
        {"clip.silk", missing, kNone, kNone, kNone},
        // AMR audio under a SILK extension fails the SILK check.
        {"talk.amr", "#!AMR\n\x3c\x00\x00\x00", kNone, kNone, kNone},
        // CD-audio stubs need the track header.
        {"Track02.CDA", CdaStub(), kNone, kAnalysisTypeCda, kAnalysisTypeCda},
        {"Track03.cda", "RIFF....WAVEfmt " + std::string(28, '\0'), kNone, kNone, kNone},
        {"Track04.cda", missing, kNone, kNone, kNone},
        // The only dot in a folder name: no extension.
        {"album.ape/track", "data", kNone, kNone, kNone},
        {"noextension", "data", kNone, kNone, kNone},
        // An ordinary WAV file needs no reader.
        {"plain.wav", wav, kNone, kNone, kNone},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        if (c.content != missing) dir.write(c.name, c.content);
        EXPECT_EQ(TypeOf(CreateAnalysisByHeader(path.c_str())), c.byHeader);
        EXPECT_EQ(TypeOf(CreateAnalysisByExt(path.c_str())), c.byExt);
        auto reader = CreateAnalysis(path.c_str());
        EXPECT_EQ(TypeOf(reader), c.combined);
        if (reader) {
            EXPECT_STREQ(reader->GetOutExt(), "wav");
        }
    }
}

TEST(AnalysisFactories, NullPathGivesNoReader) {
    EXPECT_EQ(CreateAnalysis(nullptr), nullptr);
    EXPECT_EQ(CreateAnalysisByHeader(nullptr), nullptr);
    EXPECT_EQ(CreateAnalysisByExt(nullptr), nullptr);
}

}  // namespace
