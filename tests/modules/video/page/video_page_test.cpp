// The video page: files dropped and listed with the page's mode and bit-rate share, a run
// into the output folder, the slider and radios, the per-row settings, and the busy rule.
#include "modules/video/page/dlg_video_compress_setting.h"
#include "tests/modules/video/page/video_page_fixture.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CPInfoItem::RunState;
using ResultState = CPInfoItem::ResultState;

TEST_F(VideoPageTest, DroppedVideosAreListedWithThePagesSettingsAndRunIntoTheOutputFolder) {
    // The page's level and share are set before the drop, so every new row is expected to copy
    // them.
    page->GetParam().compresslevel = 2;
    page->GetParam().compresspercent = 60;
    std::map<std::string, std::string> sourcesBefore;
    // The source bytes are kept so the run can be shown below to write nothing back into them.
    for (const auto& f : {loud, quiet, old}) sourcesBefore[f.string()] = read_file(f);

    Drop({loud, quiet, *sources / "素材"});
    // One drop yields one import report, however many files it refuses.
    ASSERT_EQ(host->imports.size(), 1u);
    const ImportFailureMap& failures = host->imports[0];
    EXPECT_EQ(failures.at(L"不支持该文件格式").size(), 2u) << "the png by its name, the fake mp4 by its content";
    ASSERT_EQ(page->GetAdapter()->getCount(), 3);
    for (CPInfoItem* item : page->GetAdapter()->GetItems()) {
        std::lock_guard<std::mutex> guard(item->lock);
        EXPECT_EQ(item->videoMode, 2);
        EXPECT_EQ(item->percent, 60);
        // The share is applied in integer steps, percent times kbit/s divided by 100 before the
        // factor 1000: a 5000 kbit/s source at 60 gives 3000 × 1000 = 3,000,000 bit/s.
        EXPECT_EQ(item->targetVideoBitRate, int64_t{60} * item->videoKbps / 100 * 1000);
    }
    // Rows keep the order of the drop, so row 0 is loud and row 1 is quiet.
    CPInfoItem* loudItem = page->GetAdapter()->GetItem(0);
    CPInfoItem* quietItem = page->GetAdapter()->GetItem(1);
    EXPECT_EQ(loudItem->audioBitRate, 128000) << "320 kbit/s is estimated at 128";
    // Audio at or below 128 kbit/s keeps its own rate, converted to bit/s.
    EXPECT_EQ(quietItem->audioBitRate, static_cast<int32_t>(quietItem->audioKbps * 1000));
    EXPECT_LE(quietItem->audioBitRate, 128000);
    EXPECT_NE(RowCell(0, L"estimatedsize")->GetWindowText(), L"--");
    EXPECT_EQ(RowCell(0, L"time")->GetWindowText(), L"00:00:02");

    // resultBoxAnswer is the scripted answer to the box shown when the run ends, and resultBoxes
    // counts those boxes.
    resultBoxAnswer = 0;
    // A script with no steps only records the dialogs that open, so an empty record means none
    // appeared besides the result box.
    DialogScript dialogs;
    Click(L"btn_convert");
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(resultBoxes, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Outputs().size(), 3u);
    for (const auto& f : {loud, quiet, old}) EXPECT_EQ(read_file(f), sourcesBefore[f.string()]);
    // The source's container is kept where it can be written.
    EXPECT_EQ(FsPath(quietItem->outputPath).extension(), ".MOV");
    // There is one usage event per converted file; the loop checks that each is tagged with the
    // video module, and looks for the MOV row by its export field and its source field together.
    ASSERT_EQ(usage.events.size(), 3u);
    bool sawMov = false;
    for (auto& [code, json] : usage.events) {
        EXPECT_NE(json.find(L"\"function_module\":\"video\""), std::wstring::npos) << json;
        if (json.find(L"\"export_format\":\"MOV\"") != std::wstring::npos &&
            json.find(L"\"material_phonology\":\"MOV\"") != std::wstring::npos)
            sawMov = true;
    }
    EXPECT_TRUE(sawMov);
}

