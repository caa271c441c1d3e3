// The result box: its answers for every way of ending it, its page, title and button, its
// size per DPI, and what a module does with its answer (the first output shown by the file
// manager).
#include "ui/dlg_tip_h.h"

#include <gio/gio.h>

#include <filesystem>

#include "platform/kit/tab_ctrl.h"
#include "services/paths.h"
#include "services/text.h"
#include "tests/support/fake_file_manager.h"
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;

namespace {

// Every test builds the same export-success box through ResultBox and runs it modally with
// RunModal.
class DlgTipHTest : public UiTest {
protected:
    // The box as every module builds it.
    static std::unique_ptr<SDlgTipH> ResultBox(const SStringW& okText = L"确认") {
        // Export-success mode with a title, a confirm text that may vary, and a cancel text.
        return std::make_unique<SDlgTipH>(SDlgTipH::kModeExportSuccess, L"", L"", L"导出成功", okText, L"取消");
    }
    static INT_PTR Run(SDlgTipH& box, const std::function<void(SDlgTipH&, TestDriver&)>& inside, HWND owner = nullptr) {
        return RunModal(box, inside, owner);
    }
};

TEST_F(DlgTipHTest, EveryWayOfEndingItGivesItsAnswer) {
    struct Case {
        const char* how;
        std::function<void(SDlgTipH&, TestDriver&)> act;
        INT_PTR expect;
    };
    // Only the button and Enter answer 1; every other close answers 8, and a close by the modal
    // stack answers 100.
    const Case cases[] = {
        {"the button", [](SDlgTipH&, TestDriver& d) { d.Click(L"btn_ok"); }, 1},
        {"Enter", [](SDlgTipH&, TestDriver& d) { d.Key(VK_RETURN); }, 1},
        {"the close button", [](SDlgTipH&, TestDriver& d) { d.Click(L"btn_close"); }, 8},
        {"Escape", [](SDlgTipH&, TestDriver& d) { d.Key(VK_ESCAPE); }, 8},
        {"a close request", [](SDlgTipH& b, TestDriver&) { ::PostMessage(b.m_hWnd, WM_CLOSE, 0, 0); }, 8},
        {"the window manager's close (Alt+F4)", [](SDlgTipH& b, TestDriver&) { b.OnNativeClose(); }, 8},
        {"closed by the modal stack", [](SDlgTipH& b, TestDriver&) { b.CloseDlg(); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto box = ResultBox();
        EXPECT_EQ(Run(*box, c.act), c.expect);
        // However the box ends, it leaves the modal stack empty.
        EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
    }
}

TEST_F(DlgTipHTest, TheResultPageWithItsTitleAndButton) {
    struct Case {
        const char* what;
        SStringW okText;
        SStringW button;
    };
    // The standard confirm text keeps the layout's own button text; any other text replaces it.
    const Case cases[] = {
        {"the callers' standard text keeps the layout's", L"确认", L"前往导出文件夹"},
        {"another text replaces it", L"打开文件夹", L"打开文件夹"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = ResultBox(c.okText);
        SStringW button, title, titlePos;
        bool logoShown = true, pageShown = false;
        int current = -1;
        SOUI::CRect caption, titleRc;
        Run(*box, [&](SDlgTipH& b, TestDriver& d) {
            auto* tab = b.FindChildByName2<SOUI::STabCtrl>(L"tab_page");
            current = tab->GetCurSel();
            // The box's page must be tab item 14, must be the current tab, and must be visible.
            pageShown = b.GetPage() && b.GetPage() == tab->GetItem(14) && b.GetPage()->IsVisible(TRUE);
            button = d.Find(L"btn_ok")->GetWindowText();
            title = d.Find(L"title_name")->GetWindowText();
            titlePos = d.Find(L"title_name")->GetAttribute(L"pos");
            titleRc = d.Find(L"title_name")->GetWindowRect();
            caption = d.Find(L"title_name")->GetParent()->GetWindowRect();
            logoShown = d.Find(L"imgLogo")->IsVisible(TRUE);
            d.Click(L"btn_close");
        });
        EXPECT_EQ(current, 14);
        EXPECT_TRUE(pageShown);
        EXPECT_EQ(button, c.button);
        EXPECT_EQ(title, L"导出成功");
        EXPECT_FALSE(logoShown);
        EXPECT_EQ(titlePos, L"[20,|0");
        EXPECT_EQ(titleRc.left - caption.left, 20) << "the title starts 20 pixels in, the hidden logo takes no room";
    }
}

TEST_F(DlgTipHTest, ItsOwnSizeAtEachScale) {
    struct Case {
        int scale;
        int width, height;
    };
    // 292×242 at 100 % scales to 438×363 at 150 % and 584×484 at 200 %.
    for (const Case& c : {Case{100, 292, 242}, Case{150, 438, 363}, Case{200, 584, 484}}) {
        SCOPED_TRACE(c.scale);
        SetDisplayScale(c.scale);
        auto box = ResultBox();
        SOUI::CRect rc, button, picture;
        Run(*box, [&](SDlgTipH& b, TestDriver& d) {
            rc = b.GetWindowRect();
            button = d.Find(L"btn_ok")->GetWindowRect();
            // The picture is the second child of the button's parent.
            picture = d.Find(L"btn_ok")->GetParent()->GetChildren()[1]->GetWindowRect();
            d.Click(L"btn_close");
        });
        EXPECT_EQ(rc.Width(), c.width);
        EXPECT_EQ(rc.Height(), c.height);
        // Sizes scale by integer arithmetic, e.g. 130 × 150 / 100 = 195.
        EXPECT_EQ(button.Width(), 130 * c.scale / 100);
        EXPECT_EQ(button.Height(), 32 * c.scale / 100);
        EXPECT_EQ(picture.Width(), 114 * c.scale / 100);
        EXPECT_EQ(button.top - picture.bottom, 18 * c.scale / 100);
        EXPECT_LE(button.bottom, rc.Height()) << "the button stays inside the box";
    }
}

// What a module does with the answer: on 1 the first output is shown selected by the file
// manager; closed, nothing is shown.
TEST_F(DlgTipHTest, TheAnswerLeadsToTheFirstOutput) {
    // Stands in for the file manager's bus and records each request to show items.
    pressa::test::FakeFileManagerBus bus;
    ASSERT_TRUE(bus.ok());
    pressa::test::TempDir out;
    auto first = out.write("导出/a.jpg", "x");
    auto afterExport = [&](const std::function<void(SDlgTipH&, TestDriver&)>& user) {
        auto box = ResultBox();
        // Only kResultOk leads to showing the file; every other answer does nothing.
        if (Run(*box, user, CDlgModalStack::GetInstance().GetTopWindow()) == SDlgTipH::kResultOk)
            SelectInExplorer(Utf8ToWString(first.string()));
    };
    afterExport([](SDlgTipH&, TestDriver& d) { d.Click(L"btn_close"); });
    // Closing the box sends no request.
    EXPECT_TRUE(bus.ShowItemsCalls().empty());
    afterExport([](SDlgTipH&, TestDriver& d) { d.Click(L"btn_ok"); });
    auto calls = bus.ShowItemsCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    // The bus records URIs, so the recorded one is turned back into a file path before comparing;
    // the result must be freed with g_free.
    gchar* path = g_filename_from_uri(calls[0][0].c_str(), nullptr, nullptr);
    EXPECT_STREQ(path, first.c_str());
    g_free(path);
}

}  // namespace
