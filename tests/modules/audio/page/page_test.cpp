// The audio page's own behaviour: the empty list, drops and picks into one file-intake
// message, the loader's reasons, the output-folder box, the option boxes and radios, the
// header's file count and the total progress.

#include "tests/modules/audio/page/audio_page_fixture.h"
#include "tests/ui/counter_steps.h"
#include "ui/compress_part.h"

using pressa::audio::kAudioFormatKeepSource;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemFailed;
using pressa::audio::kItemInProgress;

namespace pressa::test {
namespace {

using SOUI::SStringW;

class AudioPage : public AudioPageTest {
protected:
    // Reads the first column of the list header, whose text gains a count in full-width
    // parentheses once rows exist, for example the four-row expectation in the drop test.
    SStringW Header() const { return page_->lvHeader->GetItemText(0); }
};

// The TRUE passed to IsVisible and IsDisabled makes SOUI take the parents into account, so the
// drop area and the disabled right pane are checked as the user sees them.
TEST_F(AudioPage, AnEmptyListShowsTheDropAreaAndDisabledOptions) {
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible(TRUE));
    EXPECT_TRUE(Find(L"winAudioRight")->IsDisabled(TRUE));
    // Each option shows that it takes no input.
    for (const wchar_t* name : {L"radio_mp3", L"com_audioMode", L"cbx_outdir", L"btn_opendir", L"btn_start"})
        EXPECT_TRUE(Find(name)->IsDisabled()) << name;
    // With no rows the total bar sits at zero and the status line shows the idle text, not a
    // percentage.
    EXPECT_EQ(page_->proTotalProgress->GetValue(), 0);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"无转换任务");
    EXPECT_EQ(Header(), L"   文件名称");
    EXPECT_EQ(Find(L"btn_start")->GetWindowText(), L"立即压缩");
    // The option texts, in key order, with their keys as data.
    ASSERT_EQ(page_->comAudioMode->GetCount(), 2);
    EXPECT_EQ(page_->comAudioMode->GetLBText(1), L"按大小压缩");
    ASSERT_EQ(page_->comExpectSize->GetCount(), 9);
    EXPECT_EQ(page_->comExpectSize->GetLBText(0), L"原大小10%");
    // The last of the nine size steps carries 8 as its data, so the keys run 0 to 8 with no gap.
    EXPECT_EQ(page_->comExpectSize->GetItemData(8), 8);
    ASSERT_EQ(page_->comCmpsLevel->GetCount(), 3);
    EXPECT_EQ(page_->comCmpsLevel->GetLBText(2), L"极限压缩");
    // Index 2 is not a folder but the browse entry; picking it opens the folder chooser, as the
    // browsing test shows.
    EXPECT_EQ(page_->cbxOutdir->GetCount(), 3);
    EXPECT_EQ(page_->cbxOutdir->GetLBText(1), L"与源文件目录相同");
    EXPECT_EQ(page_->cbxOutdir->GetLBText(2), L"自定义目录");
    EXPECT_TRUE(page_->btnTitleHelp->GetToolTipText().find(L"能保持原格式压缩！") != std::wstring::npos);
}

TEST_F(AudioPage, DroppedFilesAndFoldersBecomeOneLoadAndRows) {
    const fs::path a = Tone("a.wav", 1), b = Tone("b.mp3", 1);
    const fs::path c = Tone("album/c.flac", 1), d = Tone("album/inner/d.ogg", 1);
    const fs::path notes = dir_.write("src/album/notes.txt", "not audio");
    // The folder is expanded recursively, inner folders and the non-audio notes file included, and
    // all five paths travel in a single load message.
    DropAndLoad({a, b, src_ / "album"});
    EXPECT_EQ(main_->loads, 1);
    // The load is tagged with module 3, the same number the later import report carries.
    EXPECT_EQ(main_->lastLoadModule, 3);
    const std::vector<std::wstring> expected = {W(a), W(b), W(c), W(d), W(notes)};
    std::vector<std::wstring> got = main_->lastLoad;
    // The order in which a folder is walked is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    std::vector<std::wstring> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // Five paths give four rows: the text file is refused by the loader and reported under a
    // reason instead.
    ASSERT_EQ(List().Count(), 4u);
    EXPECT_EQ(main_->lastImportModule, 3);
    EXPECT_EQ(main_->filesAdded, 4);
    ASSERT_EQ(main_->lastFailures.size(), 1u);
    EXPECT_EQ(main_->lastFailures[L"不支持该文件格式"], std::vector<std::wstring>{W(notes)});
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible(TRUE));
    EXPECT_FALSE(Find(L"winAudioRight")->IsDisabled(TRUE));
    for (const wchar_t* name : {L"radio_mp3", L"com_audioMode", L"cbx_outdir", L"btn_opendir", L"btn_start"})
        EXPECT_FALSE(Find(name)->IsDisabled()) << name;
    // Four rows make the header read the base title followed by （4）.
    EXPECT_EQ(Header(), L"   文件名称（4）");
    EXPECT_EQ(Cell(0, L"txt_item_fileName")->GetWindowText(), L"a.wav");
    EXPECT_EQ(Cell(0, L"txt_item_duration")->GetWindowText(), L"00:00:01");
    EXPECT_EQ(Cell(0, L"item_txt_status")->GetWindowText(), L"待处理");
}

