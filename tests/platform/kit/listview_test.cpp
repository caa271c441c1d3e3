// List views on the headless host: the adapter contract, panels only for rows in view and
// recycled per view type, scrolling, one-row refreshes, selection events, clicks with their
// key flags, keyboard, the header's columns, sorting and rows of variable height.
#include <map>
#include <string>
#include <vector>

#include "platform/kit/listview.h"
#include "platform/kit/winapi.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

// Rows "row N"; records what the views ask of it.
class RowsAdapter : public SMcAdapterBase {
public:
    // Counts the rows given; tests change count directly and then notify the view.
    explicit RowsAdapter(int n) : count(n) {}
    int getCount() override { return count; }
    // views counts each request per row, so a test can see which rows were filled again after a
    // scroll or change.
    void getView(int position, SWindow* pItem, pugi::xml_node tmpl) override {
        ++views[position];
        // A panel without children is new: it is built from the template and subscribed once; a
        // recycled panel keeps its children and subscriptions, so built counts panels, not
        // requests.
        if (pItem->GetChildrenCount() == 0) {
            pItem->InitFromXml(tmpl);
            ++built;
            // Clicks on the row reach the adapter with the mouse's key flags.
            pItem->GetEventSet()->subscribeEvent(EVT_ITEMPANEL_CLICK, [this](EventArgs* e) {
                auto* c = static_cast<EventItemPanelClick*>(e);
                // Records the row of the clicked panel with the event's wParam, which carries the
                // key flags of the press, such as MK_LBUTTON | MK_CONTROL.
                clicks.emplace_back(static_cast<int>(static_cast<SItemPanel*>(e->sender)->GetItemIndex()),
                                    static_cast<UINT>(c->wParam));
                return false;
            });
            if (SWindow* btn = pItem->FindChildByName(L"btn"))
                btn->GetEventSet()->subscribeEvent(EVT_CMD, [this](EventArgs* e) {
                    // The row is found through the item panel that holds the button.
                    buttonRows.push_back(static_cast<int>(SItemPanel::FromWindow(e->sender)->GetItemIndex()));
                    return true;
                });
        }
        SStringW t;
        // order maps a shown position to a source row once sorted; while empty, position N shows
        // "row N".
        t.Format(L"row %d", order.empty() ? position : order[static_cast<size_t>(position)]);
        if (SWindow* name = pItem->FindChildByName(L"name")) name->SetWindowText(t);
        if (SWindow* tipped = pItem->FindChildByName(L"tipped")) tipped->SetToolTipText(t);
    }
    SStringW GetColumnName(int iCol) const override {
        SStringW n;
        n.Format(L"col%d", iCol);
        return n;
    }
    void InitByTemplate(pugi::xml_node tmpl) override { templateName = tmpl.name(); }
    // Builds order from the clicked column's flag: ascending keeps 0..count-1, anything else
    // reverses it, so with 20 rows position 0 shows "row 19".
    bool OnSort(int iCol, SHDSORTFLAG* flags, int nCols) override {
        sorts.emplace_back(iCol, flags[iCol]);
        order.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = flags[iCol] == ST_UP ? i : count - 1 - i;
        return true;
    }
    // Sum of all requests since views was last cleared.
    int TotalViews() const {
        int n = 0;
        for (auto& [k, v] : views) n += v;
        return n;
    }

    int count;
    // Row position to number of getView calls for it.
    std::map<int, int> views;
    int built = 0;
    std::string templateName;
    std::vector<std::pair<int, UINT>> clicks;
    std::vector<int> buttonRows;
    std::vector<std::pair<int, SHDSORTFLAG>> sorts;
    std::vector<int> order;
};

