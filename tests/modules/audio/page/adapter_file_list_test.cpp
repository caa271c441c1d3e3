// The audio list's rows: each cell from a copy of its item (texts, tips, state row with icon,
// colour and progress, row buttons), the business layer's setters by key, and the row
// buttons turned into listener calls.
#include "tests/modules/audio/page/audio_page_fixture.h"

namespace pressa::test {
namespace {

using SOUI::SStringW;
using SOUI::SWindow;

// Path and media path get the same value, so the cell text and the row key agree; every other
// field keeps CaAudioItem's defaults.
CaAudioItem ItemOf(const std::wstring& path, const wchar_t* name) {
    CaAudioItem item;
    item.path = path;
    item.media.path = path;
    item.name = name;
    return item;
}

class AudioRowsTest : public AudioPageTest {
protected:
    // One listed item, shown in row 0.
    SWindow* Show(const CaAudioItem& item) {
        // Replaces the whole list with the one item and tells the adapter, so row 0 is rebuilt
        // from this item alone; Row lays out before returning the panel.
        List().Clear();
        List().Add(item);
        page_->GetAdapter()->notifyDataSetChanged();
        return Row(0);
    }
};

TEST_F(AudioRowsTest, CellsShowTheTextsOrLoadingAndNoneAsTheirTips) {
    CaAudioItem item = ItemOf(L"/music/a song.flac", L"a song.flac");
    item.sizeText = L"4.2 MB";
    item.resultText = L"1.1 MB";
    ASSERT_NE(Show(item), nullptr);
    // The name cell shows the name but tips the full path, while the size cell tips its own text.
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetWindowText(), L"a song.flac");
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetToolTipText(), L"/music/a song.flac");
    EXPECT_EQ(Cell(0, L"txt_item_size")->GetWindowText(), L"4.2 MB");
    EXPECT_EQ(Cell(0, L"txt_item_size")->GetToolTipText(), L"4.2 MB");
    // An empty duration text shows the loading text as both text and tip.
    EXPECT_EQ(Cell(0, L"txt_item_duration")->GetWindowText(), L"loading...");
    EXPECT_EQ(Cell(0, L"txt_item_duration")->GetToolTipText(), L"loading...");
    EXPECT_EQ(Cell(0, L"txt_item_result")->GetWindowText(), L"1.1 MB");

    // A name that is not UTF-8 ("测试" in GBK) shows each such byte as U+FFFD.
    item = ItemOf(PathFromOs("/music/\xb2\xe2\xca\xd4.flac"), L"");
    item.name = PathFromOs("\xb2\xe2\xca\xd4.flac");
    Show(item);
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetWindowText(), L"\uFFFD\uFFFD\uFFFD\uFFFD.flac");
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetToolTipText(), L"/music/\uFFFD\uFFFD\uFFFD\uFFFD.flac");

    item = ItemOf(L"/music/b.mp3", L"");
    item.durationText = L"00:03:05";
    Show(item);
    // With an empty name the fallback text replaces the path in the tip as well, and an empty size
    // also falls back to the loading text.
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetWindowText(), L"无");
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetToolTipText(), L"无");
    EXPECT_EQ(Cell(0, L"txt_item_size")->GetWindowText(), L"loading...");
    EXPECT_EQ(Cell(0, L"txt_item_duration")->GetWindowText(), L"00:03:05");
}

