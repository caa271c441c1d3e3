#pragma once
// The mounted file systems, as the kernel lists them, and what kind of drive each one is.
#include <string>
#include <vector>

namespace pressa::os {

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
};

// Drive kinds, numbered as the Windows drive types the callers know.
enum class DriveKind { Unknown = 0, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// Reads a mounts table in the /proc/self/mounts format (octal escapes in paths decoded).
// An unreadable table gives an empty list.
std::vector<MountEntry> ReadMounts(const std::string& table = "/proc/self/mounts");

// The kind of drive a mount is; false for kernel and pseudo file systems that are no drive
// at all (proc, sysfs, cgroup, overlays of containers ...). `sysBlock` is where the kernel
// tells whether a block device is removable.
bool ClassifyMount(const MountEntry& m, DriveKind* kind, const std::string& sysBlock = "/sys/block");

// The mount point that holds `path` (longest matching mount point); empty when none does.
std::string MountPointOf(const std::vector<MountEntry>& mounts, const std::string& path);

}  // namespace pressa::os
