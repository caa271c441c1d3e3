/*
 * SHostWndAttr parses the attributes of a layout's top element into public fields. Each value is
 * first resolved as a named string when an application exists. It is then stored in raw_ under the
 * lowercased name before any parsing. GetAttribute therefore answers for unknown names and for
 * values that failed to parse.
 */
#include "platform/kit/host_attr.h"

#include <algorithm>
#include <cwchar>

#include "platform/kit/app.h"

namespace SOUI {

SHostWndAttr::SHostWndAttr() {
    width = height = SLayoutSize(0.f, SLayoutSize::px);
    minWidth = minHeight = SLayoutSize(0.f, SLayoutSize::px);
    for (auto& m : margin) m = SLayoutSize(0.f, SLayoutSize::px);
}

HRESULT SHostWndAttr::SetAttribute(const SStringW& nameIn, const SStringW& valueIn) {
    SStringW key = nameIn.Lowered();
    SApplication* app = SApplication::getSingletonPtr();
    SStringW value = app ? app->ResolveString(valueIn) : valueIn;
    raw_[key] = value;
    auto sz = [](const SStringW& v, SLayoutSize& out) {
        SStringW t = v;
        t.Trim();
        // After trimming, "-1" or "wrap" means wrap content; any other text is left to
        // SLayoutSize::parse.
        if (t == L"-1" || t == L"wrap") return out = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px), true;
        return out.parse(t);
    };
    if (key == L"name") name = value;
    else if (key == L"title") title = value;
    else if (key == L"trctx") trCtx = value;
    else if (key == L"width") return sz(value, width) ? S_OK : E_INVALIDARG;
    else if (key == L"height") return sz(value, height) ? S_OK : E_INVALIDARG;
    else if (key == L"size") {
        // "size" and "minsize" take "width,height" split at the first comma, and a value without a
        // comma is invalid. Only "size" gets the trimming and the wrap forms.
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        return sz(value.substr(0, c), width) && sz(value.substr(c + 1), height) ? S_OK : E_INVALIDARG;
    } else if (key == L"minsize") {
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        return minWidth.parse(value.substr(0, c)) && minHeight.parse(value.substr(c + 1)) ? S_OK : E_INVALIDARG;
    } else if (key == L"margin") {
        return ParseRectSizes(value, margin) ? S_OK : E_INVALIDARG;
    } else if (key == L"resizable") resizable = ParseBool(value);
    else if (key == L"translucent") translucent = ParseBool(value);
    else if (key == L"appwnd" || key == L"appwindow") appWnd = ParseBool(value);
    else if (key == L"toolwindow" || key == L"toolwnd") toolWindow = ParseBool(value);
    else if (key == L"topmost") topmost = ParseBool(value);
    else if (key == L"alpha")
        alpha = static_cast<BYTE>(std::clamp(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)), 0, 255));
    else return E_FAIL;
    return S_OK;
}

SStringW SHostWndAttr::GetAttribute(const SStringW& key) const {
    auto it = raw_.find(key.Lowered());
    return it == raw_.end() ? SStringW() : it->second;
}

}  // namespace SOUI
