#include "modules/audio/readers/cd_device.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

using pressa::audio::CdToc;
using pressa::audio::ICdDevice;

namespace {

// Owns the descriptor it is given and closes it when destroyed.
class LinuxCdDevice : public ICdDevice {
public:
    explicit LinuxCdDevice(int fd) : fd_(fd) {}
    ~LinuxCdDevice() override { close(fd_); }
    LinuxCdDevice(const LinuxCdDevice&) = delete;
    LinuxCdDevice& operator=(const LinuxCdDevice&) = delete;

    // The loop runs one step past lastTrack to ask for the lead-out. For example, tracks 1..3 take
    // four ioctl calls, giving three starts and leadOut. toc is assigned only when every call
    // succeeds, so a failure leaves the caller's value untouched.
    bool ReadToc(CdToc& toc) override {
        cdrom_tochdr header{};
        if (ioctl(fd_, CDROMREADTOCHDR, &header) != 0 || header.cdth_trk0 > header.cdth_trk1) return false;
        CdToc result;
        result.firstTrack = header.cdth_trk0;
        result.lastTrack = header.cdth_trk1;
        for (int track = result.firstTrack; track <= result.lastTrack + 1; ++track) {
            cdrom_tocentry entry{};
            entry.cdte_track = static_cast<uint8_t>(track > result.lastTrack ? CDROM_LEADOUT : track);
            entry.cdte_format = CDROM_LBA;
            // A negative LBA is rejected before the cast to unsigned.
            if (ioctl(fd_, CDROMREADTOCENTRY, &entry) != 0 || entry.cdte_addr.lba < 0) return false;
            const auto lba = static_cast<uint32_t>(entry.cdte_addr.lba);
            if (track > result.lastTrack) {
                result.leadOut = lba;
            } else {
                result.trackStart.push_back(lba);
            }
        }
        toc = std::move(result);
        return true;
    }

    // buffer must hold count × kCdSectorBytes bytes.
    uint32_t ReadAudio(uint32_t lba, uint32_t count, uint8_t* buffer) override {
        cdrom_read_audio request{};
        request.addr.lba = static_cast<int>(lba);
        request.addr_format = CDROM_LBA;
        request.nframes = static_cast<int>(count);
        request.buf = buffer;
        // The driver either fills every requested sector or fails the call.
        return ioctl(fd_, CDROMREADAUDIO, &request) == 0 ? count : 0;
    }

private:
    int fd_;
};

std::unique_ptr<ICdDevice> OpenDevice(const std::string& path) {
    // O_CLOEXEC keeps the drive descriptor out of helper processes started later.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxCdDevice>(fd);
}

// The device node of the block device holding `path`, when it is a CD drive (SCSI type 5).
std::string CdDriveHolding(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    // Block devices are found in sysfs by their major:minor number, for example
    // /sys/dev/block/11:0.
    const std::string sys =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::ifstream type(sys + "/device/type");
    int scsiType = -1;
    // A missing or unreadable type file also gives an empty result.
    if (!(type >> scsiType) || scsiType != 5) return {};
    std::ifstream uevent(sys + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        // 8 is the length of "DEVNAME=", so DEVNAME=sr0 gives /dev/sr0.
        if (line.rfind("DEVNAME=", 0) == 0) return "/dev/" + line.substr(8);
    }
    return {};
}

}  // namespace

namespace pressa::audio {

std::unique_ptr<ICdDevice> OpenSystemCdDevice(const std::string& trackFilePath) {
    const std::string holder = CdDriveHolding(trackFilePath);
    if (!holder.empty()) {
        if (auto device = OpenDevice(holder)) return device;
    }
    // The fallbacks are also tried when the holding drive was found but could not be opened.
    for (const char* fallback : {"/dev/cdrom", "/dev/sr0"}) {
        if (auto device = OpenDevice(fallback)) return device;
    }
    return nullptr;
}

}  // namespace pressa::audio
