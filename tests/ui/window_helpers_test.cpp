// Helpers on element trees, on the headless kit: text shortened in the middle to an element's
// width, drop-target registration order, and edit boxes without a context menu.
#include <cstring>
#include <string>
#include <vector>

#include "ui/window_helpers.h"

#include "platform/kit/combobox.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;

namespace {

// Adds nothing to the kit fixture; the tests take MakeHost and the headless kit from it.
class WindowHelpers : public pressa::test::KitTest {};

// Each case sets a width and padding and then checks for one of three results: unchanged,
// shortened around one "...", or empty. The cases at full and at full + 1 show the text stays
// whole only when the room is strictly wider than its measured width. Padding 4 at full + 1 shows
// that padding is taken from that room.
TEST_F(WindowHelpers, EllipsizeShortensInTheMiddleToTheTextArea) {
    const SStringW text = L"/home/user/图片/a rather long folder name/photo.jpg";
    auto host = MakeHost(R"(<SOUI width="800" height="100"><root>
        <text name="t" pos="0,0,@100,@20"/>
        </root></SOUI>)");
    SWindow* t = host->FindChildByName(L"t");
    ASSERT_NE(t, nullptr);
    const int full = t->MeasureText(text).cx;
    const int dots = t->MeasureText(L"...").cx;
    // With the text wider than three sets of dots, half its width is still wider than the dots, so
    // the half case lands in the shortened branch and not the empty one.
    ASSERT_GT(full, 3 * dots);

    struct Case {
        const char* name;
        int width;
        const char* padding;
        const char* expect;  // "same", "short" or "empty"
    };
    const Case cases[] = {
        {"wider than the text", full + 1, "0", "same"},     {"exactly as wide", full, "0", "short"},
        {"padding eats the room", full + 1, "4", "short"},  {"half as wide", full / 2, "0", "short"},
        {"narrower than the dots", dots - 1, "0", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding is widened byte by byte, which holds because every padding string here is
        // ASCII digits.
        t->SetAttribute(L"padding", SStringW(std::wstring(c.padding, c.padding + std::strlen(c.padding))));
        t->Move(CRect(0, 0, c.width, 20));
        SStringW got = EllipsizeWindowText(text, t);
        std::string expect = c.expect;
        if (expect == "same") {
            EXPECT_EQ(got, text);
        } else if (expect == "empty") {
            EXPECT_TRUE(got.empty());
        } else {
            // A shortened result keeps a head and a tail of the original around the first "...".
            // For example, with the dots at index 10, the first 10 units must match the text's
            // first 10, and everything after the dots must match the text's last units of the same
            // count.
            size_t at = got.find(L"...");
            ASSERT_NE(at, std::wstring::npos);
            EXPECT_LT(got.size(), text.size());
            EXPECT_EQ(text.substr(0, at), got.substr(0, at));
            std::wstring tail = got.substr(at + 3);
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
            // The shortened text must fit the element's text area, with 2 pixels of slack allowed.
            EXPECT_LE(t->MeasureText(got).cx, t->GetChildrenLayoutRect().Width() + 2);
        }
    }
}

// The third argument sets the room to fit. In a 600-pixel element, half the text's width still
// shortens it, and a room of 1, narrower than the dots, empties it.
TEST_F(WindowHelpers, EllipsizeToAGivenRoomIgnoresTheElementsWidth) {
    const SStringW text = L"/home/user/音乐/a rather long folder name/";
    auto host = MakeHost(R"(<SOUI width="800" height="100"><root>
        <text name="t" pos="0,0,@600,@20"/>
        </root></SOUI>)");
    SWindow* t = host->FindChildByName(L"t");
    ASSERT_NE(t, nullptr);
    t->Move(CRect(0, 0, 600, 20));
    const int full = t->MeasureText(text).cx;
    // The whole text fits the element, so any shortening below can come only from the given room.
    ASSERT_LT(full, 600);
    EXPECT_EQ(EllipsizeWindowText(text, t, full + 1), text);
    const SStringW half = EllipsizeWindowText(text, t, full / 2);
    EXPECT_NE(half.find(L"..."), std::wstring::npos);
    EXPECT_LE(t->MeasureText(half).cx, full / 2 + 2);
    EXPECT_TRUE(EllipsizeWindowText(text, t, 1).empty());
}

// A host side that only records drop-target registrations.
class RecordingContainer : public ISwndContainer {
public:
    HWND GetHostHwnd() override { return nullptr; }
    void OnInvalidate(const CRect&) override {}
    void OnRequestLayout() override {}
    bool OnFireEvent(EventArgs&) override { return false; }
    SWND GetFocus() override { return 0; }
    void OnSetSwndFocus(SWND) override {}
    SWND OnGetSwndCapture() override { return 0; }
    SWND OnSetSwndCapture(SWND) override { return 0; }
    bool OnReleaseSwndCapture() override { return false; }
    SWND GetHover() override { return 0; }
    bool RegisterTimer(SWND, char, UINT) override { return false; }
    void UnregisterTimer(SWND, char) override {}
    // Records each registration's element name and target in call order, so the test can check the
    // order of the walk; it always reports success.
    bool RegisterDragDrop(SWND swnd, IDropTarget* target) override {
        order.push_back(SWindow::GetWindowFromSwnd(swnd)->GetName());
        targets.push_back(target);
        return true;
    }
    bool RevokeDragDrop(SWND) override { return false; }
    void RegisterAccel(DWORD, SWND) override {}
    void UnregisterAccel(DWORD, SWND) override {}
    SStringW GetTranslatorContext() override { return {}; }
    void OnUpdateCursor() override {}
    void OnWindowDestroyed(SWND) override {}

    std::vector<SStringW> order;
    std::vector<IDropTarget*> targets;
};

// Every method returns 0; the test only compares this object's address with what the container
// received.
class NullDropTarget : public TObjRefImpl<IDropTarget> {
public:
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return 0; }
    HRESULT DragOver(DWORD, POINTL, DWORD*) override { return 0; }
    HRESULT DragLeave() override { return 0; }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return 0; }
};

