/*
 * Answers free-space queries by converting the path for the OS, and groups the classified mounts
 * into a map keyed by drive kind.
 */
#include "services/drives.h"

#include "platform/os/os_free_space.h"
#include "platform/os/os_mounts.h"
#include "services/text.h"

using pressa::services::kAllDrives;

uint64_t GetDiskFreeBytes(const std::wstring& path) { return pressa::os::FreeBytesAvailable(PathToOs(path)); }

void ListLogicalDrives(std::map<int, std::vector<std::wstring>>& drives) {
    for (const auto& m : pressa::os::ReadMounts()) {
        pressa::os::DriveKind kind;
        if (!pressa::os::ClassifyMount(m, &kind)) continue;
        std::wstring root = PathFromOs(m.mountPoint);
        // Mount points get one trailing '/': "/mnt/usb" becomes "/mnt/usb/", and "/" stays "/".
        if (root.empty() || root.back() != L'/') root.push_back(L'/');
        drives[static_cast<int>(kind)].push_back(root);
        drives[kAllDrives].push_back(root);
    }
}
