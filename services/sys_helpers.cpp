/*
 * Answers system queries for this desktop: free space through the os layer, drives from the mount
 * table sorted by kind, elevation from the process's /proc status, and the system name read once
 * from os-release. Finding and raising windows goes through a table of callbacks set by the window
 * host; each call copies the table under a lock and runs the copy with no lock held, so a callback
 * may install a new table. Taskbar progress only records that it was initialised.
 */
#include "services/sys_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/os/os_free_space.h"
#include "platform/os/os_mounts.h"
#include "platform/os/os_release.h"
#include "services/text.h"

uint64_t GetDiskFreeBytes(const std::wstring& path) { return pressa::os::FreeBytesAvailable(WStringToUtf8(path)); }

void ListLogicalDrives(std::map<int, std::vector<std::wstring>>& drives) {
    for (const auto& m : pressa::os::ReadMounts()) {
        pressa::os::DriveKind kind;
        if (!pressa::os::ClassifyMount(m, &kind)) continue;
        std::wstring root = Utf8ToWString(m.mountPoint);
        // A mount point such as "/mnt/usb" becomes "/mnt/usb/"; "/" stays as it is.
        if (root.empty() || root.back() != L'/') root.push_back(L'/');
        drives[static_cast<int>(kind)].push_back(root);
        drives[kAllDrives].push_back(root);
    }
}

bool IsProcessElevated(int pid) {
    if (pid <= 0) return false;
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Status that cannot be read for want of rights counts as elevated; any other failure, such as
    // ENOENT for a process that does not exist, does not.
    if (fd < 0) return errno == EACCES || errno == EPERM;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The line reads "Uid:" and then the real, effective, saved and file-system ids; the
        // second number decides, so "Uid: 1000 0 0 0" gives true.
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        long real = -1, effective = -1;
        fields >> real >> effective;
        // Only the first Uid line counts; an unparsable one leaves -1 and gives false.
        return effective == 0;
    }
    return false;
}

void CTaskbarProgress::Init() { initialised_ = true; }

// Both counts are ignored.
long CTaskbarProgress::SetProgress(uint64_t, uint64_t) {
    Init();
    return 0;
}

void CTaskbarProgress::ClearProgress() { Init(); }

namespace {

std::mutex& OpsLock() {
    static std::mutex m;
    return m;
}
TopLevelWindowOps& Ops() {
    static TopLevelWindowOps ops;
    return ops;
}
TopLevelWindowOps CurrentOps() {
    std::lock_guard lock(OpsLock());
    return Ops();
}

}  // namespace

void SetTopLevelWindowOps(TopLevelWindowOps ops) {
    std::lock_guard lock(OpsLock());
    Ops() = std::move(ops);
}

HWND WaitForWindow(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        TopLevelWindowOps ops = CurrentOps();
        if (ops.find)
            if (HWND w = ops.find(className, title)) return w;
        // The deadline is checked after each search, so a time-out of 0 still searches once.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool BringWindowToFront(HWND window) {
    TopLevelWindowOps ops = CurrentOps();
    return window && ops.bringToFront && ops.bringToFront(window);
}

bool ActivateWindow(HWND window) {
    BringWindowToFront(window);
    TopLevelWindowOps ops = CurrentOps();
    return window && ops.raiseToTop && ops.raiseToTop(window);
}

namespace {

struct SystemName {
    std::once_flag once;
    std::wstring name;
    bool known = false;
};
SystemName& Name() {
    static SystemName n;
    return n;
}

}  // namespace

bool GetRtlVersion() {
    SystemName& n = Name();
    // The first caller reads the name; concurrent callers wait, and later calls never read it
    // again.
    std::call_once(n.once, [&] {
        std::string name = pressa::os::OsReleaseName();
        n.known = name != "unknown";
        n.name = Utf8ToWString(name);
    });
    return n.known;
}

std::wstring GetWindowsVersionName() {
    if (!GetRtlVersion()) return L"unknown";
    return Name().name;
}
