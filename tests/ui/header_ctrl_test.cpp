// The two header controls: columns that share the width by weight ("ctrlheader") or by
// proportion ("header2"), locked against resizing when they follow the width, at other
// display scales, the first column's title, the dividers they draw, and a list whose
// columns follow its header.
#include "tests/ui/list_fixture.h"

using namespace pressa::test;

namespace {

// Builds on ListTest, whose host_ this fixture reuses to hold one header per case.
class HeaderTest : public ListTest {
public:
    // A host holding one header element of `width` pixels; answers the header.
    // The element's size="10,30" becomes `width` pixels wide.
    SOUI::SHeaderCtrl* OpenHeader(std::string element, int width = 900) {
        // Only the first placeholder is replaced, and 12 is the length of size="10,30", so the
        // header comes out `width` pixels wide and 30 high.
        auto at = element.find(R"(size="10,30")");
        if (at != std::string::npos) element.replace(at, 12, "size=\"" + std::to_string(width) + ",30\"");
        // The host layout is registered again on every call, which is why each case rebuilds the
        // fixture before opening the next header.
        AddLayouts({{"LAYOUT:header_host",
                     R"(<SOUI name="header_host" width="1200" height="200"><root colorBkgnd="#FFFFFF">)" + element +
                         "</root></SOUI>"}});
        host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:header_host");
        host_->Create(nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        // Lays out at once so the column widths are already computed when the caller reads them.
        host_->UpdateLayoutNow();
        return host_->FindChildByName2<SOUI::SHeaderCtrl>(L"hdr");
    }
    static std::vector<int> Widths(SOUI::SHeaderCtrl* hdr) {
        std::vector<int> w;
        // Pixel widths in column order, the form every expectation below compares against.
        for (int i = 0; i < hdr->GetItemCount(); ++i) w.push_back(hdr->GetItemWidth(i));
        return w;
    }
};

// The module pages' header: a weighted name column and four fixed ones (742 units).
std::string PageHeader(const std::string& attrs) {
    // The layout widths add up to 742 units, and only the first column carries a weight, so it
    // alone absorbs free or missing width.
    return R"(<ctrlheader name="hdr" pos="0,0" size="10,30" )" + attrs + R"(><items>
        <item width="260" weight="1">文件名称</item><item width="88">原文件大小</item>
        <item width="88">压缩后大小</item><item width="188">状态</item><item width="118">操作</item>
      </items></ctrlheader>)";
}

TEST_F(HeaderTest, WeightedColumnsShareTheFreeWidth) {
    struct Case {
        const char* what;
        std::string element;
        int width;
        int scale;
        std::vector<int> widths;  // pixels
    };
    // At 100 % the 900-pixel header leaves 900 - 742 = 158 pixels free, so the name column grows
    // from 260 to 418; at 700 it is 42 short and shrinks to 218. At 150 % the fixed columns become
    // 132, 132, 282 and 177, leaving 900 - 723 = 177 for the name column.
    const Case cases[] = {
        {"wider than the columns", PageHeader(R"(matchParent="1")"), 900, 100, {418, 88, 88, 188, 118}},
        {"narrower: the weighted column gives way",
         PageHeader(R"(matchParent="1")"),
         700,
         100,
         {218, 88, 88, 188, 118}},
        {"weightEx keeps its layout width",
         PageHeader(R"(matchParent="1" weightEx="1")"),
         700,
         100,
         {260, 88, 88, 188, 118}},
        {"without matchParent the widths are the layout's", PageHeader(""), 900, 100, {260, 88, 88, 188, 118}},
        // 900 px at 150 % are 600 units: 142 units short; the name column is 118 units.
        {"at 150 %", PageHeader(R"(matchParent="1")"), 900, 150, {177, 132, 132, 282, 177}},
        {"two weighted columns share 100 units as 34 and 66",
         R"(<ctrlheader name="hdr" pos="0,0" size="10,30" matchParent="1"><items>
              <item width="100" weight="1">a</item><item width="50">b</item><item width="100" weight="2">c</item>
            </items></ctrlheader>)",
         350,
         100,
         {134, 50, 166}},
        {"no weighted column: nothing moves",
         R"(<ctrlheader name="hdr" pos="0,0" size="10,30" matchParent="1"><items>
              <item width="100">a</item><item width="50">b</item></items></ctrlheader>)",
         900,
         100,
         {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SOUI::SHeaderCtrl* hdr = OpenHeader(c.element, c.width);
        ASSERT_NE(hdr, nullptr);
        // The scale is sent after layout, and the widths are then read in pixels at that scale.
        if (c.scale != 100) hdr->SDispatchMessage(SOUI::UM_SETSCALE, static_cast<WPARAM>(c.scale));
        EXPECT_EQ(Widths(hdr), c.widths);
        // Each case tears down and rebuilds the fixture so the next header starts in a fresh host.
        TearDown();
        SetUp();
    }
}

TEST_F(HeaderTest, ProportionalColumnsShareTheWholeWidth) {
    struct Case {
        std::vector<int> layout;
        int width;
        std::vector<int> widths;
    };
    // Layout widths act as proportions of the header width: 1, 1, 2 in 400 pixels is 100 per part;
    // 100, 100 in 333 is 166.5 each, split as 167 and 166 so the sum stays 333; columns of width 0
    // stay at 0.
    const Case cases[] = {
        {{1, 1, 2}, 400, {100, 100, 200}},
        {{1, 2}, 100, {34, 66}},
        {{0, 30, 0, 10}, 200, {0, 150, 0, 50}},  // the first column with a width takes the remainder
        {{100, 100}, 333, {167, 166}},
    };
    for (const Case& c : cases) {
        std::string items;
        for (int w : c.layout) items += "<item width=\"" + std::to_string(w) + "\">列</item>";
        SCOPED_TRACE(items + " in " + std::to_string(c.width));
        SOUI::SHeaderCtrl* hdr = OpenHeader(
            R"(<header2 name="hdr" pos="0,0" size="10,30" matchParent="1"><items>)" + items + "</items></header2>",
            c.width);
        ASSERT_NE(hdr, nullptr);
        EXPECT_EQ(Widths(hdr), c.widths);
        TearDown();
        SetUp();
    }
}

TEST_F(HeaderTest, MatchedColumnsCannotBeResizedByTheUser) {
    struct Case {
        const char* element;
        bool fixed;
    };
    const Case cases[] = {
        {R"(<ctrlheader name="hdr" pos="0,0" size="10,30" matchParent="1" fixWidth="0"><items><item width="100" weight="1">a</item><item width="100">b</item></items></ctrlheader>)",
         true},
        {R"(<header2 name="hdr" pos="0,0" size="10,30" matchParent="1" fixWidth="0"><items><item width="100">a</item><item width="100">b</item></items></header2>)",
         true},
        {R"(<ctrlheader name="hdr" pos="0,0" size="10,30" fixWidth="0"><items><item width="100">a</item><item width="100">b</item></items></ctrlheader>)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        SOUI::SHeaderCtrl* hdr = OpenHeader(c.element, 400);
        ASSERT_NE(hdr, nullptr);
        // fixWidth="0" is overridden whenever matchParent is set; only the header without
        // matchParent keeps the attribute's value.
        EXPECT_EQ(static_cast<bool>(hdr->IsFixWidth()), c.fixed);
        std::vector<int> before = Widths(hdr);
        // Drag the first column's right edge 40 pixels to the right.
        SOUI::CRect first = hdr->GetItemRect(0);
        // The drag runs from one pixel inside the edge to 39 past it, which is 40 pixels, the
        // growth a resizable first column must show.
        TestDriver(host_.get()).Drag(SOUI::CPoint(first.right - 1, 15), SOUI::CPoint(first.right + 39, 15));
        std::vector<int> after = Widths(hdr);
        if (c.fixed) EXPECT_EQ(after, before);
        else EXPECT_EQ(after[0], before[0] + 40);
        EXPECT_NE(hdr->GetCursorAt(SOUI::CPoint(first.right, 15)), L"sizewe") << "no resize cursor over the edges";
        TearDown();
        SetUp();
    }
}

TEST_F(HeaderTest, ClassNamesAndTheFirstColumnsTitle) {
    SOUI::SHeaderCtrl* hdr = OpenHeader(PageHeader(""));
    ASSERT_NE(hdr, nullptr);
    // The header answers its own class and its bases header and window, but not its sibling
    // header2.
    EXPECT_STREQ(hdr->GetObjectClass(), L"ctrlheader");
    EXPECT_TRUE(hdr->IsClass(L"ctrlheader"));
    EXPECT_TRUE(hdr->IsClass(L"header"));
    EXPECT_TRUE(hdr->IsClass(L"window"));
    EXPECT_FALSE(hdr->IsClass(L"header2"));
    auto* ctrl = static_cast<SCtrlHeaderCtrl*>(hdr);
    EXPECT_TRUE(ctrl->SetItemText(0, L"图片名称"));
    EXPECT_EQ(hdr->GetItemText(0), L"图片名称");
    EXPECT_EQ(hdr->GetItemText(1), L"原文件大小");

    // The name is asked for with a capital letter, yet the created window reports the lower-case
    // header2.
    SOUI::SWindow* made = app_->CreateWindowByName(L"Header2");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetObjectClass(), L"header2");
    EXPECT_TRUE(made->IsClass(L"header"));
    // The window is held by reference count; Release drops the reference this test took.
    made->Release();

    auto* empty = new SCtrlHeaderCtrl;
    // A text for an index that has no item is refused instead of adding an item.
    EXPECT_FALSE(empty->SetItemText(0, L"文件名称")) << "a header without items";
    empty->Release();
}

TEST_F(HeaderTest, DividersAreDrawnBetweenColumns) {
    struct Case {
        const char* attrs;
        bool right;  // a divider after the last column
    };
    // "false" as text turns the last divider off, just as leaving the attribute out does.
    const Case cases[] = {{"", false}, {R"(dividerRight="1")", true}, {R"(dividerRight="false")", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        SOUI::SHeaderCtrl* hdr = OpenHeader(
            std::string(R"(<ctrlheader name="hdr" pos="0,0" size="10,30" dividerSkin="gs_list_divider" )") + c.attrs +
                R"(><items><item width="100">a</item><item width="120">b</item></items></ctrlheader>)",
            400);
        ASSERT_NE(hdr, nullptr);
        SOUI::IBitmap* bmp = host_->RenderToBitmap();
        // Row 15 is the middle of the 30-pixel header; the alpha byte is masked off before
        // comparing with the divider color.
        auto isDivider = [&](int x) { return (bmp->GetPixel(x, 15) & 0xFFFFFF) == 0xE6E8EEu; };
        EXPECT_FALSE(isDivider(0)) << "none in front of the first column";
        // Columns of 100 and 120 pixels put the boundary at x = 100 and the last column's right
        // edge at x = 219.
        EXPECT_TRUE(isDivider(100)) << "one on the second column's left edge";
        EXPECT_FALSE(isDivider(101));
        EXPECT_EQ(isDivider(219), c.right);
        bmp->Release();
        TearDown();
        SetUp();
    }
}

TEST_F(HeaderTest, AListsColumnsFollowItsHeader) {
    Open(20, R"(canSwapItem="0")", 700);
    SOUI::SHeaderCtrl* hdr = lv_->GetHeaderCtrl();
    // 700 pixels less the vertical bar: the name column takes what the others leave.
    int client = lv_->GetClientRect().Width();
    // The two fixed columns take 120 + 160 = 280 pixels, so the first column gets whatever the
    // client width leaves beyond that.
    EXPECT_EQ(Widths(hdr), (std::vector<int>{client - 280, 120, 160}));
    SOUI::SItemPanel* row = lv_->GetItemPanel(0);
    ASSERT_NE(row, nullptr);
    SOUI::CRect col1 = row->FindChildByName(L"col1")->GetWindowRect();
    // The row's second column must start exactly where the header's second column starts.
    EXPECT_EQ(col1.left, row->GetWindowRect().left + client - 280);
    EXPECT_EQ(col1.Width(), 120);

    // Widening the host to 900 grows only the first column; the fixed 280 pixels stay as they are.
    host_->MoveWindow(0, 0, 900, 400);
    host_->UpdateLayoutNow();
    client = lv_->GetClientRect().Width();
    EXPECT_EQ(hdr->GetItemWidth(0), client - 280);
    col1 = lv_->GetItemPanel(0)->FindChildByName(L"col1")->GetWindowRect();
    EXPECT_EQ(col1.left, lv_->GetItemPanel(0)->GetWindowRect().left + client - 280);
    EXPECT_FALSE(lv_->HasScrollBar(false)) << "the columns fit the list exactly";
}

}  // namespace