TEST_F(AudioPage, TheLoaderFilesRefusedPathsUnderTheirReasons) {
    const fs::path good = Tone("good.wav", 1);
    // The good file is listed before the load, so loading it again counts as a duplicate, not a
    // new row.
    AddFiles({good});
    const fs::path text = dir_.write("src/readme.txt", "text");
    const fs::path broken = dir_.write("src/broken.mp3", "this is no audio at all");
    // LoadFiles finishes before it returns: afterwards nothing is loading and the index has passed
    // all three paths.
    page_->LoadFiles({W(text), W(good), W(broken)});
    EXPECT_EQ(page_->loading.load(), 0);
    EXPECT_EQ(page_->currentIndex.load(), 3);
    ASSERT_EQ(page_->failures.size(), 2u);
    // The broken mp3 is refused by its content, not its extension, and lands in the same reason as
    // the text file, in input order.
    EXPECT_EQ(page_->failures[L"不支持该文件格式"], (std::vector<std::wstring>{W(text), W(broken)}));
    EXPECT_EQ(page_->failures[L"已存在重复文件"], std::vector<std::wstring>{W(good)});
    EXPECT_EQ(List().Count(), 1u);
    // A refused file leaves no row behind.
    EXPECT_EQ(List().IndexOf(W(broken)), -1);
}

TEST_F(AudioPage, AFileListThatCannotBeDeliveredIsFreed) {
    // No window: the list is freed at once (the sanitizer checks).
    EXPECT_FALSE(pressa::ui::PostLoadFiles(nullptr, {W(src_ / "a.wav")}, pressa::ui::ModuleId::Audio));
    // A window that goes before the list arrives frees it too.
    HWND gone = pressa::kit::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // Posting to a live window succeeds; the window is then destroyed before the queue is drained,
    // so the list has to be freed without ever being delivered.
    EXPECT_TRUE(pressa::ui::PostLoadFiles(gone, {W(src_ / "a.wav")}, pressa::ui::ModuleId::Audio));
    ::DestroyWindow(gone);
    // Draining the queue is what would deliver the message; with the window gone, the list must be
    // released here without use.
    TestDriver::RunUntilIdle();
}