// Three header columns of 200, 100 and 120 pixels, 420 in all, inside a 500 pixel view; each
// template child with a col name is placed under the header column of that index, and rows are 30
// high.
const char* kListLayout = R"(<SOUI width="500" height="400"><root>
    <mclistview name="lv" pos="0,0,-0,-0" headerHeight="30">
      <header name="hdr" itemSwapEnable="1">
        <items><item width="200">名称</item><item width="100">大小</item><item width="120">状态</item></items>
      </header>
      <template itemHeight="30" colorSelected="#FF0000">
        <window name="col0"><text name="name" pos="4,0,-0,-0"/></window>
        <window name="col1"><imgbtn name="btn" pos="0,0,@20,@20"/></window>
        <window name="col2"><text name="tipped" pos="0,0,-0,-0" cursor="hand" text="?"/></window>
      </template>
    </mclistview></root></SOUI>)";

class ListViewTest : public pressa::test::KitTest {
protected:
    // Selection events are logged as "changing old>new" and "changed old>new"; a change to veto_
    // is cancelled, and its default -2 matches no row and not -1, the cleared selection.
    void Build(int rows, const char* layout = kListLayout) {
        host_ = MakeHost(layout);
        drv_ = std::make_unique<TestDriver>(host_.get());
        lv_ = host_->FindChildByName2<SMCListView>(L"lv");
        ASSERT_NE(lv_, nullptr);
        adapter_ = new RowsAdapter(rows);
        ASSERT_TRUE(lv_->SetAdapter(adapter_));
        host_->UpdateLayoutNow();
        lv_->GetEventSet()->subscribeEvent(EVT_LV_SELCHANGING, [this](EventArgs* e) {
            auto* c = static_cast<EventLVSelChanging*>(e);
            sel_.push_back("changing " + std::to_string(c->iOldSel) + ">" + std::to_string(c->iNewSel));
            c->bCancel = c->iNewSel == veto_;
            return false;
        });
        lv_->GetEventSet()->subscribeEvent(EVT_LV_SELCHANGED, [this](EventArgs* e) {
            auto* c = static_cast<EventLVSelChanged*>(e);
            sel_.push_back("changed " + std::to_string(c->iOldSel) + ">" + std::to_string(c->iNewSel));
            return false;
        });
    }
    // The host and its view go first; the adapter is then released by the reference this fixture
    // holds.
    void TearDown() override {
        host_.reset();
        if (adapter_) adapter_->Release();
        KitTest::TearDown();
    }
    // 60 pixels into the row at its vertical centre, which falls inside the first column.
    CPoint RowPoint(int row, int dx = 60) const {
        CRect rc = lv_->GetItemRect(row);
        return CPoint(rc.left + dx, rc.CenterPoint().y);
    }
    // MK_LBUTTON is added only to the press, which is where the key flags recorded by the adapter
    // come from.
    void ClickRow(int row, UINT mods = 0) {
        CPoint pt = RowPoint(row);
        host_->OnNativeMouse(WM_MOUSEMOVE, mods, pt);
        host_->OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON | mods, pt);
        host_->OnNativeMouse(WM_LBUTTONUP, mods, pt);
    }
    SStringW RowText(int row) const {
        SItemPanel* p = lv_->GetItemPanel(row);
        // An empty string for rows that have no panel, such as rows out of view.
        return p ? p->FindChildByName(L"name")->GetWindowText() : SStringW();
    }

    std::unique_ptr<SHostWnd> host_;
    std::unique_ptr<TestDriver> drv_;
    SMCListView* lv_ = nullptr;
    RowsAdapter* adapter_ = nullptr;
    std::vector<std::string> sel_;
    int veto_ = -2;
};