// Answers to the class name "edit" besides the base window's names, so it passes for an edit box
// without being one.
class FakeEdit : public SWindow {
public:
    bool IsClass(const wchar_t* name) const override {
        return std::wcscmp(name, L"edit") == 0 || SWindow::IsClass(name);
    }
};

// The expected order puts children before their parent and siblings in creation order: a1, then
// a2x before a2, then a, then b, with root last.
TEST_F(WindowHelpers, DropTargetGoesToEveryElementChildrenFirstRootLast) {
    RecordingContainer container;
    SWindow* root = new SWindow;
    root->SetName(L"root");
    root->SetContainer(&container);
    root->CreateChildren(
        LR"(<window name="a"><window name="a1"/><window name="a2"><window name="a2x"/></window></window>)");
    root->CreateChildren(LR"(<window name="b"/>)");
    NullDropTarget target;
    RegisterDropTargetTree(root, &target);
    EXPECT_EQ(container.order, (std::vector<SStringW>{L"a1", L"a2x", L"a2", L"a", L"b", L"root"}));
    for (IDropTarget* t : container.targets) EXPECT_EQ(t, &target);
    root->SetContainer(nullptr);
    root->Release();
}

TEST_F(WindowHelpers, EditBoxesCancelTheirContextMenuOthersDoNot) {
    SWindow* root = new SWindow;
    auto* edit = new FakeEdit;
    auto* deepEdit = new FakeEdit;
    auto* plain = new SWindow;
    root->InsertChild(edit);
    root->InsertChild(plain);
    plain->InsertChild(deepEdit);
    // The tree has no host; the edit nested under a plain window checks that the helper looks
    // below elements that are not edits.
    DisableEditContextMenu(root);
    EXPECT_TRUE(edit->FireCtxMenu(CPoint(1, 1)));
    EXPECT_TRUE(deepEdit->FireCtxMenu(CPoint(1, 1)));
    EXPECT_FALSE(plain->FireCtxMenu(CPoint(1, 1)));
    EXPECT_FALSE(root->FireCtxMenu(CPoint(1, 1)));
    root->Release();
}

// In-range indexes are accepted and leave the selection alone. Out-of-range ones, negative or at
// least the count, are refused and move the selection to item 0.
TEST_F(WindowHelpers, ComboSelectionOutsideTheItemsFallsBackToTheFirstItem) {
    auto host = MakeHost(R"(<SOUI width="300" height="200"><root>
        <combobox name="cb" pos="10,10,@150,@28"><items><item text="低"/><item text="中"/><item text="高"/></items></combobox>
        </root></SOUI>)");
    auto* combo = host->FindChildByName2<SComboBox>(L"cb");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    struct Case {
        int index;
        bool accepted;
        int selectedAfter;
    };
    // Index 0 is accepted yet the selection stays at 1, so the validator checks the index without
    // applying it.
    const Case cases[] = {{0, true, 1}, {2, true, 1}, {-1, false, 0}, {3, false, 0}, {99, false, 0}};
    for (const Case& c : cases) {
        combo->SetCurSel(1);
        EventCBSelChange change(combo);
        change.nCurSel = c.index;
        EXPECT_EQ(ValidateComboSelection(&change), c.accepted) << c.index;
        EXPECT_EQ(combo->GetCurSel(), c.selectedAfter) << c.index;
    }
    // An event whose sender is not a combo box is refused.
    SWindow notACombo;
    EventCBSelChange stray(&notACombo);
    EXPECT_FALSE(ValidateComboSelection(&stray));
}

}  // namespace
