/*
 * Reads the placement attributes of an element into an SLayoutParam and uses them to position and
 * measure children. LayoutChildren picks the layout from the parent. Box layouts size each visible
 * child along the main axis, share free space by weight and set the cross position by gravity.
 * Anchor layouts resolve each child's "pos" coordinates through ResolveCoord and CalcAnchor,
 * repeating passes so that children referring to siblings can wait until those siblings are
 * placed. MeasureChildren works out the same sizes without moving anything, for parents that wrap
 * their content.
 */
#include "platform/kit/layout.h"

#include <cmath>
#include <functional>
#include <optional>

#include "platform/kit/window.h"

namespace SOUI {

// Case and surrounding blanks are ignored, and horizontal and vertical names share values, so
// "bottom" and "right" both give G_Right; an unknown word gives G_Undefined, which the box layout
// later replaces by the parent's gravity.
Gravity ParseGravity(const SStringW& text) {
    SStringW v = text;
    v.Trim().MakeLower();
    if (v == L"center" || v == L"middle" || v == L"centre") return G_Center;
    if (v == L"right" || v == L"bottom") return G_Right;
    if (v == L"left" || v == L"top") return G_Left;
    return G_Undefined;
}

// ---- parameters -------------------------------------------------------------------------

SLayoutParam::SLayoutParam() { Clear(); }

// Restores the defaults: no anchors, wrap-content size on both axes, no weight, offset or margins,
// and zero minimums.
void SLayoutParam::Clear() {
    pos.clear();
    offsetX = offsetY = 0;
    width = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px);
    height = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px);
    weight = 0;
    gravity = G_Undefined;
    for (auto& e : extend) e = SLayoutSize(0.f, SLayoutSize::px);
    minWidth = minHeight = SLayoutSize(0.f, SLayoutSize::px);
}

namespace {

// Parses one coordinate such as "[-5", "|10" or "50%": the first character picks the reference, a
// trailing "%" turns any prefix into a percentage, and a leading sign after the prefix sets minus;
// a blank item fails.
bool ParsePosItem(const SStringW& itemIn, POS_INFO& pi) {
    SStringW item = itemIn;
    item.Trim();
    if (item.empty()) return false;
    pi = POS_INFO();
    size_t i = 0;
    switch (item[0]) {
        case L'|':
            pi.pit = PIT_CENTER, i = 1;
            break;
        case L'[':
            pi.pit = PIT_PREV_NEAR, i = 1;
            break;
        case L'{':
            pi.pit = PIT_PREV_FAR, i = 1;
            break;
        case L']':
            pi.pit = PIT_NEXT_NEAR, i = 1;
            break;
        case L'}':
            pi.pit = PIT_NEXT_FAR, i = 1;
            break;
        case L'@':
            pi.pit = PIT_SIZE, i = 1;
            break;
        case L'%':
            pi.pit = PIT_PERCENT, i = 1;
            break;
        default:
            pi.pit = PIT_NORMAL;
            break;
    }
    SStringW rest = item.substr(i);
    rest.Trim();
    // E.g. "[30%": the sibling prefix is overridden here and the item becomes a percentage.
    if (!rest.empty() && rest.back() == L'%') {
        pi.pit = PIT_PERCENT;
        rest.pop_back();
    }
    if (!rest.empty() && rest[0] == L'-') {
        pi.minus = true;
        rest.erase(0, 1);
    } else if (!rest.empty() && rest[0] == L'+') {
        rest.erase(0, 1);
    }
    // Percentages keep a plain float in percent and succeed when the text starts with a number;
    // other kinds parse the rest as a size with an optional unit.
    if (pi.pit == PIT_PERCENT) {
        wchar_t* end = nullptr;
        pi.percent = std::wcstof(rest.c_str(), &end);
        return end != rest.c_str();
    }
    return pi.nPos.parse(rest);
}

}  // namespace

// Splits on commas, so an empty text or a trailing comma yields an empty item that fails the whole
// value; pos is only replaced at the end, so any failure leaves its old entries.
bool SLayoutParam::ParsePos(const SStringW& text) {
    std::vector<POS_INFO> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == SStringW::npos) end = text.size();
        POS_INFO pi;
        if (!ParsePosItem(text.substr(start, end - start), pi)) return false;
        items.push_back(pi);
        start = end + 1;
    }
    // Only x1,y1 or x1,y1,x2,y2 are accepted; three or five coordinates are rejected.
    if (items.size() != 2 && items.size() != 4) return false;
    for (size_t k = 0; k < 2; ++k)
        if (items[k].pit == PIT_SIZE) return false;  // "@" sizes only the far corner
    pos = std::move(items);
    return true;
}

