#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// Static text ("text").
class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")
};

}  // namespace SOUI
