// The per-video settings: the slider's share and the kbit/s edit, the suggestion, the
// estimated size, accepting and refusing, and a source whose bit rate is unknown.
#include "modules/video/page/dlg_video_compress_setting.h"

#include "platform/kit/controls.h"
#include "platform/kit/edit.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/page/page_fixture.h"

namespace pressa::test {
namespace {

using RunState = CPInfoItem::RunState;

class VideoSettingsDialogTest : public pressa::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
        AddLayouts({{"LAYOUT:main_standin", pressa::test::kMainLayout}});
        main = std::make_unique<SDlgBaseWnd>(L"LAYOUT:main_standin");
        main->Create(nullptr, 0, 0, 0, 0);
        main->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main->m_hWnd);
        item.reset(new CPInfoItem(L"/videos/年会.mp4"));
        item->videoKbps = 2000;
        item->width = 1280;
        item->height = 720;
        item->duration = 60;
        item->audioBitRate = 128000;
        item->percent = 60;
        item->videoMode = 1;
        item->targetVideoBitRate = 1200000;
    }
    void TearDown() override {
        main->DestroyWindow();
        main.reset();
        UiTest::TearDown();
    }
    // Opens the dialog for the record and runs `inside` in its loop; answers the dialog's code.
    INT_PTR Open(const std::function<void(pressa::kit::TestDriver&, SDlgVideoCompressSetting&)>& inside) {
        // The dialog starts from the record's mode and target rate plus the suggestion computed
        // from the same record, so tests edit the record before calling Open.
        SDlgVideoCompressSetting dialog(item.get(), item->videoMode, item->targetVideoBitRate,
                                        SDlgVideoCompressSetting::SuggestedBitRate(*item));
        // The answer is registered before DoModal starts its loop, and `inside` runs within that
        // loop; each test ends the dialog there with btn_close or btn_compress.
        pressa::kit::TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
            pressa::kit::TestDriver d(dlg);
            inside(d, dialog);
        });
        return dialog.DoModal(main->m_hWnd);
    }
    static SOUI::SSliderBar* Slider(pressa::kit::TestDriver& d) {
        return static_cast<SOUI::SSliderBar*>(d.Find(L"video_slider"));
    }
    // SetValue alone moves the thumb silently, so the position event is fired by hand to run the
    // dialog's handler as a drag would.
    static void MoveSlider(pressa::kit::TestDriver& d, int pos) {
        SOUI::SSliderBar* slider = Slider(d);
        slider->SetValue(pos);
        SOUI::EventSliderPos e(slider);
        e.nPos = pos;
        slider->FireEvent(e);
    }
    // The kill-focus notice is where the dialog cuts a rate above the source back. Without it, the
    // text change alone still moves the slider, as the 800 kbps step shows.
    static void Type(pressa::kit::TestDriver& d, const wchar_t* text, bool leave) {
        auto* edit = static_cast<SOUI::SEdit*>(d.Find(L"edit_bitrate"));
        edit->SetWindowText(text);
        if (leave) {
            SOUI::EventRENotify e(edit);
            e.iNotify = SOUI::EN_KILLFOCUS;
            edit->FireEvent(e);
        }
    }
    static SOUI::SStringW Text(pressa::kit::TestDriver& d, const wchar_t* name) {
        return d.Find(name)->GetWindowText();
    }

    std::unique_ptr<SDlgBaseWnd> main;
    ItemPtr item;
};

TEST(VideoSettingsSuggestion, SeventyPercentOfALowSourceRateElseThePictureSize) {
    struct Case {
        int w, h;
        int64_t kbps;
        int64_t suggested;
    };
    // The expected values fit taking 70% of the source kbps in whole kbps when that is below
    // width*height. 1000 kbps gives 700000, and 333 gives 233 kbps, that is 233000 rather than
    // 233100. 8000 kbps would give 5600000, above 1920*1080 = 2073600, so the picture size wins.
    for (const Case& c : {Case{1920, 1080, 8000, 2073600}, Case{1920, 1080, 1000, 700000},
                          Case{1920, 1080, 333, 233000}, Case{1920, 1080, 0, 0}}) {
        ItemPtr item(new CPInfoItem(L"/v.mp4"));
        item->width = c.w;
        item->height = c.h;
        item->videoKbps = c.kbps;
        EXPECT_EQ(SDlgVideoCompressSetting::SuggestedBitRate(*item), c.suggested);
    }
    // (1000000 + 128000) bit/s * 60 s / 8 = 8460000 bytes, or 8.07 MB at 1048576 bytes each. A
    // zero video rate shows "-- B" even with audio.
    EXPECT_EQ(SDlgVideoCompressSetting::EstimatedSizeText(1000000, 128000, 60), L"8.0 MB");
    EXPECT_EQ(SDlgVideoCompressSetting::EstimatedSizeText(0, 128000, 60), L"-- B");
}

