/*
 * A header control whose column attributes, items and drawing come from columns_. When columns_
 * asks to match the parent, MatchWidths spreads the header's free width over the columns by weight
 * on each resize or scale change. It works in unscaled units (client width × 100 / scale). It
 * writes back only changed widths and guards against the re-entry those writes cause.
 */
#include "ui/ctrl_header_ctrl.h"

#include <algorithm>
#include <numeric>

#include "platform/kit/app.h"
#include "ui/control_attr.h"

using SOUI::SStringW;

HRESULT SCtrlHeaderCtrl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    // "weightex" is checked first; otherwise columns_ gets the lowered name, and only names it
    // rejects reach the base with their original spelling.
    if (name == L"weightex") {
        weightEx_ = pressa::ui::ParseAttrBool(value);
    } else if (!columns_.SetAttribute(name, value)) {
        return SHeaderCtrl::SetAttribute(nameIn, value, bLoading);
    }
    attrs_[name] = value;
    if (!bLoading) Invalidate();
    return S_OK;
}

BOOL SCtrlHeaderCtrl::CreateItems(pugi::xml_node itemsNode) {
    // The base's item creation is bypassed: columns_ builds the items and fills weights_, and the
    // answer is TRUE whatever it does.
    columns_.CreateItems(this, itemsNode, SOUI::SLayoutSize::defUnit(), &weights_);
    return TRUE;
}

bool SCtrlHeaderCtrl::SetItemText(int, const SStringW& text) {
    // Only the first item's text is set, whatever index is passed; the text goes through the
    // application's ResolveString when the application exists.
    if (GetItemCount() == 0) return false;
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    return SetItemTextRaw(0, app ? app->ResolveString(text) : text);
}

void SCtrlHeaderCtrl::DrawItem(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int iItem) {
    // Pressed (2) is not shown while a column is being resized; hot is 1, normal 0.
    DWORD st = iItem == pressItem_ && drag_ != Drag::Resize ? 2 : iItem == hotItem_ ? 1 : 0;
    // columns_ draws its part of the item, and the base draws the item in the rectangle left over.
    SOUI::CRect rest = columns_.Draw(rt, rc, GetItem(iItem)->iOrder, GetItemCount(), st);
    SHeaderCtrl::DrawItem(rt, rest, iItem);
}

void SCtrlHeaderCtrl::OnSize(UINT, SOUI::CSize) {
    if (columns_.MatchParent()) MatchWidths();
}

void SCtrlHeaderCtrl::OnScaleChanged(int scale) {
    SHeaderCtrl::OnScaleChanged(scale);
    if (columns_.MatchParent()) MatchWidths();
}

void SCtrlHeaderCtrl::MatchWidths() {
    // Moving the header to fit its new columns resizes it again; that pass changes nothing.
    if (matching_) return;
    const std::vector<int>& widths = columns_.Widths();
    // Only columns present in all three of items, widths and weights take part.
    int n = std::min({GetItemCount(), static_cast<int>(widths.size()), static_cast<int>(weights_.size())});
    int total = std::accumulate(widths.begin(), widths.begin() + n, 0);
    int weightSum = std::accumulate(weights_.begin(), weights_.begin() + n, 0);
    int first = 0;
    while (first < n && weights_[static_cast<size_t>(first)] == 0) ++first;
    // With no weighted column there is nothing to spread.
    if (first == n || weightSum == 0) return;
    int scale = std::max(1, GetScale());
    // Example: scale 150 and client width 600 give 400 units; with widths 100 and 100 the free
    // width is 200.
    int free = static_cast<int>(static_cast<long long>(GetClientRect().Width()) * 100 / scale) - total;
    std::vector<int> width(widths.begin(), widths.begin() + n);
    int rest = free;
    // Weighted columns after the first weighted one each get their truncated share; the first
    // takes the remainder. Example: free 200 and weights 1, 1, 1 give columns 2 and 1 66 each and
    // column 0 68.
    for (int i = n - 1; i > first; --i) {
        int w = weights_[static_cast<size_t>(i)];
        if (w == 0) continue;
        int share = static_cast<int>(static_cast<long long>(w) * free / weightSum);
        width[static_cast<size_t>(i)] += share;
        rest -= share;
    }
    // With weightEx a negative remainder is dropped, so the first weighted column never shrinks
    // below its base width; the others still take negative shares.
    width[static_cast<size_t>(first)] += weightEx_ ? std::max(rest, 0) : rest;
    matching_ = true;
    for (int i = 0; i < n; ++i) {
        SOUI::SLayoutSize size(static_cast<float>(width[static_cast<size_t>(i)]));
        const SOUI::SHDITEM* item = GetItem(i);
        // Unchanged widths are not set again, so a pass that changes nothing sets no item width.
        if (item->cx.fSize != size.fSize || item->cx.unit != size.unit) SetItemWidthSize(i, size);
    }
    matching_ = false;
}