TEST_F(AudioRowsTest, EachStateHasItsStatusIconColourProgressAndButtons) {
    struct Case {
        const char* name;
        int32_t state;
        double progress;
        const wchar_t* text;
        const wchar_t* cls;
        const wchar_t* icon;  // null: hidden
        bool progressShown;
        bool openEnabled, removeEnabled;
        const wchar_t* extendTop;
    };
    // State codes as these cases use them: 0 pending, -2 in a run, -1 compressed, 1 failed. Only
    // pending hides the progress and sits 14 rather than 10 from the top; the open button is
    // enabled only once compressed, and remove is disabled only in a run.
    const Case cases[] = {
        {"pending", 0, 0.0, L"待处理", L"ft-wryh-13--ct-24C0A0", nullptr, false, false, true, L"14"},
        {"in a run", -2, 0.374, L"37 %", L"ft-wryh-13--ct-333333", nullptr, true, false, false, L"10"},
        {"compressed", -1, 1.0, L"100 %", L"ft-wryh-13--ct-24C0A0", L"list_icon_success", true, true, true, L"10"},
        {"failed", 1, 0.2, L"失败", L"ft-wryh-13--ct-F73838", L"list_icon_fail", true, false, true, L"10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaAudioItem item = ItemOf(L"/music/x.mp3", L"x.mp3");
        item.state = c.state;
        item.progress = c.progress;
        // Every case carries the same error, so only the failed state may show it as a tip.
        item.errorCode = -1;
        item.errorText = L"文件已无压缩空间";
        ASSERT_NE(Show(item), nullptr);
        SWindow* status = Cell(0, L"item_txt_status");
        EXPECT_EQ(status->GetWindowText(), c.text);
        EXPECT_EQ(status->GetAttribute(L"class"), c.cls);
        SWindow* icon = Cell(0, L"img_state");
        EXPECT_EQ(icon->IsVisible() != FALSE, c.icon != nullptr);
        if (c.icon) {
            EXPECT_EQ(icon->GetAttribute(L"skin"), c.icon);
        }
        EXPECT_EQ(Cell(0, L"win_transformProgress")->IsVisible() != FALSE, c.progressShown);
        EXPECT_EQ(static_cast<SOUI::SProgress*>(Cell(0, L"transformProgress"))->GetValue(),
                  static_cast<int>(c.progress * 100));
        EXPECT_EQ(Cell(0, L"win_audio_state")->GetAttribute(L"extend_top"), c.extendTop);
        EXPECT_EQ(Cell(0, L"btn_lvopenfiledir")->IsDisabled() == FALSE, c.openEnabled);
        EXPECT_EQ(Cell(0, L"btn_remove")->IsDisabled() == FALSE, c.removeEnabled);
        SWindow* tipHolder = Cell(0, L"winStatus");
        // Only state 1 gives the status area a hand cursor and a tip joining the error code and
        // the error text on two lines.
        if (c.state == 1) {
            EXPECT_EQ(tipHolder->GetToolTipText(), L"错误代码：-1\r\n错误信息：文件已无压缩空间");
            EXPECT_EQ(tipHolder->GetAttribute(L"cursor"), L"hand");
        } else {
            EXPECT_TRUE(tipHolder->GetToolTipText().empty());
            EXPECT_EQ(tipHolder->GetAttribute(L"cursor"), L"arrow");
        }
    }
}

TEST_F(AudioRowsTest, TheStartButtonTakesTheSkinOfItsState) {
    // Button state 1 shows the start skin, 0 the cancel skin and -1 the rerun skin.
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {1, L"list_btn_start"}, {0, L"list_btn_cancel"}, {-1, L"list_btn_rerun"}};
    for (const auto& [buttonState, skin] : cases) {
        CaAudioItem item = ItemOf(L"/music/x.mp3", L"x.mp3");
        item.buttonState = buttonState;
        Show(item);
        EXPECT_EQ(Cell(0, L"btn_pause")->GetAttribute(L"skin"), skin);
    }
    // Any other value leaves the button as it was.
    CaAudioItem odd = ItemOf(L"/music/x.mp3", L"x.mp3");
    odd.buttonState = 7;
    Show(odd);
    // The last case left the rerun skin on the reused row, and state 7 keeps it.
    EXPECT_EQ(Cell(0, L"btn_pause")->GetAttribute(L"skin"), L"list_btn_rerun");
}

