#pragma once
// Free space and the list of drives, for the output-folder check.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Drive kinds as the callers know them (the values of the Windows drive types); the drive list
// also holds every drive under kAllDrives, in the order the system lists them.
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
inline constexpr int DRIVE_CDROM = 5;
inline constexpr int DRIVE_RAMDISK = 6;

namespace pressa::services {
inline constexpr int kAllDrives = -1;
}  // namespace pressa::services

// Bytes available to this user on the file system that holds the path (or its nearest
// existing ancestor); 0 for a relative path or a failed query.
uint64_t GetDiskFreeBytes(const std::wstring& path);

// Every mounted drive (a mount point ending in '/'), under its kind and under kAllDrives.
// Kernel and pseudo file systems are no drives and are left out.
void ListLogicalDrives(std::map<int, std::vector<std::wstring>>& drives);
