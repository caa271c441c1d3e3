/*
 * Checks the WAV writer and the file wrapper under it. WriteWavFile must write the exact reader
 * layout for given channels, rates and sample bytes, and must replace a file that already exists.
 * It must fail without leaving a file when the folder is missing, the data exceeds kMaxWavDataSize
 * or the disk fills mid-write. BuildWavHeader is checked on its own for other bit depths and for
 * the pad byte that odd data needs. CSAFile is checked for opening only regular files, for
 * reporting size, mode and path, and for refusing reads and writes its state does not allow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/audio/readers/sa_file.h"
#include "modules/audio/readers/wav_writer.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::BuildWavHeader;
using pressa::audio::kMaxWavDataSize;
using pressa::test::read_file;
using pressa::test::TempDir;

// Views the string's bytes as uint8_t without copying, so the span is valid only while the string
// lives; each call passes it straight into WriteWavFile.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct HeaderCase {
    const char* name;
    int channels;
    int rate;
    std::string samples;
    std::string expected;  // the whole file
};

TEST(WriteWavFile, WritesTheReaderLayoutByteForByte) {
    // Each expected literal passes its length because it holds zero bytes, and without the count
    // the string would stop at the first one. The lengths are 46 plus the sample bytes: 46 for
    // none, 50 for four and 48 for two.
    const HeaderCase cases[] = {
        {"empty mono 16 kHz", 1, 16000, "",
         std::string("RIFF\x26\0\0\0WAVEfmt \x12\0\0\0\x01\0\x01\0\x80\x3E\0\0\0\x7D\0\0\x02\0\x10\0\0\0data\0\0\0\0",
                     46)},
        {"stereo 44.1 kHz", 2, 44100, std::string("\x01\x02\x03\x04", 4),
         std::string(
             "RIFF\x2A\0\0\0WAVEfmt \x12\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0\0\0data\x04\0\0\0"
             "\x01\x02\x03\x04",
             50)},
        {"mono 8 kHz, one sample", 1, 8000, std::string("\xFF\x7F", 2),
         std::string(
             "RIFF\x28\0\0\0WAVEfmt \x12\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0\0\0data\x02\0\0\0"
             "\xFF\x7F",
             48)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same path, so each later case also writes over the file the case
        // before left.
        const auto path = dir / "out.wav";
        ASSERT_TRUE(WriteWavFile(path.c_str(), c.channels, c.rate, Bytes(c.samples)));
        EXPECT_EQ(read_file(path), c.expected);
    }
}

TEST(WriteWavFile, ReplacesAnExistingFile) {
    TempDir dir;
    // A 1000-byte file already stands at the path before the write.
    const auto path = dir.write("out.wav", std::string(1000, 'x'));
    ASSERT_TRUE(WriteWavFile(path.c_str(), 1, 16000, {}));
    // 46 is the size of the empty-data file in the first case, so the old 1000 bytes must be cut
    // off, not left behind the new header.
    EXPECT_EQ(std::filesystem::file_size(path), 46u);
}

TEST(BuildWavHeader, CarriesOtherBitDepthsAndPadsOddData) {
    // 300 data bytes is an even count, so no pad byte is counted here.
    const auto h24 = BuildWavHeader(1, 48000, 24, 300);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h24.data()), h24.size()),
              std::string("RIFF\x52\x01\0\0WAVEfmt \x12\0\0\0\x01\0\x01\0\x80\xBB\0\0\x80\x32\x02\0\x03\0\x18\0\0\0"
                          "data\x2C\x01\0\0",
                          46));
    const auto h8 = BuildWavHeader(1, 8000, 8, 3);
    // Only the low byte of the little-endian RIFF size is checked, which holds the whole value at
    // this size. Three data bytes are odd, so one pad byte is added.
    EXPECT_EQ(h8[4], 38 + 3 + 1);  // the RIFF size counts the pad byte
    // The data size keeps the unpadded length, 3: the pad counts only in the RIFF size.
    EXPECT_EQ(h8[42], 3);
}

TEST(WriteWavFile, FailsAndLeavesNothingWhenItCannotWriteEverything) {
    TempDir dir;
    // No folder to create the file in.
    EXPECT_FALSE(WriteWavFile((dir / "missing" / "out.wav").c_str(), 1, 16000, {}));

    // Too large for the 32-bit sizes: refused before anything is made.
    const uint8_t byte = 0;
    const auto huge = dir / "huge.wav";
    // The span claims far more bytes than the single byte behind it. The test relies on the size
    // being refused before any data is read and before the file is created.
    EXPECT_FALSE(WriteWavFile(huge.c_str(), 2, 44100, std::span<const uint8_t>(&byte, kMaxWavDataSize + 1)));
    EXPECT_FALSE(std::filesystem::exists(huge));

    // A disk that fills up half-way: the write falls short and the partial file goes.
    const auto full = dir / "full.wav";
    {
        // The limit holds only inside this scope, so 64 KiB cannot all be written. It ends at the
        // brace before the existence check.
        pressa::test::ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(WriteWavFile(full.c_str(), 1, 16000, Bytes(std::string(64 * 1024, '\x11'))));
    }
    EXPECT_FALSE(std::filesystem::exists(full));
}

TEST(CSAFile, OpensOnlyRegularFilesAndMeasuresThem) {
    TempDir dir;
    const auto path = dir.write("a.bin", "12345");
    CSAFile f;
    // Open answers 0 on success and -1 on each failure below.
    ASSERT_EQ(f.Open(path.c_str(), CSAFile::kRead), 0);
    EXPECT_EQ(f.Size(), 5u);
    EXPECT_EQ(f.Mode(), CSAFile::kRead);
    EXPECT_EQ(f.Path(), path.string());
    char buf[8] = {};
    // Asked for 8 one-byte items, Read gets 5, the file's whole length.
    EXPECT_EQ(f.Read(buf, 1, sizeof buf), 5u);
    EXPECT_EQ(f.Read(nullptr, 1, 1), 0u);
    EXPECT_EQ(f.Write("x", 1), 0u);  // opened for reading
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    // Close resets the mode to 0, and reads after it return 0.
    EXPECT_EQ(f.Mode(), 0);
    EXPECT_EQ(f.Read(buf, 1, 1), 0u);

    // A folder, a missing path and a null path are each refused with -1.
    EXPECT_EQ(f.Open(dir.str().c_str(), CSAFile::kRead), -1);  // a folder
    EXPECT_EQ(f.Open((dir / "none").c_str(), CSAFile::kRead), -1);
    EXPECT_EQ(f.Open(nullptr, CSAFile::kRead), -1);
}

}  // namespace
