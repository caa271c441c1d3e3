// The GIF and video pages' list adapter: adding files, the rows' looks by state, the row
// buttons, and rows whose records a mission worker still holds.
#include <chrono>
#include <thread>

#include "tests/modules/mission/page/adapter_fixture.h"

using pressa::mission::FinishState;

namespace pressa::test {
namespace {

using RunState = CPInfoItem::RunState;
using ResultState = CPInfoItem::ResultState;

TEST_F(AdapterTest, AddingRefusesDuplicatesAndFilesTheProbeRefuses) {
    int32_t code = 0;
    std::wstring text;
    EXPECT_TRUE(adapter->AddFile(Utf8ToWString(gifs[0].string()), code, text));
    EXPECT_FALSE(adapter->AddFile(Utf8ToWString(gifs[0].string()), code, text));
    EXPECT_EQ(code, -9);
    EXPECT_EQ(text, L"已存在重复文件");
    EXPECT_FALSE(adapter->AddFile(Utf8ToWString(notGif.string()), code, text));
    EXPECT_EQ(code, 234);
    EXPECT_EQ(text, L"不支持该文件格式");
    EXPECT_EQ(adapter->getCount(), 1);
    // A refused file can be offered again: it left no trace in the duplicate test.
    EXPECT_FALSE(adapter->AddFile(Utf8ToWString(notGif.string()), code, text));
    EXPECT_EQ(code, 234);
}

TEST_F(AdapterTest, AddingFillsTheRecordBeforeItsRowAppears) {
    int32_t code = 0;
    std::wstring text;
    CPInfoItem* seen = nullptr;
    ASSERT_TRUE(adapter->AddFile(Utf8ToWString(gifs[1].string()), code, text, [&](CPInfoItem* item) {
        EXPECT_EQ(adapter->getCount(), 0) << "the row is not listed yet";
        item->percent = 42;
        seen = item;
    }));
    EXPECT_EQ(adapter->LastItem(), seen);
    EXPECT_EQ(seen->percent, 42);
}

TEST_F(AdapterTest, RowsShowTheirRecordsState) {
    CPInfoItem* item = Add(gifs[0]);
    EXPECT_EQ(Cell(0, L"name")->GetWindowText(), L"动画_0.gif");
    EXPECT_EQ(Cell(0, L"name")->GetToolTipText(), SOUI::SStringW(item->path));
    EXPECT_EQ(Cell(0, L"ratio")->GetWindowText(), L"64×48");
    EXPECT_EQ(Cell(0, L"compresssize")->GetWindowText(), L"--");

    struct Look {
        const char* what;
        RunState run;
        ResultState result;
        int progress;
        const wchar_t* text;
        const wchar_t* cls;
        bool icon, bar, remove, open;
        const wchar_t* startSkin;
        const wchar_t* startTip;
    };
    const Look looks[] = {
        {"idle", RunState::Idle, ResultState::None, 0, L"待处理", L"ft-wryh-13--ct-24C0A0", false, false, true, false,
         L"list_btn_start", L"开始"},
        {"running", RunState::QueuedOrRunning, ResultState::None, 37, L"37 %", L"ft-wryh-13--ct-333333", false, true,
         false, false, L"list_btn_cancel", L"结束"},
        {"done", RunState::Finished, ResultState::Done, 100, L"100 %", L"ft-wryh-13--ct-24C0A0", true, true, true, true,
         L"list_btn_rerun", L"重新开始"},
        {"failed", RunState::Finished, ResultState::Failed, 100, L"失败", L"ft-wryh-13--ct-F73838", true, true, true,
         false, L"list_btn_rerun", L"重新开始"},
        // A running row looks running whatever its last result was.
        {"running again", RunState::QueuedOrRunning, ResultState::Done, 5, L"5 %", L"ft-wryh-13--ct-333333", false,
         true, false, false, L"list_btn_cancel", L"结束"},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.what);
        item->runState = l.run;
        item->resultState = l.result;
        item->progress = l.progress;
        {
            std::lock_guard<std::mutex> guard(item->lock);
            item->errorCode = -3;
            item->errorText = L"输出路径错误";
        }
        EXPECT_EQ(Cell(0, L"item_txt_status")->GetWindowText(), l.text);
        EXPECT_EQ(Cell(0, L"item_txt_status")->GetAttribute(L"class"), l.cls);
        EXPECT_EQ(Cell(0, L"icon_status")->IsVisible() != 0, l.icon);
        EXPECT_EQ(Cell(0, L"win_progress")->IsVisible() != 0, l.bar);
        EXPECT_EQ(Cell(0, L"btn_lvremove")->IsDisabled() == 0, l.remove);
        EXPECT_EQ(Cell(0, L"btn_lvopenfiledir")->IsDisabled() == 0, l.open);
        EXPECT_EQ(Cell(0, L"btn_lvstart")->GetAttribute(L"skin"), l.startSkin);
        EXPECT_EQ(Cell(0, L"btn_lvstart")->GetToolTipText(), l.startTip);
        EXPECT_FALSE(Cell(0, L"btn_lvstart")->IsDisabled());
        if (l.result == ResultState::Failed) {
            EXPECT_EQ(Cell(0, L"winStatus")->GetToolTipText(), L"错误代码：-3\n错误信息：输出路径错误");
            EXPECT_EQ(Cell(0, L"icon_status")->GetAttribute(L"skin"), L"list_icon_fail");
        } else {
            EXPECT_EQ(Cell(0, L"winStatus")->GetToolTipText(), L"");
        }
    }
}

TEST_F(AdapterTest, ANameThatIsNotUtf8ShowsLossily) {
    // "测试" in GBK bytes: the record keeps them, the row shows U+FFFD for each.
    const std::filesystem::path raw = gifs[0].parent_path() / "\xb2\xe2\xca\xd4.gif";
    std::filesystem::copy_file(gifs[0], raw, std::filesystem::copy_options::overwrite_existing);
    CPInfoItem* item = Add(raw);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(PathToOs(item->path), raw.string());
    EXPECT_EQ(Cell(0, L"name")->GetWindowText(), L"\uFFFD\uFFFD\uFFFD\uFFFD.gif");
    EXPECT_EQ(Cell(0, L"name")->GetToolTipText(), SOUI::SStringW(PathForDisplay(item->path)));
    std::filesystem::remove(raw);
}

TEST_F(AdapterTest, TheStartButtonStartsCancelsAndRunsAgain) {
    CPInfoItem* item = Add(gifs[0]);
    Script& script = controller->ScriptOf(item);
    script.gateOpen = false;
    ClickRowButton(0, L"btn_lvstart");
    EXPECT_EQ(item->runState.load(), RunState::QueuedOrRunning);
    script.WaitStarted();
    ClickRowButton(0, L"btn_lvstart");  // cancel
    pressa::kit::TestDriver::RunUntil([&] { return controller->GetManager().GetRunningCount() == 0; });
    EXPECT_EQ(item->runState.load(), RunState::Idle);
    EXPECT_EQ(item->finishState, FinishState::Cancelled);
}

TEST_F(AdapterTest, RemovingAsksFirstAndRefusesBusyRows) {
    CPInfoItem* first = Add(gifs[0]);
    Add(gifs[1]);
    DialogScript dialogs;
    first->runState = RunState::QueuedOrRunning;
    dialogs.ThenOk();
    ClickRowButton(0, L"btn_lvremove");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].lines,
              (std::vector<std::wstring>{L"正在执行转换操作中！", L"请在转换完成后再执行此操作。"}));
    EXPECT_EQ(dialogs.shown[0].no, L"");
    EXPECT_EQ(adapter->getCount(), 2);

    first->runState = RunState::Idle;
    dialogs.ThenNo();
    ClickRowButton(0, L"btn_lvremove");
    EXPECT_EQ(dialogs.shown.back().lines, (std::vector<std::wstring>{L"是否从列表中移除该文件？"}));
    EXPECT_EQ(dialogs.shown.back().ok, L"确认");
    EXPECT_EQ(dialogs.shown.back().no, L"取消");
    EXPECT_EQ(adapter->getCount(), 2);

    dropButton->SetVisible(FALSE);
    panel->EnableWindow(TRUE);
    dialogs.ThenOk();
    ClickRowButton(0, L"btn_lvremove");
    EXPECT_EQ(adapter->getCount(), 1);
    EXPECT_EQ(header->GetItemText(0), L"   文件名称（1）");
    EXPECT_FALSE(dropButton->IsVisible());
    dialogs.ThenOk();
    ClickRowButton(0, L"btn_lvremove");
    EXPECT_EQ(adapter->getCount(), 0);
    EXPECT_TRUE(dropButton->IsVisible()) << "the last row gone, the drop button shows";
    EXPECT_TRUE(panel->IsDisabled());
    EXPECT_EQ(header->GetItemText(0), L"   文件名称");
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(dialogs.unscripted, 0);
}

