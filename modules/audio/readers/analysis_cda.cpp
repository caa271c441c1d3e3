/*
 * Converts a .cda track stub to WAV by reading the track's raw sectors from the drive.
 * CAnalysisCda opens the stub, and CCdaTrackFile parses and checks its 44-byte header. On Convert,
 * CCdDrive opens the device through the injected opener, reads the table of contents and streams
 * the track's sectors. These are written straight after a WAV header sized from the sector count.
 * Each failure sets a user-facing text and removes the partial output.
 */
#include "modules/audio/readers/analysis_cda.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "modules/audio/readers/wav_writer.h"

using pressa::audio::BuildWavHeader;
using pressa::audio::kCdSectorBytes;
using pressa::audio::kMaxWavDataSize;

namespace {

constexpr char kTextOpenFailed[] = "文件打开失败！";
constexpr char kTextNotCda[] = "文件信息不正确，该文件不是CDA文件";
constexpr char kTextNotOnCd[] = "文件位置错误，cda文件必须在CD磁盘中才可进行读取！";
constexpr char kTextTocFailed[] = " 读取磁盘信息失败，无法读取CD磁盘，请检查磁盘是否损坏！";
constexpr char kTextReadFailed[] = "读取该文件失败，如需帮助请联系客服！";

std::mutex& CdLock() {
    // A function-local static shared by every CCdDrive in the process, so two readers never read
    // the drive at the same time.
    static std::mutex lock;
    return lock;
}

}  // namespace

// ---- CCdDrive --------------------------------------------------------------------------------

bool CCdDrive::OpenCdDrive(const std::string& trackFilePath) {
    // The old device is dropped first; without an opener device_ stays empty and ReadToc reports
    // kTextNotOnCd.
    device_.reset();
    if (opener_) device_ = opener_(trackFilePath);
    return ReadToc();
}

bool CCdDrive::ReadToc() {
    if (!device_) {
        error_ = kTextNotOnCd;
        return false;
    }
    if (!device_->ReadToc(toc_)) {
        error_ = kTextTocFailed;
        return false;
    }
    return true;
}

bool CCdDrive::ReadCdTrack(int track, const std::function<bool(uint32_t)>& begin,
                           const std::function<bool(const uint8_t*, size_t)>& sink) {
    std::lock_guard<std::mutex> hold(CdLock());
    // The table of contents is read again under the lock, so the bounds below come from the disc
    // now in the drive.
    if (!ReadToc()) return false;

    // The track must be on the disc, and it ends where the next one (or the lead-out) starts.
    const size_t listed = toc_.trackStart.size();
    if (track < toc_.firstTrack || track > toc_.lastTrack ||
        static_cast<size_t>(toc_.lastTrack - toc_.firstTrack + 1) != listed) {
        error_ = kTextReadFailed;
        return false;
    }
    const auto index = static_cast<size_t>(track - toc_.firstTrack);
    const uint32_t start = toc_.trackStart[index];
    // Example: first track 1, last track 3, three starts listed; track 2 ends at the third start
    // and track 3 at the lead-out.
    const uint32_t end = index + 1 < listed ? toc_.trackStart[index + 1] : toc_.leadOut;
    if (end <= start || end - start > kMaxTrackSectors) {
        error_ = kTextReadFailed;
        return false;
    }
    const uint32_t sectors = end - start;
    if (!begin(sectors)) return false;

    std::vector<uint8_t> batch(static_cast<size_t>(kSectorsPerRead) * kCdSectorBytes);
    for (uint32_t done = 0; done < sectors;) {
        // Example: a 45-sector track is read as 20, 20, then 5 sectors.
        const uint32_t count = sectors - done < kSectorsPerRead ? sectors - done : kSectorsPerRead;
        const uint32_t got = device_->ReadAudio(start + done, count, batch.data());
        // A short read counts as a failed one.
        if (got != count || !running_.load()) {
            error_ = kTextReadFailed;
            return false;
        }
        if (!sink(batch.data(), static_cast<size_t>(count) * kCdSectorBytes)) return false;
        done += count;
    }
    return true;
}

