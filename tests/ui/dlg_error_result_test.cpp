// The failure list: its rows (reasons with their numbered paths), its button and icons per
// mode, its answers, its feedback and customer-service buttons, and long paths.
#include "ui/dlg_error_result.h"

#include <memory>

#include "platform/kit/listview.h"
#include "services/global_setting.h"
#include "services/online_info_file.h"
#include "tests/ui/ui_fixture.h"

using pressa::services::COnlineInfoFile;

using pressa::services::kProductDisplayName;
using pressa::services::OnlineEndpoint;
using pressa::services::SetOnlineInfoSource;

using namespace pressa::test;
using Kind = LVAdapterErrorResultData::RowKind;
using Row = LVAdapterErrorResultData::Row;

namespace {

// Each test builds an SDlgErrorResult and runs it modally through Run; the checks happen inside
// the dialog's own loop, and the results are compared after DoModal returns.
class DlgErrorResultTest : public UiTest {
public:
    // Shows the dialog; `inside` runs in its loop. Answers the dialog's result.
    INT_PTR Run(SDlgErrorResult& dlg, const std::function<void(SDlgErrorResult&, TestDriver&)>& inside) {
        // Must be registered before DoModal, because the callback fires once the next modal loop
        // starts and before DoModal returns.
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* host) {
            TestDriver d(host);
            // Lays the dialog out first, so row panels and cells have their final sizes before
            // `inside` measures them.
            host->UpdateLayoutNow();
            inside(*static_cast<SDlgErrorResult*>(host), d);
        });
        // Blocks until `inside`, or an action it triggers, ends the dialog, then answers the code
        // passed to EndDialog.
        return dlg.DoModal(nullptr);
    }
    static SOUI::SListView* List(SDlgErrorResult& dlg) { return dlg.FindChildByName2<SOUI::SListView>(L"lv_filter"); }
};

// Two reasons: one with two paths and one with a single path, so both numbering and grouping can
// be seen.
const SDlgErrorResult::FailureMap kTwoReasons = {
    {L"文件已损坏", {L"/home/user/图片/a.jpg", L"/home/user/图片/b.png"}},
    {L"不支持的格式", {L"/home/user/文档/c.tif"}},
};

TEST_F(DlgErrorResultTest, ReasonsAreGroupedAndTheirPathsNumbered) {
    // The map is flattened into a title row per reason followed by its paths, numbered from 1
    // again under each reason. The second entry of kTwoReasons comes first because reasons are
    // ordered by character code, not by the order they were written.
    const std::vector<Row> expect = {
        {Kind::Title, L"不支持的格式"},
        {Kind::Path, L"1. /home/user/文档/c.tif"},
        {Kind::Title, L"文件已损坏"},
        {Kind::Path, L"1. /home/user/图片/a.jpg"},
        {Kind::Path, L"2. /home/user/图片/b.png"},
    };
    EXPECT_EQ(SDlgErrorResult::BuildRows(kTwoReasons), expect) << "reasons in code order, paths in list order";

    // Mode 0, an empty button text so the layout's own text is used, and a caption.
    SDlgErrorResult dlg(0, L"无法导入该文件，请检查失败原因", kTwoReasons, L"", L"提示");
    std::vector<std::pair<std::wstring, std::wstring>> shown;  // text and tip of each row in view
    Run(dlg, [&](SDlgErrorResult& d, TestDriver&) {
        SOUI::SListView* list = List(d);
        ASSERT_NE(list, nullptr);
        // Two title rows plus three path rows.
        ASSERT_EQ(list->GetShownCount(), 5);
        for (int i = 0; i < 5; ++i) {
            SOUI::SItemPanel* row = list->GetItemPanel(i);
            // Title rows (0 and 2) hold their text in text_header; path rows hold it in edit_txt.
            SOUI::SWindow* text = row->FindChildByName(i == 0 || i == 2 ? L"text_header" : L"edit_txt");
            ASSERT_NE(text, nullptr) << i;
            shown.emplace_back(text->GetWindowText(), text->GetToolTipText());
            int height = row->GetWindowRect().Height();
            // Title rows are 34 pixels high and path rows 26.
            EXPECT_EQ(height, i == 0 || i == 2 ? 34 : 26) << "row " << i;
        }
        d.EndDialog(SDlgErrorResult::kResultOk);
    });
    ASSERT_EQ(shown.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i].first, expect[i].text);
        // These paths fit their cells, so the shown text and its tip are both the whole row text.
        EXPECT_EQ(shown[i].second, expect[i].text);
    }
}

