#pragma once
// Window, process and system helpers: free space and the list of drives for the output-folder
// check, the elevation of a process, the taskbar progress (none on this desktop), finding and
// raising top-level windows, and the name of the running system for crash reports.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/kit/message.h"

// Drive kinds as the callers know them (the values of the Windows drive types); the drive list
// also holds every drive under kAllDrives, in the order the system lists them.
inline constexpr int DRIVE_UNKNOWN = 0;
inline constexpr int DRIVE_REMOVABLE = 2;
inline constexpr int DRIVE_FIXED = 3;
inline constexpr int DRIVE_REMOTE = 4;
inline constexpr int DRIVE_CDROM = 5;
inline constexpr int DRIVE_RAMDISK = 6;
inline constexpr int kAllDrives = -1;

// Bytes available to this user on the file system that holds the path (or its nearest
// existing ancestor); 0 for a relative path or a failed query.
uint64_t GetDiskFreeBytes(const std::wstring& path);

// Every mounted drive (a mount point ending in '/'), under its kind and under kAllDrives.
// Kernel and pseudo file systems are no drives and are left out.
void ListLogicalDrives(std::map<int, std::vector<std::wstring>>& drives);

// Whether the process runs with the effective user id 0. A process whose status may not be
// read for want of rights counts as elevated; one that does not exist does not.
bool IsProcessElevated(int pid);

// The progress on the program's taskbar button. This desktop offers none, so every operation
// only keeps the window and answers success.
class CTaskbarProgress {
public:
    void Init();
    void SetWindow(HWND window) { window_ = window; }
    HWND GetWindow() const { return window_; }
    // 0 (success); nothing is shown.
    long SetProgress(uint64_t done, uint64_t total);
    void ClearProgress();

private:
    bool initialised_ = false;
    HWND window_ = nullptr;
};

// How top-level windows, also those of another instance of the program, are found and raised.
// The window host installs these at start-up; until then no window is ever found.
struct TopLevelWindowOps {
    // An empty class or title matches any.
    std::function<HWND(const std::wstring& className, const std::wstring& title)> find;
    // Shows the window, restores it when minimised and makes it the foreground window.
    std::function<bool(HWND)> bringToFront;
    // Puts the window at the top of the z-order without moving or sizing it.
    std::function<bool(HWND)> raiseToTop;
};
void SetTopLevelWindowOps(TopLevelWindowOps ops);

// Looks for the window every 100 ms until it is found or the time-out has passed; a time-out
// of 0 looks once. Null when none was found.
HWND WaitForWindow(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs);
bool BringWindowToFront(HWND window);
// BringWindowToFront, then the top of the z-order; answers the second step's result.
bool ActivateWindow(HWND window);

// Reads the running system's name once; true once it could be read.
bool GetRtlVersion();
// The running system's name (os-release PRETTY_NAME), "unknown" when it cannot be read.
std::wstring GetWindowsVersionName();