HRESULT SLayoutParam::SetAttribute(const SStringW& name, const SStringW& value) {
    // "full"/"-2" and "wrap"/"-1" become the match-parent and wrap-content markers; anything else
    // must parse as a size.
    auto parseSize = [](const SStringW& v, SLayoutSize& out) {
        SStringW t = v;
        t.Trim();
        if (t == L"full" || t == L"-2") return out = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px), true;
        if (t == L"wrap" || t == L"-1") return out = SLayoutSize(SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px), true;
        return out.parse(t);
    };
    if (name == L"pos") {
        // An empty pos clears the anchors, so the child falls back to the parent's top-left corner
        // plus its width and height.
        if (value.empty()) {
            pos.clear();
            return S_OK;
        }
        return ParsePos(value) ? S_OK : E_INVALIDARG;
    }
    // Both halves must parse before either is stored, so "40,abc" leaves width untouched.
    if (name == L"size") {
        size_t comma = value.find(L',');
        if (comma == SStringW::npos) return E_INVALIDARG;
        SLayoutSize w, h;
        if (!parseSize(value.substr(0, comma), w) || !parseSize(value.substr(comma + 1), h)) return E_INVALIDARG;
        width = w, height = h;
        return S_OK;
    }
    if (name == L"width") return parseSize(value, width) ? S_OK : E_INVALIDARG;
    if (name == L"height") return parseSize(value, height) ? S_OK : E_INVALIDARG;
    if (name == L"weight") {
        // Negative or unparsable weights become 0, which means the child takes no share of free
        // space.
        weight = std::max(0.f, std::wcstof(value.c_str(), nullptr));
        return S_OK;
    }
    if (name == L"layout_gravity") {
        gravity = ParseGravity(value);
        return S_OK;
    }
    // Offsets are fractions of the element's own size, applied once the size is known; "-0.5,-0.5"
    // centres the element on its x1,y1 point.
    if (name == L"offset") {
        size_t comma = value.find(L',');
        if (comma == SStringW::npos) return E_INVALIDARG;
        offsetX = std::wcstof(value.substr(0, comma).c_str(), nullptr);
        offsetY = std::wcstof(value.substr(comma + 1).c_str(), nullptr);
        return S_OK;
    }
    if (name == L"extend") return ParseRectSizes(value, extend) ? S_OK : E_INVALIDARG;
    // The per-side names follow the order of extend: left, top, right, bottom.
    static const wchar_t* const kExt[] = {L"extend_left", L"extend_top", L"extend_right", L"extend_bottom"};
    for (int i = 0; i < 4; ++i)
        if (name == kExt[i]) return extend[i].parse(value) ? S_OK : E_INVALIDARG;
    if (name == L"minsize") {
        size_t comma = value.find(L',');
        if (comma == SStringW::npos) return E_INVALIDARG;
        return minWidth.parse(value.substr(0, comma)) && minHeight.parse(value.substr(comma + 1)) ? S_OK : E_INVALIDARG;
    }
    if (name == L"minwidth") return minWidth.parse(value) ? S_OK : E_INVALIDARG;
    if (name == L"minheight") return minHeight.parse(value) ? S_OK : E_INVALIDARG;
    // E_FAIL tells the caller the name is not a placement attribute, unlike E_INVALIDARG for a bad
    // value.
    return E_FAIL;
}

// ---- engine -----------------------------------------------------------------------------

