/*
 * Implements the star-rating control. Attributes set the skins, gap and counts, and GetDesiredSize
 * sizes the row from the unlit skin. OnPaint draws the unlit row and then the lit stars over its
 * start, and mouse movement sets how many are lit. Star sizes follow the window's scale, while the
 * gap stays in pixels.
 */
#include "ui/stars_rating.h"

#include "ui/control_attr.h"
#include "ui/skin_size.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

using pressa::ui::ParseAttrInt;

HRESULT SStarsRating::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Names match without regard to case; a handled attribute is stored in attrs_ under its
    // lowered name, and unknown ones go to SWindow unchanged.
    SStringW name = nameIn.Lowered();
    if (name == L"starfore") starFore_ = SOUI::GETSKIN(value);
    else if (name == L"starchoose") starChoose_ = SOUI::GETSKIN(value);
    else if (name == L"stargap") starGap_ = ParseAttrInt(value);
    else if (name == L"starnums") starNums_ = ParseAttrInt(value);
    else if (name == L"starchoosenums") chooseNums_ = ParseAttrInt(value);
    else return SWindow::SetAttribute(nameIn, value, bLoading);
    attrs_[name] = value;
    // While loading, no relayout or repaint is requested; a change after loading triggers both.
    if (!bLoading) {
        RequestRelayout();
        Invalidate();
    }
    return S_OK;
}

CSize SStarsRating::GetDesiredSize(int nParentWid, int nParentHei) {
    if (!starFore_) return SWindow::GetDesiredSize(nParentWid, nParentHei);
    CSize star = pressa::ui::ScaledSkinSize(starFore_, scale_);
    CRect mg = style_.GetMargin(scale_);
    int n = starNums_;
    // Example: 5 stars of 20 px with a gap of 4 and no margin give 5*20 + 4*4 = 116 by 20.
    return CSize(star.cx * n + (n - 1) * starGap_ + mg.left + mg.right, star.cy + mg.top + mg.bottom);
}

void SStarsRating::OnPaint(SOUI::IRenderTarget* rt) {
    CRect rc = GetClientRect();
    PaintBackground(rt, rc);
    auto row = [&](SOUI::ISkinObj* skin, int count) {
        if (!skin) return;
        CSize s = pressa::ui::ScaledSkinSize(skin, scale_);
        for (int i = 0; i < count; ++i) {
            CPoint tl(rc.left + i * (s.cx + starGap_), rc.top);
            skin->Draw(rt, CRect(tl, s), 0);
        }
    };
    // Lit stars are drawn after the unlit row at the same positions, so the first chooseNums_
    // stars appear lit; both rows start at the client rectangle's top-left.
    row(starFore_, starNums_);
    row(starChoose_, chooseNums_);
    // Then what every window paints: its text.
    if (!text_.empty()) DrawText(rt, text_, GetChildrenLayoutRect(), GetTextAlign());
}

void SStarsRating::OnMouseMove(UINT, CPoint pt) {
    if (!starFore_) return;
    int w = pressa::ui::ScaledSkinSize(starFore_, scale_).cx;
    int left = GetClientRect().left;
    for (int i = 1; i <= starNums_; ++i) {
        // Star i ends at left + i*(w+gap): with w 20 and gap 4, x below left+24 lights 1 and below
        // left+48 lights 2. A point right of the last star leaves the count unchanged, so hovering
        // never lowers it to 0.
        if (pt.x < left + i * (w + starGap_)) {
            if (chooseNums_ != i) {
                chooseNums_ = i;
                Invalidate();
            }
            return;
        }
    }
}