TEST_F(AudioPage, ADropWithoutFilesSaysSoAndPostsNothing) {
    SeenDialog seen;
    // The answer is set before the drop, because the notice is shown during the drag call itself.
    AnswerNext(&seen, 1);
    // A native drop with a null list and a count of zero reaches the page as a drop without files.
    main_->OnNativeDrag(2, drv_->CenterOf(Find(L"win_audio_dropall")), nullptr, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.lines, std::vector<std::wstring>{L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"});
    TestDriver::RunUntilIdle();
    // Only the notice appears; no load message is posted, even after the queue is drained.
    EXPECT_EQ(main_->loads, 0);
}

TEST_F(AudioPage, DraggingOverTheEmptyListHighlightsTheDropArea) {
    SOUI::SWindow* area = Find(L"btnDropfile");
    drv_->DragFilesOver(drv_->CenterOf(area), {W(src_ / "x.mp3")});
    // The drop area is lit while the drag is over it, and the hover state is cleared again on
    // leave.
    EXPECT_TRUE(area->GetState() & SOUI::WndState_Hover);
    drv_->DragLeave();
    EXPECT_FALSE(area->GetState() & SOUI::WndState_Hover);
}

TEST_F(AudioPage, AddButtonsPostTheChosenFilesAndFolders) {
    const fs::path a = Tone("a.wav", 1);
    chooser_.answer = {W(a)};
    ASSERT_TRUE(drv_->Click(L"btn_addFile"));
    // The chooser answers at once, but the rows only exist after the main window has handled the
    // load, so the test waits for the import report.
    TestDriver::RunUntil([&] { return main_->importReports >= 1; });
    EXPECT_EQ(main_->lastLoad, std::vector<std::wstring>{W(a)});
    EXPECT_TRUE(chooser_.options & FOS_ALLOWMULTISELECT);
    // The first filter is a combined "All Support" entry listing every extension; the
    // single-format entries follow it, ending with flac.
    ASSERT_EQ(chooser_.types.size(), 6u);
    EXPECT_EQ(chooser_.types[0].name, L"All Support");
    EXPECT_EQ(chooser_.types[0].pattern.substr(0, 15), L"*.3gpp;*.aac;*.");
    EXPECT_EQ(chooser_.types[5].pattern, L"*.flac");
    EXPECT_EQ(List().Count(), 1u);

    // A folder: everything below it, even when that is nothing.
    fs::create_directories(src_ / "empty");
    chooser_.answer = {W(src_ / "empty")};
    const int loads = main_->loads;
    ASSERT_TRUE(drv_->Click(L"btn_addFolder"));
    TestDriver::RunUntilIdle();
    // A folder with nothing in it still posts one load, with an empty list.
    EXPECT_EQ(main_->loads, loads + 1);
    EXPECT_TRUE(main_->lastLoad.empty());
    EXPECT_TRUE(chooser_.options & FOS_PICKFOLDERS);

    // Cancelled pickers post nothing.
    chooser_.answer.clear();
    ASSERT_TRUE(drv_->Click(L"btn_addFile"));
    ASSERT_TRUE(drv_->Click(L"btn_addFolder"));
    TestDriver::RunUntilIdle();
    // Clearing the answer acts as a cancel in both pickers; neither posts a load, so the count
    // stays at its earlier value.
    EXPECT_EQ(main_->loads, loads + 1);
}

TEST_F(AudioPage, TheOutputFolderBoxFollowsThePickedItem) {
    AddFiles({Tone("a.wav", 1)});
    SComboBoxEx* box = page_->cbxOutdir;
    SOUI::SWindow* open = Find(L"btn_opendir");
    EXPECT_EQ(box->GetCurSel(), 0);
    const std::wstring folder = W(out_) + L"/";
    // The tooltip holds the full output path, ending in a slash.
    EXPECT_EQ(box->GetAttribute(L"tip"), folder);

    Pick(box, 1);
    // The box index and outputType run inversely: index 1, the source folder, stores 0, and index
    // 0 stores 1.
    EXPECT_EQ(Bll().settings.current.outputType, 0);
    EXPECT_TRUE(open->IsDisabled());
    EXPECT_TRUE(box->GetAttribute(L"tip").empty());
    EXPECT_EQ(page_->lastOutDirChoice, 1);
    // The options enabled again keep the open button off while the source folder is chosen.
    page_->ShowListState(false);
    page_->ShowListState(true);
    EXPECT_TRUE(open->IsDisabled());

    GlobalSetting::Instance().doneCreatDir = true;
    Pick(box, 0);
    EXPECT_EQ(Bll().settings.current.outputType, 1);
    EXPECT_FALSE(open->IsDisabled());
    // With the sub-folder flag set, the tip gains the product sub-folder beneath the output path.
    EXPECT_EQ(box->GetAttribute(L"tip"), folder + L"砾森图片压缩软件(联运版)/");
    // The shown text fits the box.
    EXPECT_LE(box->MeasureText(box->GetLBText(0)).cx, box->GetTextRect().Width());

    // The main window's notice of a changed product sub-folder rewrites the text.
    GlobalSetting::Instance().doneCreatDir = false;
    ::SendMessage(main_->m_hWnd, WM_OUTDIR_CHANGED, 0, 0);
    // Once the flag is cleared and the notice is sent, the tip goes back to the bare folder.
    EXPECT_EQ(box->GetAttribute(L"tip"), folder);
}

TEST_F(AudioPage, BrowsingChoosesAFolderOrReturnsToThePreviousItem) {
    SComboBoxEx* box = page_->cbxOutdir;
    Pick(box, 1);  // the source folder was current
    fs::create_directories(dir_ / "picked");
    chooser_.answer = {W(dir_ / "picked")};
    Pick(box, 2);
    TestDriver::RunUntilIdle();  // the picker opens once the drop-down has closed
    EXPECT_EQ(chooser_.shown, 1);
    // The chooser opens at the current output folder.
    EXPECT_EQ(chooser_.folder, W(out_) + L"/");
    EXPECT_TRUE(chooser_.options & FOS_PICKFOLDERS);
    EXPECT_EQ(Bll().settings.current.dir, W(dir_ / "picked") + L"/");
    EXPECT_EQ(Bll().settings.current.outputType, 1);
    // After a folder is chosen, the selection moves from the browse entry to the folder entry, and
    // that becomes the remembered choice.
    EXPECT_EQ(box->GetCurSel(), 0);
    EXPECT_EQ(page_->lastOutDirChoice, 0);

    Pick(box, 1);
    chooser_.answer.clear();
    Pick(box, 2);
    TestDriver::RunUntilIdle();
    // A cancelled browse puts back the previous item, 1 here, and leaves the stored folder
    // unchanged.
    EXPECT_EQ(box->GetCurSel(), 1);
    EXPECT_EQ(Bll().settings.current.outputType, 0);
    EXPECT_EQ(Bll().settings.current.dir, W(dir_ / "picked") + L"/");
}

TEST_F(AudioPage, ModeAndStepBoxesChangeTheArgumentsAndTheVisibleRow) {
    CaFileArgConvert& s = Bll().settings;
    // SetCurSel fires the box's change handling, which writes both the current and the saved
    // arguments.
    page_->comAudioMode->SetCurSel(1);
    EXPECT_EQ(s.current.type, 1);
    EXPECT_EQ(s.saved.type, 1);
    // Size mode shows the expected-size row and hides the level row; the caption changes with it.
    EXPECT_TRUE(Find(L"wnd_cmpsSize")->IsVisible());
    EXPECT_FALSE(Find(L"wnd_cmpsLevel")->IsVisible());
    EXPECT_EQ(Find(L"txtCompressName")->GetWindowText(), L"期望大小");
    page_->comExpectSize->SetCurSel(3);
    EXPECT_EQ(s.current.typeCompressSize, 3);
    EXPECT_EQ(s.saved.typeCompressSize, 3);

    page_->comAudioMode->SetCurSel(0);
    EXPECT_EQ(s.current.type, 0);
    EXPECT_FALSE(Find(L"wnd_cmpsSize")->IsVisible());
    EXPECT_TRUE(Find(L"wnd_cmpsLevel")->IsVisible());
    EXPECT_EQ(Find(L"txtCompressName")->GetWindowText(), L"压缩强度");
    page_->comCmpsLevel->SetCurSel(2);
    EXPECT_EQ(s.current.typeCompressLevel, 2);
    // Switching back to level mode keeps the size step chosen earlier.
    EXPECT_EQ(s.current.typeCompressSize, 3);

    // No item: the last accepted one comes back and nothing changes.
    page_->comCmpsLevel->SetCurSel(-1);
    EXPECT_EQ(page_->comCmpsLevel->GetCurSel(), 2);
    EXPECT_EQ(s.current.typeCompressLevel, 2);
}

TEST_F(AudioPage, TheOptionBoxesOfferTheSettingsRanges) {
    const struct {
        const char* name;
        SComboBoxEx* box;
        pressa::services::SettingRange range;
    } cases[] = {
        {"mode", page_->comAudioMode, CaFileArgConvert::RangeOf(&CaConvertArgs::type)},
        {"level", page_->comCmpsLevel, CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressLevel)},
        {"size step", page_->comExpectSize, CaFileArgConvert::RangeOf(&CaConvertArgs::typeCompressSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.box, nullptr);
        // A range of 0 to 8 needs nine items; every box must cover its range exactly.
        ASSERT_EQ(c.box->GetCount(), c.range.max - c.range.min + 1);
        // The item data counts up from the range's minimum, one per item.
        for (int i = 0; i < c.box->GetCount(); ++i) EXPECT_EQ(c.box->GetItemData(i), c.range.min + i);
    }
}

TEST_F(AudioPage, TheFormatRadiosChooseKeepOrMp3) {
    // The options take no click while the list is empty.
    ASSERT_TRUE(drv_->Click(L"radio_various"));
    // While the list is empty the click changes nothing, so the format id stays 0.
    EXPECT_EQ(Bll().settings.current.format.id, 0);
    AddFiles({Tone("a.wav", 1)});
    ASSERT_TRUE(drv_->Click(L"radio_various"));
    // The keep-source choice is written to both the current and the saved arguments.
    EXPECT_EQ(Bll().settings.current.format.id, kAudioFormatKeepSource);
    EXPECT_EQ(Bll().settings.saved.format.id, kAudioFormatKeepSource);
    ASSERT_TRUE(drv_->Click(L"radio_mp3"));
    EXPECT_EQ(Bll().settings.current.format.id, 0);
    EXPECT_TRUE(Find(L"radio_mp3")->IsChecked());
    EXPECT_FALSE(Find(L"radio_various")->IsChecked());
}

TEST_F(AudioPage, TotalProgressCountsTheFilesOfTheRun) {
    const fs::path a = Tone("a.wav", 1), b = Tone("b.wav", 1), c = Tone("c.wav", 1), d = Tone("d.wav", 1);
    AddFiles({a, b, c});
    List().SetState(W(a), kItemCompressed);
    List().SetProgress(W(a), 1.0);
    List().SetState(W(b), kItemFailed);
    List().SetState(W(c), kItemInProgress);
    List().SetProgress(W(c), 0.4);
    Tick();  // timer 66 asks the main window to refresh the progress
    // The run has three files: done a at 1.0, failed b counted as finished, and c at 0.4, giving
    // (1 + 1 + 0.4) / 3 = 80%, with two of three finished.
    EXPECT_EQ(page_->proTotalProgress->GetValue(), 80);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"80% 2/3");

    AddFiles({d});  // pending: not in the run
    Tick();
    EXPECT_EQ(page_->proTotalProgress->GetValue(), 80);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"80% 2/3");
    // The third row shows its own progress of 0.4 as a percentage with a space before the sign.
    EXPECT_EQ(Cell(2, L"item_txt_status")->GetWindowText(), L"40 %");
}