// The view takes a reference and registers as observer; setting the same adapter again must not
// register twice.
TEST_F(ListViewTest, AdapterContract) {
    Build(5);
    EXPECT_EQ(adapter_->templateName, "template");
    EXPECT_EQ(adapter_->GetObserverCount(), 1);
    EXPECT_GT(adapter_->GetRefCount(), 1);  // ours and the view's
    // A second view of the same adapter, and the same view twice, register once each.
    lv_->SetAdapter(adapter_);
    EXPECT_EQ(adapter_->GetObserverCount(), 1);
    auto* other = new RowsAdapter(3);
    lv_->SetAdapter(other);
    // Replacing the adapter unregisters the view from the old one and drops its reference, leaving
    // only ours.
    EXPECT_EQ(adapter_->GetObserverCount(), 0);
    EXPECT_EQ(adapter_->GetRefCount(), 1);
    EXPECT_EQ(lv_->GetShownCount(), 3);
    lv_->SetAdapter(nullptr);
    EXPECT_EQ(other->GetObserverCount(), 0);
    other->Release();

    // Without a row template there is nothing to show rows with.
    AddResources({{"LAYOUT:bare",
                   R"(<SOUI width="200" height="200"><root><listview name="lv2" pos="0,0,-0,-0"/></root></SOUI>)"}});
    SHostWnd bare(L"LAYOUT:bare");
    bare.Create(nullptr);
    auto* lv2 = bare.FindChildByName2<SListView>(L"lv2");
    ASSERT_NE(lv2, nullptr);
    // A list view without a template refuses the adapter and does not register with it.
    EXPECT_FALSE(lv2->SetAdapter(adapter_));
    EXPECT_EQ(adapter_->GetObserverCount(), 0);
}

TEST_F(ListViewTest, OnlyRowsInViewHavePanelsAndScrollingRecyclesThem) {
    // 400 pixels less the 30 pixel header leave 370, and 370/30 is 12.33, so rows 0 to 12 are at
    // least partly in view.
    Build(10000);
    // 370 pixels of rows at 30 each: rows 0 to 12 are (partly) in view.
    EXPECT_EQ(lv_->GetFirstVisibleItem(), 0);
    EXPECT_EQ(lv_->GetShownCount(), 13);
    EXPECT_EQ(lv_->GetPanelsCreated(), 13);
    EXPECT_EQ(adapter_->built, 13);
    EXPECT_EQ(adapter_->TotalViews(), 13);
    EXPECT_TRUE(lv_->HasScrollBar(true));
    EXPECT_EQ(RowText(12), L"row 12");

    // One row down: one row comes in; the others move without being asked for again.
    adapter_->views.clear();
    // 30 pixels is exactly one row, so only row 13 is new.
    lv_->SetScrollPos(true, 30);
    EXPECT_EQ(lv_->GetFirstVisibleItem(), 1);
    EXPECT_EQ(adapter_->TotalViews(), 1);
    EXPECT_EQ(adapter_->views[13], 1);
    EXPECT_EQ(lv_->GetItemRect(1).top, lv_->GetItemPanel(1)->GetWindowRect().top);

    // Far away: every row is new, but the panels are the recycled ones.
    adapter_->views.clear();
    // The 10 extra pixels leave row 5000 partly scrolled out but still first.
    lv_->SetScrollPos(true, 5000 * 30 + 10);
    EXPECT_EQ(lv_->GetFirstVisibleItem(), 5000);
    EXPECT_EQ(RowText(5000), L"row 5000");
    EXPECT_EQ(lv_->GetPanelsCreated(), 13);
    // The panels built at the start are reused: those not showing a row wait in the recycled pool.
    EXPECT_EQ(lv_->GetShownCount() + lv_->GetRecycledCount(), 13);
    EXPECT_EQ(adapter_->TotalViews(), lv_->GetShownCount());
    EXPECT_EQ(lv_->GetItemPanel(4999), nullptr);

    // The wheel scrolls three rows a notch.
    drv_->Wheel(L"lv", -1);
    // One notch down adds 90 pixels, three rows of 30.
    EXPECT_EQ(lv_->GetScrollPos(true), 5000 * 30 + 10 + 90);
}