TEST_F(VideoPageTest, TheEstimatedSizeComesFromTheRowsRatesAndDuration) {
    Drop({loud});
    CPInfoItem* item = page->GetAdapter()->GetItem(0);
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->duration = 60;
        item->targetVideoBitRate = 1000000;
        item->audioBitRate = 128000;
    }
    // The expected text matches (1,000,000 + 128,000) bit/s × 60 s / 8 = 8,460,000 bytes, about
    // 8.07 in units of 1,048,576, shown with one decimal.
    EXPECT_EQ(RowCell(0, L"estimatedsize")->GetWindowText(), L"8.0 MB");
    // Without rates the cell keeps what it showed.
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->targetVideoBitRate = 0;
        item->audioBitRate = 0;
    }
    EXPECT_EQ(RowCell(0, L"estimatedsize")->GetWindowText(), L"8.0 MB");
}

TEST_F(VideoPageTest, TheSliderFollowsTheListAndItsTipTheSlider) {
    SOUI::SWindow* tip = Find(L"video_slider_tooltip_img");
    EXPECT_EQ(Slider()->GetValue(), 0);
    EXPECT_FALSE(tip->IsVisible());
    // With nothing listed, the slider rests at 0, its tip is hidden and it carries the disabled
    // skin.
    EXPECT_EQ(Slider()->GetBkgndSkin(), SOUI::GETSKIN(L"img_CompressSet_disable"));

    page->GetParam().compresspercent = 60;
    Drop({loud});
    // The slider shows the share less 10, so 60 percent puts it at 50.
    EXPECT_EQ(Slider()->GetValue(), 50);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(Slider()->GetBkgndSkin(), SOUI::GETSKIN(L"img_compressset"));
    EXPECT_EQ(Find(L"video_slider_tooltip_text")->GetWindowText(), L"60%");

    struct Case {
        int pos;
        const wchar_t* where;
        const wchar_t* text;
    };
    // Each case fires the position event by hand, as a drag would; the text is the position plus
    // 10 percent, and the tip's x grows in step, 45 being half of 90 and 113 half of 226.
    for (const Case& c : {Case{90, L"226,0", L"100%"}, Case{0, L"0,0", L"10%"}, Case{45, L"113,0", L"55%"}}) {
        Slider()->SetValue(c.pos);
        SOUI::EventSliderPos e(Slider());
        e.nPos = c.pos;
        Slider()->FireEvent(e);
        EXPECT_EQ(tip->GetAttribute(L"pos"), c.where);
        EXPECT_EQ(Find(L"video_slider_tooltip_text")->GetWindowText(), c.text);
    }
}

TEST_F(VideoPageTest, ReleasingTheSliderSetsTheShareOfIdleRowsOnly) {
    Drop({loud, quiet});
    CPInfoItem* idle = page->GetAdapter()->GetItem(0);
    CPInfoItem* busy = page->GetAdapter()->GetItem(1);
    idle->videoKbps = 3000;
    busy->runState = RunState::QueuedOrRunning;
    // The busy row's target is noted so the release can be shown to leave it alone.
    int64_t busyTarget = busy->targetVideoBitRate;
    // Released at 40, the share becomes 50; the idle row then gets 50 × 3000 / 100 × 1000 =
    // 1,500,000 bit/s.
    ReleaseSliderAt(40);
    EXPECT_EQ(page->GetParam().compresspercent, 50);
    EXPECT_EQ(idle->targetVideoBitRate, 1500000);
    EXPECT_EQ(idle->percent, 50);
    EXPECT_EQ(busy->targetVideoBitRate, busyTarget);
    // The row is put back to idle so nothing treats it as running once the test ends.
    busy->runState = RunState::Idle;
}

