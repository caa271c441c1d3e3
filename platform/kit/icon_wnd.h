#pragma once
#include "platform/kit/image_wnd.h"

namespace SOUI {

// An icon ("icon"): src = "NAME" or "NAME:size".
class SIconWnd : public SImageWnd {
    SOUI_CLASS_NAME(SIconWnd, SImageWnd, L"icon")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
};

}  // namespace SOUI
