#pragma once
// The modifier keys held at the last key or mouse event of a host window, kept by the hosts
// as their input arrives and read by whatever needs them outside that event (controls, the
// web view, the Win32-style GetKeyState).
#include "platform/kit/types.h"

namespace pressa::kit {

// SOUI::ACCEL_SHIFT, ACCEL_CTRL and ACCEL_ALT (platform/kit/window.h).
DWORD GetKeyModifiers();
void SetKeyModifiers(DWORD modifiers);

}  // namespace pressa::kit