namespace {

using SiblingRect = std::function<std::optional<CRect>(SWindow*)>;

// Hidden siblings are skipped, so "[" and "]" refer to the nearest visible neighbour in child
// order, or null at either end.
SWindow* VisibleSibling(SWindow* w, bool prev) {
    SWindow* s = w->GetWindow(prev ? GSW_PREVSIBLING : GSW_NEXTSIBLING);
    while (s && !s->IsVisible()) s = s->GetWindow(prev ? GSW_PREVSIBLING : GSW_NEXTSIBLING);
    return s;
}

// One coordinate; false when it refers to a sibling not placed yet.
bool ResolveCoord(SWindow* w, const POS_INFO& pi, int lo, int hi, bool horz, int scale, const SiblingRect& sib,
                  int& out) {
    // v is non-negative because the sign went into pi.minus; signedV restores it for kinds that
    // offset from a point.
    int v = pi.nPos.toPixelSize(scale);
    int signedV = pi.minus ? -v : v;
    switch (pi.pit) {
        case PIT_NORMAL:
            // E.g. with the parent spanning 0..200, "10" gives 10, "-10" gives 190 and "-0" gives
            // 200.
            out = pi.minus ? hi - v : lo + v;
            return true;
        case PIT_CENTER:
            // E.g. 0..200 with "|-20" gives 100 - 20 = 80.
            out = (lo + hi) / 2 + signedV;
            return true;
        case PIT_PERCENT: {
            // The span is rounded: 0..200 with "33%" gives 66, and "-33%" measures it back from
            // the far edge, giving 134.
            int span = static_cast<int>(std::lround((hi - lo) * pi.percent / 100.f));
            out = pi.minus ? hi - span : lo + span;
            return true;
        }
        case PIT_PREV_NEAR:
        case PIT_PREV_FAR:
        case PIT_NEXT_NEAR:
        case PIT_NEXT_FAR: {
            bool prev = pi.pit == PIT_PREV_NEAR || pi.pit == PIT_PREV_FAR;
            SWindow* ref = VisibleSibling(w, prev);
            int base;
            // With no visible sibling on that side, the parent's near edge stands in for a
            // previous sibling and its far edge for a next one.
            if (!ref) {
                base = prev ? lo : hi;
            } else {
                std::optional<CRect> r = sib(ref);
                // The sibling has no rectangle yet, so this child cannot be placed in this pass.
                if (!r) return false;
                bool near = pi.pit == PIT_PREV_NEAR || pi.pit == PIT_NEXT_NEAR;
                // The near edge of the previous sibling is its right/bottom, of the next its
                // left/top.
                bool farEdge = prev ? near : !near;
                // So "[5" starts 5 pixels after the previous sibling's right (or bottom) edge, and
                // "]-5" lands 5 pixels before the next sibling's left (or top) edge.
                base = horz ? (farEdge ? r->right : r->left) : (farEdge ? r->bottom : r->top);
            }
            out = base + signedV;
            return true;
        }
        default:
            return false;
    }
}

// Wrap-content or match-parent minimums count as no minimum.
int MinSize(const SLayoutSize& s, int scale) { return s.isSpecifiedSize() ? s.toPixelSize(scale) : 0; }

// Returns false when a coordinate waits for an unplaced sibling; with no anchors the rectangle
// starts at the parent's top-left corner.
bool CalcAnchor(SWindow* child, const CRect& rcP, const SiblingRect& sib, CRect& out) {
    const SLayoutParam& lp = child->GetLayoutParam();
    int scale = child->GetScale();
    int x1 = rcP.left, y1 = rcP.top, x2 = 0, y2 = 0;
    if (lp.pos.size() >= 2) {
        if (!ResolveCoord(child, lp.pos[0], rcP.left, rcP.right, true, scale, sib, x1)) return false;
        if (!ResolveCoord(child, lp.pos[1], rcP.top, rcP.bottom, false, scale, sib, y1)) return false;
    }
    bool haveX2 = false, haveY2 = false;
    if (lp.pos.size() == 4) {
        const POS_INFO& px = lp.pos[2];
        const POS_INFO& py = lp.pos[3];
        // "@n" gives the size directly: x1 = 10 with "@40" yields x2 = 50.
        if (px.pit == PIT_SIZE) {
            x2 = x1 + px.nPos.toPixelSize(scale);
        } else if (!ResolveCoord(child, px, rcP.left, rcP.right, true, scale, sib, x2)) {
            return false;
        }
        if (py.pit == PIT_SIZE) {
            y2 = y1 + py.nPos.toPixelSize(scale);
        } else if (!ResolveCoord(child, py, rcP.top, rcP.bottom, false, scale, sib, y2)) {
            return false;
        }
        haveX2 = haveY2 = true;
    }
    // With two coordinates the size comes from width/height, and match-parent reaches from x1 to
    // the parent's far edge, not across the full parent width.
    if (!haveX2 || !haveY2) {
        int w = 0, h = 0;
        bool wrapW = lp.width.isWrapContent(), wrapH = lp.height.isWrapContent();
        if (lp.width.isMatchParent()) w = rcP.right - x1;
        else if (lp.width.isSpecifiedSize()) w = lp.width.toPixelSize(scale);
        if (lp.height.isMatchParent()) h = rcP.bottom - y1;
        else if (lp.height.isSpecifiedSize()) h = lp.height.toPixelSize(scale);
        if (wrapW || wrapH) {
            // Wrapped axes are measured against the room left between x1 and the parent's far edge
            // (never negative); a fixed axis passes its own size as the constraint.
            CSize d = child->GetDesiredSize(wrapW ? std::max(0, rcP.right - x1) : w,
                                            wrapH ? std::max(0, rcP.bottom - y1) : h);
            if (wrapW) w = d.cx;
            if (wrapH) h = d.cy;
        }
        x2 = x1 + w;
        y2 = y1 + h;
    }
    // Crossed coordinates (x2 left of x1) collapse to zero width rather than a negative rectangle,
    // before the minimum size may widen it again.
    if (x2 < x1) x2 = x1;
    if (y2 < y1) y2 = y1;
    int w = std::max(x2 - x1, MinSize(lp.minWidth, scale)), h = std::max(y2 - y1, MinSize(lp.minHeight, scale));
    // E.g. w = 40 and offsetX = -0.5 shift the element left by 20; the offset uses the size after
    // the minimum is applied.
    int ox = static_cast<int>(std::lround(lp.offsetX * w)), oy = static_cast<int>(std::lround(lp.offsetY * h));
    out = CRect(x1 + ox, y1 + oy, x1 + ox + w, y1 + oy + h);
    return true;
}

// Size along one axis of a box child; *weighted when it shares the free space.
int BoxMainSize(SWindow* c, bool vert, int crossAvail, int mainAvail, float* weight) {
    const SLayoutParam& lp = c->GetLayoutParam();
    const SLayoutSize& main = vert ? lp.height : lp.width;
    int scale = c->GetScale();
    *weight = lp.weight;
    // A match-parent child with no weight of its own shares free space as weight 1 and starts from
    // zero length.
    if (main.isMatchParent() && lp.weight <= 0) *weight = 1.f;
    // A fixed size is kept as is, yet any weight it carries still adds a share of the free space
    // on top.
    if (main.isSpecifiedSize()) return main.toPixelSize(scale);
    // Weighted children that are not fixed start at zero and get all their length from the free
    // space.
    if (main.isMatchParent() || lp.weight > 0) return 0;
    // Wrap-content children are measured with the cross room as a limit and the main axis
    // unconstrained (-1).
    CSize d = vert ? c->GetDesiredSize(crossAvail, -1) : c->GetDesiredSize(-1, crossAvail);
    (void)mainAvail;
    return vert ? d.cy : d.cx;
}

int BoxCrossSize(SWindow* c, bool vert, int crossAvail, int mainSize) {
    const SLayoutParam& lp = c->GetLayoutParam();
    const SLayoutSize& cross = vert ? lp.width : lp.height;
    int scale = c->GetScale();
    // The cross size is fixed, the whole room less margins for match-parent, or measured against
    // the main length already decided.
    if (cross.isSpecifiedSize()) return cross.toPixelSize(scale);
    if (cross.isMatchParent()) return std::max(0, crossAvail);
    CSize d = vert ? c->GetDesiredSize(crossAvail, mainSize) : c->GetDesiredSize(mainSize, crossAvail);
    return vert ? d.cx : d.cy;
}

// Lays visible children end to end from the top or left edge of rcP, separated by the parent's
// interval plus each child's margins.
void LayoutBox(SWindow* parent, const CRect& rcP, bool vert) {
    std::vector<SWindow*> kids;
    for (SWindow* c : parent->GetChildren())
        if (c->IsVisible()) kids.push_back(c);
    if (kids.empty()) return;
    int scale = parent->GetScale();
    int interval = parent->GetLayoutInterval();
    int mainTotal = vert ? rcP.Height() : rcP.Width();
    int crossTotal = vert ? rcP.Width() : rcP.Height();

    struct Item {
        int main = 0;
        float weight = 0;
        CRect ext;
    };
    std::vector<Item> items(kids.size());
    // used starts with the gaps: three children with interval 4 use 8 pixels before any sizes.
    int used = interval * static_cast<int>(kids.size() - 1);
    float totalWeight = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        const SLayoutParam& lp = kids[i]->GetLayoutParam();
        int cs = kids[i]->GetScale();
        items[i].ext = CRect(lp.extend[0].toPixelSize(cs), lp.extend[1].toPixelSize(cs), lp.extend[2].toPixelSize(cs),
                             lp.extend[3].toPixelSize(cs));
        int crossAvail =
            crossTotal - (vert ? items[i].ext.left + items[i].ext.right : items[i].ext.top + items[i].ext.bottom);
        items[i].main = BoxMainSize(kids[i], vert, crossAvail, mainTotal, &items[i].weight);
        int minMain = MinSize(vert ? lp.minHeight : lp.minWidth, cs);
        // Minimums are applied before free space is shared, so a child raised to its minimum
        // counts that length as used.
        items[i].main = std::max(items[i].main, minMain);
        used +=
            items[i].main + (vert ? items[i].ext.top + items[i].ext.bottom : items[i].ext.left + items[i].ext.right);
        totalWeight += items[i].weight;
    }
    // Free space is only ever added; when children need more than rcP, they keep their sizes and
    // run past its end.
    int free = mainTotal - used;
    if (free > 0 && totalWeight > 0) {
        int given = 0;
        size_t lastWeighted = 0;
        for (size_t i = 0; i < kids.size(); ++i)
            if (items[i].weight > 0) lastWeighted = i;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (items[i].weight <= 0) continue;
            // Each weighted child gets its truncated proportion and the last one gets the
            // remainder, so the shares add up exactly: 100 pixels over weights 1,1,1 give 33, 33
            // and 34.
            int share = i == lastWeighted ? free - given : static_cast<int>(free * items[i].weight / totalWeight);
            items[i].main += share;
            given += share;
        }
    }
    int cursor = vert ? rcP.top : rcP.left;
    for (size_t i = 0; i < kids.size(); ++i) {
        SWindow* c = kids[i];
        const CRect& e = items[i].ext;
        const SLayoutParam& lp = c->GetLayoutParam();
        int cs = c->GetScale();
        int crossAvail = crossTotal - (vert ? e.left + e.right : e.top + e.bottom);
        int cross =
            std::max(BoxCrossSize(c, vert, crossAvail, items[i].main), MinSize(vert ? lp.minWidth : lp.minHeight, cs));
        // The child's layout_gravity wins over the parent's, and left/top is the fallback.
        int g = lp.gravity != G_Undefined ? lp.gravity : parent->GetLayoutGravity();
        if (g == G_Undefined) g = G_Left;
        int crossLo = (vert ? rcP.left + e.left : rcP.top + e.top);
        int crossHi = (vert ? rcP.right - e.right : rcP.bottom - e.bottom);
        // Centre splits the spare cross room evenly, so room 100 and size 40 start at 30; a child
        // larger than the room starts before crossLo.
        int crossPos = g == G_Center  ? crossLo + (crossHi - crossLo - cross) / 2
                       : g == G_Right ? crossHi - cross
                                      : crossLo;
        // The leading margin is skipped before the child, and the trailing margin plus the
        // interval after it.
        cursor += vert ? e.top : e.left;
        CRect rc = vert ? CRect(crossPos, cursor, crossPos + cross, cursor + items[i].main)
                        : CRect(cursor, crossPos, cursor + items[i].main, crossPos + cross);
        cursor += items[i].main + (vert ? e.bottom : e.right) + interval;
        c->Move(rc);
    }
    (void)scale;
}

}  // namespace