TEST_F(VideoPageTest, TheRadiosSetTheModeOfIdleRowsAndTheContainer) {
    Drop({loud, quiet});
    CPInfoItem* busy = page->GetAdapter()->GetItem(1);
    busy->runState = RunState::QueuedOrRunning;
    int busyMode = busy->videoMode;
    // Quick sets level 0 on the page and on the idle row only; quality sets 2, MP4 sets format 0,
    // and the source container sets 2.
    ASSERT_TRUE(Click(L"rdoVideoQuick"));
    EXPECT_EQ(page->GetParam().compresslevel, 0);
    EXPECT_EQ(page->GetAdapter()->GetItem(0)->videoMode, 0);
    EXPECT_EQ(busy->videoMode, busyMode);
    Click(L"rdoVideoQuality");
    EXPECT_EQ(page->GetParam().compresslevel, 2);
    Click(L"rdoMP4");
    EXPECT_EQ(page->GetParam().OutputFormat, 0);
    Click(L"rdoSourceFormat");
    EXPECT_EQ(page->GetParam().OutputFormat, 2);
    busy->runState = RunState::Idle;
}

TEST_F(VideoPageTest, TheRowSettingsButtonStartsTheFileWithItsNewRate) {
    Drop({loud});
    CPInfoItem* item = page->GetAdapter()->GetItem(0);
    DialogScript dialogs;
    // The step runs once the settings dialog opens: 500 in the rate box becomes 500,000 bit/s,
    // quick sets mode 0, and the compress button starts that file.
    dialogs.Then([](pressa::kit::TestDriver& d, SOUI::SHostDialog*) {
        d.Find(L"edit_bitrate")->SetWindowText(L"500");
        d.Click(L"rdoVideoQuick");
        d.Click(L"btn_compress");
    });
    RowCell(0, L"btn_lvsetting")->FireCommand();
    EXPECT_EQ(item->targetVideoBitRate, 500000);
    EXPECT_EQ(item->videoMode, 0);
    EXPECT_NE(item->runState.load(), RunState::Idle) << "started";
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Outputs().size(), 1u);
}

TEST_F(VideoPageTest, AMissionStartedFromItsRowKeepsTheListAndThePageButNotTheAdding) {
    Drop({loud});
    // The row's start button runs that file alone, so exactly one mission is running.
    RowCell(0, L"btn_lvstart")->FireCommand();
    ASSERT_EQ(page->GetManager().GetRunningCount(), 1);
    DialogScript dialogs;
    // Two OK answers are queued, one for the empty button's prompt and one for the refused switch.
    dialogs.ThenOk();
    dialogs.ThenOk();
    Click(L"btn_empty");
    EXPECT_FALSE(page->ConfirmSwitch(L"GIF压缩"));
    EXPECT_EQ(dialogs.shown.size(), 2u);
    Drop({quiet});
    // A drop during the run still adds a row.
    EXPECT_EQ(page->GetAdapter()->getCount(), 2);
    ASSERT_TRUE(WaitForRunEnd());
}

class StoredVideoSettingsTest : public VideoPageTest {
protected:
    void SetUp() override {
        // before runs ahead of the base SetUp, so the stored settings are saved before the page
        // opens and reads them.
        before = [] {
            CVVideoOutParam stored;
            stored.compresslevel = 7;
            stored.compresspercent = 80;
            stored.OutputFormat = 0;
            stored.Save();
        };
        VideoPageTest::SetUp();
    }
};

TEST_F(StoredVideoSettingsTest, ThePageOpensWithTheStoredSettingsBroughtIntoRange) {
    EXPECT_TRUE(Find(L"rdoVideoBlance")->IsChecked()) << "7 is no mode: balanced";
    EXPECT_TRUE(Find(L"rdoMP4")->IsChecked());
    EXPECT_FALSE(Find(L"rdoSourceFormat")->IsChecked());
    Drop({loud});
    // The stored 80 percent puts the slider at 70, the share less 10.
    EXPECT_EQ(Slider()->GetValue(), 70);
}

}  // namespace
}  // namespace pressa::test
