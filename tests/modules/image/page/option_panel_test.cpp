// The image page's option panel: formats, modes, the value edits with their step buttons, the
// target size with its unit, the output folder, and what each writes into the settings.
#include <algorithm>
#include "tests/modules/image/page/page_fixture.h"

using pressa::services::kProductDisplayName;

namespace pressa::test {
namespace {

class OptionPanelTest : public ImagePageTest {
protected:
    void SetUp() override {
        ImagePageTest::SetUp();
        pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 64, 48);
        AddFiles({src_ / "a.jpg"});  // the panel is enabled while the list holds files
        main_->UpdateLayoutNow();
    }
    CiCompressArgs& Work() { return Bll().GetSettings().workArgs; }
    CiCompressArgs& Saved() { return Bll().GetSettings().savedArgs; }
    SCtrlEditEx* Edit(const wchar_t* name) { return FindAs<SCtrlEditEx>(name); }
    // Replaces the edit's text the way a user does: focus, select all, type.
    void TypeInto(const wchar_t* name, const wchar_t* text) {
        ASSERT_TRUE(drv_->Click(name)) << SOUI::S_CW2A(name);
        Edit(name)->SelectAll();
        drv_->Type(text);
    }
    void PickMode(const wchar_t* radio) { ASSERT_TRUE(drv_->Click(radio)); }
    // Picks an item in a combo box's drop-down, as a user does.
    void PickInDropDown(SComboBoxEx* cb, int item) {
        cb->DropDown();
        ASSERT_NE(cb->GetDropDownWnd(), nullptr);
        TestDriver drop(cb->GetDropDownWnd());
        drop.ClickAt(cb->GetListBox()->GetItemBox(item).CenterPoint());
        TestDriver::RunUntilIdle();
    }
    bool Enabled(const wchar_t* name) { return Find(name)->IsDisabled() == FALSE; }
};

TEST_F(OptionPanelTest, ModesShowTheirPanelAndAreSaved) {
    struct Case {
        const wchar_t* radio;
        int mode;
        const wchar_t* panel;
    } cases[] = {{L"radio_cmpsRatio", 1, L"wnd_cmpsRatio"},
                 {L"radio_cmpsPixel", 2, L"wnd_cmpsPixel"},
                 {L"radio_cmpsSize", 3, L"wnd_cmpsSize"},
                 {L"radio_cmpsValFast", 0, L"wnd_cmpsFast"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PickMode(c.radio);
        EXPECT_EQ(Work().mode, c.mode);
        EXPECT_EQ(Saved().mode, c.mode);
        for (const wchar_t* panel : {L"wnd_cmpsFast", L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"})
            EXPECT_EQ(Find(panel)->IsVisible() != FALSE, std::wstring(panel) == c.panel) << SOUI::S_CW2A(panel);
    }
    // The fast level goes from the drop-down into the settings.
    PickInDropDown(FindAs<SComboBoxEx>(L"cbx_cmpsValFast"), 2);
    EXPECT_EQ(Work().fastLevel, 2);
    EXPECT_EQ(Saved().fastLevel, 2);
    EXPECT_EQ(Bll().GetSettings().ToConvertParam().quality, 49);
}

// The four mode radios sit in different rows of the panel; they still act as one group: after
// any order of clicks exactly the radio of the mode a run uses is checked, and a radio that was
// checked before can be chosen again.
TEST_F(OptionPanelTest, ExactlyOneModeIsCheckedInEveryClickOrder) {
    const wchar_t* radios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"};
    std::vector<int> order = {0, 1, 2, 3};
    do {
        // Each permutation, then its first radio again, so a return to an earlier mode is tried.
        std::vector<int> clicks = order;
        clicks.push_back(order.front());
        for (int m : clicks) {
            SCOPED_TRACE(::testing::Message()
                         << "order " << order[0] << order[1] << order[2] << order[3] << ", click " << m);
            PickMode(radios[m]);
            EXPECT_EQ(Work().mode, m);
            for (int r = 0; r < 4; ++r)
                EXPECT_EQ(Find(radios[r])->IsChecked() != FALSE, r == m) << SOUI::S_CW2A(radios[r]);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(OptionPanelTest, FormatsAndWhatTheSettingsFileHeld) {
    ASSERT_TRUE(drv_->Click(L"radio_cmpsPNG"));
    EXPECT_EQ(Work().formatExt, L"png");
    EXPECT_EQ(Work().formatId, 62);
    EXPECT_EQ(Saved().formatUpper, L"PNG");
    ASSERT_TRUE(drv_->Click(L"radio_cmpsBMP"));
    EXPECT_EQ(Work().formatId, 6);
    // A format the panel does not offer shows jpg.
    CiCompressArgs odd = Work();
    odd.formatExt = L"tif";
    page_->FillOptionPanel(odd);
    EXPECT_TRUE(Find(L"radio_cmpsJPG")->IsChecked());
    EXPECT_FALSE(Find(L"radio_cmpsBMP")->IsChecked());
}

TEST_F(OptionPanelTest, ValueEditsKeepToTheirRange) {
    PickMode(L"radio_cmpsRatio");
    // Typing 150 gives 100, the caret at the end, the up button disabled.
    TypeInto(L"edit_cmpsValRatio", L"150");
    EXPECT_EQ(Edit(L"edit_cmpsValRatio")->GetWindowText(), L"100");
    EXPECT_EQ(Edit(L"edit_cmpsValRatio")->GetCaretIndex(), 3);
    EXPECT_FALSE(Enabled(L"btn_ValRatio_up"));
    EXPECT_TRUE(Enabled(L"btn_ValRatio_down"));
    EXPECT_EQ(Work().ratioQuality, 100);
    EXPECT_EQ(Saved().ratioQuality, 100);

    // Steps: down from 1 stays at 1 (the step itself keeps the range), up counts.
    TypeInto(L"edit_cmpsSizeRatio", L"2");
    EXPECT_NEAR(Work().ratioSize, 0.02, 1e-9);
    ASSERT_TRUE(drv_->Click(L"btn_SizeRatio_down"));
    EXPECT_EQ(Edit(L"edit_cmpsSizeRatio")->GetWindowText(), L"1");
    ASSERT_TRUE(drv_->Click(L"btn_SizeRatio_down"));
    EXPECT_EQ(Edit(L"edit_cmpsSizeRatio")->GetWindowText(), L"1");
    EXPECT_NEAR(Work().ratioSize, 0.01, 1e-9);
    EXPECT_EQ(Bll().GetSettings().ToConvertParam().scalePercent, 1);
    ASSERT_TRUE(drv_->Click(L"btn_SizeRatio_up"));
    EXPECT_EQ(Edit(L"edit_cmpsSizeRatio")->GetWindowText(), L"2");

    // Pixels: 0 becomes 1, the maximum holds.
    PickMode(L"radio_cmpsPixel");
    TypeInto(L"edit_cmpsPixelWidth", L"0");
    EXPECT_EQ(Edit(L"edit_cmpsPixelWidth")->GetWindowText(), L"1");
    EXPECT_EQ(Work().pixelWidth, 1);
    TypeInto(L"edit_cmpsPixelHeight", L"49999");
    EXPECT_FALSE(Enabled(L"btn_PixelHeight_up"));
    ASSERT_TRUE(drv_->Click(L"btn_PixelHeight_down"));
    EXPECT_EQ(Work().pixelHeight, 49998);
    EXPECT_TRUE(Enabled(L"btn_PixelHeight_up"));
    const ImgConvertParam p = Bll().GetSettings().ToConvertParam();
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.height, 49998);
}

// Each value edit keeps to its settings row's range: a number past either end shows that end.
TEST_F(OptionPanelTest, ValueEditsTakeTheirRangesFromTheSettingsRows) {
    const struct {
        const wchar_t* mode;
        const wchar_t* edit;
        pressa::services::SettingRange range;
    } cases[] = {
        {L"radio_cmpsRatio", L"edit_cmpsValRatio", CiFileArgCmps::RangeOf(&CiCompressArgs::ratioQuality)},
        {L"radio_cmpsRatio", L"edit_cmpsSizeRatio", CiFileArgCmps::RangeOf(&CiCompressArgs::ratioSize)},
        {L"radio_cmpsPixel", L"edit_cmpsPixelWidth", CiFileArgCmps::RangeOf(&CiCompressArgs::pixelWidth)},
        {L"radio_cmpsPixel", L"edit_cmpsPixelHeight", CiFileArgCmps::RangeOf(&CiCompressArgs::pixelHeight)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SOUI::S_CW2A(c.edit));
        PickMode(c.mode);
        TypeInto(c.edit, std::to_wstring(static_cast<int64_t>(c.range.max) + 1).c_str());
        EXPECT_EQ(Edit(c.edit)->GetWindowText(), std::to_wstring(c.range.max));
        TypeInto(c.edit, std::to_wstring(static_cast<int64_t>(c.range.min) - 1).c_str());
        EXPECT_EQ(Edit(c.edit)->GetWindowText(), std::to_wstring(c.range.min));
    }
    // The target size in megabytes stops at the row's largest whole megabyte.
    PickMode(L"radio_cmpsSize");
    PickInDropDown(FindAs<SComboBoxEx>(L"cbbx_size_unit"), 1);
    const int64_t maxBytes = CiFileArgCmps::RangeOf(&CiCompressArgs::fileSize).max;
    TypeInto(L"edit_cmpsSize", std::to_wstring(maxBytes / 1048576 + 1).c_str());
    EXPECT_EQ(Edit(L"edit_cmpsSize")->GetWindowText(), std::to_wstring(maxBytes / 1048576));
    EXPECT_EQ(Work().fileSize, maxBytes);
}

TEST_F(OptionPanelTest, TargetSizeInKilobytesAndMegabytes) {
    PickMode(L"radio_cmpsSize");
    auto* unit = FindAs<SComboBoxEx>(L"cbbx_size_unit");
    // Shown from the settings: 200 KiB, then 2 MiB.
    EXPECT_EQ(Edit(L"edit_cmpsSize")->GetWindowText(), L"200.00");
    EXPECT_EQ(unit->GetCurSel(), 0);
    CiCompressArgs two = Work();
    two.fileSize = 2097152;
    page_->FillOptionPanel(two);
    EXPECT_EQ(Edit(L"edit_cmpsSize")->GetWindowText(), L"2.00");
    EXPECT_EQ(unit->GetCurSel(), 1);
    EXPECT_EQ(Work().fileSize, 204800) << "showing the settings writes nothing back";

    PickInDropDown(unit, 0);
    TypeInto(L"edit_cmpsSize", L"300");
    EXPECT_EQ(Work().fileSize, 307200);
    // Megabytes: 5000 is held at 4095; sizes of 2048 MB and more keep every byte.
    PickInDropDown(unit, 1);
    TypeInto(L"edit_cmpsSize", L"5000");
    EXPECT_EQ(Edit(L"edit_cmpsSize")->GetWindowText(), L"4095");
    EXPECT_EQ(Work().fileSize, 4095LL * 1048576);
    TypeInto(L"edit_cmpsSize", L"3000");
    EXPECT_EQ(Work().fileSize, 3000LL * 1048576);
    EXPECT_EQ(Saved().fileSize, 3000LL * 1048576);
    EXPECT_EQ(Bll().GetSettings().ToConvertParam().targetSize, 3000LL * 1048576);
    // Back to kilobytes: the number stays, its unit changes.
    TypeInto(L"edit_cmpsSize", L"4095");
    PickInDropDown(unit, 0);
    EXPECT_EQ(Edit(L"edit_cmpsSize")->GetWindowText(), L"4095");
    EXPECT_EQ(Work().fileSize, 4095LL * 1024);
}

TEST_F(OptionPanelTest, OutputFolderChoices) {
    auto* outDir = FindAs<SComboBoxEx>(L"cbx_outdir");
    ASSERT_EQ(outDir->GetCount(), 3);
    EXPECT_EQ(outDir->GetCurSel(), 0) << "the settings write into the chosen folder";
    EXPECT_EQ(outDir->GetLBText(1), L"与源文件目录相同");
    EXPECT_EQ(outDir->GetLBText(2), L"自定义目录");

    // Same as the source: no folder to open, no tip.
    PickInDropDown(outDir, 1);
    EXPECT_EQ(Work().outputType, 0);
    EXPECT_FALSE(Enabled(L"btn_opendir"));
    EXPECT_TRUE(outDir->GetToolTipText().empty());
    EXPECT_EQ(page_->lastOutDirChoice, 1);

    // A chosen folder: shown as item 0 with the product folder, its tip the whole folder.
    GlobalSetting::Instance().doneCreatDir = true;
    fs::create_directories(dir_ / "chosen");
    chooser_.answer = {W(dir_ / "chosen")};
    PickInDropDown(outDir, 2);
    TestDriver::RunUntilIdle();  // the picker opens from the posted message
    EXPECT_EQ(chooser_.shown, 1);
    EXPECT_EQ(chooser_.options & FOS_PICKFOLDERS, FOS_PICKFOLDERS);
    const std::wstring shown = W(dir_ / "chosen") + L"/" + kProductDisplayName + L"/";
    EXPECT_EQ(Work().dir, W(dir_ / "chosen") + L"/");
    EXPECT_EQ(Saved().dir, Work().dir);
    EXPECT_EQ(Work().outputType, 1);
    EXPECT_EQ(outDir->GetCurSel(), 0);
    EXPECT_EQ(outDir->GetToolTipText(), shown);
    EXPECT_TRUE(Enabled(L"btn_opendir"));
    const std::wstring item = outDir->GetLBText(0);
    EXPECT_TRUE(item == shown || item.find(L"...") != std::wstring::npos) << SOUI::S_CW2A(item);

    // Cancelling the picker goes back to the last choice.
    PickInDropDown(outDir, 1);
    chooser_.answer.clear();
    PickInDropDown(outDir, 2);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(outDir->GetCurSel(), 1);
    EXPECT_EQ(Work().dir, W(dir_ / "chosen") + L"/");

    // The open-folder button opens the shown folder, creating it.
    PickInDropDown(outDir, 0);
    ASSERT_TRUE(drv_->Click(L"btn_opendir"));
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders[0], shown);
    EXPECT_TRUE(fs::is_directory(dir_ / "chosen" / WStringToUtf8(kProductDisplayName)));
}

TEST_F(OptionPanelTest, HeaderCountsTheFilesAndHelpButtonsCarryTheirTips) {
    auto* header = FindAs<SCtrlHeaderCtrl>(L"lv_header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemText(0), L"   文件名称（1）");
    List().Clear();
    page_->RefreshListState();
    EXPECT_EQ(header->GetItemText(0), L"   文件名称");
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    EXPECT_TRUE(Find(L"winImageRight")->IsDisabled());
    EXPECT_EQ(Find(L"btn_helpSize")->GetToolTipText(), L"图片格式为JPG格式时效果最佳");
    EXPECT_EQ(Find(L"btn_title_help_pixel")->GetToolTipText(),
              L"仅jpg、png、bmp能保持原格式压缩！其他格式将转换成jpg格式进行压缩。");
}

}  // namespace
}  // namespace pressa::test
