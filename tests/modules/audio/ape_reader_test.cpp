/*
 * Checks the APE reader against files made at test time. MakeApe writes a sine tone as a WAV, and
 * the Java APE encoder compresses it. The reader's Convert then decodes it back, and
 * ParseReaderWav parses the result. One test compares every header field and every sample across
 * four formats. Another feeds cut, foreign and missing inputs and expects failure with no output
 * left. A third shows that a set cancel flag makes Convert fail, and that clearing it lets the
 * same reader convert.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/audio/readers/analysis_ape.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::kAnalysisTypeApe;
using pressa::test::ParseReaderWav;
using pressa::test::read_file;
using pressa::test::TempDir;

// One PCM layout under test; `bits` is per sample and must be a multiple of 8, since the fixtures
// divide by 8 for byte counts.
struct Format {
    int channels;
    int rate;
    int bits;
};

// Each test gets its own temporary folder, so the WAV, APE and output files of one test never meet
// another's.
class ApeReaderTest : public ::testing::Test {
protected:
    // An APE file of `frames` sample frames of a tone; the PCM it holds goes to `pcm`.
    std::filesystem::path MakeApe(const std::string& name, Format f, int frames, std::string* pcm = nullptr) {
        const auto samples = pressa::test::MakeSinePcm(f.channels, f.rate, f.bits, frames);
        const auto wav = dir_.write(name + ".wav", pressa::test::MakePlainWav(f.channels, f.rate, f.bits, samples));
        const auto ape = dir_ / (name + ".ape");
        // EXPECT rather than ASSERT, so the path is returned even when encoding failed; the reader
        // calls that follow then fail and show where.
        EXPECT_TRUE(pressa::test::EncodeApe(wav, ape)) << "the APE encoder failed";
        if (pcm) *pcm = samples;
        return ape;
    }

    TempDir dir_;
};

TEST_F(ApeReaderTest, RestoresRateChannelsDepthAndEverySample) {
    const Format formats[] = {{2, 44100, 16}, {1, 48000, 24}, {2, 22050, 8}, {1, 8000, 8}};
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << f.channels << " ch " << f.rate << " Hz " << f.bits << " bit");
        std::string pcm;
        // An odd frame count makes the 8-bit mono data odd-sized.
        const auto ape = MakeApe("tone", f, f.rate / 2 + 1, &pcm);
        // The reader is chosen here and must turn out to be the APE one, so the factory has to
        // recognise the file as APE.
        auto reader = CreateAnalysis(ape.c_str());
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetType(), kAnalysisTypeApe);
        const auto out = dir_ / "tone.out.wav";
        ASSERT_TRUE(reader->Convert(out.c_str()));
        EXPECT_STREQ(reader->GetError(), "");
        const auto wav = ParseReaderWav(read_file(out));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.channels, f.channels);
        EXPECT_EQ(wav.sampleRate, static_cast<uint32_t>(f.rate));
        EXPECT_EQ(wav.bitsPerSample, f.bits);
        // For 2 channels at 16 bits this is 4 bytes per frame, and at 44100 Hz the byte rate is
        // 176400.
        EXPECT_EQ(wav.blockAlign, f.channels * f.bits / 8);
        EXPECT_EQ(wav.byteRate, static_cast<uint32_t>(f.rate * f.channels * f.bits / 8));
        EXPECT_EQ(wav.dataSize, pcm.size());
        // The reader's header is 46 bytes, 38 of them counted after the RIFF size field, plus one
        // pad byte after odd data: 4001 + 38 + 1 = 4040 for the 8-bit mono case.
        EXPECT_EQ(wav.riffSize, pcm.size() + 38 + pcm.size() % 2);
        // Only the first dataSize bytes are compared, because a pad byte may follow the samples.
        EXPECT_TRUE(wav.data.substr(0, wav.dataSize) == pcm) << "decoded samples differ from the source";
    }
}

TEST_F(ApeReaderTest, FailsAndLeavesNoFileForInputsItCannotDecodeWhole) {
    const auto ape = read_file(MakeApe("long", {2, 44100, 16}, 44100 * 3));
    // Three seconds of stereo 16-bit audio; the size check keeps the 200-byte header and the cut
    // 100 bytes before the end as real truncations.
    ASSERT_GT(ape.size(), 4000u);
    const struct {
        const char* name;
        std::string content;  // "<missing>" for no file
    } cases[] = {
        {"cut in half", ape.substr(0, ape.size() / 2)},
        {"cut near the end", ape.substr(0, ape.size() - 100)},
        {"header only", ape.substr(0, 200)},
        {"a WAV file named ape", pressa::test::MakePlainWav(1, 8000, 16, std::string(1600, '\1'))},
        {"missing", "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = dir_ / "case.ape";
        // Removed first, so the missing-file case never sees the previous case's input.
        std::filesystem::remove(in);
        if (c.content != "<missing>") dir_.write("case.ape", c.content);
        // An output that already holds data must not pass for a result.
        const auto out = dir_.write("case.out.wav", std::string(5000, 'x'));
        // A reader must come back even for a missing file, so it is picked from the name alone;
        // this sends the WAV content to the APE reader.
        auto reader = CreateAnalysisByExt(in.c_str());
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->Convert(out.c_str()));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(ApeReaderTest, CancelStopsTheDecodingAndRemovesTheOutput) {
    const auto ape = MakeApe("song", {2, 44100, 16}, 44100);
    CAnalysisApe reader;
    reader.Open(ape.c_str());
    const auto out = dir_ / "song.out.wav";
    // The cancel flag is set before Convert starts, so decoding stops at once.
    reader.Cancel(true);
    EXPECT_FALSE(reader.Convert(out.c_str()));
    EXPECT_FALSE(std::filesystem::exists(out));
    // Clearing the flag lets the same opened reader convert again, so cancellation is a state
    // rather than a one-shot event.
    reader.Cancel(false);
    EXPECT_TRUE(reader.Convert(out.c_str()));
    EXPECT_TRUE(ParseReaderWav(read_file(out)).valid);
}

}  // namespace
