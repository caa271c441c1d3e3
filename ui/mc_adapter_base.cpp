/*
 * Keeps the adapter's selection. SelList stores rows in order, plus one byte per row index for
 * constant-time Contains. After Set or Assign the bytes are marked stale and rebuilt only on the
 * next Contains. Negative entries are never marked and are searched linearly. The adapter's
 * gestures clear the list, then append rows through AppendRange, which skips duplicates and rows
 * vetoed by OnSelAdding. The row-change notifications move the entries and the anchor along with
 * their rows.
 */
#include "ui/mc_adapter_base.h"

#include <algorithm>

namespace pressa::ui {

bool SelList::Contains(int row) const {
    if (row < 0) return std::find(rows_.begin(), rows_.end(), row) != rows_.end();
    // The membership bytes are rebuilt lazily here, after a rewrite.
    if (stale_) Rebuild();
    return static_cast<std::size_t>(row) < member_.size() && member_[static_cast<std::size_t>(row)] != 0;
}

void SelList::Mark(int row) const {
    // While stale, marking is skipped because Rebuild sets every mark.
    if (row < 0 || stale_) return;
    auto i = static_cast<std::size_t>(row);
    // Growth doubles the size. Example: size 16 marking row 20 grows to 32; size 8 marking row 20
    // grows to 21.
    if (i >= member_.size()) member_.resize(std::max(i + 1, member_.size() * 2), 0);
    member_[i] = 1;
}

void SelList::Rebuild() const {
    std::fill(member_.begin(), member_.end(), std::uint8_t{0});
    // The flag is cleared before the loop, otherwise Mark would skip every row.
    stale_ = false;
    for (int r : rows_) Mark(r);
}

void SelList::Set(std::size_t i, int row) {
    if (i >= rows_.size()) return;
    rows_[i] = row;
    // The marks stay stale because a rewrite can pass through duplicate entries.
    stale_ = true;
}

void SelList::Assign(std::vector<int> rows) {
    // Clear runs first so the old entries' marks are reset while rows_ still names them.
    Clear();
    rows_ = std::move(rows);
    stale_ = true;
}

void SelList::Append(int row) {
    rows_.push_back(row);
    Mark(row);
}

void SelList::Remove(int row) {
    auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end()) return;
    rows_.erase(it);
    // Without staleness every non-negative entry is marked, so this index lies within member_.
    if (row >= 0 && !stale_) member_[static_cast<std::size_t>(row)] = 0;
}

void SelList::Clear() {
    // Only the marks that are set are cleared: a range of many rows is selected again on
    // every mouse move of a rubber band.
    if (stale_) {
        // Stale marks may not match rows_, so all of them are reset.
        std::fill(member_.begin(), member_.end(), std::uint8_t{0});
        stale_ = false;
    } else {
        for (int r : rows_)
            if (r >= 0) member_[static_cast<std::size_t>(r)] = 0;
    }
    rows_.clear();
}

}  // namespace pressa::ui

SMcAdapterBaseEx::~SMcAdapterBaseEx() { sel_.Clear(); }

void SMcAdapterBaseEx::AppendRange(int from, int to) {
    int step = from <= to ? 1 : -1;
    // Inclusive in either direction; from 5 to 3 appends 5, 4, 3. Because the break follows the
    // check, from equal to to appends one row.
    for (int r = from;; r += step) {
        if (!sel_.Contains(r) && !OnSelAdding(r)) sel_.Append(r);
        if (r == to) break;
    }
}

void SMcAdapterBaseEx::ToggleSel(int row) {
    if (!IsRow(row)) return;
    // The placeholder leaves first so that -1 never mixes with real rows.
    if (sel_.IsPlaceholder()) sel_.Clear();
    if (sel_.Contains(row)) sel_.Remove(row);
    else if (!OnSelAdding(row)) sel_.Append(row);
}

