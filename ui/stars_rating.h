#pragma once
// SStarsRating ("starsrating"): a row of stars; the mouse chooses how many are lit.
//
// Attributes: "starfore" (skin of an unlit star), "starchoose" (skin of a lit star),
// "stargap" (pixels between stars, not scaled), "starnums" (stars in the row),
// "starchoosenums" (lit stars). Numbers are decimal or 0x hexadecimal.
#include "platform/kit/window.h"

class SStarsRating : public SOUI::SWindow {
    SOUI_CLASS_NAME(SStarsRating, SOUI::SWindow, L"starsrating")
public:
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    SOUI::CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    int GetStarCount() const { return starNums_; }
    int GetChosenCount() const { return chooseNums_; }
    int GetStarGap() const { return starGap_; }

protected:
    void OnPaint(SOUI::IRenderTarget* rt) override;
    void OnMouseMove(UINT nFlags, SOUI::CPoint pt) override;

private:
    SOUI::SAutoRefPtr<SOUI::ISkinObj> starFore_, starChoose_;
    int starGap_ = 0;
    int starNums_ = 1;
    int chooseNums_ = 1;
};
