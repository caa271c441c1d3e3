#pragma once
// The progress on the program's taskbar button. This desktop offers none, so every operation
// only keeps the window and answers success.
#include <cstdint>

#include "platform/kit/message.h"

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
