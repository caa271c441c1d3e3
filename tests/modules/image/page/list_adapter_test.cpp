// The image list adapter: what a row shows in each state of its file, the row buttons and
// what their clicks tell the page and the list view.
#include "tests/modules/image/page/page_fixture.h"
#include "tests/ui/list_rows.h"

namespace pressa::test {
namespace {

// A row listener that answers as a test says.
class FakeListener : public IImgListItemClickListener {
public:
    // Records the row of each callback so tests can check for one call per click. OnItemRemove
    // answers with allowRemove, and OnItemStart answers with answerMode, which the adapter stores
    // as the row's new button mode.
    void OnItemOpenDir(int row) override { opened.push_back(row); }
    bool OnItemRemove(int row) override {
        removed.push_back(row);
        return allowRemove;
    }
    RowButtonMode OnItemStart(int row, const std::wstring& path, RowButtonMode mode) override {
        starts.push_back({row, path, mode});
        return answerMode;
    }
    struct Start {
        int row;
        std::wstring path;
        RowButtonMode mode;
    };
    std::vector<int> opened, removed;
    std::vector<Start> starts;
    bool allowRemove = true;
    RowButtonMode answerMode = RowButtonMode::Cancel;
};

class ListAdapterTest : public ImagePageTest {
protected:
    // Builds a record for p<i>.jpg under the fixture's source folder with fixed size and dimension
    // texts, without creating the file.
    CiFileItem Record(int i) {
        CiFileItem r;
        r.sourcePath = W(src_ / ("p" + std::to_string(i) + ".jpg"));
        r.displayName = L"p" + std::to_wstring(i) + L".jpg";
        r.sizeText = L"1.50KB";
        r.dimText = L"640*480";
        r.ext = L"jpg";
        return r;
    }
    // Refreshes the list state, lays out the main window and redraws the shown rows before
    // fetching the panel. The returned row therefore matches the current records, and tests fetch
    // it again after each change.
    SOUI::SItemPanel* Row(int i) {
        page_->RefreshListState();
        main_->UpdateLayoutNow();
        page_->GetListView()->RefreshShownItems();
        return page_->GetListView()->GetItemPanel(i);
    }
    static SOUI::SWindow* In(SOUI::SWindow* row, const wchar_t* name) { return row->FindChildByName(name); }
};

// One case per record state. Remove is disabled only while running (-1). Only the failure (0) gets
// the hand cursor, the failure skin and an error tooltip. Only success (1) enables the open-folder
// button. Pending (-2) hides both the icon and the bar.
TEST_F(ListAdapterTest, EachStateShowsItsStatusButtonsAndTexts) {
    struct Case {
        int32_t state;
        int progress;
        const wchar_t* text;
        const wchar_t* textClass;
        bool icon;
        const wchar_t* iconSkin;
        bool bar;
        const wchar_t* barSkin;
        bool openEnabled, removeEnabled;
        const wchar_t* cursor;
    } cases[] = {
        {-2, 0, L"待处理", L"ft-wryh-13--ct-24C0A0", false, L"", false, L"list_progress_bar_pos1", false, true,
         L"arrow"},
        {-1, 35, L"35 %", L"ft-wryh-13--ct-333333", false, L"", true, L"list_progress_bar_pos1", false, false,
         L"arrow"},
        {0, 100, L"失败", L"ft-wryh-13--ct-F73838", true, L"list_icon_fail", true, L"list_progress_bar_pos2", false,
         true, L"hand"},
        {1, 100, L"100 %", L"ft-wryh-13--ct-24C0A0", true, L"list_icon_success", true, L"list_progress_bar_pos1", true,
         true, L"arrow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        List().Clear();
        CiFileItem r = Record(0);
        r.state = c.state;
        r.progress->store(c.progress);
        // Only the failure case sets an error code and text, which the tooltip shows as two lines:
        // code, then message.
        if (c.state == 0) {
            r.errorCode = 3;
            r.errorText = L"无法读取";
        }
        List().Add(r);
        page_->NotifyListChanged();
        SOUI::SWindow* row = Row(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(In(row, L"item_txt_status")->GetWindowText(), c.text);
        EXPECT_EQ(In(row, L"item_txt_status")->GetAttribute(L"class"), c.textClass);
        EXPECT_EQ(In(row, L"img_state")->IsVisible() != FALSE, c.icon);
        if (c.icon) {
            EXPECT_EQ(In(row, L"img_state")->GetAttribute(L"skin"), c.iconSkin);
        }
        EXPECT_EQ(In(row, L"win_imgprogress")->IsVisible() != FALSE, c.bar);
        if (c.bar) {
            // The bar's filled part in the skin's colour: blue, or red for a failure.
            const SOUI::CRect bar = In(row, L"imgprogress")->GetWindowRect();
            // The colour is read from a rendered bitmap, two pixels into the bar at its vertical
            // centre, with the top byte masked off. The skin name decides which colour is
            // expected.
            SOUI::IBitmap* shot = main_->RenderToBitmap();
            const uint32_t pixel = shot->GetPixel(bar.left + 2, bar.CenterPoint().y) & 0xFFFFFF;
            shot->Release();
            EXPECT_EQ(pixel, std::wstring(c.barSkin) == L"list_progress_bar_pos2" ? 0xF73838u : 0x2F7BFFu);
        }
        EXPECT_EQ(static_cast<SOUI::SProgress*>(In(row, L"imgprogress"))->GetValue(), c.progress);
        EXPECT_EQ(In(row, L"btn_lvopenfiledir")->IsDisabled() == FALSE, c.openEnabled);
        EXPECT_EQ(In(row, L"btn_lvremove")->IsDisabled() == FALSE, c.removeEnabled);
        EXPECT_EQ(In(row, L"winStatus")->GetAttribute(L"cursor"), c.cursor);
        // The state area's top offset is 14 for a pending row and 10 for every other state.
        EXPECT_EQ(In(row, L"win_image_state")->GetAttribute(L"extend_top"), c.state == -2 ? L"14" : L"10");
        EXPECT_EQ(In(row, L"winStatus")->GetToolTipText(), c.state == 0 ? L"错误代码：3\r\n错误信息：无法读取" : L"");
    }
}

TEST_F(ListAdapterTest, NamesSizesAndTheStartButtonsSkin) {
    CiFileItem blank = Record(0);
    blank.displayName.clear();
    blank.sizeText.clear();
    blank.dimText.clear();
    blank.outputSizeText = L"9.00KB";  // ignored while the output size is 0
    CiFileItem done = Record(1);
    done.outputSize = 2048;
    done.outputSizeText = L"2.00KB";
    done.rowButton = RowButtonMode::RunAgain;
    CiFileItem queued = Record(2);
    queued.rowButton = RowButtonMode::Cancel;
    // A name that is not UTF-8 ("测试" in GBK) shows each such byte as U+FFFD.
    CiFileItem raw = Record(3);
    raw.sourcePath = PathFromOs("/p/\xb2\xe2\xca\xd4.jpg");
    raw.displayName = PathFromOs("\xb2\xe2\xca\xd4.jpg");
    for (const auto& r : {blank, done, queued, raw}) List().Add(r);
    page_->NotifyListChanged();

    SOUI::SWindow* row = Row(0);
    // An empty name shows "无" as both text and tooltip. Empty size and dimension texts show
    // "loading...". A zero output size shows " --" whatever outputSizeText holds.
    EXPECT_EQ(In(row, L"imgname")->GetWindowText(), L"无");
    EXPECT_EQ(In(row, L"imgname")->GetToolTipText(), L"无");
    EXPECT_EQ(In(row, L"imgsize")->GetWindowText(), L"loading...");
    EXPECT_EQ(In(row, L"imgresolute")->GetWindowText(), L"loading...");
    EXPECT_EQ(In(row, L"zipsize")->GetWindowText(), L" --");
    EXPECT_EQ(In(row, L"btn_lvstart")->GetAttribute(L"skin"), L"list_btn_start");

    // The text shows the display name and the tooltip shows the full source path, both with the
    // bytes replaced as described above.
    EXPECT_EQ(In(Row(3), L"imgname")->GetWindowText(), L"\uFFFD\uFFFD\uFFFD\uFFFD.jpg");
    EXPECT_EQ(In(Row(3), L"imgname")->GetToolTipText(), L"/p/\uFFFD\uFFFD\uFFFD\uFFFD.jpg");
    row = Row(1);
    EXPECT_EQ(In(row, L"imgname")->GetWindowText(), L"p1.jpg");
    EXPECT_EQ(In(row, L"imgname")->GetToolTipText(), done.sourcePath);
    EXPECT_EQ(In(row, L"imgsize")->GetWindowText(), L"1.50KB");
    EXPECT_EQ(In(row, L"imgresolute")->GetToolTipText(), L"640*480");
    EXPECT_EQ(In(row, L"zipsize")->GetWindowText(), L"2.00KB");
    // The start button's skin follows rowButton: Start gives list_btn_start, RunAgain gives
    // list_btn_rerun, and Cancel gives list_btn_cancel.
    EXPECT_EQ(In(row, L"btn_lvstart")->GetAttribute(L"skin"), L"list_btn_rerun");
    EXPECT_EQ(In(Row(2), L"btn_lvstart")->GetAttribute(L"skin"), L"list_btn_cancel");

    // An adapter with no page behind it reports zero rows, names each column "col" plus its index,
    // and refuses both moves and selection adds.
    CiAdapterList bare;
    EXPECT_EQ(bare.getCount(), 0);
    EXPECT_EQ(bare.GetColumnName(3), L"col3");
    pressa::ui::SelList sel;
    EXPECT_FALSE(bare.MoveItems(0, sel));
    EXPECT_FALSE(bare.OnSelAdding(0));
}

TEST_F(ListAdapterTest, RowButtonsTellTheListenerOncePerClick) {
    for (int i = 0; i < 3; ++i) List().Add(Record(i));
    List().SetState(Record(1).sourcePath, 1);
    FakeListener fake;
    // The fake takes the page's place as listener. The page is put back at the end, so later
    // drawing never calls this stack object after it is gone.
    page_->GetAdapter()->listener = &fake;
    SOUI::SAutoRefPtr<pressa::test::CountingObserver> observer;
    observer.Attach(new pressa::test::CountingObserver);
    // The counting observer records every data-set change the adapter announces, which the remove
    // checks below rely on.
    page_->GetAdapter()->registerDataSetObserver(observer);
    page_->NotifyListChanged();
    // Rows are drawn again and again; each button keeps one subscription.
    for (int k = 0; k < 3; ++k) Row(1);

    fake.answerMode = RowButtonMode::Cancel;
    // The click reports the row, its path and the mode shown before the click (Start). The mode
    // the listener returns then becomes both the stored rowButton and the drawn skin.
    ASSERT_TRUE(drv_->Click(In(Row(1), L"btn_lvstart")));
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].row, 1);
    EXPECT_EQ(fake.starts[0].path, Record(1).sourcePath);
    EXPECT_EQ(fake.starts[0].mode, RowButtonMode::Start);
    EXPECT_EQ(List().GetAt(1).rowButton, RowButtonMode::Cancel) << "the mode the listener answers is stored";
    EXPECT_EQ(In(Row(1), L"btn_lvstart")->GetAttribute(L"skin"), L"list_btn_cancel");

    ASSERT_TRUE(drv_->Click(In(Row(1), L"btn_lvopenfiledir")));
    EXPECT_EQ(fake.opened, std::vector<int>{1});

    // A refused remove leaves the list view alone; an accepted one refreshes it.
    const int before = observer->changed;
    fake.allowRemove = false;
    ASSERT_TRUE(drv_->Click(In(Row(2), L"btn_lvremove")));
    EXPECT_EQ(fake.removed, std::vector<int>{2});
    EXPECT_EQ(observer->changed, before);
    fake.allowRemove = true;
    ASSERT_TRUE(drv_->Click(In(Row(2), L"btn_lvremove")));
    EXPECT_EQ(observer->changed, before + 1);

    // Detaches the observer and restores the page as listener before fake and observer go out of
    // scope.
    page_->GetAdapter()->unregisterDataSetObserver(observer);
    page_->GetAdapter()->listener = page_.get();
}

}  // namespace
}  // namespace pressa::test
