#pragma once
// The progress on the program's launcher (docks and task managers): every instance shows its
// progress there, and the launcher shows none again once every instance has cleared its own.
#include <cstdint>

#include "platform/kit/message.h"

// Names the program's launcher by its desktop entry, as installed.
inline constexpr char kLauncherAppUri[] = "application://pressa.desktop";

class CTaskbarProgress {
public:
    CTaskbarProgress() = default;
    ~CTaskbarProgress();
    CTaskbarProgress(const CTaskbarProgress&) = delete;
    CTaskbarProgress& operator=(const CTaskbarProgress&) = delete;

    void Init();
    void SetWindow(HWND window) { window_ = window; }
    HWND GetWindow() const { return window_; }
    // 0 (success) when the launcher was told, 1 when there is no desktop session to tell.
    long SetProgress(uint64_t done, uint64_t total);
    void ClearProgress();

    // Some instance shows a progress: a run is under way.
    static bool AnyShown();

private:
    bool initialised_ = false;
    bool shown_ = false;
    HWND window_ = nullptr;
};
