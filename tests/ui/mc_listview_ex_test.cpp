// The file list: what clicks, Ctrl+clicks, Shift+clicks, rubber bands and row drags do to the
// adapter's selection and the current row, the band's auto-scroll, the rows' checked look,
// a selection that stays valid when rows go, the scroll-bar switches, and a long list that
// keeps no more row panels than a screen needs.
#include <tuple>

#include "tests/ui/list_fixture.h"

using namespace pressa::test;

namespace {

using SelEvent = std::tuple<int, int, int>;  // event id, old row, new row

class McListViewExTest : public ListTest {
protected:
    void RecordEvents() {
        // Each SELCHANGING and SELCHANGED is stored as (event id, iOldSel, iNewSel) in the order
        // it arrives.
        lv_->GetEventSet()->subscribeEvent(SOUI::EVT_LV_SELCHANGING, [this](SOUI::EventArgs* e) {
            auto* evt = static_cast<SOUI::EventLVSelChanging*>(e);
            events_.emplace_back(SOUI::EVT_LV_SELCHANGING, evt->iOldSel, evt->iNewSel);
            return false;
        });
        lv_->GetEventSet()->subscribeEvent(SOUI::EVT_LV_SELCHANGED, [this](SOUI::EventArgs* e) {
            auto* evt = static_cast<SOUI::EventLVSelChanged*>(e);
            events_.emplace_back(SOUI::EVT_LV_SELCHANGED, evt->iOldSel, evt->iNewSel);
            return false;
        });
    }
    std::vector<SelEvent> events_;
};

TEST_F(McListViewExTest, IsCreatedByItsXmlNameAndAnswersItsClassNames) {
    Open(3);
    EXPECT_STREQ(lv_->GetObjectClass(), L"mclistviewex");
    EXPECT_TRUE(lv_->IsClass(L"mclistviewex"));
    EXPECT_TRUE(lv_->IsClass(L"mclistview"));
    EXPECT_TRUE(lv_->IsClass(L"div"));
    EXPECT_TRUE(lv_->IsClass(L"window"));
    // IsClass matches names exactly as spelled, while the factory accepts the name in any case.
    // The window made here has no parent, so the test releases it.
    EXPECT_FALSE(lv_->IsClass(L"MCListViewEx")) << "class names are compared as spelled";
    SOUI::SWindow* made = app_->CreateWindowByName(L"MCListViewEx");
    ASSERT_NE(made, nullptr) << "the factory matches names in any case";
    EXPECT_TRUE(made->IsClass(SMCListViewEx::GetClassName()));
    made->Release();
    EXPECT_TRUE(lv_->GetHeaderCtrl()->IsClass(L"ctrlheader"));
}

TEST_F(McListViewExTest, PointerGesturesSelectRows) {
    struct Case {
        const char* what;
        std::function<void(McListViewExTest&)> act;
        std::vector<int> sel;
        int current;
        int anchor;
    };
    const Case cases[] = {
        {"a plain click", [](McListViewExTest& t) { t.ClickRow(3); }, {3}, 3, 3},
        {"Ctrl+clicks add rows and keep the current row",
         [](McListViewExTest& t) {
             t.ClickRow(3);
             t.ClickRow(1, MK_CONTROL);
             // Ctrl+clicks add rows in click order and leave both the current row and the anchor
             // on row 3.
             t.ClickRow(4, MK_CONTROL);
         },
         {3, 1, 4},
         3,
         3},
        {"Ctrl+click takes a selected row out",
         [](McListViewExTest& t) {
             t.ClickRow(3);
             t.ClickRow(4, MK_CONTROL);
             t.ClickRow(3, MK_CONTROL);
         },
         {4},
         3,
         3},
        {"Shift+click extends from the last selected row",
         [](McListViewExTest& t) {
             t.ClickRow(2);
             // Shift extends from row 2 to row 6 without moving the current row.
             t.ClickRow(6, MK_SHIFT);
         },
         {2, 3, 4, 5, 6},
         2,
         2},
        {"Shift+click upward after Ctrl+click extends from the row added last",
         [](McListViewExTest& t) {
             t.ClickRow(2);
             t.ClickRow(7, MK_CONTROL);
             // Row 7 was added last, so the range runs 7, 6, 5 and row 2 leaves the selection.
             t.ClickRow(5, MK_SHIFT);
         },
         {7, 6, 5},
         2,
         2},
        {"Ctrl and Shift outside the rows change nothing",
         [](McListViewExTest& t) {
             t.ClickRow(2);
             t.Press(t.BelowRows(), MK_CONTROL);
             t.Release(t.BelowRows(), MK_CONTROL);
             t.Press(t.BelowRows(), MK_SHIFT);
             // Presses with Ctrl or Shift below the rows leave the selection, the current row and
             // the anchor as they were.
             t.Release(t.BelowRows(), MK_SHIFT);
         },
         {2},
         2,
         2},
        {"a band from a row downward",
         [](McListViewExTest& t) {
             t.Press(t.RowPoint(2));
             t.MoveHeld(t.RowPoint(3));
             // The band selects from the pressed row to the row under the pointer.
             t.MoveHeld(t.RowPoint(5));
             t.Release(t.RowPoint(5));
         },
         {2, 3, 4, 5},
         2,
         2},
        {"a band shrinks back as the pointer returns",
         [](McListViewExTest& t) {
             t.Press(t.RowPoint(6));
             t.MoveHeld(t.RowPoint(8));
             // Moving back from row 8 to row 4 drops rows 7 and 8, and the band then runs upward
             // from 6.
             t.MoveHeld(t.RowPoint(4));
             t.Release(t.RowPoint(4));
         },
         {6, 5, 4},
         6,
         6},
        {"a band from below the rows up to row 5",
         [](McListViewExTest& t) {
             // A band that starts below the rows begins at the last row, 9, and leaves the current
             // row and the anchor at -1.
             t.Press(t.BelowRows());
             t.MoveHeld(t.RowPoint(7));
             t.MoveHeld(t.RowPoint(5));
             t.Release(t.RowPoint(5));
         },
         {9, 8, 7, 6, 5},
         -1,
         -1},
        {"a band right of the columns selects by the rows it crosses",
         [](McListViewExTest& t) {
             t.lv_->GetHeaderCtrl()->SetItemWidth(0, 100);  // the columns end well inside the list
             t.Press(t.RowPoint(1));
             SOUI::CRect rc = t.lv_->GetItemRect(4);
             // The pointer is just right of row 4's rectangle, yet rows are still chosen by
             // height: 1 to 4.
             t.MoveHeld(SOUI::CPoint(rc.right + 5, rc.CenterPoint().y));
             t.Release(SOUI::CPoint(rc.right + 5, rc.CenterPoint().y));
         },
         {1, 2, 3, 4},
         1,
         1},
        {"a plain press outside the rows selects none",
         [](McListViewExTest& t) {
             t.ClickRow(4);
             t.Press(t.BelowRows());
             // A plain press below the rows leaves only the placeholder and no current row.
             t.Release(t.BelowRows());
         },
         {-1},
         -1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh 10-row list, 800 pixels wide, with swapping off, so a press on a
        // selected row starts a band rather than a drag.
        Open(10, R"(canSwapItem="0")", 800);
        c.act(*this);
        EXPECT_EQ(Sel(), c.sel);
        EXPECT_EQ(lv_->GetSel(), c.current);
        EXPECT_EQ(adapter_->GetAnchorSel(), c.anchor);
        EXPECT_FALSE(lv_->IsBandActive());
        EXPECT_FALSE(lv_->IsAutoScrollRunning());
        std::vector<int> checked;
        // GetSelRows leaves out the placeholder; the sort matches CheckedRows, which lists visible
        // rows from the top down.
        for (int r : adapter_->GetSelRows()) checked.push_back(r);
        std::sort(checked.begin(), checked.end());
        EXPECT_EQ(CheckedRows(), checked) << "the selected rows, and only they, show checked";
        // Rebuilding between cases gives the next Open a new host and a new adapter.
        TearDown();
        SetUp();
    }
}

TEST_F(McListViewExTest, OnlyCurrentRowChangesFireSelectionEvents) {
    Open(10, R"(canSwapItem="0")");
    RecordEvents();
    ClickRow(3);
    EXPECT_EQ(events_, (std::vector<SelEvent>{{SOUI::EVT_LV_SELCHANGING, -1, -1},
                                              {SOUI::EVT_LV_SELCHANGING, -1, 3},
                                              {SOUI::EVT_LV_SELCHANGED, -1, 3}}));
    events_.clear();
    // Only the plain click moved the current row, so these Ctrl and Shift clicks and the adapter's
    // own SelectOnly must add no events.
    ClickRow(1, MK_CONTROL);
    ClickRow(6, MK_SHIFT);
    adapter_->SelectOnly(8);
    EXPECT_TRUE(events_.empty()) << "adapter selection changes fire nothing";

    // A handler that refuses takes the current row and the selection back.
    lv_->GetEventSet()->subscribeEvent(SOUI::EVT_LV_SELCHANGING, [](SOUI::EventArgs* e) {
        // Setting bCancel refuses the change, so SetSel(5) leaves row 3 current and as the only
        // selected row.
        static_cast<SOUI::EventLVSelChanging*>(e)->bCancel = true;
        return true;
    });
    lv_->SetSel(5, TRUE);
    EXPECT_EQ(lv_->GetSel(), 3);
    EXPECT_EQ(Sel(), (std::vector<int>{3}));
}

TEST_F(McListViewExTest, SetSelBounds) {
    Open(10);
    lv_->SetSel(4, FALSE);
    lv_->SetSel(10, FALSE);
    EXPECT_EQ(lv_->GetSel(), 4) << "a row past the end is ignored";
    EXPECT_EQ(Sel(), (std::vector<int>{4}));
    // A negative row clears the current row and leaves just the placeholder, which no panel shows
    // as checked.
    lv_->SetSel(-5, FALSE);
    EXPECT_EQ(lv_->GetSel(), -1);
    EXPECT_EQ(Sel(), (std::vector<int>{-1}));
    EXPECT_TRUE(adapter_->GetSelRows().empty());
    EXPECT_TRUE(CheckedRows().empty());
}

TEST_F(McListViewExTest, ABandHeldAboveTheListScrollsUpAndExtends) {
    Open(100, R"(canSwapItem="0")");
    // Rows are 30 pixels tall, so position 1500 puts row 50 at the top.
    lv_->SetScrollPos(true, 50 * 30);
    ASSERT_EQ(lv_->GetFirstVisibleItem(), 50);
    Press(RowPoint(53));
    MoveHeld(RowPoint(51));
    EXPECT_EQ(Sel(), (std::vector<int>{53, 52, 51}));
    SOUI::CPoint above(RowPoint(51).x, 10);  // over the header
    // y = 10 lies inside the 30-pixel header, above every row.
    MoveHeld(above);
    EXPECT_TRUE(lv_->IsAutoScrollRunning());
    EXPECT_EQ(Sel(), (std::vector<int>{53, 52, 51})) << "the pointer is over no row";

    lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    // One tick scrolls 30 pixels, and the band grows to the new top row, 49.
    EXPECT_EQ(lv_->GetScrollPos(true), 49 * 30) << "one line per tick";
    EXPECT_EQ(Sel(), (std::vector<int>{53, 52, 51, 50, 49}));
    lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    EXPECT_EQ(Sel().back(), 48);
    // The band stays on the rows it began on.
    EXPECT_EQ(lv_->GetBandRect().bottom, lv_->GetItemRect(53).CenterPoint().y);

    Release(above);
    EXPECT_FALSE(lv_->IsAutoScrollRunning());
    EXPECT_FALSE(lv_->IsBandActive());
    // After the release, a stray timer message must leave the position at 48 * 30.
    lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    EXPECT_EQ(lv_->GetScrollPos(true), 48 * 30) << "no scrolling after the release";
}

TEST_F(McListViewExTest, ABandHeldBelowTheListScrollsDownToTheEnd) {
    Open(40, R"(canSwapItem="0")");
    Press(RowPoint(2));
    SOUI::CRect rc = lv_->GetWindowRect();
    SOUI::CPoint below(RowPoint(2).x, rc.bottom + 15);
    MoveHeld(below);
    // The 370 pixels under the header show about 12 of the 40 rows, so 60 ticks are more than the
    // list can scroll.
    for (int i = 0; i < 60; ++i) lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    EXPECT_EQ(lv_->GetFirstVisibleItem() + lv_->GetShownCount(), 40) << "scrolled to the end";
    ASSERT_FALSE(Sel().empty());
    EXPECT_EQ(Sel().front(), 2);
    // The band reaches the last row: rows 2 through 39, 38 in all.
    EXPECT_EQ(Sel().back(), 39);
    EXPECT_EQ(Sel().size(), 38u);
    Release(below);
}

TEST_F(McListViewExTest, LosingTheFocusEndsTheBandAndANewBandScrollsAgain) {
    Open(100, R"(canSwapItem="0")");
    lv_->SetScrollPos(true, 30 * 30);
    Press(RowPoint(33));
    MoveHeld(SOUI::CPoint(RowPoint(33).x, 5));
    ASSERT_TRUE(lv_->IsAutoScrollRunning());
    // Losing focus ends both the band and the timer, so the tick sent afterwards must not scroll.
    lv_->KillFocus();
    EXPECT_FALSE(lv_->IsBandActive());
    EXPECT_FALSE(lv_->IsAutoScrollRunning());
    int pos = lv_->GetScrollPos(true);
    lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    EXPECT_EQ(lv_->GetScrollPos(true), pos);

    int first = lv_->GetFirstVisibleItem();
    Press(RowPoint(first + 4));
    MoveHeld(SOUI::CPoint(RowPoint(first + 4).x, 5));
    EXPECT_TRUE(lv_->IsAutoScrollRunning());
    lv_->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer);
    // One tick of the new band scrolls the same 30 pixels.
    EXPECT_EQ(lv_->GetScrollPos(true), pos - 30);
    Release(SOUI::CPoint(RowPoint(first).x, 5));
}

TEST_F(McListViewExTest, DraggingSelectedRowsMovesThem) {
    // A red drop line and a line height of 2, so the test can look for two red pixel rows.
    Open(10, R"(canSwapItem="1" colorSwapLine="#FF0000" droplineheight="2")");
    ClickRow(1);
    ClickRow(2, MK_SHIFT);
    std::vector<std::wstring> names;
    for (const auto& f : adapter_->files) names.push_back(f.name);

    // Held too briefly, a press on a selected row moves nothing.
    Press(RowPoint(1));
    // now_ is the list's clock, set in Open; 50 ms between press and move is too short to start a
    // drag.
    now_ += 50;
    MoveHeld(RowPoint(6, -8));
    EXPECT_FALSE(lv_->IsDraggingRows());
    Release(RowPoint(6, -8));
    EXPECT_EQ(adapter_->moveCalls, 0);
    EXPECT_EQ(Sel(), (std::vector<int>{1, 2}));

    // Held past the delay it drags; the line shows above row 6.
    now_ += 1'000;
    Press(RowPoint(1));
    // 150 ms is past the hold delay that 50 ms was not.
    now_ += 150;
    // 8 pixels above row 6's centre lies in its upper half, so the drop goes above row 6.
    SOUI::CPoint upper = RowPoint(6, -8);
    MoveHeld(upper);
    ASSERT_TRUE(lv_->IsDraggingRows());
    EXPECT_TRUE(lv_->IsDropAbove());
    SOUI::IBitmap* bmp = host_->RenderToBitmap();
    SOUI::CRect row6 = lv_->GetItemRect(6);
    // Both of row 6's top pixel rows must be red, matching the line height of 2.
    EXPECT_EQ(bmp->GetPixel(row6.left + 100, row6.top) & 0xFFFFFF, 0xFF0000u) << "the drop line";
    EXPECT_EQ(bmp->GetPixel(row6.left + 100, row6.top + 1) & 0xFFFFFF, 0xFF0000u);
    bmp->Release();
    Release(upper);
    EXPECT_FALSE(lv_->IsDraggingRows());
    EXPECT_EQ(adapter_->moveCalls, 1);
    // Dropped above row 6, original rows 1 and 2 come after rows 3, 4 and 5, in the order
    // FileRows::MoveItems gives them.
    std::vector<std::wstring> expect = {names[0], names[3], names[4], names[5], names[1],
                                        names[2], names[6], names[7], names[8], names[9]};
    std::vector<std::wstring> got;
    for (const auto& f : adapter_->files) got.push_back(f.name);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(Sel(), (std::vector<int>{4, 5})) << "the selection moved with its rows";
    EXPECT_EQ(CheckedRows(), (std::vector<int>{4, 5}));

    // Pressing a selected row that is not the current row makes it the only selected row
    // (it becomes current); dropped in the lower half of the last row, it goes after it.
    now_ += 1'000;
    Press(RowPoint(4));
    // 8 pixels below row 9's centre lies in its lower half, so the row goes after the last row, to
    // index 9.
    SOUI::CPoint lower = RowPoint(9, 8);
    now_ += 150;
    MoveHeld(lower);
    EXPECT_FALSE(lv_->IsDropAbove());
    Release(lower);
    EXPECT_EQ(adapter_->files[9].name, names[1]);
}

TEST_F(McListViewExTest, WithoutSwapAPressOnASelectedRowStartsABand) {
    Open(10, R"(canSwapItem="0")");
    ClickRow(1);
    ClickRow(3, MK_SHIFT);
    Press(RowPoint(2));
    // Half a second passes, yet with swapping off no drag starts, and the band from row 2 replaces
    // the selection with rows 2 to 5.
    now_ += 500;
    MoveHeld(RowPoint(5));
    EXPECT_FALSE(lv_->IsDraggingRows());
    Release(RowPoint(5));
    EXPECT_EQ(Sel(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(adapter_->moveCalls, 0);
}

TEST_F(McListViewExTest, RemovingAndClearingRowsKeepsTheSelectionOnItsRows) {
    Open(10, R"(canSwapItem="0")");
    ClickRow(2);
    ClickRow(4, MK_SHIFT);
    ClickRow(8, MK_CONTROL);
    ASSERT_EQ(Sel(), (std::vector<int>{2, 3, 4, 8}));
    std::wstring row4 = adapter_->files[4].name;

    // Removing row 3 drops it from the selection and moves rows 4 and 8 up by one.
    adapter_->RemoveRows(3, 1);
    EXPECT_EQ(Sel(), (std::vector<int>{2, 3, 7}));
    EXPECT_EQ(adapter_->files[3].name, row4);
    EXPECT_EQ(CheckedRows(), (std::vector<int>{2, 3, 7}));

    // A Shift+click after the removal extends from the row that is still selected last.
    ClickRow(5, MK_SHIFT);
    EXPECT_EQ(Sel(), (std::vector<int>{7, 6, 5}));

    adapter_->ClearRows();
    EXPECT_TRUE(Sel().empty());
    EXPECT_TRUE(adapter_->GetSelRows().empty());
    EXPECT_EQ(lv_->GetSel(), -1);
    EXPECT_EQ(lv_->GetShownCount(), 0);

    // The five rows arrive in an empty list that has no selection and no anchor.
    adapter_->InsertRows(0, 5);
    EXPECT_TRUE(CheckedRows().empty()) << "new rows arrive unselected";
    ClickRow(4, MK_SHIFT);
    // With nothing selected and no anchor, Shift+click has no row to extend from.
    EXPECT_TRUE(Sel().empty()) << "nothing to extend from";
}

TEST_F(McListViewExTest, ScrollBarSwitches) {
    struct Case {
        const char* attrs;
        int rows;
        int width;
        bool vBar, hBar;
        bool scrolls;  // the last row can be brought into view (a hidden bar keeps its range)
    };
    const Case cases[] = {
        {"", 100, 600, true, false, true},
        {R"(vscrollshow="false")", 100, 600, false, false, true},
        {R"(vscrollshow="FALSE")", 100, 600, false, false, true},
        {R"(vscrollshow="0")", 100, 600, false, false, true},
        {R"(vscrollshow="no")", 100, 600, true, false, true},  // only "0" and "false" forbid
        {"", 5, 300, false, true, false},                      // the columns need 580 pixels
        {R"(hscrollshow="0")", 5, 300, false, false, false},
        {R"(hscrollshow="0" vscrollshow="0")", 100, 300, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs + std::string(" ") + std::to_string(c.width));
        // Columns of fixed widths (580 pixels).
        Open(c.rows, std::string(c.attrs) + R"( canSwapItem="0")", c.width, 400, "");
        EXPECT_EQ(lv_->HasScrollBar(true), c.vBar);
        EXPECT_EQ(lv_->HasScrollBar(false), c.hBar);
        if (!c.hBar) {
            EXPECT_EQ(lv_->GetScrollPos(false), 0);
        }
        // Bringing the last row into view must move the vertical position even when its bar is
        // hidden. Five rows fit in 370 pixels, so those lists do not scroll.
        lv_->EnsureVisible(c.rows - 1);
        EXPECT_EQ(lv_->GetScrollPos(true) > 0, c.scrolls);
        EXPECT_EQ(lv_->HasScrollBar(true), c.vBar) << "bringing a row into view shows no forbidden bar";
        TearDown();
        SetUp();
    }
}

TEST_F(McListViewExTest, TheBandIsDrawnInItsColourAndAlpha) {
    struct Case {
        const char* attrs;
        std::uint32_t fill;    // 0xRRGGBB inside the band, over white
        std::uint32_t border;  // on its edge
    };
    const Case cases[] = {
        {"", 0xFFFFFF, 0xFFFFFF},  // the default colour is transparent
        // Opaque blue at 88/256: alpha 87 over white.
        {R"(colorDropBk="#0000FF" dropBkAlpha="88")", 0xA8A8FF, 0x0000FF},
        {R"(colorDropBk="#0000FF" dropBkAlpha="255")", 0x0000FF, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        Open(3, c.attrs);
        // The band is drawn in empty list area below the three rows, 100 pixels tall and 200 wide,
        // so it lies over white.
        SOUI::CPoint from = BelowRows(20), to = BelowRows(120);
        to.x += 200;
        Press(from);
        MoveHeld(to);
        SOUI::IBitmap* bmp = host_->RenderToBitmap();
        // Allows up to 3 per channel.
        auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int s = 0; s < 24; s += 8)
                if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 3) return false;
            return true;
        };
        // The fill is sampled 50 pixels inside the band, and the edge on its top row. Over white,
        // alpha 87 leaves red and green at 255 − 87 = 168, which is 0xA8.
        std::uint32_t fill = bmp->GetPixel(from.x + 100, from.y + 50) & 0xFFFFFF;
        std::uint32_t edge = bmp->GetPixel(from.x + 100, from.y) & 0xFFFFFF;
        EXPECT_TRUE(near(fill, c.fill)) << std::hex << fill;
        EXPECT_TRUE(near(edge, c.border)) << std::hex << edge;
        bmp->Release();
        Release(to);
        bmp = host_->RenderToBitmap();
        EXPECT_EQ(bmp->GetPixel(from.x + 100, from.y + 50) & 0xFFFFFF, 0xFFFFFFu) << "the band goes with the release";
        bmp->Release();
        TearDown();
        SetUp();
    }
}

TEST_F(McListViewExTest, ALongListKeepsAScreenOfRowPanels) {
    Open(10'000, R"(canSwapItem="0")");
    // (400 − 30) / 30 = 12 whole rows under the 30-pixel header, plus 2 for rows cut at the top
    // and bottom: 14.
    int perScreen = (400 - 30) / 30 + 2;  // rows that can be partly in view at once
    // A whole-list selection costs no more per row than a small one.
    adapter_->SetAnchorSel(0);
    adapter_->SelectRangeFromAnchor(9'999);
    // The list is 10000 * 30 = 300000 pixels tall with 370 in view, so 299630 is the last
    // position, and 15 leaves the top row partly scrolled.
    for (int pos : {0, 15, 3'000, 150'000, 299'630, 77'777, 0}) {
        lv_->SetScrollPos(true, pos);
        SOUI::IBitmap* bmp = host_->RenderToBitmap();
        bmp->Release();
        EXPECT_LE(lv_->GetShownCount(), perScreen);
        EXPECT_LE(lv_->GetShownCount() + lv_->GetRecycledCount(), perScreen);
        for (int i = lv_->GetFirstVisibleItem(); i < lv_->GetFirstVisibleItem() + lv_->GetShownCount(); ++i)
            EXPECT_TRUE(lv_->GetItemPanel(i)->IsChecked()) << i;
    }
    // Across all this scrolling, no more panels were ever made than one screen holds, so panels
    // are reused.
    EXPECT_LE(lv_->GetPanelsCreated(), perScreen);
    EXPECT_EQ(lv_->GetScrollPos(true), 0);
    // A position far past the end stops at the last rows.
    lv_->SetScrollPos(true, 1 << 30);
    EXPECT_EQ(lv_->GetFirstVisibleItem() + lv_->GetShownCount(), 10'000) << "the end is reachable";
}

TEST_F(McListViewExTest, MouseMessagesAreLeftAloneWithoutAnAdapter) {
    Open(5);
    // The adapter is taken off the list, but adapter_ still holds it, so Sel() reads a selection
    // the gestures never reach.
    ASSERT_TRUE(lv_->SetAdapter(nullptr));
    Press(SOUI::CPoint(100, 100));
    MoveHeld(SOUI::CPoint(100, 200));
    Release(SOUI::CPoint(100, 200));
    EXPECT_FALSE(lv_->IsBandActive());
    EXPECT_TRUE(Sel().empty());
}

}  // namespace
