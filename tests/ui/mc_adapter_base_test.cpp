// The selection that list adapters own: the operations the list view's gestures call, the
// placeholder for "no row", the selection hook, the row move, and a selection that stays on
// its rows when rows come and go.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/ui/list_rows.h"

using pressa::test::CountingObserver;
using pressa::test::FileRows;

namespace {

// Returns the stored selection in stored order, placeholder -1 included, unlike GetSelRows.
std::vector<int> Sel(SMcAdapterBaseEx& a) { return a.GetSelList().Rows(); }

struct Fixture {
    // Registering the observer gives the adapter its own reference, on top of the one the fixture
    // keeps (the ref-count test expects 2).
    explicit Fixture(int rows) : adapter(new FileRows(rows)), observer(new CountingObserver) {
        adapter->registerDataSetObserver(observer);
    }
    ~Fixture() {
        // The adapter is released first so that it drops its hold on the observer; then the
        // fixture's own reference to the observer goes.
        adapter->Release();
        observer->Release();
    }
    FileRows* adapter;
    CountingObserver* observer;
};

// Each case runs on a fresh fixture and checks the stored list, the anchor, the number of
// invalidations, and IsSelected for every index from -1 to one past the last row.
TEST(McAdapterBase, SelectionOperations) {
    struct Case {
        const char* what;
        int rows;
        std::function<void(FileRows&)> act;
        std::vector<int> sel;
        int anchor;
        int notified;  // invalidations the observers heard
    };
    const Case cases[] = {
        {"a fresh adapter", 10, [](FileRows&) {}, {}, -1, 0},
        {"extending an empty selection does nothing", 10, [](FileRows& a) { a.SelectRangeFromLast(5); }, {}, -1, 0},
        {"anchor then range downward",
         10,
         [](FileRows& a) {
             // Each of these two calls is announced once, which gives the 2 in this case.
             a.SetAnchorSel(2);
             a.SelectRangeFromAnchor(5);
         },
         {2, 3, 4, 5},
         2,
         2},
        {"the range runs from the anchor upward too",
         10,
         [](FileRows& a) {
             a.SetAnchorSel(2);
             a.SelectRangeFromAnchor(5);
             // A second range replaces the first. It is rebuilt from the anchor toward the new
             // row, so the entries run 2, 1, 0.
             a.SelectRangeFromAnchor(0);
         },
         {2, 1, 0},
         2,
         3},
        {"range from the last selected row",
         10,
         [](FileRows& a) {
             // SelectOnly sets no anchor, so the anchor stays -1 while the range runs from row 4
             // down to row 1.
             a.SelectOnly(4);
             a.SelectRangeFromLast(1);
         },
         {4, 3, 2, 1},
         -1,
         2},
        {"range from the last row to itself",
         10,
         [](FileRows& a) {
             a.SelectOnly(4);
             a.SelectRangeFromLast(4);
         },
         {4},
         -1,
         2},
        {"a band from below the rows ranges from the last row",
         10,
         [](FileRows& a) {
             // An anchor of -1 stands for below the rows, so the range starts at the last row, 9,
             // and runs down to 7.
             a.SetAnchorSel(-1);
             a.SelectRangeFromAnchor(7);
         },
         {9, 8, 7},
         -1,
         2},
        {"a band from below the rows onto the last row",
         8,
         [](FileRows& a) {
             // With eight rows the last row is 7 itself, so the range holds that row alone.
             a.SetAnchorSel(-1);
             a.SelectRangeFromAnchor(7);
         },
         {7},
         -1,
         2},
        {"the placeholder never mixes with rows",
         10,
         [](FileRows& a) {
             // The range drops the lone placeholder and runs from row 0 up to row 2.
             a.SelectOnly(-1);
             a.SelectRangeFromLast(2);
         },
         {0, 1, 2},
         -1,
         2},
        {"Ctrl on the placeholder selects the row alone",
         10,
         [](FileRows& a) {
             a.SelectOnly(-1);
             a.ToggleSel(3);
         },
         {3},
         -1,
         1},
        {"toggling twice leaves nothing and tells nobody",
         10,
         [](FileRows& a) {
             // Adding row 3 and taking it out again ends with an empty list, and this case expects
             // no invalidation at all.
             a.ToggleSel(3);
             a.ToggleSel(3);
         },
         {},
         -1,
         0},
        {"toggles keep their order",
         10,
         [](FileRows& a) {
             // Toggled rows are kept in the order they were added.
             a.SelectOnly(3);
             a.ToggleSel(1);
             a.ToggleSel(4);
         },
         {3, 1, 4},
         -1,
         1},
        {"rows that do not exist are not selected",
         10,
         [](FileRows& a) {
             // Rows 12 and -1 are refused by ToggleSel, and SelectOnly on row 10, one past the
             // end, leaves only the placeholder.
             a.ToggleSel(12);
             a.ToggleSel(-1);
             a.SelectOnly(10);
         },
         {-1},
         -1,
         1},
        {"an anchor that does not exist is none", 10, [](FileRows& a) { a.SetAnchorSel(10); }, {-1}, -1, 1},
        {"ClearSel keeps the anchor and tells nobody",
         10,
         [](FileRows& a) {
             // The one invalidation comes from SetAnchorSel; ClearSel empties the list but leaves
             // the anchor on row 6.
             a.SetAnchorSel(6);
             a.ClearSel();
         },
         {},
         6,
         1},
        {"the selection hook keeps rows out",
         10,
         [](FileRows& a) {
             // With odd rows vetoed, the range 0 to 5 keeps 0, 2 and 4, and toggling row 7 adds
             // nothing.
             a.vetoOdd = true;
             a.SetAnchorSel(0);
             a.SelectRangeFromAnchor(5);
             a.ToggleSel(7);
         },
         {0, 2, 4},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.rows);
        c.act(*f.adapter);
        EXPECT_EQ(Sel(*f.adapter), c.sel);
        EXPECT_EQ(f.adapter->GetAnchorSel(), c.anchor);
        EXPECT_EQ(f.observer->invalidated, c.notified);
        // -1 is never reported selected, even while the placeholder is stored, and neither is the
        // index one past the end.
        for (int r = -1; r <= c.rows; ++r) {
            bool expect = r >= 0 && std::find(c.sel.begin(), c.sel.end(), r) != c.sel.end();
            EXPECT_EQ(f.adapter->IsSelected(r), expect) << "row " << r;
        }
    }
}

TEST(McAdapterBase, MoveSelToMovesTheSelectedRowsTogether) {
    struct Case {
        const char* what;
        std::vector<int> select;  // in this order
        int target;
        bool canMove;
        std::vector<int> order;  // the files' original indices afterwards
        std::vector<int> sel;
        int moveCalls;
        int notified;
    };
    const std::vector<int> same = {0, 1, 2, 3, 4, 5, 6, 7};
    // Eight rows each time. order gives the original row now at each index, so moving {1, 2} to 6
    // yields 0, 3, 4, 5, 1, 2, 6, 7.
    const Case cases[] = {
        {"down, in front of row 6", {1, 2}, 6, true, {0, 3, 4, 5, 1, 2, 6, 7}, {4, 5}, 1, 1},
        {"up, keeping ascending order whatever the selection order",
         {5, 2},
         1,
         true,
         {0, 2, 5, 1, 3, 4, 6, 7},
         {2, 1},
         1,
         1},
        {"to the end", {0, 3}, 8, true, {1, 2, 4, 5, 6, 7, 0, 3}, {6, 7}, 1, 1},
        {"beyond the end is the end", {0}, 40, true, {1, 2, 3, 4, 5, 6, 7, 0}, {7}, 1, 1},
        {"onto a selected row does nothing", {1, 2}, 2, true, same, {1, 2}, 0, 0},
        {"nowhere does nothing", {1, 2}, -1, true, same, {1, 2}, 0, 0},
        {"an adapter that keeps its order is asked and nobody hears", {1, 2}, 6, false, same, {1, 2}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(8);
        f.adapter->canMove = c.canMove;
        // SelectOnly followed by toggles makes the stored order exactly c.select.
        f.adapter->SelectOnly(c.select[0]);
        for (size_t i = 1; i < c.select.size(); ++i) f.adapter->ToggleSel(c.select[i]);
        // The names before the move are unique, so each file afterwards can be traced to its
        // original index.
        std::vector<FileRows::File> before = f.adapter->files;
        // Building the selection already caused invalidations, so only those heard after this
        // point are compared.
        int heard = f.observer->invalidated;
        f.adapter->MoveSelTo(c.target);
        std::vector<int> order;
        for (const FileRows::File& file : f.adapter->files)
            for (size_t k = 0; k < before.size(); ++k)
                if (before[k].name == file.name) order.push_back(static_cast<int>(k));
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(Sel(*f.adapter), c.sel);
        // A target that is a selected row, or -1, is settled without calling MoveItems. A refusing
        // adapter is asked once, and nothing is announced.
        EXPECT_EQ(f.adapter->moveCalls, c.moveCalls);
        EXPECT_EQ(f.observer->invalidated - heard, c.notified);
        for (int r : c.sel) EXPECT_TRUE(f.adapter->IsSelected(r)) << r;
    }
}

TEST(McAdapterBase, TheAnchorFollowsItsRowThroughAMove) {
    Fixture f(10);
    f.adapter->SetAnchorSel(7);  // not moved: rows 2 and 3 leave from above it
    f.adapter->ToggleSel(2);
    f.adapter->ToggleSel(3);
    f.adapter->ToggleSel(7);  // the anchor row itself is not selected
    std::wstring anchored = f.adapter->files[7].name;
    // The rows become 0, 1, 4, 5, 6, 7, 8, 2, 3, 9, so original row 7 now sits at index 5. The
    // anchor is checked by name.
    f.adapter->MoveSelTo(9);
    EXPECT_EQ(f.adapter->files[static_cast<size_t>(f.adapter->GetAnchorSel())].name, anchored);

    Fixture g(10);
    g.adapter->SetAnchorSel(6);
    g.adapter->SelectRangeFromAnchor(8);
    std::wstring moved = g.adapter->files[6].name;
    // Rows 6 to 8 move to the front as 0, 1, 2, and the anchor follows row 6 to index 0.
    g.adapter->MoveSelTo(0);
    EXPECT_EQ(Sel(*g.adapter), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g.adapter->files[static_cast<size_t>(g.adapter->GetAnchorSel())].name, moved);
}

TEST(McAdapterBase, TheSelectionStaysOnItsRowsWhenRowsComeAndGo) {
    struct Case {
        const char* what;
        std::function<void(FileRows&)> change;
        std::vector<int> sel;
        int anchor;
    };
    // Before each change: rows 0..9, selection [8, 1, 5] (in that order), anchor 5.
    const Case cases[] = {
        {"rows above and among the selection removed", [](FileRows& a) { a.RemoveRows(4, 2); }, {6, 1}, -1},
        {"the last row removed", [](FileRows& a) { a.RemoveRows(9, 1); }, {8, 1, 5}, 5},
        {"rows inserted in front", [](FileRows& a) { a.InsertRows(0, 3); }, {11, 4, 8}, 8},
        {"rows inserted between", [](FileRows& a) { a.InsertRows(6, 2); }, {10, 1, 5}, 5},
        {"every row removed", [](FileRows& a) { a.ClearRows(); }, {}, -1},
        {"rows cut without saying which",
         [](FileRows& a) {
             // Truncating to six rows drops entry 8 and keeps 1 and 5 in their order, along with
             // anchor 5.
             a.files.resize(6);
             a.notifyDataSetChanged();
         },
         {1, 5},
         5},
        {"all rows gone without saying which",
         [](FileRows& a) {
             // Clearing the vector and announcing a general change empties the selection and drops
             // the anchor to -1.
             a.files.clear();
             a.notifyDataSetChanged();
         },
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(10);
        f.adapter->SetAnchorSel(5);
        f.adapter->SelectOnly(8);
        f.adapter->ToggleSel(1);
        f.adapter->ToggleSel(5);
        int changed = f.observer->changed;
        // From [8, 1, 5]: removing rows 4 and 5 takes row 5 and the anchor and moves 8 to 6;
        // inserting three rows in front adds 3 to each entry; inserting two rows at 6 moves only
        // row 8.
        c.change(*f.adapter);
        // Every change, with or without row details, must reach the observers as exactly one
        // onChanged.
        EXPECT_EQ(f.observer->changed - changed, 1) << "the views hear of the change";
        EXPECT_EQ(Sel(*f.adapter), c.sel);
        EXPECT_EQ(f.adapter->GetAnchorSel(), c.anchor);
        // No placeholder is left in these cases, so GetSelRows must equal the stored list.
        EXPECT_EQ(f.adapter->GetSelRows(), c.sel);
        for (int r = 0; r < f.adapter->getCount(); ++r)
            EXPECT_EQ(f.adapter->IsSelected(r), std::find(c.sel.begin(), c.sel.end(), r) != c.sel.end()) << r;
    }
}

TEST(McAdapterBase, ReadersSeeNoPlaceholderAndRangesWorkAfterRemoval) {
    Fixture f(10);
    // An anchor of -1 stores the placeholder, yet the readers GetSelRows and IsSelected report no
    // row.
    f.adapter->SetAnchorSel(-1);
    EXPECT_EQ(Sel(*f.adapter), (std::vector<int>{-1}));
    EXPECT_TRUE(f.adapter->GetSelRows().empty()) << "the placeholder names no row";
    EXPECT_FALSE(f.adapter->IsSelected(-1));

    // An anchor on a removed row is gone; a later range starts from what is selected.
    f.adapter->SetAnchorSel(9);
    // Removing rows 5 to 9 takes away row 9, the only selected row and the anchor, leaving an
    // empty list rather than the placeholder.
    f.adapter->RemoveRows(5, 5);
    EXPECT_EQ(f.adapter->GetAnchorSel(), -1);
    EXPECT_TRUE(f.adapter->GetSelList().empty());
    f.adapter->SelectOnly(4);
    // With no anchor, the range starts from the last selected row, 4.
    f.adapter->SelectRangeFromAnchor(2);
    EXPECT_EQ(Sel(*f.adapter), (std::vector<int>{4, 3, 2}));
}

TEST(McAdapterBase, ObserversAreHeldOnceAndReleasedWithTheAdapter) {
    auto* adapter = new FileRows(3);
    auto* observer = new CountingObserver;
    adapter->registerDataSetObserver(observer);
    adapter->registerDataSetObserver(observer);
    EXPECT_EQ(adapter->GetObserverCount(), 1);
    // The observer is kept once, and the adapter holds one reference besides the test's own.
    EXPECT_EQ(observer->GetRefCount(), 2);
    adapter->SelectOnly(1);
    EXPECT_EQ(observer->invalidated, 1);
    // Releasing the adapter gives back its reference to the observer.
    adapter->Release();
    EXPECT_EQ(observer->GetRefCount(), 1);
    observer->Release();
}

TEST(McAdapterBase, ALargeRangeIsSelectedAndTestedWholesale) {
    Fixture f(100'000);
    f.adapter->SetAnchorSel(0);
    // All 100000 rows are selected.
    f.adapter->SelectRangeFromAnchor(99'999);
    EXPECT_EQ(f.adapter->GetSelList().size(), 100'000u);
    EXPECT_TRUE(f.adapter->IsSelected(54'321));
    // The new range from anchor 0 to row 10 replaces the whole one, leaving 11 rows.
    f.adapter->SelectRangeFromAnchor(10);
    EXPECT_EQ(f.adapter->GetSelList().size(), 11u);
    EXPECT_FALSE(f.adapter->IsSelected(54'321));
    EXPECT_TRUE(f.adapter->IsSelected(10));
}

}  // namespace
