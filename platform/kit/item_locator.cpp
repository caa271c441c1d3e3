/*
 * Computes list row offsets in two ways: the fixed locator works from one row height plus divider,
 * and the flexible one keeps per-row heights with a lazily rebuilt table of row starts. That table
 * is refreshed after a height change, a data reset or a scale change.
 */
#include "platform/kit/item_locator.h"

namespace SOUI {

// ---- fixed height -------------------------------------------------------------------------

int SListViewItemLocatorFix::GetTotalHeight() const {
    int n = Count();
    if (n == 0) return 0;
    // n rows have n−1 dividers; 3 rows of 20 with a divider of 2 give 22×3−2 = 64. The product is
    // widened to long long and capped at INT_MAX.
    long long total = static_cast<long long>(GetItemHeight(0) + GetDividerSize()) * n - GetDividerSize();
    return static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
}

int SListViewItemLocatorFix::Item2Position(int iItem) const { return iItem * (GetItemHeight(0) + GetDividerSize()); }

int SListViewItemLocatorFix::Position2Item(int position) const {
    int n = Count();
    if (n == 0) return -1;
    if (position < 0) return 0;
    int i = position / (GetItemHeight(0) + GetDividerSize());
    return std::min(i, n - 1);
}

// ---- variable height ----------------------------------------------------------------------

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter) {
    IListViewItemLocator::SetAdapter(adapter);
    OnDataSetChanged();
}

void SListViewItemLocatorFlex::OnDataSetChanged() {
    // Rows may have moved: every height is learnt again as rows are filled.
    heights_.assign(static_cast<size_t>(Count()), -1);
    stale_ = true;
}

int SListViewItemLocatorFlex::GetItemHeight(int iItem) const {
    if (iItem < 0 || iItem >= static_cast<int>(heights_.size())) return 0;
    int h = heights_[static_cast<size_t>(iItem)];
    return h >= 0 ? h : std::max(1, defHeight_.toPixelSize(scale_));
}

void SListViewItemLocatorFlex::SetItemHeight(int iItem, int nHeight) {
    if (iItem < 0 || iItem >= static_cast<int>(heights_.size())) return;
    if (heights_[static_cast<size_t>(iItem)] == nHeight) return;
    heights_[static_cast<size_t>(iItem)] = nHeight;
    stale_ = true;
}

void SListViewItemLocatorFlex::Rebuild() const {
    // The table is reused only when no height changed, the scale is the one it was built for, and
    // it holds one start per row plus the total.
    if (!stale_ && builtScale_ == scale_ && starts_.size() == heights_.size() + 1) return;
    size_t n = heights_.size();
    starts_.assign(n + 1, 0);
    long long at = 0;
    int div = GetDividerSize();
    for (size_t i = 0; i < n; ++i) {
        starts_[i] = at;
        // The last row gets no divider, so starts_[n] is the total; heights 10 and 30 with a
        // divider of 2 give starts 0, 12, 42.
        at += GetItemHeight(static_cast<int>(i)) + (i + 1 < n ? div : 0);
    }
    starts_[n] = at;
    stale_ = false;
    builtScale_ = scale_;
}

int SListViewItemLocatorFlex::GetTotalHeight() const {
    Rebuild();
    return static_cast<int>(std::min<long long>(starts_.back(), 0x7FFFFFFF));
}

int SListViewItemLocatorFlex::Item2Position(int iItem) const {
    Rebuild();
    if (iItem <= 0) return 0;
    size_t i = std::min(static_cast<size_t>(iItem), heights_.size());
    // An index at or past the row count answers the total plus one divider, where a row appended
    // after the last would start.
    return static_cast<int>(i == heights_.size() ? starts_.back() + GetDividerSize() : starts_[i]);
}

int SListViewItemLocatorFlex::Position2Item(int position) const {
    Rebuild();
    if (heights_.empty()) return -1;
    if (position < 0) return 0;
    // The search leaves out the total and finds the first start above the position; the row before
    // it holds the offset, so 20 in starts 0, 12, 42 gives row 1.
    auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, static_cast<long long>(position));
    int i = static_cast<int>(it - starts_.begin()) - 1;
    return std::clamp(i, 0, static_cast<int>(heights_.size()) - 1);
}

}  // namespace SOUI