TEST_F(ListViewTest, ChangesRefreshOneRowOrAllAndKeepTheScrollPosition) {
    Build(1000);
    lv_->SetScrollPos(true, 300 * 30);
    adapter_->views.clear();
    // Only the changed row in view is filled again.
    adapter_->notifyItemDataChanged(305);
    EXPECT_EQ(adapter_->TotalViews(), 1);
    EXPECT_EQ(adapter_->views[305], 1);
    adapter_->notifyItemDataChanged(10);  // not in view: nothing to do
    EXPECT_EQ(adapter_->TotalViews(), 1);

    adapter_->views.clear();
    // Invalidation refills every shown row.
    adapter_->notifyDataSetInvalidated();
    EXPECT_EQ(adapter_->TotalViews(), lv_->GetShownCount());

    adapter_->count = 2000;
    adapter_->notifyDataSetChanged();
    EXPECT_EQ(lv_->GetFirstVisibleItem(), 300);
    EXPECT_EQ(lv_->GetScrollPos(true), 300 * 30);
    // Fewer rows than the position: the view ends at the last rows.
    adapter_->count = 50;
    adapter_->notifyDataSetChanged();
    // With 50 rows the content is 1500 high, so the farthest position is 1500-370=1130.
    EXPECT_EQ(lv_->GetScrollPos(true), 50 * 30 - 370);
    EXPECT_NE(lv_->GetItemPanel(49), nullptr);
}

// Control and shift clicks still leave a single selected row here; the adapter sees every click
// with its flags.
TEST_F(ListViewTest, ClicksSelectWithCancellableEventsAndReachTheAdapterWithTheirKeys) {
    Build(20);
    ClickRow(3);
    EXPECT_EQ(lv_->GetSel(), 3);
    EXPECT_TRUE(lv_->GetItemPanel(3)->IsChecked());
    ClickRow(5, MK_CONTROL);
    ClickRow(8, MK_SHIFT);
    EXPECT_EQ(lv_->GetSel(), 8);
    EXPECT_FALSE(lv_->GetItemPanel(3)->IsChecked());
    const std::vector<std::pair<int, UINT>> clicks = {
        {3, MK_LBUTTON}, {5, MK_LBUTTON | MK_CONTROL}, {8, MK_LBUTTON | MK_SHIFT}};
    EXPECT_EQ(adapter_->clicks, clicks);
    veto_ = 9;
    // The vetoed change fires "changing" but no "changed", and the selection stays on row 8.
    ClickRow(9);
    EXPECT_EQ(lv_->GetSel(), 8);
    // A press beside the rows (they are as wide as the header) clears the current row.
    drv_->ClickAt(CPoint(460, 100));
    const std::vector<std::string> expect = {"changing -1>3", "changed -1>3",  "changing 3>5",
                                             "changed 3>5",   "changing 5>8",  "changed 5>8",
                                             "changing 8>9",  "changing 8>-1", "changed 8>-1"};
    EXPECT_EQ(sel_, expect);
    // From code: no events unless asked; rows out of range are ignored.
    sel_.clear();
    // Selection set from code fires no events, and row 20 is past the last row, 19.
    lv_->SetSel(2);
    lv_->SetSel(20, TRUE);
    EXPECT_EQ(lv_->GetSel(), 2);
    EXPECT_TRUE(sel_.empty());
}

TEST_F(ListViewTest, KeyboardMovesTheCurrentRowIntoView) {
    Build(100);
    ClickRow(0);
    struct Step {
        UINT vk;
        int sel;
    } steps[] = {{VK_DOWN, 1}, {VK_NEXT, 13}, {VK_END, 99}, {VK_UP, 98}, {VK_HOME, 0}};
    for (const auto& s : steps) {
        drv_->Key(s.vk);
        EXPECT_EQ(lv_->GetSel(), s.sel) << s.vk;
        EXPECT_NE(lv_->GetItemPanel(s.sel), nullptr) << s.vk;
    }
}

