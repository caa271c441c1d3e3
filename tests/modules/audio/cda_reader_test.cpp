/*
 * Tests a CD track reader that turns a small track stub file into a WAV by reading raw sectors
 * from a drive. A fake drive in memory serves a table of contents and sector bytes derived from
 * each address, records every raw read, and can be told to deliver fewer sectors than asked. The
 * reader gets that drive from a factory it calls with the stub's path. The tests cover batched
 * reads and the WAV layout, refused track ranges, drive failures, a cancel, a full disk and bad
 * stubs, and each failure must leave no output file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/audio/readers/analysis_cda.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::audio::CdToc;
using pressa::audio::ICdDevice;
using pressa::audio::kCdSectorBytes;
using pressa::test::ParseReaderWav;
using pressa::test::read_file;
using pressa::test::TempDir;

// Compared byte for byte with GetError; refused tracks, failed or short reads, a cancel during
// reading and a bad stub all expect this same text.
constexpr char kReadFailed[] = "读取该文件失败，如需帮助请联系客服！";

// A disc in memory: every sector's bytes are derived from its address.
class FakeCdDevice : public ICdDevice {
public:
    // Owned by the fixture and shared by reference with every fake drive the reader's factory
    // makes, so reads and settings outlive each drive.
    struct State {
        CdToc toc;
        bool tocFails = false;
        // (address, count) of every raw read, in order.
        std::vector<std::pair<uint32_t, uint32_t>> reads;
        // Called before each read with its index; answers how many sectors it delivers
        // (-1: all of them).
        std::function<int(size_t)> onRead;
    };

    explicit FakeCdDevice(State& state) : state_(state) {}

    bool ReadToc(CdToc& toc) override {
        if (state_.tocFails) return false;
        toc = state_.toc;
        return true;
    }

    uint32_t ReadAudio(uint32_t lba, uint32_t count, uint8_t* buffer) override {
        // The index counts from 0 over all reads since `reads` was last cleared, so "index 1"
        // means the second read.
        const size_t index = state_.reads.size();
        state_.reads.emplace_back(lba, count);
        const int delivered = state_.onRead ? state_.onRead(index) : -1;
        // onRead answering 19 for a request of 20 gives a short read; answering 0 delivers
        // nothing.
        const uint32_t n = delivered < 0 ? count : static_cast<uint32_t>(delivered);
        for (uint32_t s = 0; s < n; ++s) {
            const auto bytes = SectorBytes(lba + s);
            std::copy(bytes.begin(), bytes.end(), buffer + static_cast<size_t>(s) * kCdSectorBytes);
        }
        return n;
    }

    // Each byte is (lba * 7 + i) & 0xFF, so for sector 150 byte 0 is 1050 & 255 = 26; sectors
    // differ from one another, and a sector written in the wrong place shows up in the data check.
    static std::string SectorBytes(uint32_t lba) {
        std::string s(kCdSectorBytes, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((lba * 7 + i) & 0xFF);
        return s;
    }

private:
    State& state_;
};

// A stub for `track`, as a disc's track files are.
std::string CdaStub(uint16_t track) {
    // The stub is 44 bytes: a fixed 22-byte prefix, the track number as two little-endian bytes,
    // then 20 zero bytes.
    std::string s("RIFF\x24\0\0\0CDDAfmt \x18\0\0\0\x01\0", 22);
    s.push_back(static_cast<char>(track & 0xFF));
    s.push_back(static_cast<char>(track >> 8));
    return s + std::string(20, '\0');
}

class CdaReaderTest : public ::testing::Test {
protected:
    CdaReaderTest() {
        // Tracks 1..3 start at 150, 195 and 235; the lead-out at 247.
        disc_.toc.firstTrack = 1;
        disc_.toc.lastTrack = 3;
        // Track n starts at trackStart[n - 1]; track 1 spans 150..194 (45 sectors), track 2 spans
        // 195..234 (40), and track 3 ends at the lead-out, 235..246 (12).
        disc_.toc.trackStart = {150, 195, 235};
        disc_.toc.leadOut = 247;
    }

    // A reader on a stub for `track` whose drive is the fake disc (or no drive at all).
    std::unique_ptr<CAnalysisCda> Reader(uint16_t track, bool withDrive = true) {
        const auto stub = dir_.write("Track.cda", CdaStub(track));
        auto reader =
            std::make_unique<CAnalysisCda>([this, withDrive](const std::string& path) -> std::unique_ptr<ICdDevice> {
                // Records the path the factory was called with, which must be the stub's path;
                // without a drive the factory returns null.
                openedFor_ = path;
                if (!withDrive) return nullptr;
                return std::make_unique<FakeCdDevice>(disc_);
            });
        // A valid stub opens and checks with 0, so each later failure comes from Convert.
        EXPECT_EQ(reader->Open(stub.c_str()), 0);
        EXPECT_EQ(reader->Check(), 0);
        return reader;
    }

    TempDir dir_;
    FakeCdDevice::State disc_;
    std::string openedFor_;
};

TEST_F(CdaReaderTest, ReadsTheTrackInBatchesOfTwentySectors) {
    using Reads = std::vector<std::pair<uint32_t, uint32_t>>;
    const struct {
        uint16_t track;
        uint32_t start;
        uint32_t sectors;
        Reads reads;
    } cases[] = {
        {1, 150, 45, {{150, 20}, {170, 20}, {190, 5}}},
        {2, 195, 40, {{195, 20}, {215, 20}}},
        // The last track ends at the lead-out; fewer than 20 sectors are one read.
        {3, 235, 12, {{235, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        // The reads are cleared for each case, so every case checks only its own reads.
        disc_.reads.clear();
        auto reader = Reader(c.track);
        const auto out = dir_ / "track.wav";
        ASSERT_TRUE(reader->Convert(out.c_str())) << reader->GetError();
        EXPECT_EQ(openedFor_, (dir_ / "Track.cda").string());
        EXPECT_EQ(disc_.reads, c.reads);

        const auto bytes = read_file(out);
        // A 46-byte header followed by the raw sector bytes, with nothing in between.
        EXPECT_EQ(bytes.size(), 46 + c.sectors * kCdSectorBytes);
        const auto wav = ParseReaderWav(bytes);
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.sampleRate, 44100u);
        // 44100 Hz × 2 channels × 2 bytes gives 176400 bytes a second and 4 bytes a block.
        EXPECT_EQ(wav.byteRate, 176400u);
        EXPECT_EQ(wav.blockAlign, 4);
        EXPECT_EQ(wav.dataSize, c.sectors * kCdSectorBytes);
        std::string expected;
        for (uint32_t s = 0; s < c.sectors; ++s) expected += FakeCdDevice::SectorBytes(c.start + s);
        EXPECT_TRUE(wav.data == expected) << "sector data out of place";
    }
}

TEST_F(CdaReaderTest, RefusesTracksTheDiscDoesNotHoldWhole) {
    const struct {
        const char* name;
        uint16_t track;
        std::function<void(CdToc&)> change;
    } cases[] = {
        {"track 0", 0, {}},
        {"one above the last", 4, {}},
        {"far above the table", 200, {}},
        {"track ending where it starts", 2,
         [](CdToc& t) {
             // Track 2 now starts where track 3 starts, so it has no sectors.
             t.trackStart = {150, 195, 195};
         }},
        {"track ending before it starts", 3, [](CdToc& t) { t.leadOut = 200; }},
        {"track longer than any disc", 3, [](CdToc& t) { t.leadOut = 235 + CCdDrive::kMaxTrackSectors + 1; }},
        {"table shorter than its track range", 2, [](CdToc& t) { t.trackStart = {150}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disc_.reads.clear();
        // Each case's change stays in disc_, so the table is restored before the next case.
        disc_.toc.trackStart = {150, 195, 235};
        disc_.toc.leadOut = 247;
        if (c.change) c.change(disc_.toc);
        auto reader = Reader(c.track);
        const auto out = dir_ / "track.wav";
        EXPECT_FALSE(reader->Convert(out.c_str()));
        EXPECT_STREQ(reader->GetError(), kReadFailed);
        // A refused track must fail before any raw read.
        EXPECT_TRUE(disc_.reads.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(CdaReaderTest, FailuresOfTheDriveLeaveNoFile) {
    const struct {
        const char* name;
        bool withDrive;
        bool tocFails;
        std::function<int(size_t)> onRead;
        const char* error;
    } cases[] = {
        {"no CD drive", false, false, {}, "文件位置错误，cda文件必须在CD磁盘中才可进行读取！"},
        {"unreadable table of contents", true, true, {}, " 读取磁盘信息失败，无法读取CD磁盘，请检查磁盘是否损坏！"},
        {"failed raw read", true, false, [](size_t i) { return i == 1 ? 0 : -1; }, kReadFailed},
        {"short raw read", true, false, [](size_t i) { return i == 1 ? 19 : -1; }, kReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disc_.reads.clear();
        // Both settings stay in disc_, so every case sets them again.
        disc_.tocFails = c.tocFails;
        disc_.onRead = c.onRead;
        auto reader = Reader(1, c.withDrive);
        const auto out = dir_ / "track.wav";
        EXPECT_FALSE(reader->Convert(out.c_str()));
        EXPECT_STREQ(reader->GetError(), c.error);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(CdaReaderTest, CancelStopsTheReadAndRemovesTheOutput) {
    std::unique_ptr<CAnalysisCda> reader = Reader(1);
    // The lambda captures `reader` by reference and calls Cancel during the second read.
    disc_.onRead = [&](size_t i) {
        if (i == 1) reader->Cancel(true);
        return -1;
    };
    const auto out = dir_ / "track.wav";
    EXPECT_FALSE(reader->Convert(out.c_str()));
    EXPECT_STREQ(reader->GetError(), kReadFailed);
    // The read that sees the cancel still completes, and a third read is never made.
    EXPECT_EQ(disc_.reads.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(out));

    // Cancelled before the drive is touched: no text, no read.
    disc_.reads.clear();
    disc_.onRead = {};
    auto early = Reader(1);
    early->Cancel(true);
    EXPECT_FALSE(early->Convert(out.c_str()));
    // A cancel made before the drive is touched gives an empty error text.
    EXPECT_STREQ(early->GetError(), "");
    EXPECT_TRUE(disc_.reads.empty());
    EXPECT_FALSE(std::filesystem::exists(out));

    // Withdrawn, the request no longer stops it.
    early->Cancel(false);
    // Cancel(false) withdraws the request, and the same reader then converts the track in full.
    EXPECT_TRUE(early->Convert(out.c_str()));
}

TEST_F(CdaReaderTest, AFullDiskFailsTheConversion) {
    auto reader = Reader(1);
    const auto out = dir_ / "track.wav";
    {
        // The cap is below the size the 45-sector track's WAV needs, so a write fails partway; the
        // cap ends with this block.
        pressa::test::ScopedFileSizeLimit limit(20000);
        EXPECT_FALSE(reader->Convert(out.c_str()));
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CdaReaderTest, TrackFilesMustBeReadableStubs) {
    const struct {
        const char* name;
        std::string content;  // "<missing>" for no file
        const char* error;
    } cases[] = {
        {"missing", "<missing>", "文件打开失败！"},
        {"a WAV file", pressa::test::MakePlainWav(2, 44100, 16, std::string(400, '\0')),
         "文件信息不正确，该文件不是CDA文件"},
        {"too short", "RIFF", "文件信息不正确，该文件不是CDA文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_ / "bad.cda";
        std::filesystem::remove(path);
        if (c.content != "<missing>") dir_.write("bad.cda", c.content);
        CAnalysisCda reader([this](const std::string&) { return std::make_unique<FakeCdDevice>(disc_); });
        // Only a missing file fails Open; a file with the wrong content opens but fails Check.
        EXPECT_EQ(reader.Open(path.c_str()), c.content == "<missing>" ? -1 : 0);
        EXPECT_EQ(reader.Check(), -1);
        // Convert after a failed Check returns false and writes no file; the error text tells the
        // cases apart.
        EXPECT_FALSE(reader.Convert((dir_ / "bad.wav").c_str()));
        EXPECT_STREQ(reader.GetError(), c.error);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.wav"));
    }
}

}  // namespace
