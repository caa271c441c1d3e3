/*
 * Declares the image element, which shows either a skin frame or a bitmap. The skin, when present,
 * wins for both sizing and painting. SetSkin, SetImage and SetIcon are the code-side counterparts
 * of the skin, src and iconIndex attributes.
 */
#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// An image ("img"): its skin (frame "iconIndex") or a bitmap, stretched to the element.
class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool SetSkin(ISkinObj* skin, int iFrame = 0);
    ISkinObj* GetSkin() const { return skin_; }
    void SetImage(IBitmap* bmp, FilterLevel fl = kLow_FilterLevel);
    IBitmap* GetImage() const { return image_; }
    bool SetIcon(int iFrame);
    int GetIconIndex() const { return frame_; }
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    SAutoRefPtr<ISkinObj> skin_;
    SAutoRefPtr<IBitmap> image_;
    int frame_ = 0;
    bool keepAspect_ = false;
    FilterLevel filter_ = kLow_FilterLevel;
};

}  // namespace SOUI
