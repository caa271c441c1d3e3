/*
 * Gives the icon element its own reading of "src": a trailing all-digit part after a colon is a
 * size and is dropped, and a name without a colon is first looked up as an ICON resource before
 * being loaded as written.
 */
#include "platform/kit/icon_wnd.h"

#include <algorithm>
#include <cwctype>

#include "platform/kit/app.h"

namespace SOUI {

HRESULT SIconWnd::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (nameIn.Lowered() == L"src") {
        SApplication* app = SApplication::getSingletonPtr();
        if (!app) return E_FAIL;
        // "NAME:size" names an icon and the size wanted; "TYPE:name" a resource.
        SStringW name = value;
        size_t colon = value.find(L':');
        if (colon != SStringW::npos) {
            SStringW after = value.substr(colon + 1);
            bool numeric =
                !after.empty() && std::all_of(after.begin(), after.end(), [](wchar_t c) { return std::iswdigit(c); });
            if (numeric) name = value.substr(0, colon);
        }
        // For example "app:32" becomes "app" and is tried as "ICON:app", while "PNG:logo" keeps
        // its colon and is loaded as is.
        IBitmap* bmp = name.find(L':') == SStringW::npos ? app->LoadImage(L"ICON:" + name) : nullptr;
        if (!bmp) bmp = app->LoadImage(name);
        image_ = bmp;
        if (!bLoading) {
            RequestRelayout();
            Invalidate();
        }
        return bmp ? S_OK : E_INVALIDARG;
    }
    return SImageWnd::SetAttribute(nameIn, value, bLoading);
}

}  // namespace SOUI
