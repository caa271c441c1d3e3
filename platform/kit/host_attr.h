#pragma once
#include <map>

#include "platform/kit/SString.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/types.h"

namespace SOUI {

// Attributes of the layout's top element (<SOUI width=".." height=".." ...>).
class SHostWndAttr {
public:
    SHostWndAttr();
    // S_OK for a host attribute, E_FAIL for an unknown one.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);
    SStringW GetAttribute(const SStringW& name) const;

    SStringW name;
    SStringW title;
    SStringW trCtx;
    SLayoutSize width, height;
    SLayoutSize minWidth, minHeight;
    SLayoutSize margin[4];
    bool resizable = false;
    bool translucent = false;
    bool appWnd = false;
    bool toolWindow = false;
    bool topmost = false;
    BYTE alpha = 0xFF;

private:
    std::map<SStringW, SStringW> raw_;
};

}  // namespace SOUI
