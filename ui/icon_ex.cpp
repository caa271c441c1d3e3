/*
 * SCtrlIConEx loads an icon resource as a bitmap sized for the current scale and keeps its logical
 * size, so OnScaleChanged can reload it at the new scale. LoadIconBitmap tries several resource
 * types under the one name. GetDesiredSize uses the bitmap's pixel size as it is. It falls back to
 * the base whenever the icon came from "src", failed to load or a skin is set.
 */
#include "ui/icon_ex.h"

#include <cmath>
#include <cwchar>
#include <string>

#include "platform/kit/app.h"

using SOUI::CSize;
using SOUI::SStringW;

namespace {

// Pixels for a logical size at a scale: floor(size x scale / 100 + 0.5).
int PixelsAt(int size, int scale) { return static_cast<int>(std::floor(size * scale / 100.0 + 0.5)); }

// The image of an icon resource: the ICON type first, then the image types.
SOUI::IBitmap* LoadIconBitmap(const SStringW& name, int px) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // Without an application or a name there is nothing to load.
    if (!app || name.empty()) return nullptr;
    std::string data;
    bool found = false;
    // The first resource type that holds the name wins.
    for (const wchar_t* type : {L"ICON", L"IMG", L"PNG", L"JPG", L"GIF", L"BMP"})
        if ((found = app->LoadRawBuffer(type, name, data))) break;
    if (!found) return nullptr;
    return SOUI::IBitmap::LoadFromMemory(data.data(), data.size(), CSize(px, px));
}

}  // namespace

HRESULT SCtrlIConEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    // "src" hands drawing back to the kit, so later scale changes no longer reload the icon.
    if (name == L"src") ownIcon_ = false;
    if (name != L"src2") return SIconWnd::SetAttribute(nameIn, value, bLoading);
    attrs_[name] = value;
    // The old image goes first, so a failed load leaves no icon.
    image_ = nullptr;
    size_t colon = value.find(L':');
    if (colon != SStringW::npos) {
        iconName_ = value.substr(0, colon);
        // A size that is not a number parses as 0. PixelsAt then gives 0 as well, so the icon
        // loads at its own size while iconSize_ stays 0.
        iconSize_ = static_cast<int>(std::wcstol(value.c_str() + colon + 1, nullptr, 10));
        // For example, "logo:16" at scale 150 gives floor(16 x 150 / 100 + 0.5) = 24 pixels
        // square.
        LoadIcon(PixelsAt(iconSize_, scale_));
    } else {
        iconName_ = value;
        LoadIcon(0);
        CSize px = GetIconPixelSize();
        // The icon's own width is turned back into a logical size: 32 pixels at scale 200 gives
        // 16.
        iconSize_ = static_cast<int>(std::lround(px.cx * 100.0 / scale_));
    }
    if (!bLoading) {
        RequestRelayout();
        Invalidate();
    }
    // A failed load answers E_INVALIDARG, but the value is still recorded in attrs_.
    return image_ ? S_OK : E_INVALIDARG;
}

void SCtrlIConEx::LoadIcon(int px) {
    SOUI::IBitmap* bmp = LoadIconBitmap(iconName_, px);
    image_ = nullptr;
    if (bmp) image_.Attach(bmp);
    // The flag is set even when loading failed; GetDesiredSize and the base's fallback also test
    // image_.
    ownIcon_ = true;
}

CSize SCtrlIConEx::GetIconPixelSize() const { return image_ ? image_->Size() : CSize(); }

CSize SCtrlIConEx::GetDesiredSize(int nParentWid, int nParentHei) {
    // Padding and margin are scaled, but the image is not, because it was loaded at device pixels.
    if (!ownIcon_ || !image_ || skin_) return SIconWnd::GetDesiredSize(nParentWid, nParentHei);
    // The icon is already at device pixels.
    SOUI::CRect pad = style_.GetPadding(scale_), mg = style_.GetMargin(scale_);
    CSize s = image_->Size();
    return CSize(s.cx + pad.left + pad.right + mg.left + mg.right, s.cy + pad.top + pad.bottom + mg.top + mg.bottom);
}

void SCtrlIConEx::OnScaleChanged(int scale) {
    // The logical size is kept and only the pixel size changes, so repeated scale changes do not
    // drift.
    if (ownIcon_ && !iconName_.empty()) LoadIcon(PixelsAt(iconSize_, scale));
    SIconWnd::OnScaleChanged(scale);
}