TEST_F(ListViewTest, ElementsOfRowsWorkLikeAnyOther) {
    Build(20);
    SItemPanel* row4 = lv_->GetItemPanel(4);
    SWindow* btn = row4->FindChildByName(L"btn");
    // Clicks inside a row's panel reach the button's command handler, which reports row 4.
    ASSERT_TRUE(drv_->Click(btn));
    EXPECT_EQ(adapter_->buttonRows, std::vector<int>({4}));
    // Rows are no children of the window's tree.
    EXPECT_EQ(host_->FindChildByName(L"btn"), nullptr);
    // Cursor and tip come from the element under the mouse, the tip told apart per row.
    SWindow* tipped = row4->FindChildByName(L"tipped");
    CPoint at = tipped->GetWindowRect().CenterPoint();
    // The cursor comes from the "tipped" element's cursor attribute under the point.
    EXPECT_EQ(lv_->GetCursorAt(at), L"hand");
    SwndToolTipInfo info;
    ASSERT_TRUE(lv_->OnUpdateToolTip(at, info));
    EXPECT_EQ(info.strTip, L"row 4");
    EXPECT_EQ(info.dwCookie, 5u);
}

TEST_F(ListViewTest, ColumnsFollowTheHeader) {
    Build(20);
    SHeaderCtrl* hdr = lv_->GetHeaderCtrl();
    ASSERT_EQ(hdr->GetItemCount(), 3);
    // A column's rectangle relative to its row's origin, as text.
    auto colRect = [&](int row, const wchar_t* name) {
        CRect rc = lv_->GetItemPanel(row)->FindChildByName(name)->GetWindowRect();
        rc.OffsetRect(-lv_->GetItemRect(row).left, -lv_->GetItemRect(row).top);
        return pressa::test::Rect(rc);
    };
    EXPECT_EQ(colRect(2, L"col0"), "0,0,200,30");
    EXPECT_EQ(colRect(2, L"col1"), "200,0,300,30");
    EXPECT_EQ(colRect(2, L"col2"), "300,0,420,30");

    // Dragging the first item's right edge widens it and moves the others.
    CRect first = hdr->GetItemRect(0);
    // Dragging the edge 50 pixels right widens the first column from 200 to 250.
    drv_->Drag(CPoint(first.right - 1, first.CenterPoint().y), CPoint(first.right + 49, first.CenterPoint().y));
    EXPECT_EQ(hdr->GetItemWidth(0), 250);
    EXPECT_EQ(colRect(2, L"col1"), "250,0,350,30");
    // Dragging an item onto another swaps their places.
    CRect third = hdr->GetItemRect(2);
    drv_->Drag(third.CenterPoint(), hdr->GetItemRect(0).CenterPoint());
    EXPECT_EQ(hdr->GetOrder(), std::vector<int>({2, 0, 1}));
    // After the swap order is 2,0,1: col2 takes 0..120 and col0 follows at 120, keeping its 250
    // width.
    EXPECT_EQ(colRect(2, L"col2"), "0,0,120,30");
    EXPECT_EQ(colRect(2, L"col0"), "120,0,370,30");
    // Wider than the view: a horizontal bar, and rows and header scroll together.
    hdr->SetItemWidth(1, 400);
    EXPECT_TRUE(lv_->HasScrollBar(false));
    lv_->SetScrollPos(false, 100);
    EXPECT_EQ(hdr->GetWindowRect().left, lv_->GetItemRect(2).left);
    // Scrolling 100 to the right moves the row panels 100 left of the view's edge.
    EXPECT_EQ(lv_->GetItemPanel(2)->GetWindowRect().left, -100);
}

TEST_F(ListViewTest, HeaderClicksAskTheAdapterToSort) {
    Build(20);
    SHeaderCtrl* hdr = lv_->GetHeaderCtrl();
    // The first click sorts column 1 ascending and the second descending; the adapter's reversed
    // order puts "row 19" first.
    drv_->ClickAt(hdr->GetItemRect(1).CenterPoint());
    drv_->ClickAt(hdr->GetItemRect(1).CenterPoint());
    const std::vector<std::pair<int, SHDSORTFLAG>> sorts = {{1, ST_UP}, {1, ST_DOWN}};
    EXPECT_EQ(adapter_->sorts, sorts);
    EXPECT_EQ(hdr->GetItem(1)->stFlag, ST_DOWN);
    EXPECT_EQ(RowText(0), L"row 19");
    // With sortHeader off, clicks on the header no longer reach OnSort.
    hdr->SetAttribute(L"sortHeader", L"0");
    drv_->ClickAt(hdr->GetItemRect(1).CenterPoint());
    EXPECT_EQ(adapter_->sorts.size(), 2u);
}

