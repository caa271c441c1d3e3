#include "services/taskbar_progress.h"

void CTaskbarProgress::Init() { initialised_ = true; }

long CTaskbarProgress::SetProgress(uint64_t, uint64_t) {
    Init();
    return 0;
}

void CTaskbarProgress::ClearProgress() { Init(); }
