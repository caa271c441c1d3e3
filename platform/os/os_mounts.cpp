/*
 * Reads the kernel's mount table into entries, sorts a mount into a drive kind, and finds which
 * mount holds a path. ReadMounts yields the list that MountPointOf searches. ClassifyMount judges
 * one entry at a time, first by its file system type and, only for disk types, by the device's
 * removable flag under sysBlock and by its mount point.
 */
#include "platform/os/os_mounts.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pressa::os {
namespace {

// Decodes a backslash followed by three octal digits, the first 0-3 so the value fits a byte: \040
// gives 4*8 = 32, a space; any other backslash stays as it is.
std::string DecodeMountField(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool OneOf(const std::string& v, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* s) { return v == s; });
}

// "/dev/sda1" -> "sda", "/dev/nvme0n1p2" -> "nvme0n1", "/dev/mmcblk0p1" -> "mmcblk0".
std::string BlockDeviceOf(const std::string& device) {
    // Only plain names directly under /dev/ map to a block device; anything else gives an empty
    // name, which IsRemovableDevice treats as not removable.
    if (device.rfind("/dev/", 0) != 0) return {};
    std::string name = device.substr(5);
    if (name.find('/') != std::string::npos) return {};  // mapper and by-id names
    bool partitionedByP = name.rfind("nvme", 0) == 0 || name.rfind("mmcblk", 0) == 0 || name.rfind("loop", 0) == 0;
    // For these names a trailing 'p' plus digits is the partition suffix; without one the name is
    // already the whole device.
    if (partitionedByP) {
        size_t p = name.rfind('p');
        if (p != std::string::npos && p > 0 && p + 1 < name.size() &&
            std::all_of(name.begin() + static_cast<long>(p) + 1, name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return name.substr(0, p);
        return name;
    }
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    return name;
}

bool IsRemovableDevice(const std::string& device, const std::string& sysBlock) {
    std::string dev = BlockDeviceOf(device);
    if (dev.empty()) return false;
    // A missing file, unreadable content or any value but 1 counts as not removable.
    std::ifstream in(sysBlock + "/" + dev + "/removable");
    int flag = 0;
    return (in >> flag) && flag == 1;
}

}  // namespace

std::vector<MountEntry> ReadMounts(const std::string& table) {
    std::vector<MountEntry> out;
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MountEntry m;
        // Lines with fewer than three fields are skipped; fields after the type are ignored.
        if (!(fields >> m.device >> m.mountPoint >> m.fsType)) continue;
        m.device = DecodeMountField(m.device);
        m.mountPoint = DecodeMountField(m.mountPoint);
        out.push_back(std::move(m));
    }
    return out;
}

bool ClassifyMount(const MountEntry& m, DriveKind* kind, const std::string& sysBlock) {
    const std::string& t = m.fsType;
    DriveKind k;
    // Types are checked in this order, and sysfs is read only for disk types, which count as
    // removable when the flag says so or when mounted under /media/ or /run/media/.
    if (OneOf(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "davfs",
                  "fuse.sshfs", "fuse.rclone", "fuse.s3fs"}))
        k = DriveKind::Remote;
    else if (OneOf(t, {"iso9660", "udf"})) k = DriveKind::CdRom;
    else if (OneOf(t, {"tmpfs", "ramfs"})) k = DriveKind::RamDisk;
    else if (OneOf(t, {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "zfs", "vfat", "msdos",
                       "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "nilfs2", "bcachefs"}))
        k = IsRemovableDevice(m.device, sysBlock) || m.mountPoint.rfind("/media/", 0) == 0 ||
                    m.mountPoint.rfind("/run/media/", 0) == 0
                ? DriveKind::Removable
                : DriveKind::Fixed;
    else return false;  // proc, sysfs, cgroup, devpts, overlay, squashfs of snaps, ...
    // `kind` may be null when only whether the mount is a drive is wanted.
    if (kind) *kind = k;
    return true;
}

std::string MountPointOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    std::string best;
    for (const auto& m : mounts) {
        const std::string& mp = m.mountPoint;
        // "/" holds every absolute path; any other mount point must match whole components, so
        // "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
        bool inside = mp == "/"
                          ? !path.empty() && path[0] == '/'
                          : path.compare(0, mp.size(), mp) == 0 && (path.size() == mp.size() || path[mp.size()] == '/');
        if (inside && mp.size() >= best.size()) best = mp;
    }
    return best;
}

}  // namespace pressa::os
