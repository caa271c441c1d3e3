// Placement of elements: anchor "pos" forms, boxes, wrapping, includes and relayout.
#include <string>
#include <vector>

#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::test::Rect;

namespace {

// Adds nothing to KitTest: each test gets a headless application and its own resource folder.
class Layout : public pressa::test::KitTest {};

struct PosCase {
    // Spliced into the layout as written, between siblings "a" and "b".
    const char* attrs;   // attributes of the element under test
    const char* expect;  // its rectangle in a 400 x 300 parent at (0,0)
};

// Sibling "a" sits at 10,10,60,30; sibling "b" (after the element) at 300,0,310,10.
const PosCase kPosCases[] = {
    {R"(pos="10,20,110,70")", "10,20,110,70"},
    {R"(pos="10,10,-10,-10")", "10,10,390,290"},
    {R"(pos="-100,-50,-0,-0")", "300,250,400,300"},
    {R"(pos="|-50,|-25,|50,|25")", "150,125,250,175"},
    {R"(pos="25%,50%,75%,100%")", "100,150,300,300"},
    {R"(pos="%25,%50,%75,%100")", "100,150,300,300"},
    {R"(pos="10,10,@30,@40")", "10,10,40,50"},
    {R"(pos="[5,10,@20,@20")", "65,10,85,30"},
    {R"(pos="{0,[5,@10,@10")", "10,35,20,45"},
    {R"(pos="]-5,0,@10,@10")", "295,0,305,10"},
    {R"(pos="}0,0,@10,@10")", "310,0,320,10"},
    {R"(pos="10,10" size="30,20")", "10,10,40,30"},
    {R"(pos="10,10" width="30" height="20")", "10,10,40,30"},
    {R"(pos="0,0" size="-2,-2")", "0,0,400,300"},
    {R"(pos="100,100" size="-2,50")", "100,100,400,150"},
    {R"(pos="|0,|0" size="40,20" offset="-0.5,-0.5")", "180,140,220,160"},
    {R"(pos="|0,|0" size="80,80" offset="-0.5,-0.7")", "160,94,240,174"},
    {R"(pos="10,10,@5,@5" minsize="20,30")", "10,10,30,40"},
    {R"(pos="50,50,20,20")", "50,50,50,50"},
    {R"(size="30,20")", "0,0,30,20"},
};

// Every case lays out the same three siblings, so "[" and "{" measure from "a" (the previous
// sibling) and "]" and "}" from "b" (the next one).
TEST_F(Layout, AnchorPositionsResolveToRectangles) {
    for (const PosCase& c : kPosCases) {
        SCOPED_TRACE(c.attrs);
        // Traces: "[5" starts 5 after a's right edge 60, so 65, and @20 makes it 20 wide, 65..85;
        // "{0,[5" takes a's left 10 and a's bottom 30 plus 5, so 10,35; "]-5" is b's left 300 less
        // 5; an offset of -0.5,-0.7 on an 80 x 80 box at the centre 200,150 moves it by 40 and 56,
        // giving 160,94.
        std::string xml = std::string(R"(<SOUI width="400" height="300"><root>)") +
                          R"(<window name="a" pos="10,10,@50,@20"/>)" + "<window name=\"t\" " + c.attrs + "/>" +
                          R"(<window name="b" pos="300,0,@10,@10"/></root></SOUI>)";
        // Each case writes its layout under the same resource name "pos_case" and destroys its
        // host before the next.
        auto host = MakeHost(xml, "pos_case");
        SWindow* t = host->FindChildByName(L"t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Rect(t->GetWindowRect()), c.expect);
        host->DestroyWindow();
        app_->RemoveResProvider(nullptr);
    }
}

// "[" chains each element to the visible sibling before it: logo ends at 12+30=42, so title starts
// at 42+20=62 and ends at 162, where tail starts.
TEST_F(Layout, SiblingReferencesSkipHiddenSiblingsAndFollowTheirChanges) {
    auto host = MakeHost(R"(<SOUI width="400" height="300"><root>
        <window name="logo" pos="12,5,@30,@30"/>
        <text name="title" pos="[20,5,@100,@20"/>
        <window name="tail" pos="[0,5,@10,@10"/>
      </root></SOUI>)");
    SWindow* title = host->FindChildByName(L"title");
    EXPECT_EQ(Rect(title->GetWindowRect()), "62,5,162,25");
    EXPECT_EQ(Rect(host->FindChildByName(L"tail")->GetWindowRect()), "162,5,172,15");
    // Hiding the logo: the title now measures from the parent's left edge, and so on down
    // the chain.
    host->FindChildByName(L"logo")->SetVisible(FALSE, TRUE);
    // Hiding asks for no immediate relayout here; the rectangles are read after laying out
    // explicitly.
    host->UpdateLayoutNow();
    EXPECT_EQ(Rect(title->GetWindowRect()), "20,5,120,25");
    EXPECT_EQ(Rect(host->FindChildByName(L"tail")->GetWindowRect()), "120,5,130,15");
}

// With a default unit of dp, unit-less padding, margin and positions scale while explicit px
// values do not.
TEST_F(Layout, PaddingMarginAndDpUnitsShrinkTheChildArea) {
    SLayoutSize::setDefUnit(SLayoutSize::dp);
    auto host = MakeHost(R"(<SOUI width="400" height="300"><root>
        <window name="p" pos="0,0,-0,-0" padding="10,20,30,40" margin="1">
          <window name="c" pos="0,0,-0,-0"/>
          <window name="d" pos="5dp,5px,@10,@10"/>
        </window></root></SOUI>)");
    // Margin 1 plus padding 10,20,30,40: left 1+10=11, top 1+20=21, right 400-1-30=369, bottom
    // 300-1-40=259.
    EXPECT_EQ(Rect(host->FindChildByName(L"c")->GetWindowRect()), "11,21,369,259");
    // At 150 every unit-less size grows by half, so d is 15 x 15 instead of 10 x 10.
    host->SetScale(150);
    // Sizes without a unit take the default unit (dp here) and scale; px stays.
    EXPECT_EQ(Rect(host->FindChildByName(L"d")->GetWindowRect()), "25,37,40,52");
}

struct BoxCase {
    const char* name;
    const char* layout;  // the box element with its children
    // Pairs of element name and its expected rectangle, relative to the root at 0,0.
    std::vector<std::pair<const char*, const char*>> expect;
};

// Traces: weights 1:3 split 200 into 50 and 150; the spring takes 300-76-76-10=138, so "no" starts
// at 138, and centre gravity puts the 30 pixel buttons at (40-30)/2=5; the wrapping box is
// 5+80+5=90 wide and 5+20+30+5=60 high; in "vbox extend", a's extend of 5 below and an interval of
// 10 start b at 25+5+10=40.
const BoxCase kBoxCases[] = {
    {"vbox sizes and fill",
     R"(<window name="box" pos="0,0,@200,@300" layout="vbox">
          <window name="a" size="-2,30"/><window name="b" size="100,-2"/><window name="c" size="50,40"/></window>)",
     {{"a", "0,0,200,30"}, {"b", "0,30,100,260"}, {"c", "0,260,50,300"}}},
    {"hbox weights",
     R"(<window name="box" pos="0,0,@200,@100" layout="hbox">
          <window name="a" size="0,-2" weight="1"/><window name="b" size="0,-2" weight="3"/></window>)",
     {{"a", "0,0,50,100"}, {"b", "50,0,200,100"}}},
    {"hbox gravity centre",
     R"(<window name="box" pos="0,0,@200,@100" layout="hbox" gravity="center">
          <window name="a" size="20,20"/><window name="b" size="30,40" layout_gravity="bottom"/></window>)",
     {{"a", "0,40,20,60"}, {"b", "20,60,50,100"}}},
    {"vbox extend and interval",
     R"(<window name="box" pos="0,0,@200,@300" layout="vbox" interval="10">
          <window name="a" size="-2,20" extend="10,5,10,5"/><window name="b" size="-2,20"/></window>)",
     {{"a", "10,5,190,25"}, {"b", "0,40,200,60"}}},
    {"spring pushes buttons right",
     R"(<window name="box" pos="0,0,@300,@40" layout="hbox" gravity="center">
          <window name="spring" size="0,0" weight="1"/><button name="no" size="76,30"/>
          <button name="ok" size="76,30" extend_left="10"/></window>)",
     {{"no", "138,5,214,35"}, {"ok", "224,5,300,35"}}},
    {"hidden children take no room",
     R"(<window name="box" pos="0,0,@100,@100" layout="vbox">
          <window name="a" size="-2,20" visible="0"/><window name="b" size="-2,20"/></window>)",
     {{"b", "0,0,100,20"}}},
    {"wrapping box measures its content",
     R"(<window name="box" pos="10,10" size="-1,-1" layout="vbox" padding="5">
          <window name="a" size="50,20"/><window name="b" size="80,30"/></window>)",
     {{"box", "10,10,100,70"}, {"b", "15,35,95,65"}}},
    {"minimum size wins",
     R"(<window name="box" pos="0,0,@200,@100" layout="hbox">
          <button name="a" size="20,10" minWidth="76" minHeight="30"/></window>)",
     {{"a", "0,0,76,30"}}},
};