TEST_F(DlgErrorResultTest, EachModeHasItsButtonAndIcons) {
    struct Case {
        int mode;
        const wchar_t* buttonText;
        const wchar_t* shownText;
        const wchar_t* buttonClass;
        const wchar_t* padding;
        const wchar_t* iconClass;
    };
    // Mode 0 uses the import class and icon; 1, 2 and 7 use the export ones. Modes 2 and 7 show
    // the folder text with 16-pixel side padding instead of 24. A non-empty button text replaces
    // only the words; class and padding still follow the mode.
    const Case cases[] = {
        {0, L"", L"确定", L"dlg_error_bottom_btnok_import", L"24,8,24,8", L"dlg_error_list_itemtitle_img_import"},
        {1, L"", L"确定", L"dlg_error_bottom_btnok_export", L"24,8,24,8", L"dlg_error_list_itemtitle_img_export"},
        {2, L"", L"前往导出文件夹", L"dlg_error_bottom_btnok_export", L"16,8,16,8",
         L"dlg_error_list_itemtitle_img_export"},
        {7, L"", L"前往导出文件夹", L"dlg_error_bottom_btnok_export", L"16,8,16,8",
         L"dlg_error_list_itemtitle_img_export"},
        {0, L"重新导入", L"重新导入", L"dlg_error_bottom_btnok_import", L"24,8,24,8",
         L"dlg_error_list_itemtitle_img_import"},
        {2, L"知道了", L"知道了", L"dlg_error_bottom_btnok_export", L"16,8,16,8",
         L"dlg_error_list_itemtitle_img_export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + SOUI::S_CW2A(c.buttonText));
        SDlgErrorResult dlg(c.mode, L"部分文件压缩失败", kTwoReasons, c.buttonText, L"压缩结果");
        SStringW text, cls, padding, icon, caption;
        bool logoShown = true;
        Run(dlg, [&](SDlgErrorResult& d, TestDriver&) {
            SOUI::SWindow* ok = d.FindChildByName(L"btn_ok");
            text = ok->GetWindowText();
            cls = ok->GetAttribute(L"class");
            padding = ok->GetAttribute(L"padding");
            icon = List(d)->GetItemPanel(0)->FindChildByName(L"img_header")->GetAttribute(L"class");
            caption = d.FindChildByName(L"caption_text")->GetWindowText();
            // The logo stays hidden in every mode.
            logoShown = d.FindChildByName(L"imgLogo")->IsVisible(TRUE);
            d.EndDialog(1);
        });
        EXPECT_EQ(text, c.shownText);
        EXPECT_EQ(cls, c.buttonClass);
        EXPECT_EQ(padding, c.padding);
        EXPECT_EQ(icon, c.iconClass);
        EXPECT_EQ(caption, L"压缩结果");
        EXPECT_FALSE(logoShown);
    }
}

TEST_F(DlgErrorResultTest, Answers) {
    struct Case {
        const char* how;
        std::function<void(SDlgErrorResult&, TestDriver&)> act;
        INT_PTR expect;
    };
    // Confirming answers 1, closing answers 2, and a close from the modal stack answers 100, while
    // the same dialog is reused.
    const Case cases[] = {
        {"confirm button", [](SDlgErrorResult&, TestDriver& d) { d.Click(L"btn_ok"); }, 1},
        {"Enter", [](SDlgErrorResult&, TestDriver& d) { d.Key(VK_RETURN); }, 1},
        {"close button", [](SDlgErrorResult&, TestDriver& d) { d.Click(L"btn_outset_close"); }, 2},
        {"Escape", [](SDlgErrorResult&, TestDriver& d) { d.Key(VK_ESCAPE); }, 2},
        {"closed by the modal stack", [](SDlgErrorResult& dlg, TestDriver&) { dlg.CloseDlg(); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SDlgErrorResult dlg(2, L"部分文件压缩失败", kTwoReasons, L"", L"提示");
        EXPECT_EQ(Run(dlg, c.act), c.expect);
    }
}

// With no failures, the list shows no rows and the dialog still answers its confirm button.
TEST_F(DlgErrorResultTest, AnEmptyMapStillOpens) {
    SDlgErrorResult dlg(0, L"无法导入该文件，请检查失败原因", {}, L"", L"提示");
    // Starts at -1, so a callback that never ran cannot pass as an empty list.
    int rows = -1;
    EXPECT_EQ(Run(dlg,
                  [&](SDlgErrorResult& d, TestDriver& drv) {
                      rows = List(d)->GetShownCount();
                      drv.Click(L"btn_ok");
                  }),
              1);
    EXPECT_EQ(rows, 0);
}

// Records what the customer-service button asks of the online source.
class RecordingSource : public COnlineInfoFile {
public:
    explicit RecordingSource(const std::string& file) : COnlineInfoFile(file) {}
    // Records its arguments joined by '|' and reports success without opening anything.
    bool OpenCustomerService(const std::wstring& productName, const std::wstring& sourceTag, int flags,
                             const std::wstring& base) override {
        calls.push_back(productName + L"|" + sourceTag + L"|" + std::to_wstring(flags) + L"|" + base);
        return true;
    }
    std::vector<std::wstring> calls;
};

TEST_F(DlgErrorResultTest, FeedbackAndCustomerServiceButtons) {
    // The online settings file lives in the test's own temporary directory.
    std::string settings = dir_.str() + "/online.ini";
    auto source = std::make_unique<RecordingSource>(settings);
    // The raw pointer is taken before ownership moves to SetOnlineInfoSource, so the recorded
    // calls can still be read afterwards.
    RecordingSource* rec = source.get();
    SetOnlineInfoSource(std::move(source));
    std::vector<HWND> feedbackOwners;
    // Replaces the feedback window with a recorder of the owner it would be opened for.
    SDlgErrorResult::SetFeedbackOpener([&](HWND owner) { feedbackOwners.push_back(owner); });

    SDlgErrorResult dlg(1, L"全部文件压缩失败", kTwoReasons, L"", L"提示");
    HWND self = nullptr;
    EXPECT_EQ(Run(dlg,
                  [&](SDlgErrorResult& d, TestDriver& drv) {
                      self = d.m_hWnd;
                      drv.Click(L"btn_cancel");
                      drv.Click(L"btn_customer");
                      // Between them, the two clicks give one feedback call owned by this dialog
                      // and one customer-service request. The dialog stays open until the close
                      // button answers 2.
                      EXPECT_TRUE(::IsWindow(d.m_hWnd)) << "neither button ends the dialog";
                      drv.Click(L"btn_outset_close");
                  }),
              2);
    EXPECT_EQ(feedbackOwners, std::vector<HWND>{self});
    ASSERT_EQ(rec->calls.size(), 1u);
    // Product display name, the source tag pc_button, flags 0, and the service endpoint of the
    // same source.
    EXPECT_EQ(rec->calls[0],
              std::wstring(kProductDisplayName) + L"|pc_button|0|" + rec->GetEndpoint(OnlineEndpoint::Service));
    // Both hooks are global, so they are cleared here to keep later tests from seeing them.
    SDlgErrorResult::SetFeedbackOpener(nullptr);
    SetOnlineInfoSource(nullptr);
}

TEST_F(DlgErrorResultTest, LongPathsAreShortenedInTheMiddleAndWholeInTheirTip) {
    // Long enough that "1. " plus the path cannot fit the cell, with a distinct head and a file
    // name at the end.
    std::wstring longPath =
        L"/home/user/" + std::wstring(40, L'很') + L"/深/目录/" + std::wstring(30, L'x') + L"/最后的文件.jpg";
    SDlgErrorResult dlg(1, L"全部文件压缩失败", {{L"写入失败", {longPath}}}, L"", L"提示");
    SStringW text, tip;
    int room = 0, used = 0;
    Run(dlg, [&](SDlgErrorResult& d, TestDriver&) {
        SOUI::SWindow* cell = List(d)->GetItemPanel(1)->FindChildByName(L"edit_txt");
        text = cell->GetWindowText();
        tip = cell->GetToolTipText();
        room = cell->GetChildrenLayoutRect().Width();
        // `room` is the cell's width and `used` the width of the text it shows; the shortened text
        // must fit.
        used = cell->MeasureText(text).cx;
        d.EndDialog(1);
    });
    std::wstring whole = L"1. " + longPath;
    EXPECT_EQ(tip, whole);
    ASSERT_NE(text.find(L"..."), std::wstring::npos) << SOUI::S_CW2A(text);
    // The first 6 characters ("1. /ho") survive at the front, and the last 9 (the whole file name
    // with its extension) survive at the end.
    EXPECT_EQ(text.substr(0, 6), whole.substr(0, 6)) << "the head stays";
    EXPECT_EQ(text.substr(text.size() - 9), whole.substr(whole.size() - 9)) << "the tail stays";
    EXPECT_LE(used, room);
    // Ensures the cell is wide enough that keeping both ends is a real test.
    EXPECT_GT(room, 300);
}

TEST_F(DlgErrorResultTest, ManyPathsScrollWithAScreenOfRows) {
    SDlgErrorResult::FailureMap many;
    // 5 reasons with 400 paths each: 2005 rows in all.
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 400; ++i)
            many[L"原因" + std::to_wstring(r)].push_back(L"/data/文件_" + std::to_wstring(i) + L".png");
    SDlgErrorResult dlg(2, L"部分文件压缩失败", many, L"", L"提示");
    int shown = 0, panels = 0;
    bool bar = false;
    Run(dlg, [&](SDlgErrorResult& d, TestDriver& drv) {
        SOUI::SListView* list = List(d);
        // Twenty downward turns of the wheel, three steps each, move deep into the list.
        for (int n = 0; n < 20; ++n) drv.Wheel(L"lv_filter", -3);
        shown = list->GetShownCount();
        panels = list->GetPanelsCreated();
        bar = list->HasScrollBar(true);
        d.EndDialog(1);
    });
    EXPECT_TRUE(bar);
    EXPECT_LE(shown, 16);
    // Only about a screen of panels is shown and created, so rows reuse panels rather than each
    // getting one.
    EXPECT_LE(panels, 20);
}

}  // namespace