// ---- CCdaTrackFile ---------------------------------------------------------------------------

bool CCdaTrackFile::ReadHeader() {
    if (!file_.IsOpen()) return false;
    uint8_t b[44] = {};
    file_.Read(b, 1, sizeof b);
    // Fields are little-endian: the bytes 03 00 at offset 22 give track 3, and u32 joins two such
    // halves.
    auto u16 = [&](int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
    std::memcpy(riff_, b, 4);
    std::memcpy(cdda_, b + 8, 4);
    std::memcpy(fmt_, b + 12, 4);
    version_ = u16(20);
    track_ = u16(22);
    serial_ = u32(24);
    firstSector_ = u32(28);
    sectorCount_ = u32(32);
    std::memcpy(startMsf_, b + 36, 3);
    std::memcpy(lengthMsf_, b + 40, 3);
    return true;
}

// Only the three tags are checked; the track number is first checked against the disc's range in
// ReadCdTrack.
bool CCdaTrackFile::CheckHeader() {
    if (!file_.IsOpen()) {
        error_ = kTextOpenFailed;
        return false;
    }
    if (std::memcmp(riff_, "RIFF", 4) != 0 || std::memcmp(cdda_, "CDDA", 4) != 0 || std::memcmp(fmt_, "fmt ", 4) != 0) {
        error_ = kTextNotCda;
        return false;
    }
    return true;
}

bool CCdaTrackFile::WriteWavHeader(uint64_t dataSize, CSAFile& out) {
    if (dataSize > kMaxWavDataSize) return false;
    const auto header = BuildWavHeader(kChannels, kSampleRate, kBytesPerSample * 8, static_cast<uint32_t>(dataSize));
    return out.Write(header.data(), header.size()) == header.size();
}

bool CCdaTrackFile::Convert(const std::string& outPath) {
    if (!CheckHeader()) return false;
    CSAFile out;
    // The output is created before the drive is opened; created records whether fail may remove
    // it.
    const bool created = out.Open(outPath.c_str(), CSAFile::kWrite) == 0;
    auto fail = [&](bool copyDriveText) {
        // copyDriveText takes the drive's text for failures inside CCdDrive; other failures keep
        // this object's own error_.
        if (copyDriveText) error_ = drive_.Error();
        out.Close();
        if (created) unlink(outPath.c_str());
        return false;
    };
    if (!created || !running_.load()) return fail(false);
    if (!drive_.OpenCdDrive(file_.Path()) || !running_.load()) return fail(true);

    // The sectors are written as they arrive: CD-DA sectors are WAV data as they stand.
    const bool read = drive_.ReadCdTrack(
        track_, [&](uint32_t sectors) { return WriteWavHeader(static_cast<uint64_t>(sectors) * kCdSectorBytes, out); },
        [&](const uint8_t* bytes, size_t size) { return out.Write(bytes, size) == size; });
    if (!read) return fail(true);
    // A cancel that arrives during the last batch is still caught here, and the finished file is
    // deleted.
    if (!out.Close() || !running_.load()) return fail(false);
    return true;
}

// ---- CAnalysisCda ----------------------------------------------------------------------------

int CAnalysisCda::Open(const char* path) {
    if (!track_.OpenFile(path)) return -1;
    // Open fails only when the stub cannot be opened; its header is judged later, by Check or
    // Convert.
    track_.ReadHeader();
    return 0;
}

bool CAnalysisCda::Convert(const char* outPath) {
    if (outPath == nullptr) return false;
    const bool ok = track_.Convert(outPath);
    if (!ok) error_ = track_.Error();
    return ok;
}

int CAnalysisCda::Cancel(bool cancel) {
    // Both the track and its drive are told, so a cancel is seen between sector batches as well as
    // between steps.
    track_.SetRunning(!cancel);
    return 0;
}