// Siblings are taken at their current window rectangles, so no coordinate ever waits on placement
// order.
bool SLayoutEngine::CalcAnchorRect(SWindow* child, const CRect& rcParent, CRect& out) {
    return CalcAnchor(
        child, rcParent, [](SWindow* s) { return std::optional<CRect>(s->GetWindowRect()); }, out);
}

// Box types go to LayoutBox, where LAYOUT_VBOX stacks vertically and any other non-anchor type
// horizontally.
void SLayoutEngine::LayoutChildren(SWindow* parent) {
    CRect rcP = parent->GetChildrenLayoutRect();
    if (parent->GetLayoutType() != LAYOUT_ANCHOR) {
        LayoutBox(parent, rcP, parent->GetLayoutType() == LAYOUT_VBOX);
        return;
    }
    const auto& kids = parent->GetChildren();
    std::vector<std::optional<CRect>> placed(kids.size());
    auto indexOf = [&](SWindow* w) -> size_t {
        return static_cast<size_t>(std::find(kids.begin(), kids.end(), w) - kids.begin());
    };
    // sib reports a sibling's rectangle from this layout, empty while it is unplaced; indexOf
    // searches linearly, so each lookup costs the number of children.
    SiblingRect sib = [&](SWindow* s) { return placed[indexOf(s)]; };
    // Children that refer to siblings placed later wait for them; a few passes settle any
    // chain, and whatever refers in a circle lands at the parent's corner.
    for (size_t pass = 0; pass <= kids.size(); ++pass) {
        bool progress = false;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (placed[i]) continue;
            CRect rc;
            if (CalcAnchor(kids[i], rcP, sib, rc)) {
                placed[i] = rc;
                progress = true;
            }
        }
        // A pass that places nothing means the remaining children wait on one another, so more
        // passes would not help. E.g. A with "]0" before a fixed B: pass one places B, pass two
        // places A.
        if (!progress) break;
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        // Unplaced children get an empty rectangle at the parent's top-left corner, so every child
        // is moved.
        CRect rc = placed[i] ? *placed[i] : CRect(rcP.left, rcP.top, rcP.left, rcP.top);
        kids[i]->Move(rc);
    }
}

