#pragma once
#include "platform/kit/window.h"

namespace SOUI {

// A check box ("check"): the box skin (eight states: four unchecked, four checked) then the
// text. A click toggles it and fires a command.
class SCheckBox : public SWindow {
    SOUI_CLASS_NAME(SCheckBox, SWindow, L"check")
public:
    SCheckBox();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    virtual void OnClicked();
    CRect GetBoxRect() const;
    CSize BoxSize() const;
    void DrawBox(IRenderTarget* rt, const CRect& rc, bool radio);
    SAutoRefPtr<ISkinObj> focusSkin_;
    SLayoutSize gap_{4.f, SLayoutSize::px};
};

}  // namespace SOUI
