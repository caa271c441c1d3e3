#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>

#include "modules/audio/readers/analysis_silkv3.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::kAnalysisTypeSilkv3;
using pressa::test::ParseReaderWav;
using pressa::test::read_file;
using pressa::test::TempDir;

constexpr size_t kFrameBytes = 640;  // 20 ms of 16 kHz mono 16-bit samples

class SilkReaderTest : public ::testing::Test {
protected:
    // One second of a tone, encoded at the given rate (every packet holds one 20 ms frame).
    static std::string Encoded(int rate) {
        const auto silk = pressa::test::EncodeSilk(pressa::test::MakeSinePcm(1, rate, 16, rate), rate);
        EXPECT_FALSE(silk.empty()) << "the SILK helper could not encode";
        return silk;
    }

    // Converts `content` (stored as `name`) and answers the output bytes; empty when the
    // conversion failed (and then no output may exist).
    std::string Convert(const std::string& name, const std::string& content, std::string* error = nullptr) {
        const auto in = dir_.write(name, content);
        const auto out = dir_ / (name + ".out.wav");
        CAnalysisSilkv3 reader;
        reader.Open(in.c_str());
        const bool ok = reader.Convert(out.c_str());
        if (error) *error = reader.GetError();
        if (!ok) {
            EXPECT_FALSE(std::filesystem::exists(out));
            return {};
        }
        return read_file(out);
    }

    TempDir dir_;
};

TEST_F(SilkReaderTest, DecodesToSixteenKilohertzMonoWhateverTheCodingRate) {
    for (int rate : {8000, 16000, 24000}) {
        SCOPED_TRACE(rate);
        const auto silk = Encoded(rate);
        const size_t packets = pressa::test::SilkPacketSizes(silk).size();
        ASSERT_GE(packets, 45u);
        const auto wav = ParseReaderWav(Convert("voice.silk", silk));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.sampleRate, 16000u);
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.dataSize, packets * kFrameBytes);
        EXPECT_EQ(wav.riffSize, wav.dataSize + 38);
        EXPECT_NE(wav.data, std::string(wav.data.size(), '\0'));
    }
}

TEST_F(SilkReaderTest, ReadsBothHeaderFormsAndEndsThePacketListWhereItMust) {
    const auto longForm = Encoded(16000);
    const auto sizes = pressa::test::SilkPacketSizes(longForm);
    const auto full = ParseReaderWav(Convert("full.silk", longForm));
    ASSERT_TRUE(full.valid);
    ASSERT_EQ(full.dataSize, sizes.size() * kFrameBytes);

    struct Case {
        const char* name;
        std::string content;
        size_t packets;  // how many leading packets of the full stream are decoded
    };
    const std::string packets = longForm.substr(10);
    const Case cases[] = {
        // "#!SILK_V3" at offset 0: the packets start at offset 9.
        {"short form", longForm.substr(1), sizes.size()},
        // Any first byte but 0x02 before "!SILK_V3".
        {"short form, other first byte", "Z!SILK_V3" + packets, sizes.size()},
        // The last packet promises more bytes than remain: only it is dropped.
        {"cut inside the last packet", longForm.substr(0, longForm.size() - 3), sizes.size() - 1},
        // A negative length word ends the list; read as unsigned, it would take the 65535
        // bytes that follow for a packet.
        {"negative length", longForm + std::string("\xFF\xFF", 2) + std::string(70000, 'j'), sizes.size()},
        {"one packet", longForm.substr(0, 12 + sizes[0]), 1},
        // Longer than any SILK packet: handed to the decoder as a lost packet, which neither
        // fails the conversion nor disturbs the packets before it.
        {"oversized packet at the end", longForm + std::string("\xB8\x0B", 2) + std::string(3000, 'o'), sizes.size()},
        {"header only", "#!SILK_V3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wav = ParseReaderWav(Convert("case.silk", c.content));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.sampleRate, 16000u);
        EXPECT_EQ(wav.dataSize, c.packets * kFrameBytes);
        // The packets kept decode as in the full stream; the decoder reads two packets
        // ahead, so only the last two frames of a shortened stream may come out otherwise.
        const size_t same = (c.packets > 2 ? c.packets - 2 : 0) * kFrameBytes;
        EXPECT_TRUE(wav.data.compare(0, same, full.data, 0, same) == 0) << "decoded samples differ";
    }
}

TEST_F(SilkReaderTest, RefusesFilesWithoutTheMagic) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"long flag with short magic", "\x02!SILK_V3\x02\x00\x01\x02"},
        {"plain text", "hello, this is not SILK"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = dir_.write("bad.silk", c.content);
        CAnalysisSilkv3 reader;
        reader.Open(in.c_str());
        EXPECT_EQ(reader.Check(), -1);
        std::string error;
        EXPECT_EQ(Convert("bad.silk", c.content, &error), "");
        EXPECT_EQ(error, "源文件异常");
    }
    CAnalysisSilkv3 reader;
    reader.Open((dir_ / "missing.silk").c_str());
    EXPECT_EQ(reader.Check(), -1);
    EXPECT_FALSE(reader.Convert((dir_ / "missing.wav").c_str()));
    EXPECT_STREQ(reader.GetError(), "源文件异常");
}

