#pragma once
// The base of every file-list adapter of the module pages: the kit's multi-column adapter
// with a multi-row selection that the adapter, not the list view, owns. The list view
// (SMCListViewEx) turns clicks, Ctrl+clicks, Shift+clicks, rubber bands and row drags into
// the selection operations below; pages read the selection through GetSelList / GetSelRows.
//
// The selection is a list of row indices in the order they were added, without duplicates.
// It may instead hold the lone placeholder -1 ("no row"), which the list view leaves there
// when a press lands outside every row; -1 never mixes with real rows. Every entry names a
// row that exists: adapters report row changes through NotifyRowsInserted /
// NotifyRowsRemoved / NotifyRowsCleared, which move the selection with the rows, and any
// other data-set change drops entries past the last row.
#include <cstdint>
#include <vector>

#include "platform/kit/adapter.h"

namespace pressa::ui {

// The selection list: row indices in selection order, with a constant-time membership test
// so that painting a screen of rows costs the same whatever the selection's size.
class SelList {
public:
    using const_iterator = std::vector<int>::const_iterator;

    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    int operator[](std::size_t i) const { return rows_[i]; }
    int front() const { return rows_.front(); }
    int back() const { return rows_.back(); }
    const std::vector<int>& Rows() const { return rows_; }
    // True for the lone placeholder -1.
    bool IsPlaceholder() const { return rows_.size() == 1 && rows_.front() < 0; }
    bool Contains(int row) const;

    // Writes entry i; a row move rewrites the entries to the moved rows' new indices.
    void Set(std::size_t i, int row);
    void Assign(std::vector<int> rows);
    void Append(int row);
    void Remove(int row);
    void Clear();

private:
    void Mark(int row) const;
    void Rebuild() const;

    std::vector<int> rows_;
    // By row index; rebuilt after entries were rewritten (a rewrite may pass through
    // duplicates). Negative values are searched.
    mutable std::vector<std::uint8_t> member_;
    mutable bool stale_ = false;
};

}  // namespace pressa::ui

// The adapter interface of SMCListViewEx: the kit's multi-column adapter plus the selection.
struct IMcAdapterEx : public SOUI::IMcAdapter {
    // Adds the row to the selection, or takes it out when it is there. Tells nobody.
    virtual void ToggleSel(int row) = 0;
    // The selection becomes the rows from its last entry to `row`, in that order.
    virtual void SelectRangeFromLast(int row) = 0;
    // Empties the selection. Tells nobody; the anchor stays.
    virtual void ClearSel() = 0;
    // The selection becomes [row]; -1 (or a row that does not exist) leaves the placeholder.
    virtual void SelectOnly(int row) = 0;
    virtual bool IsSelected(int row) = 0;
    // Anchor and selection become `row` (the placeholder for -1).
    virtual void SetAnchorSel(int row) = 0;
    // The selection becomes the rows from the anchor to `row`, in that order.
    virtual void SelectRangeFromAnchor(int row) = 0;
    // The list view ended a selection gesture.
    virtual void OnSelFinished() = 0;
    // The drop of a row drag: the selected rows go in front of row `target` (the row count:
    // after the last row); -1 or a selected target does nothing.
    virtual void MoveSelTo(int target) = 0;
    // Moves the selected rows together, in ascending row order, in front of the row that had
    // index `target` before the move, rewrites each entry of the selection to the new index
    // of the row it named, and answers true; an adapter whose rows keep
    // their order answers false and changes nothing.
    virtual bool MoveItems(int target, pressa::ui::SelList& sel) = 0;
    virtual const pressa::ui::SelList& GetSelList() = 0;
    // A row is about to join the selection; true keeps it out.
    virtual bool OnSelAdding(int row) = 0;
};

class SMcAdapterBaseEx : public SOUI::TObjRefImpl<SOUI::LvAdatperImpl<IMcAdapterEx>> {
public:
    SMcAdapterBaseEx() = default;
    ~SMcAdapterBaseEx() override;

    bool OnSort(int iCol, SOUI::SHDSORTFLAG* stFlags, int nCols) override { return false; }
    void ToggleSel(int row) override;
    void SelectRangeFromLast(int row) override;
    void ClearSel() override;
    void SelectOnly(int row) override;
    bool IsSelected(int row) override;
    void SetAnchorSel(int row) override;
    void SelectRangeFromAnchor(int row) override;
    void OnSelFinished() override {}
    void MoveSelTo(int target) override;
    const pressa::ui::SelList& GetSelList() override { return sel_; }
    bool OnSelAdding(int row) override { return false; }

    int GetAnchorSel() const { return anchor_; }
    // The selected rows that exist, in selection order (no placeholder).
    std::vector<int> GetSelRows();

    // Rows [first, first + count) were inserted, removed, or every row went: the selection
    // and the anchor follow their rows, then the observers hear that the data changed.
    void NotifyRowsInserted(int first, int count);
    void NotifyRowsRemoved(int first, int count);
    void NotifyRowsCleared();
    // The observers hear that the data changed; entries past the last row leave the
    // selection first.
    void notifyDataSetChanged();

protected:
    // Appends the rows from `from` to `to` (inclusive, either direction) that are not vetoed.
    void AppendRange(int from, int to);
    bool IsRow(int row) { return row >= 0 && row < getCount(); }
    void DropMissingRows();

    pressa::ui::SelList sel_;
    int anchor_ = -1;
};
