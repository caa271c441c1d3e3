#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A tab page ("page"); its "title" names it in the headers.
class STabPage : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, L"page")
public:
    STabPage();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    SStringW GetTitle() const;
    void SetTitle(const SStringW& t);

protected:
    SStringW titleRaw_;
};

}  // namespace SOUI
