#pragma once
// The CD drive as the CD-audio reader sees it: a table of contents and raw CD-DA sectors.
// The real drive goes through the Linux CD-ROM ioctls; tests put a fake in its place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pressa::audio {

// One CD-DA sector: 588 stereo frames of 16-bit little-endian samples at 44100 Hz.
inline constexpr uint32_t kCdSectorBytes = 2352;

struct CdToc {
    int firstTrack = 0;
    int lastTrack = 0;
    // Start addresses (LBA) of firstTrack..lastTrack, in order.
    std::vector<uint32_t> trackStart;
    // Where the last track ends.
    uint32_t leadOut = 0;
};

class ICdDevice {
public:
    virtual ~ICdDevice() = default;
    virtual bool ReadToc(CdToc& toc) = 0;
    // Reads `count` sectors from `lba` into `buffer` (count × kCdSectorBytes bytes); answers
    // how many sectors arrived.
    virtual uint32_t ReadAudio(uint32_t lba, uint32_t count, uint8_t* buffer) = 0;
};

// Opens the drive for a track file; null when no drive can be opened.
using CdDeviceOpener = std::function<std::unique_ptr<ICdDevice>(const std::string& trackFilePath)>;

// The drive that holds the track file's file system when that is a CD drive, else
// /dev/cdrom, else /dev/sr0.
std::unique_ptr<ICdDevice> OpenSystemCdDevice(const std::string& trackFilePath);

}  // namespace pressa::audio
