#pragma once
#include "platform/kit/progress.h"

namespace SOUI {

// A slider ("sliderbar"): a progress bar with a thumb that the mouse drags; fires
// EventSliderPos as the value changes.
class SSliderBar : public SProgress {
    SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar")
public:
    SSliderBar();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CRect GetThumbRect() const;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    int ValueFromPoint(CPoint pt) const;
    void SetValueByUser(int v);
    SAutoRefPtr<ISkinObj> thumbSkin_;
    bool dragging_ = false;
};

}  // namespace SOUI