TEST_F(SilkReaderTest, FoundByHeaderUnderAnyExtension) {
    const auto path = dir_.write("voice message.mp3", Encoded(16000));
    auto reader = CreateAnalysis(path.c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetType(), kAnalysisTypeSilkv3);
    const auto out = dir_ / "voice.wav";
    ASSERT_TRUE(reader->Convert(out.c_str()));
    EXPECT_TRUE(ParseReaderWav(read_file(out)).valid);
}

// Swaps the helper for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

TEST_F(SilkReaderTest, TakesNoMoreThanFiveFramesAPacketFromTheDecoder) {
    // A decoder gone wrong that never stops producing samples.
    const auto endless = dir_.write("endless.mjs",
                                    "import { writeSync } from 'node:fs';\n"
                                    "const b = Buffer.alloc(65536, 1);\n"
                                    "for (;;) writeSync(1, b);\n");
    ScopedEnv helper("PRESSA_SILK_HELPER", endless.string());
    const std::string silk = std::string(
        "#!SILK_V3\x03\x00"
        "abc\x02\x00"
        "de",
        18);
    const auto wav = ParseReaderWav(Convert("loop.silk", silk));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.dataSize, 2 * 5 * kFrameBytes);
}

TEST_F(SilkReaderTest, FailsWithoutOutputWhenTheDecoderCannotRun) {
    ScopedEnv package("PRESSA_SILK_DIR", (dir_ / "no-package").string());
    EXPECT_EQ(Convert("voice.silk", std::string("#!SILK_V3\x03\x00"
                                                "abc",
                                                14)),
              "");
}

}  // namespace

namespace {

// Where the helper is looked for: a program of the build tree uses the build's copies; an
// installed one only the copies of its own prefix, whether they are there or not.
TEST(SilkHelperCommand, AnInstalledProgramLooksOnlyInItsOwnPrefix) {
    pressa::test::TempDir tree("pressa-tree");
    pressa::test::ScopedEnv noScript("PRESSA_SILK_HELPER", nullptr);
    pressa::test::ScopedEnv noPackage("PRESSA_SILK_DIR", nullptr);
    const std::string build = pressa::audio::SilkHelperCommandFor((tree / "app" / "Pressa").string(), tree.str())[1];
    struct Case {
        const char* name;
        std::string program;
        std::string script;
        std::string package;
    } cases[] = {
        {"in the build tree", (tree / "app" / "Pressa").string(), build, ""},
        {"installed", "/opt/pressa/bin/Pressa", "/opt/pressa/share/pressa/silk/silk_helper.mjs",
         "/opt/pressa/share/pressa/silk"},
        {"installed beside the build tree", tree.str() + "-installed/bin/Pressa",
         tree.str() + "-installed/share/pressa/silk/silk_helper.mjs", tree.str() + "-installed/share/pressa/silk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> argv = pressa::audio::SilkHelperCommandFor(c.program, tree.str());
        ASSERT_EQ(argv.size(), 3u);
        EXPECT_EQ(argv[0], "node");
        EXPECT_EQ(argv[1], c.script);
        if (!c.package.empty()) {
            EXPECT_EQ(argv[2], c.package);
        }
    }
    EXPECT_NE(build.find("silk_helper.mjs"), std::string::npos);
    EXPECT_EQ(build.rfind("/opt/", 0), std::string::npos);
}

}  // namespace
