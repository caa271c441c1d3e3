/*
 * Routes the divider and matching attributes to a HeaderColumns, builds items in pixels, draws
 * dividers before the base draws each item, and on every resize spreads the client width over the
 * recorded layout widths. Matching_ keeps MatchWidths from running again while it is setting
 * widths.
 */
#include "ui/header_ctrl_ex.h"

#include <numeric>

using SOUI::SStringW;

HRESULT SHeaderCtrlEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The lower-cased name keys columns_ and attrs_. The base still receives the name as written.
    SStringW name = nameIn.Lowered();
    if (!columns_.SetAttribute(name, value)) return SHeaderCtrl::SetAttribute(nameIn, value, bLoading);
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

BOOL SHeaderCtrlEx::CreateItems(pugi::xml_node itemsNode) {
    // Header2 keeps no weights, so none are collected.
    columns_.CreateItems(this, itemsNode, SOUI::SLayoutSize::px, nullptr);
    return TRUE;
}

void SHeaderCtrlEx::DrawItem(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int iItem) {
    // An item being pressed draws state 2, unless the drag is a resize. The hot item draws state
    // 1, and every other item draws state 0.
    DWORD st = iItem == pressItem_ && drag_ != Drag::Resize ? 2 : iItem == hotItem_ ? 1 : 0;
    // Dividers follow the display position (iOrder), not the item index, so reordered columns keep
    // their first and last dividers right.
    SOUI::CRect rest = columns_.Draw(rt, rc, GetItem(iItem)->iOrder, GetItemCount(), st);
    SHeaderCtrl::DrawItem(rt, rest, iItem);
}

void SHeaderCtrlEx::OnSize(UINT, SOUI::CSize) {
    if (columns_.MatchParent()) MatchWidths();
}

void SHeaderCtrlEx::MatchWidths() {
    if (matching_) return;
    const std::vector<int>& widths = columns_.Widths();
    // Only items that have both a header entry and a recorded width take part.
    int n = std::min(GetItemCount(), static_cast<int>(widths.size()));
    long long total = std::accumulate(widths.begin(), widths.begin() + n, 0LL);
    // Nothing changes when there are no such items or all of their widths are zero.
    if (n == 0 || total <= 0) return;
    int first = 0;
    while (first < n - 1 && widths[static_cast<size_t>(first)] == 0) ++first;
    int W = GetClientRect().Width();
    std::vector<int> width(static_cast<size_t>(n), 0);
    int rest = W;
    // Widths are shared from the last item back to the first non-zero one. With layout widths
    // {100,200,100} and a width of 301, item 2 gets 75 and item 1 gets 150, and item 0 takes the
    // remaining 76. Zero-width items stay 0.
    for (int i = n - 1; i > first; --i) {
        int w = widths[static_cast<size_t>(i)];
        if (w == 0) continue;
        width[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(W) * w / total);
        rest -= width[static_cast<size_t>(i)];
    }
    width[static_cast<size_t>(first)] = rest;
    matching_ = true;
    // Only items whose width differs, or whose unit is not pixels, are set.
    for (int i = 0; i < n; ++i)
        if (GetItemWidth(i) != width[static_cast<size_t>(i)] || GetItem(i)->cx.unit != SOUI::SLayoutSize::px)
            SetItemWidth(i, width[static_cast<size_t>(i)]);
    matching_ = false;
}