TEST_F(AudioPage, SwitchingBackRefreshesWithoutBuildingAgain) {
    const fs::path a = Tone("a.wav", 1);
    AddFiles({a});
    // The mode box's item count is taken before the page is initialised a second time.
    const size_t subscriptions = page_->comAudioMode->GetCount();
    main_->Part()->SSendMessage(WM_INITDIALOG, 0, 0);
    // An unchanged count shows that the second init did not fill the boxes again.
    EXPECT_EQ(static_cast<size_t>(page_->comAudioMode->GetCount()), subscriptions);
    EXPECT_EQ(page_->cbxOutdir->GetCount(), 3);
    EXPECT_EQ(Header(), L"   文件名称（1）");
    EXPECT_FALSE(Find(L"btnDropfile")->IsVisible(TRUE));
    // Activating the page again with the audio module's number is accepted.
    EXPECT_TRUE(page_->OnActivate(3, 0));
}

// The header's count and the total line follow the rows as soon as they change, not at the
// next tick of the progress timer.
TEST_F(AudioPage, TheHeaderAndTheTotalFollowRemovedRowsAndAnEmptiedListAtOnce) {
    const fs::path a = Tone("a.wav", 1), b = Tone("b.wav", 1), c = Tone("c.wav", 1);
    AddFiles({a, b, c});
    for (const fs::path& p : {a, b, c}) {
        List().SetState(W(p), kItemCompressed);
        List().SetProgress(W(p), 1.0);
    }
    // Every row is done, so after one tick the total reads 100% with three of three.
    Tick();
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 3/3");

    SeenDialog yes, leave;
    ExpectCountersFollowTheRows(
        [&] {
            AnswerNext(&yes, 1);
            // After a yes, the third row is removed through the item's remove handler.
            EXPECT_TRUE(page_->OnItemRemove(2));
        },
        [&] {
            AnswerNext(&leave, 1);
            // Confirming a switch to another module empties the list.
            EXPECT_TRUE(page_->ConfirmSwitch(L"图片压缩"));
        },
        [&] {
            // The header text and the total line are read together after each step.
            return std::pair{Header(), Find(L"txtTotalStatus")->GetWindowText()};
        });
}

}  // namespace
}  // namespace pressa::test
