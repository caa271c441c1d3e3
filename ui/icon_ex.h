#pragma once
// SCtrlIConEx ("iconex"): an icon from the resources at a size in logical pixels, loaded at
// the window's scale and loaded again when the scale changes (crisp at every scale).
//
// "src2": "NAME:size" loads icon NAME at size x scale / 100 pixels square; "NAME" alone loads
// it at its own size, which then counts as its size at the current scale. "src" is the kit's
// icon loading.
#include "platform/kit/icon_wnd.h"

class SCtrlIConEx : public SOUI::SIconWnd {
    SOUI_CLASS_NAME(SCtrlIConEx, SOUI::SIconWnd, L"iconex")
public:
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    SOUI::CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    // The icon's size in logical pixels (at scale 100) and its resource name.
    int GetIconSize() const { return iconSize_; }
    const SOUI::SStringW& GetIconName() const { return iconName_; }
    // Size in pixels of the icon now held (0 by 0 without one).
    SOUI::CSize GetIconPixelSize() const;

protected:
    void OnScaleChanged(int scale) override;

private:
    // Loads the icon by name at `px` pixels square (0: its own size).
    void LoadIcon(int px);

    int iconSize_ = 0;
    SOUI::SStringW iconName_;
    // True when the icon came from "src2": it is held at device pixels, drawn unscaled.
    bool ownIcon_ = false;
};
