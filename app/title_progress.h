#pragma once
// The progress of a load on the program's taskbar entry. The desktop has no progress on
// taskbar buttons, so besides the taskbar object (which keeps its window) the percentage goes
// in front of the window's title on screen, "37% - <title>", which the window lists and
// task switchers show. The window's own text (what a later instance and the kit see) stays.
#include <cstdint>
#include <string>

#include "platform/kit/message.h"
#include "services/taskbar_progress.h"

namespace pressa::app {

class TitleProgress {
public:
    void Bind(HWND window);
    HWND GetWindow() const { return taskbar_.GetWindow(); }

    void SetProgress(uint64_t done, uint64_t total);
    void ClearProgress();

    // The title the screen shows now (empty before the first change).
    const std::wstring& ShownTitle() const { return shown_; }

private:
    void ShowTitle(const std::wstring& title);

    CTaskbarProgress taskbar_;
    std::wstring shown_;
    int percent_ = -1;
};

}  // namespace pressa::app
