#pragma once
#include "platform/kit/button.h"

namespace SOUI {

// An image button ("imgbtn").
class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
};

}  // namespace SOUI