TEST_F(AudioRowsTest, SettersChangeOnlyListedFiles) {
    List().Add(ItemOf(L"/music/a.mp3", L"a.mp3"));
    // The alias lets a cache path address the same row as the source path.
    List().AddAlias(L"/music/a.mp3", L"/cache/1.wav");
    CAdapterFileList& adapter = *page_->GetAdapter();
    // SetItemState answers whether a listed row matched; the other setters given an unlisted key
    // add no row, as the count of 1 below shows.
    EXPECT_FALSE(adapter.SetItemState(L"/music/none.mp3", 1));
    EXPECT_TRUE(adapter.SetItemState(L"/cache/1.wav", 1));
    adapter.SetItemError(L"/music/a.mp3", -5, L"bad");
    adapter.SetItemResult(L"/music/a.mp3", L"2.0 KB");
    adapter.SetItemOutputPath(L"/music/a.mp3", L"/out/a.mp3");
    adapter.SetItemResult(L"/music/none.mp3", L"9 KB");
    adapter.SetItemOutputPath(L"/music/none.mp3", L"/out/none.mp3");
    adapter.SetItemError(L"/music/none.mp3", 1, L"x");
    ASSERT_EQ(List().Count(), 1u);
    const CaAudioItem a = List().GetAt(0);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.errorCode, -5);
    EXPECT_EQ(a.errorText, L"bad");
    EXPECT_EQ(a.resultText, L"2.0 KB");
    EXPECT_EQ(a.outputPath, L"/out/a.mp3");
    // Column names are built as col plus the index, so 3 gives col3.
    EXPECT_EQ(adapter.GetColumnName(3), L"col3");
    EXPECT_FALSE(adapter.OnSelAdding(0));
}

// A listener that records the calls and answers as told.
class FakeListener final : public IListItemClickListener {
public:
    virtual ~FakeListener() = default;
    // Answers allowRemove, false until a test sets it, so removals are refused by default.
    bool OnItemRemove(int row) override {
        removes.push_back(row);
        return allowRemove;
    }
    void OnItemOpenDir(int row) override { opens.push_back(row); }
    // Records each start and answers 0, which the adapter stores as the row's button state.
    int32_t OnItemStart(int row, const std::wstring& key, int32_t buttonState) override {
        starts.push_back({row, key, buttonState});
        return 0;
    }
    struct Start {
        int row;
        std::wstring key;
        int32_t buttonState;
    };
    bool allowRemove = false;
    std::vector<int> removes, opens;
    std::vector<Start> starts;
};

TEST(AudioRowButtons, ClicksReachTheListenerWithTheRowAndItsKey) {
    CaFileList list;
    list.Add(ItemOf(L"/music/a.mp3", L"a.mp3"));
    list.Add(ItemOf(L"/music/b.mp3", L"b.mp3"));
    SOUI::SAutoRefPtr<CAdapterFileList> adapter;
    adapter.Attach(new CAdapterFileList);
    FakeListener listener;

    // Without a list or a listener nothing is asked.
    EXPECT_FALSE(adapter->OnStartClick(1));
    EXPECT_TRUE(adapter->OnRemoveClick(1));
    adapter->fileList = &list;
    // A list alone is not enough: both clicks stay unhandled until a listener is set.
    EXPECT_FALSE(adapter->OnStartClick(1));
    EXPECT_FALSE(adapter->OnRemoveClick(1));
    adapter->listener = &listener;

    EXPECT_TRUE(adapter->OnStartClick(1));
    ASSERT_EQ(listener.starts.size(), 1u);
    EXPECT_EQ(listener.starts[0].row, 1);
    EXPECT_EQ(listener.starts[0].key, L"/music/b.mp3");
    // Row 1 starts with button state 1, which is passed on; the listener's answer 0 is then stored
    // in the list.
    EXPECT_EQ(listener.starts[0].buttonState, 1);
    EXPECT_EQ(list.GetAt(1).buttonState, 0);

    // A row outside the list asks nothing and stores nothing.
    for (int outside : {5, 2, -1}) EXPECT_TRUE(adapter->OnStartClick(outside)) << outside;
    // Row 2 is just past the two rows and -1 is before them; each was reported handled yet none
    // reached the listener.
    EXPECT_EQ(listener.starts.size(), 1u);

    // A refused removal leaves the list and the click unhandled.
    EXPECT_FALSE(adapter->OnRemoveClick(0));
    EXPECT_EQ(listener.removes, std::vector<int>{0});
    EXPECT_EQ(list.Count(), 2u);
    listener.allowRemove = true;
    EXPECT_TRUE(adapter->OnRemoveClick(0));

    EXPECT_TRUE(adapter->OnOpenDirClick(0));
    EXPECT_EQ(listener.opens, std::vector<int>{0});
}

}  // namespace
}  // namespace pressa::test