TEST_F(AdapterTest, TheOpenFolderButtonShowsAnExistingOutputOrSaysItIsGone) {
    CPInfoItem* item = Add(gifs[0]);
    std::vector<std::wstring> shown;
    pressa::mission::SetShowInFolder([&](HWND, const std::wstring& path) {
        shown.push_back(path);
        return true;
    });
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->outputPath = Utf8ToWString(gifs[1].string());
    }
    ClickRowButton(0, L"btn_lvopenfiledir");
    EXPECT_EQ(shown, (std::vector<std::wstring>{item->outputPath}));
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->outputPath = L"/nonexistent/gone.gif";
    }
    DialogScript dialogs;
    dialogs.ThenOk();
    ClickRowButton(0, L"btn_lvopenfiledir");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].lines,
              (std::vector<std::wstring>{L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径"}));
    pressa::mission::SetShowInFolder(nullptr);
}

// A stopped or finished row whose record the worker has not let go of yet (its per-file
// message is still on the way) stays listed until the run has ended; only then is it freed.
TEST_F(AdapterTest, ARowWhoseRecordAWorkerStillHoldsIsRemovedOnlyAfterTheRunEnds) {
    CPInfoItem* held = Add(gifs[0]);
    CPInfoItem* other = Add(gifs[1]);
    controller->Start(held, RunState::Idle);
    // The mission ends, and its worker waits for the interface to take its message (the loop
    // is not run meanwhile): the row reads finished, but the worker still holds the record.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held->runState.load() != RunState::Finished && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(held->runState.load(), RunState::Finished);
    ASSERT_TRUE(controller->GetManager().HasMission(held));
    adapter->RemoveItem(0);
    EXPECT_EQ(adapter->getCount(), 2) << "the row waits for the worker";
    EXPECT_TRUE(adapter->IsRemovalPending(held));
    adapter->SweepRemovals();
    EXPECT_EQ(adapter->getCount(), 2) << "still held";
    pressa::kit::TestDriver::RunUntil([&] { return controller->GetManager().GetRunningCount() == 0; });
    pressa::kit::TestDriver::RunUntilIdle();
    adapter->SweepRemovals();
    EXPECT_EQ(adapter->getCount(), 1);
    EXPECT_EQ(adapter->GetItem(0), other);
}

// A row whose removal waits for its worker can still open its settings dialog. The sweep that
// frees waiting rows runs inside the dialog's loop (the end of the run arrives meanwhile); the
// row is kept while its dialog is open, so starting it afterwards finds a live record.
TEST_F(AdapterTest, ARowWaitingForRemovalIsKeptWhileItsSettingsDialogIsOpen) {
    CPInfoItem* held = Add(gifs[0]);
    Add(gifs[1]);
    Script& script = controller->ScriptOf(held);
    script.gateOpen = false;
    controller->Start(held, RunState::Idle);
    script.WaitStarted();
    adapter->RemoveItem(0);
    ASSERT_TRUE(adapter->IsRemovalPending(held));

    bool opened = false;
    adapter->SetSettingOpener([&](CPInfoItem* item) {
        opened = item == held;
        // What the dialog's loop serves while the user reads it: the end of the run, then
        // the sweep of the rows that waited for it.
        script.Open();
        pressa::kit::TestDriver::RunUntil([&] { return controller->GetManager().GetRunningCount() == 0; });
        pressa::kit::TestDriver::RunUntilIdle();
        adapter->SweepRemovals();
        // The run the dialog asks for waits at the gate, so that the test sees it queued.
        std::lock_guard<std::mutex> lock(script.mutex);
        script.gateOpen = false;
        return true;
    });
    SOUI::EventCmd click(Cell(0, L"btn_lvstart"));
    adapter->OnSettingButton(&click);
    ASSERT_TRUE(opened);
    ASSERT_EQ(adapter->getCount(), 2) << "the row whose settings were open stays";
    EXPECT_EQ(adapter->GetItem(0), held);
    EXPECT_FALSE(adapter->IsRemovalPending(held));
    EXPECT_EQ(held->runState.load(), RunState::QueuedOrRunning) << "started with its new settings";
}

TEST_F(AdapterTest, ClearingKeepsRowsAWorkerHoldsUntilTheirRunEnds) {
    CPInfoItem* held = Add(gifs[0]);
    Add(gifs[1]);
    Script& script = controller->ScriptOf(held);
    script.gateOpen = false;
    controller->Start(held, RunState::Idle);
    script.WaitStarted();
    // Stopping tells the mission; until it has ended the worker holds the record.
    dropButton->SetVisible(FALSE);
    adapter->ClearAll();
    EXPECT_EQ(adapter->getCount(), 1);
    EXPECT_EQ(adapter->GetItem(0), held);
    EXPECT_FALSE(dropButton->IsVisible()) << "rows remain";
    controller->GetManager().StopAll();
    pressa::kit::TestDriver::RunUntil([&] { return controller->GetManager().GetRunningCount() == 0; });
    adapter->SweepRemovals();
    EXPECT_EQ(adapter->getCount(), 0);
    EXPECT_TRUE(dropButton->IsVisible());
}

// The selected rows move together, in row order, in front of the target. The selection list
// keeps its own order; after the move each element names the new row of the file it named.
TEST_F(AdapterTest, MovingRowsPutsTheSelectionInFrontOfTheTarget) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        int target;
        std::vector<int> order;     // old rows, in their new order
        std::vector<int> selAfter;  // the selection list after the move
    } cases[] = {
        {"picked bottom-up, to the middle", {3, 0}, 2, {1, 0, 3, 2}, {2, 1}},
        {"picked top-down, to the middle", {0, 3}, 2, {1, 0, 3, 2}, {1, 2}},
        {"three picked out of order, to the end", {2, 0, 1}, 4, {3, 0, 1, 2}, {3, 1, 2}},
        {"one row to the top", {2}, 0, {2, 0, 1, 3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter->ReleaseAll();
        std::vector<CPInfoItem*> items;
        for (int i = 0; i < 4; ++i) items.push_back(Add(gifs[static_cast<size_t>(i)]));
        pressa::ui::SelList sel;
        sel.Assign(c.selected);
        EXPECT_TRUE(adapter->MoveItems(c.target, sel));
        std::vector<CPInfoItem*> expected;
        for (int row : c.order) expected.push_back(items[static_cast<size_t>(row)]);
        EXPECT_EQ(adapter->GetItems(), expected);
        EXPECT_EQ(sel.Rows(), c.selAfter);
        for (size_t k = 0; k < c.selected.size(); ++k)
            EXPECT_EQ(adapter->GetItem(sel.Rows()[k]), items[static_cast<size_t>(c.selected[k])]);
    }
}

}  // namespace
}  // namespace pressa::test
