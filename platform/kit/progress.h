/*
 * Progress bar for the layout tag "progress", holding an integer range and a current value that is
 * clamped into it.
 */
#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A progress bar ("progress").
class SProgress : public SWindow {
    SOUI_CLASS_NAME(SProgress, SWindow, L"progress")
public:
    SProgress();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL SetValue(int v);
    int GetValue() const { return value_; }
    void SetRange(int nMin, int nMax);
    void GetRange(int* nMin, int* nMax) const {
        if (nMin) *nMin = min_;
        if (nMax) *nMax = max_;
    }
    BOOL IsVertical() const { return vertical_; }

protected:
    void OnPaint(IRenderTarget* rt) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    // SetRange and SetValue keep min_ <= max_ and value_ within [min_, max_].
    int min_ = 0, max_ = 100, value_ = 0;
    bool vertical_ = false;
    bool showPercent_ = false;
    SAutoRefPtr<ISkinObj> posSkin_;
    COLORREF posColor_;
    COLORREF railColor_;
};

}  // namespace SOUI