TEST_F(VideoSettingsDialogTest, TheSliderSetsAShareOfTheSourceRate) {
    INT_PTR code = Open([](pressa::kit::TestDriver& d, SDlgVideoCompressSetting& dlg) {
        EXPECT_EQ(Slider(d)->GetValue(), 50);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"1200");
        EXPECT_EQ(Text(d, L"suggest_bitrate"), L"921") << "1280 × 720 bit/s";
        // (1200000 + 128000) * 60 / 8 = 9960000 bytes, 9.498 MB: the decimal is cut, not rounded.
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), L"9.4 MB");
        struct Case {
            int pos;
            int64_t chosen;
            const wchar_t* edit;
            const wchar_t* tipPos;
            const wchar_t* tip;
        };
        // The share is the slider position plus 10 percent of the source rate: 50 gives 60% = 1200
        // kbps, 0 gives 10% = 200 kbps. The tooltip's x offset runs in proportion, from 0 at 0 to
        // 290 at 90.
        for (const Case& c : {Case{50, 1200000, L"1200", L"161,0", L"60%"},
                              Case{90, 2000000, L"2000", L"290,0", L"100%"}, Case{0, 200000, L"200", L"0,0", L"10%"}}) {
            MoveSlider(d, c.pos);
            EXPECT_EQ(dlg.GetChosenBitRate(), c.chosen);
            EXPECT_EQ(Text(d, L"edit_bitrate"), c.edit);
            EXPECT_EQ(Slider(d)->GetValue(), c.pos) << "the edit follows without moving the slider";
            EXPECT_EQ(d.Find(L"video_slider_tooltip_img")->GetAttribute(L"pos"), c.tipPos);
            EXPECT_EQ(Text(d, L"video_slider_tooltip_text"), c.tip);
        }
        d.Click(L"btn_close");
    });
    // Closing answers 8; accepting answers 1.
    EXPECT_EQ(code, 8);
    EXPECT_EQ(item->targetVideoBitRate, 1200000) << "closing leaves the record as it was";
}

// 5000 kbps is cut to the 2000 kbps source, which is 100%, slider 90. 800 kbps is 40%, slider 30.
TEST_F(VideoSettingsDialogTest, ATypedRateAboveTheSourceIsCutBackWhenTheEditIsLeft) {
    Open([](pressa::kit::TestDriver& d, SDlgVideoCompressSetting& dlg) {
        Type(d, L"5000", true);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"2000");
        EXPECT_EQ(Slider(d)->GetValue(), 90);
        EXPECT_EQ(dlg.GetChosenBitRate(), 2000000);
        Type(d, L"800", false);
        EXPECT_EQ(Slider(d)->GetValue(), 30);
        d.Click(L"btn_close");
    });
}

// The refusal keeps the dialog open and returns focus to the edit; the record stays unchanged
// after the close.
TEST_F(VideoSettingsDialogTest, AZeroRateShowsNoSizeAndIsRefusedOnAccept) {
    INT_PTR code = Open([](pressa::kit::TestDriver& d, SDlgVideoCompressSetting&) {
        Type(d, L"0", false);
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), L"-- B");
        DialogScript script;
        script.ThenOk();
        d.Click(L"btn_compress");
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].title, L"错误");
        EXPECT_EQ(script.shown[0].lines, (std::vector<std::wstring>{L"比特率参数异常，请重新输入！"}));
        EXPECT_TRUE(d.Find(L"edit_bitrate")->IsFocused());
        d.Click(L"btn_close");
    });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(item->targetVideoBitRate, 1200000);
}

// The quality option gives mode 2, and the apply link copies the 921 kbps suggestion. 921 of 2000
// is 46.05%, stored as 46, with the slider at 46 - 10 = 36.
TEST_F(VideoSettingsDialogTest, AcceptingWritesModeRateAndShare) {
    INT_PTR code = Open([](pressa::kit::TestDriver& d, SDlgVideoCompressSetting&) {
        d.Click(L"rdoVideoQuality");
        d.Click(L"link_apply");
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"921");
        EXPECT_EQ(Slider(d)->GetValue(), 36) << "the edit's change moves the slider";
        d.Click(L"btn_compress");
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(item->videoMode, 2);
    EXPECT_EQ(item->targetVideoBitRate, 921000);
    EXPECT_EQ(item->percent, 46);
}

// While the record is queued or running, accepting only shows the two-line notice and answers 8;
// nothing is written back.
TEST_F(VideoSettingsDialogTest, AFileBeingConvertedIsNotChanged) {
    item->runState = RunState::QueuedOrRunning;
    std::vector<std::wstring> lines;
    INT_PTR code = Open([&lines](pressa::kit::TestDriver& d, SDlgVideoCompressSetting&) {
        MoveSlider(d, 10);
        DialogScript script;
        script.ThenOk();
        d.Click(L"btn_compress");
        if (!script.shown.empty()) lines = script.shown[0].lines;
    });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}));
    EXPECT_EQ(item->targetVideoBitRate, 1200000);
    item->runState = RunState::Idle;
}

// A source whose rate is unknown: nothing divides by it, the edit takes any rate.
TEST_F(VideoSettingsDialogTest, ASourceOfUnknownRateLeavesTheEditUsable) {
    item->videoKbps = 0;
    item->targetVideoBitRate = 0;
    INT_PTR code = Open([](pressa::kit::TestDriver& d, SDlgVideoCompressSetting& dlg) {
        EXPECT_TRUE(Slider(d)->IsDisabled());
        EXPECT_EQ(Text(d, L"suggest_bitrate"), L"--");
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), L"-- B");
        d.Click(L"link_apply");
        EXPECT_EQ(dlg.GetChosenBitRate(), 0);
        Type(d, L"3000", true);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"3000") << "no source rate to cut it back to";
        EXPECT_EQ(dlg.GetChosenBitRate(), 3000000);
        // (3000000 + 128000) * 60 / 8 = 23460000 bytes, about 22.37 MB, shown cut to 22.3.
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), L"22.3 MB");
        d.Click(L"btn_compress");
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(item->targetVideoBitRate, 3000000);
}

}  // namespace
}  // namespace pressa::test
