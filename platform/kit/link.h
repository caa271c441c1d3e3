#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A text that reads as a hyperlink ("link"): underlined under the mouse, fires commands.
class SLink : public SWindow {
    SOUI_CLASS_NAME(SLink, SWindow, L"link")
public:
    SLink();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    const SStringW& GetHref() const { return href_; }

protected:
    void OnPaint(IRenderTarget* rt) override;
    SStringW href_;
};

}  // namespace SOUI