// Rows whose panels want their own height.
class TallRowsAdapter : public SAdapterBase {
public:
    int getCount() override { return 100; }
    void getView(int position, SWindow* pItem, pugi::xml_node tmpl) override {
        if (pItem->GetChildrenCount() == 0) {
            pItem->InitFromXml(tmpl);
            // User data is set only when the panel is built: 1 for panels built for even rows, 2
            // for odd ones.
            pItem->SetUserData(static_cast<ULONG_PTR>(position % 2 + 1));  // the kind it was built for
        }
        // Every third row holds three lines.
        pItem->FindChildByName(L"t")->SetWindowText(position % 3 == 0 ? L"a\nb\nc" : L"a");
    }
    // Rows that are multiples of 3 ask for 60 pixels, others for 20.
    SIZE getViewDesiredSize(int position, SWindow*, int, int) override { return CSize(0, position % 3 == 0 ? 60 : 20); }
    int getViewTypeCount() override { return 2; }
    using SAdapterBase::getItemViewType;
    // Two view types alternating by row, matching getViewTypeCount.
    int getItemViewType(int position) override { return position % 2; }
    void InitByTemplate(pugi::xml_node) override {}
};

TEST_F(ListViewTest, RowsOfVariableHeightAndViewTypes) {
    AddResources({{"LAYOUT:flex", R"(<SOUI width="300" height="300"><root>
        <listview name="lv" pos="0,0,-0,-0" dividerSize="2">
          <template defHeight="20"><text name="t" pos="0,0,-0,-0" multiLines="1"/></template>
        </listview></root></SOUI>)"}});
    SHostWnd host(L"LAYOUT:flex");
    host.Create(nullptr);
    auto* lv = host.FindChildByName2<SListView>(L"lv");
    ASSERT_NE(lv, nullptr);
    auto* adapter = new TallRowsAdapter;
    ASSERT_TRUE(lv->SetAdapter(adapter));
    host.UpdateLayoutNow();
    EXPECT_FALSE(lv->GetItemLocator()->IsFixHeight());
    EXPECT_EQ(lv->GetItemRect(0).Height(), 60);
    EXPECT_EQ(lv->GetItemRect(1).Height(), 20);
    EXPECT_EQ(lv->GetItemRect(1).top, 62);  // a divider between rows
    // With 2 pixel dividers: row 0 is 60 high so row 1 starts at 62, row 1 and row 2 take 20+2
    // each, so row 3 starts at 106.
    EXPECT_EQ(lv->GetItemRect(3).top, 62 + 22 + 22);
    // Panels of one type never serve the other.
    lv->SetScrollPos(true, 40 * 30);
    // Each shown panel still carries the type it was built for, so recycling keeps the two types
    // apart.
    for (int i = lv->GetFirstVisibleItem(); i < lv->GetFirstVisibleItem() + lv->GetShownCount(); ++i)
        EXPECT_EQ(lv->GetItemPanel(i)->GetUserData(), static_cast<ULONG_PTR>(i % 2 + 1)) << i;
    int created = lv->GetPanelsCreated();
    lv->SetScrollPos(true, 0);
    lv->SetScrollPos(true, 40 * 30);
    // Scrolling away and back reuses recycled panels of the right type without building new ones.
    EXPECT_EQ(lv->GetPanelsCreated(), created);
    // The view drops its reference before ours is released.
    lv->SetAdapter(nullptr);
    adapter->Release();
}

}  // namespace
