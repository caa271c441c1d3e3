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
    SStringW name = nameIn.Lowered();
    SApplication* app = SApplication::getSingletonPtr();
    SStringW value = app ? app->ResolveString(valueIn) : valueIn;
    raw_[name] = value;
    auto sz = [](const SStringW& v, SLayoutSize& out) {
        SStringW t = v;
        t.Trim();
        if (t == L"-1" || t == L"wrap") return out = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px), true;
        return out.parse(t);
    };
    if (name == L"name") this->name = value;
    else if (name == L"title") title = value;
    else if (name == L"trctx") trCtx = value;
    else if (name == L"width") return sz(value, width) ? S_OK : E_INVALIDARG;
    else if (name == L"height") return sz(value, height) ? S_OK : E_INVALIDARG;
    else if (name == L"size") {
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        return sz(value.substr(0, c), width) && sz(value.substr(c + 1), height) ? S_OK : E_INVALIDARG;
    } else if (name == L"minsize") {
        size_t c = value.find(L',');
        if (c == SStringW::npos) return E_INVALIDARG;
        return minWidth.parse(value.substr(0, c)) && minHeight.parse(value.substr(c + 1)) ? S_OK : E_INVALIDARG;
    } else if (name == L"margin") {
        return ParseRectSizes(value, margin) ? S_OK : E_INVALIDARG;
    } else if (name == L"resizable") resizable = ParseBool(value);
    else if (name == L"translucent") translucent = ParseBool(value);
    else if (name == L"appwnd" || name == L"appwindow") appWnd = ParseBool(value);
    else if (name == L"toolwindow" || name == L"toolwnd") toolWindow = ParseBool(value);
    else if (name == L"topmost") topmost = ParseBool(value);
    else if (name == L"alpha") alpha = static_cast<BYTE>(std::clamp(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)), 0, 255));
    else return E_FAIL;
    return S_OK;
}

SStringW SHostWndAttr::GetAttribute(const SStringW& name) const {
    auto it = raw_.find(name.Lowered());
    return it == raw_.end() ? SStringW() : it->second;
}

}  // namespace SOUI
