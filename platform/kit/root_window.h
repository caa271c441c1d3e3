#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// The root element of a host's tree.
class SRootWindow : public SWindow {
    SOUI_CLASS_NAME(SRootWindow, SWindow, L"root")
};

}  // namespace SOUI