// Sums sizes the way the layouts place them, using only fixed sizes, desired sizes and minimums;
// weights, gravity and offsets play no part.
CSize SLayoutEngine::MeasureChildren(SWindow* parent, int nParentWid, int nParentHei) {
    LayoutType type = parent->GetLayoutType();
    int interval = parent->GetLayoutInterval();
    CSize total;
    int count = 0;
    for (SWindow* c : parent->GetChildren()) {
        if (!c->IsVisible()) continue;
        const SLayoutParam& lp = c->GetLayoutParam();
        int cs = c->GetScale();
        CRect e(lp.extend[0].toPixelSize(cs), lp.extend[1].toPixelSize(cs), lp.extend[2].toPixelSize(cs),
                lp.extend[3].toPixelSize(cs));
        int w = lp.width.isSpecifiedSize() ? lp.width.toPixelSize(cs) : -1;
        int h = lp.height.isSpecifiedSize() ? lp.height.toPixelSize(cs) : -1;
        if (w < 0 || h < 0) {
            // Unfixed axes are measured against the size the parent offers, while a fixed axis
            // passes its own.
            CSize d = c->GetDesiredSize(w >= 0 ? w : nParentWid, h >= 0 ? h : nParentHei);
            if (w < 0) w = d.cx;
            if (h < 0) h = d.cy;
        }
        w = std::max(w, MinSize(lp.minWidth, cs));
        h = std::max(h, MinSize(lp.minHeight, cs));
        if (type == LAYOUT_VBOX) {
            total.cx = std::max<LONG>(total.cx, w + e.left + e.right);
            total.cy += h + e.top + e.bottom;
        } else if (type == LAYOUT_HBOX) {
            total.cx += w + e.left + e.right;
            total.cy = std::max<LONG>(total.cy, h + e.top + e.bottom);
        } else {
            // Anchored children count from the near edges they are placed from.
            int right = w, bottom = h;
            if (lp.pos.size() >= 2) {
                // Only plain non-negative coordinates measure from the near edge; centred,
                // percent, sibling and far-edge anchors add nothing. E.g. pos "10,5" with a fixed
                // 40x20 child needs 50x25.
                if (lp.pos[0].pit == PIT_NORMAL && !lp.pos[0].minus) right += lp.pos[0].nPos.toPixelSize(cs);
                if (lp.pos[1].pit == PIT_NORMAL && !lp.pos[1].minus) bottom += lp.pos[1].nPos.toPixelSize(cs);
            }
            if (lp.pos.size() == 4) {
                // A plain x2 is itself a right edge, so "10,5,80,30" needs at least 80 pixels of
                // width.
                if (lp.pos[2].pit == PIT_NORMAL && !lp.pos[2].minus)
                    right = std::max(right, lp.pos[2].nPos.toPixelSize(cs));
                if (lp.pos[3].pit == PIT_NORMAL && !lp.pos[3].minus)
                    bottom = std::max(bottom, lp.pos[3].nPos.toPixelSize(cs));
            }
            total.cx = std::max<LONG>(total.cx, right);
            total.cy = std::max<LONG>(total.cy, bottom);
        }
        ++count;
    }
    // Box layouts add one interval between each pair of visible children; anchors have none.
    if (count > 1) {
        if (type == LAYOUT_VBOX) total.cy += interval * (count - 1);
        else if (type == LAYOUT_HBOX) total.cx += interval * (count - 1);
    }
    return total;
}

}  // namespace SOUI
