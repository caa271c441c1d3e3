/*
 * Runs the MIDI reader end to end: a MIDI file made by the test helper is written to a temp
 * folder, opened through the extension-based factory, given a sound font and converted to a WAV
 * that is parsed and measured. The tests cover a good render on three channels, a missing or bad
 * sound font, unreadable or missing input, and a cancel flag that holds until cleared. Each
 * failure case also checks that no output file is left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "modules/audio/readers/analysis_midi.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::kAnalysisTypeMidi;
using pressa::test::MidiNote;
using pressa::test::ParseReaderWav;
using pressa::test::read_file;
using pressa::test::TempDir;

// A fixed system sound font path; the first test asserts that it exists, so the rendering tests
// need it installed.
constexpr char kSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Peak absolute sample of one channel of 16-bit stereo data.
int Peak(const std::string& data, int channel) {
    int peak = 0;
    // A frame is 4 bytes holding two little-endian samples, so the walk starts at byte 0 or 2 and
    // steps by 4; bytes 0x00,0x80 give -32768 and a peak of 32768. A trailing incomplete sample is
    // skipped by the at + 1 bound.
    for (size_t at = static_cast<size_t>(channel) * 2; at + 1 < data.size(); at += 4) {
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
}

class MidiReaderTest : public ::testing::Test {
protected:
    // Writes the bytes as song.mid so the factory picks the MIDI reader by extension; a null sound
    // font leaves the reader without one, which the failure test relies on.
    std::unique_ptr<ISAAnalysis> Reader(const std::string& midi, const char* soundFont = kSoundFont) {
        const auto path = dir_.write("song.mid", midi);
        auto reader = CreateAnalysisByExt(path.c_str());
        EXPECT_NE(reader, nullptr);
        if (reader && soundFont) reader->SetExtraPath(soundFont);
        return reader;
    }

    TempDir dir_;
};

TEST_F(MidiReaderTest, RendersAStereoWavOfTheSong) {
    ASSERT_TRUE(std::filesystem::exists(kSoundFont));
    // Half a second each: a note on channel 1, one on channel 2, one on the drum channel.
    const std::vector<MidiNote> notes = {{0, 60, 240}, {1, 67, 240}, {9, 38, 240}};
    for (const auto& note : notes) {
        SCOPED_TRACE(testing::Message() << "channel " << note.channel);
        auto reader = Reader(pressa::test::MakeMidi({note}));
        ASSERT_EQ(reader->GetType(), kAnalysisTypeMidi);
        const auto out = dir_ / "song.wav";
        // Output is captured only around Convert, so the check below sees what rendering alone
        // printed.
        testing::internal::CaptureStdout();
        const bool ok = reader->Convert(out.c_str());
        // The events go to the synthesizer, nowhere else.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(ok) << reader->GetError();
        const auto wav = ParseReaderWav(read_file(out));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.sampleRate, 44100u);
        EXPECT_EQ(wav.bitsPerSample, 16);
        // 44100 Hz × 2 channels × 2 bytes gives 176400 bytes a second, and 2 × 2 gives the block
        // align of 4.
        EXPECT_EQ(wav.byteRate, 176400u);
        EXPECT_EQ(wav.blockAlign, 4);
        EXPECT_EQ(wav.dataSize % 4, 0u);
        // The song lasts a quarter note (0.5 s); the player lets the note ring out and is
        // then done.
        EXPECT_GE(wav.dataSize, 176400u / 2);
        // The bounds allow 88200 bytes (0.5 s) up to 882000 bytes (5 s) of audio.
        EXPECT_LE(wav.dataSize, 176400u * 5);
        EXPECT_GT(Peak(wav.data, 0), 500);
        EXPECT_GT(Peak(wav.data, 1), 500);
    }
}

TEST_F(MidiReaderTest, FailsWithoutASoundFont) {
    const auto midi = pressa::test::MakeMidi({{0, 60, 240}});
    const auto notFont = dir_.write("font.sf2", "not a sound font");
    // A null font and a text file in place of one must both fail with the same load error and
    // leave no WAV.
    for (const char* font : {static_cast<const char*>(nullptr), notFont.c_str()}) {
        SCOPED_TRACE(font ? font : "none");
        auto reader = Reader(midi, font);
        const auto out = dir_ / "song.wav";
        EXPECT_FALSE(reader->Convert(out.c_str()));
        EXPECT_STREQ(reader->GetError(), "音色文件加载异常");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(MidiReaderTest, FailsWithoutFileForInputsThatRenderNothing) {
    for (const std::string& content : {std::string("not a midi file"), std::string()}) {
        auto reader = Reader(content);
        const auto out = dir_ / "song.wav";
        EXPECT_FALSE(reader->Convert(out.c_str()));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A reader built directly and opened on a path that does not exist must also fail without
    // creating its output.
    CAnalysisMidi reader;
    reader.Open((dir_ / "missing.mid").c_str());
    reader.SetExtraPath(kSoundFont);
    EXPECT_FALSE(reader.Convert((dir_ / "missing.wav").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.wav"));
}

TEST_F(MidiReaderTest, ACancelledRenderingFailsAndLeavesNoFile) {
    // A note of 480 * 8 ticks, sixteen times the 240 of the other tests.
    auto reader = Reader(pressa::test::MakeMidi({{0, 60, 480 * 8}}));
    const auto out = dir_ / "song.wav";
    reader->Cancel(true);
    EXPECT_FALSE(reader->Convert(out.c_str()));
    EXPECT_FALSE(std::filesystem::exists(out));
    // The flag stays set until cleared; once it is cleared the same reader converts again.
    reader->Cancel(false);
    EXPECT_TRUE(reader->Convert(out.c_str()));
    EXPECT_TRUE(ParseReaderWav(read_file(out)).valid);
}

}  // namespace