// Each case builds a new host under the resource name "box_case" and destroys it before the next.
TEST_F(Layout, BoxesPlaceChildrenInOrder) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        auto host =
            MakeHost(std::string(R"(<SOUI width="400" height="300"><root>)") + c.layout + "</root></SOUI>", "box_case");
        for (const auto& [name, rect] : c.expect) {
            SWindow* w = host->FindChildByName(SOUI::S_CA2W(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(Rect(w->GetWindowRect()), rect) << name;
        }
        host->DestroyWindow();
    }
}

// The include's children are placed under the element holding the include, so inner measures from
// holder's 10,10 and lands at 15,15.
TEST_F(Layout, IncludeLendsTheChildrenOfAnotherLayout) {
    AddResources(
        {{"LAYOUT:part",
          R"(<include><window name="inner" pos="5,5,@10,@10"/><text name="t2" pos="0,20">x</text></include>)"}});
    auto host = MakeHost(R"(<SOUI width="100" height="100"><root>
        <window name="holder" pos="10,10,-10,-10"><include src="layout:part"/></window></root></SOUI>)");
    SWindow* inner = host->FindChildByName(L"inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParent(), host->FindChildByName(L"holder"));
    EXPECT_EQ(Rect(inner->GetWindowRect()), "15,15,25,25");
    EXPECT_NE(host->FindChildByName(L"t2"), nullptr);
}

// Growing a from 20 to 50 high moves everything after it in the vbox down by 30.
TEST_F(Layout, AttributesChangedAtRunTimeRelayOut) {
    auto host = MakeHost(R"(<SOUI width="200" height="200"><root layout="vbox">
        <window name="a" size="-2,20"/><text name="b" size="-1,-1">hi</text><window name="c" size="-2,20"/></root></SOUI>)");
    SWindow* a = host->FindChildByName(L"a");
    SWindow* c = host->FindChildByName(L"c");
    int cTop = c->GetWindowRect().top;
    EXPECT_EQ(a->SetAttribute(L"size", L"-2,50"), S_OK);
    host->UpdateLayoutNow();
    EXPECT_EQ(c->GetWindowRect().top, cTop + 30);
    // A wrapping text grows with a longer text and pushes its followers down.
    SWindow* b = host->FindChildByName(L"b");
    int w1 = b->GetWindowRect().Width();
    b->SetWindowText(L"a much longer line of text");
    host->UpdateLayoutNow();
    EXPECT_GT(b->GetWindowRect().Width(), w1);
    // With multiple lines and a fixed width of 40 the text wraps, so it grows taller and pushes c
    // further down.
    b->SetAttribute(L"multiLines", L"1");
    b->SetAttribute(L"width", L"40");
    host->UpdateLayoutNow();
    EXPECT_EQ(b->GetWindowRect().Width(), 40);
    EXPECT_GT(c->GetWindowRect().top, cTop + 30 + 20) << "the wrapped text is taller";
}

// Scales are clamped to 100..300 and rounded down to steps of 25: 149 gives 125, 350 gives 300, 90
// gives 100.
TEST_F(Layout, ScaleStepsNormalise) {
    const std::pair<int, int> cases[] = {{90, 100},  {100, 100}, {110, 100}, {130, 125}, {149, 125},
                                         {150, 150}, {299, 275}, {300, 300}, {350, 300}};
    for (auto [in, out] : cases) EXPECT_EQ(NormalizeScale(in), out) << in;
}

}  // namespace
