#pragma once
#include "platform/kit/panel.h"

namespace SOUI {

// A panel whose children live in a view larger than itself ("viewSize" = "w,h"; -1 wraps the
// content, -2 fills the panel).
class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void UpdateChildrenPosition() override;
    CRect GetChildrenLayoutRect() const override;
    CSize GetViewSize() const { return viewSize_; }
    CPoint GetViewOrigin() const { return CPoint(hPos_, vPos_); }
    void SetViewOrigin(CPoint pt);
    SWND SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent = false) override;

protected:
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    SLayoutSize viewW_{SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px};
    SLayoutSize viewH_{SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px};
    CSize viewSize_;
    bool inLayout_ = false;
};

}  // namespace SOUI