void SMcAdapterBaseEx::SelectRangeFromLast(int row) {
    if (sel_.empty() || !IsRow(row)) return;
    // From the placeholder the range starts at the first row.
    int last = std::clamp(sel_.back(), 0, getCount() - 1);
    sel_.Clear();
    AppendRange(last, row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ClearSel() { sel_.Clear(); }

void SMcAdapterBaseEx::SelectOnly(int row) {
    sel_.Clear();
    // A row that is not valid leaves the placeholder. A vetoed row leaves the selection empty.
    if (!IsRow(row)) sel_.Append(-1);
    else if (!OnSelAdding(row)) sel_.Append(row);
    notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row) { return row >= 0 && sel_.Contains(row); }

void SMcAdapterBaseEx::SetAnchorSel(int row) {
    anchor_ = IsRow(row) ? row : -1;
    SelectOnly(anchor_);
}

void SMcAdapterBaseEx::SelectRangeFromAnchor(int row) {
    int n = getCount();
    if (row < 0 || row >= n) return;
    if (sel_.IsPlaceholder()) {
        // A rubber band that started below the last row ranges from the last row.
        if (row >= n - 1) {
            sel_.Clear();
            AppendRange(row, row);
            notifyDataSetInvalidated();
            return;
        }
        // With no anchor, the range then starts at the last row.
        sel_.Assign({n - 1});
    }
    int start = anchor_ != -1 ? anchor_ : (sel_.empty() ? -1 : sel_.front());
    if (start < 0) return;
    start = std::min(start, n - 1);
    sel_.Clear();
    AppendRange(start, row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::MoveSelTo(int target) {
    if (target < 0 || IsSelected(target)) return;
    std::vector<int> moved = GetSelRows();
    if (moved.empty()) return;
    std::sort(moved.begin(), moved.end());
    int n = getCount();
    target = std::min(target, n);
    // Where every row ends up: the moved block goes in front of `target` in the rows that
    // remain; the anchor follows its row.
    auto below = [&](int r) {
        return static_cast<int>(std::lower_bound(moved.begin(), moved.end(), r) - moved.begin());
    };
    // below(r) counts the moved rows under r. Example: with 6 rows, moved [1, 3] and target 5,
    // insertAt is 3, giving 0, 2, 4, 1, 3, 5. Anchor 3 becomes 4, anchor 4 becomes 2, and anchor 5
    // stays 5.
    int insertAt = target - below(target);
    int newAnchor = anchor_;
    if (anchor_ >= 0) {
        auto it = std::lower_bound(moved.begin(), moved.end(), anchor_);
        if (it != moved.end() && *it == anchor_) {
            newAnchor = insertAt + static_cast<int>(it - moved.begin());
        } else {
            int rest = anchor_ - below(anchor_);
            newAnchor = rest < insertAt ? rest : rest + static_cast<int>(moved.size());
        }
    }
    // If the adapter refuses the move, the anchor and selection stay as they were.
    if (!MoveItems(target, sel_)) return;
    anchor_ = newAnchor;
    notifyDataSetInvalidated();
}

std::vector<int> SMcAdapterBaseEx::GetSelRows() {
    std::vector<int> rows;
    int n = getCount();
    for (int r : sel_)
        if (r >= 0 && r < n) rows.push_back(r);
    return rows;
}

void SMcAdapterBaseEx::NotifyRowsInserted(int first, int count) {
    if (count > 0 && first >= 0) {
        std::vector<int> rows;
        // Example: inserting 2 rows at 3 turns [1, 4] into [1, 6]. The placeholder -1 is below
        // first, so it stays.
        for (int r : sel_) rows.push_back(r >= first ? r + count : r);
        sel_.Assign(std::move(rows));
        if (anchor_ >= first) anchor_ += count;
    }
    notifyDataSetChanged();
}

void SMcAdapterBaseEx::NotifyRowsRemoved(int first, int count) {
    if (count > 0 && first >= 0) {
        std::vector<int> rows;
        for (int r : sel_) {
            // Example: removing 2 rows at 3 turns [1, 3, 6] into [1, 4]. An anchor inside the
            // removed range becomes -1.
            if (r >= first && r - first < count) continue;
            rows.push_back(r >= first ? r - count : r);
        }
        sel_.Assign(std::move(rows));
        if (anchor_ >= first) anchor_ = anchor_ - first < count ? -1 : anchor_ - count;
    }
    notifyDataSetChanged();
}

void SMcAdapterBaseEx::NotifyRowsCleared() {
    sel_.Clear();
    anchor_ = -1;
    notifyDataSetChanged();
}

void SMcAdapterBaseEx::DropMissingRows() {
    int n = getCount();
    if (anchor_ >= n) anchor_ = -1;
    bool missing = false;
    for (int r : sel_) missing = missing || r >= n;
    // The list is reassigned only when some entry is past the end, which avoids a rebuild of the
    // marks otherwise.
    if (!missing) return;
    std::vector<int> rows;
    for (int r : sel_)
        if (r < n) rows.push_back(r);
    sel_.Assign(std::move(rows));
}

void SMcAdapterBaseEx::notifyDataSetChanged() {
    // Out-of-range entries are dropped before the base notifies, so observers see only existing
    // rows.
    DropMissingRows();
    LvAdatperImpl<IMcAdapterEx>::notifyDataSetChanged();
}
