#pragma once
// Placement of elements inside their parent. A parent lays its children out either by
// anchors (each child's "pos") or as a horizontal or vertical box ("layout" = "hbox"/"vbox").
//
// "pos" holds two or four coordinates x1,y1[,x2,y2]. Each coordinate is a number with an
// optional prefix:
//   n      from the parent's left/top edge; -n (also "-0") from its right/bottom edge
//   |n     from the parent's centre
//   n%     (or %n) percent of the parent's width/height
//   [n     from the previous visible sibling's right/bottom edge; {n from its left/top edge
//   ]n     from the next visible sibling's left/top edge; }n from its right/bottom edge
//   @n     (x2/y2 only) the size itself
// With two coordinates the size comes from "size"/"width"/"height" (-1 wraps the content,
// -2 fills the parent). "offset" = "fx,fy" shifts the element by fractions of its own size.
#include <vector>

#include "platform/kit/layout_size.h"

namespace SOUI {

class SWindow;

enum PosIndicator {
    PIT_NULL = 0,
    PIT_NORMAL,
    PIT_CENTER,
    PIT_PERCENT,
    PIT_PREV_NEAR,
    PIT_NEXT_NEAR,
    PIT_PREV_FAR,
    PIT_NEXT_FAR,
    PIT_SIZE,
};

struct POS_INFO {
    PosIndicator pit = PIT_NULL;
    bool minus = false;  // measured from the far edge ("-0" is the far edge itself)
    SLayoutSize nPos;
    float percent = 0;
};

enum LayoutType { LAYOUT_ANCHOR = 0, LAYOUT_VBOX, LAYOUT_HBOX };

enum Gravity { G_Undefined = -1, G_Left = 0, G_Top = 0, G_Center = 1, G_Right = 2, G_Bottom = 2 };

// Everything a child may say about its own placement; the parent's layout reads the fields
// that belong to it.
struct SLayoutParam {
    SLayoutParam();
    // S_OK when it is a placement attribute, E_INVALIDARG for a bad value, E_FAIL otherwise.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);
    bool ParsePos(const SStringW& text);
    void Clear();

    std::vector<POS_INFO> pos;  // 0, 2 or 4 entries
    float offsetX = 0, offsetY = 0;
    SLayoutSize width, height;  // wrap content unless set
    float weight = 0;
    int gravity = G_Undefined;  // "layout_gravity"
    SLayoutSize extend[4];      // margins outside the element: left, top, right, bottom
    SLayoutSize minWidth, minHeight;
};

class SLayoutEngine {
public:
    // Positions the children of `parent` inside its client area less its padding.
    static void LayoutChildren(SWindow* parent);
    // The size the children need (for a parent that wraps its content), without padding.
    static CSize MeasureChildren(SWindow* parent, int nParentWid, int nParentHei);
    // Resolves one child's rectangle under anchor rules inside `rcParent` (exposed for tests).
    static bool CalcAnchorRect(SWindow* child, const CRect& rcParent, CRect& out);
};

Gravity ParseGravity(const SStringW& text);

}  // namespace SOUI
