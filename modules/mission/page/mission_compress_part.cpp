/*
 * The GIF and video compress pages' working part. It builds the file list (adapter, tooltip
 * window, drop target) and keeps the drop button, right panel and header in step with the row
 * count. It hands picked or dropped paths to the loader thread through a posted message, and
 * starts or stops the run through the controller. The manager's messages become a per-file summary
 * and, at the end of the queue, a run result. m_running, m_closePending and m_stopWaiter decide
 * together whether the page may close: CanClose stops the workers, and when some are still
 * counted, WM_STOP_FINISHED later posts WM_CLOSE.
 */
#include "modules/mission/page/mission_compress_part.h"

#include "modules/mission/page/page_services.h"
#include "modules/mission/page/run_result.h"
#include "platform/kit/controls.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/folder_scan.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/drop_target.h"
#include "ui/mc_listview_ex.h"
#include "ui/tooltip.h"
#include "ui/window_helpers.h"

using pressa::mission::CPOutputControler;
using pressa::mission::FinishState;

using pressa::mission::MainWindowOf;
using pressa::mission::Tr;
using SOUI::SStringW;
using SOUI::SWindow;
using RunState = CPInfoItem::RunState;
using ResultState = CPInfoItem::ResultState;

namespace {

// Tooltip windows: a hidden top-most pop-up tool window that never takes activation.
constexpr DWORD kTooltipStyle = 0x82000003;
constexpr DWORD kTooltipExStyle = 0x08000088;

// A missing button is skipped; the text goes through Tr before it is shown.
void SetButtonText(SWindow* button, const wchar_t* text) {
    if (button) button->SetWindowText(Tr(text));
}

}  // namespace

CMissionCompressPart::CMissionCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, int moduleId,
                                           MissionPageControls controls)
    : ICompressPart(hostWnd, partCtrl),
      m_moduleId(moduleId),
      m_controls(controls),
      m_sink(hostWnd ? hostWnd->m_hWnd : nullptr) {
    // Only OnStopFinished sets readyToClose, and only once a pending close has seen the workers
    // stop.
    readyToClose = false;
}

// Controls are looked up by name. The header is kept only when it really is an SCtrlHeaderCtrl,
// and the list gets the adapter only when it is an SMCListViewEx. The right panel starts disabled
// until rows exist.
void CMissionCompressPart::Build(CPOutputControler& controller, CPCompressAdapter::Kind kind) {
    m_controller = &controller;
    m_summary.Clear();

    SWindow* dropArea = Find(m_controls.dropArea);
    m_dropButton = Find(L"btnDropfile");
    m_rightPanel = Find(m_controls.rightPanel);
    if (m_rightPanel) m_rightPanel->EnableWindow(FALSE, TRUE);
    SWindow* header = Find(m_controls.header);
    if (header && header->IsClass(SCtrlHeaderCtrl::GetClassName())) m_header = static_cast<SCtrlHeaderCtrl*>(header);
    if (m_header) m_header->SetItemText(0, Tr(L"   文件名称"));
    m_progressBar = Find(L"proTotalProgress");
    m_statusText = Find(L"txtTotalStatus");

    m_tooltip = new STooltip;
    // WM_INITDIALOG is sent, and the window hidden, only when Create succeeded.
    if (m_tooltip->Create(nullptr, kTooltipStyle, kTooltipExStyle, 0, 0, 0, 0)) {
        ::SendMessage(m_tooltip->m_hWnd, WM_INITDIALOG, 0, 0);
        m_tooltip->ShowWindow(SW_HIDE);
    }

    // Without a host window the adapter gets no tooltip manager, and BindCommonCells then sets no
    // name tips.
    SMgrTooltip* tipMgr = hostWnd_ ? hostWnd_->GetTooltipMgr() : nullptr;
    m_adapter = new CPCompressAdapter(m_dropButton, m_rightPanel, m_header, &controller, &controller.GetManager(),
                                      m_tooltip, tipMgr, kind);
    SWindow* list = Find(m_controls.list);
    if (list && list->IsClass(SMCListViewEx::GetClassName())) static_cast<SMCListViewEx*>(list)->SetAdapter(m_adapter);

    m_dropTarget.Attach(new CDropTarget(this));
    // The drop target calls back into this part; it is registered only when the drop area was
    // found.
    if (dropArea) RegisterDropTargetTree(dropArea, m_dropTarget);
}

void CMissionCompressPart::Shutdown() {
    // The steps run in this order: the stop waiter is dropped, the sink disconnected, then every
    // mission stopped. A part that was never built has no controller, so only the first two steps
    // run.
    if (m_stopWaiter) m_stopWaiter.reset();
    m_sink.Disconnect();
    if (m_controller) m_controller->GetManager().StopAll();
}

CMissionCompressPart::~CMissionCompressPart() {
    // The drop target is told to forget this part before the part goes. The tooltip window is
    // destroyed only while its window still exists.
    if (m_dropTarget) m_dropTarget->SetHandler(nullptr);
    if (m_tooltip && ::IsWindow(m_tooltip->m_hWnd)) m_tooltip->DestroyWindow();
    if (m_adapter) {
        // The page's controller, and with it every mission worker, is gone by now.
        m_adapter->ReleaseAll();
        m_adapter->Release();
    }
}

// ---- initialisation and list state ------------------------------------------------------------

void CMissionCompressPart::OnInitDialog(UINT, WPARAM, LPARAM) {
    // Runs on every init: the totals are reset and the output-folder combo refilled only when it
    // is empty.
    OnEveryInit();
    if (m_progressBar) static_cast<SOUI::SProgress*>(m_progressBar)->SetValue(0);
    if (m_statusText) m_statusText->SetWindowText(Tr(L"无转换任务"));
    pressa::mission::ClearTaskbarProgress(MainWindowOf(*this));

    pressa::mission::OutDirSettings outDir = OutDir();
    SWindow* comboWnd = Find(L"cbx_outdir");
    if (comboWnd && comboWnd->IsClass(SComboBoxEx::GetClassName())) {
        auto* combo = static_cast<SComboBoxEx*>(comboWnd);
        if (combo->GetCount() == 0 && combo->GetListBox()) {
            const wchar_t* const items[] = {L"软件路径", L"与源文件目录相同", L"自定义目录"};
            for (int i = 0; i < 3; ++i) combo->GetListBox()->InsertString(-1, Tr(items[i]), i, i);
        }
        // An outputType of 0 selects the combo's second item and any other value the first. For
        // example, 2 gives 0, so the third item is never chosen here.
        int sel = outDir.outputType == 0 ? 1 : 0;
        combo->SetCurSel(sel);
        lastOutDirChoice = sel;
    }

    RefreshListState();

    // Later inits only redraw the rows and refresh the folder text. Subscriptions are made once,
    // so a handler never fires twice for one click.
    if (m_initialised.load()) {
        if (m_adapter) m_adapter->notifyDataSetChanged();
        UpdateOutDirText(*this, outDir.outdir);
        return;
    }
    auto click = [this](const wchar_t* name, bool (CMissionCompressPart::*handler)(SOUI::EventArgs*)) {
        if (SWindow* w = Find(name)) w->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, this));
    };
    click(L"btnDropfile", &CMissionCompressPart::AddFiles);
    click(L"btn_add", &CMissionCompressPart::AddFiles);
    click(L"btn_addFolder", &CMissionCompressPart::AddFolder);
    click(L"btn_empty", &CMissionCompressPart::OnRemoveAll);
    click(L"btn_convert", &CMissionCompressPart::OnBtnConvert);
    click(L"btn_opendir", &CMissionCompressPart::OnOpenOutDirClick);
    if (comboWnd)
        comboWnd->subscribeEvent(EventCBSelChanging::EventID,
                                 SOUI::Subscriber(&CMissionCompressPart::OnOutDirSel, this));
    OnFirstInit();
    // The combo's first item shows the folder itself from the start.
    UpdateOutDirText(*this, outDir.outdir);
    m_initialised.store(true);
}

void CMissionCompressPart::RefreshListState() {
    int rows = m_adapter ? m_adapter->getCount() : 0;
    if (m_dropButton) m_dropButton->SetVisible(rows == 0 ? TRUE : FALSE, TRUE);
    if (m_rightPanel) m_rightPanel->EnableWindow(rows == 0 ? FALSE : TRUE, TRUE);
    UpdateHeaderTitle(m_header, rows);
    // Rows the loader added show at once, not at the next tick of the progress timer.
    if (m_adapter && rows != m_notifiedRows) {
        // m_notifiedRows is also set by each progress tick, so a count the timer has already drawn
        // is not redrawn here.
        m_notifiedRows = rows;
        m_adapter->notifyDataSetChanged();
    }
    RefreshPageControls();
}

void CMissionCompressPart::OnSettingChanged(bool) { UpdateOutDirText(*this, OutDir().outdir); }

bool CMissionCompressPart::OnActivate(int, LPARAM) { return ::OnActivate(*this); }

void CMissionCompressPart::OnDragEnter() { ::OnDragEnter(*this); }

void CMissionCompressPart::OnDragLeave() { ::OnDragLeave(*this); }

// ---- messages -------------------------------------------------------------------------------

LRESULT CMissionCompressPart::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // For WM_MISSION_FINISHED, lParam 0 with a record in wParam means one file ended and lParam 1
    // means the queue ended. A null record or any other lParam is ignored.
    if (msg == WM_MISSION_FINISHED) {
        if (lParam == 0 && wParam) OnMissionFinished(reinterpret_cast<CPInfoItem*>(wParam));
        else if (lParam == 1) OnQueueEnded();
    } else if (msg == WM_STOP_FINISHED) {
        OnStopFinished();
    } else if (msg == WM_BROWSE_OUTDIR) {
        OnBrowseOutDir(*this, OutDir());
    }
    return 0;
}

void CMissionCompressPart::OnMissionFinished(CPInfoItem* item) {
    // Only a record of this page's own list is read: the main window hands every page's
    // messages to whichever page is current.
    if (!m_adapter || m_adapter->FindRow(item) < 0) return;
    FinishState state;
    int32_t code;
    std::wstring path, error;
    {
        // The fields are copied under the record's lock, since a worker may still write them. The
        // summary and the report use only the copies.
        std::lock_guard<std::mutex> guard(item->lock);
        state = item->finishState;
        code = item->errorCode;
        path = item->path;
        error = item->errorText;
    }
    pressa::mission::RecordFinishedFile(m_summary, state, path, error);
    std::map<std::wstring, std::wstring> params = UsageValues(item);
    bool ok = state == FinishState::Succeeded;
    params[L"result"] = ok ? L"1" : L"0";
    // A failure with code 5 and error text "x" gives the cause "5 x"; a success gives an empty
    // cause.
    params[L"cause"] = ok ? std::wstring() : FormatWString(L"%d %ls", code, error.c_str());
    ReportModuleEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(params));
}

void CMissionCompressPart::OnQueueEnded() {
    // The end of the queue is when rows waiting for removal get their chance to go. While a close
    // is pending, no result is shown.
    if (m_adapter) m_adapter->SweepRemovals();
    // A file queued in between has started the worker again: the run goes on.
    if (GetManager().GetRunningCount() != 0 || m_closePending) return;
    ShowRunResult();
}

void CMissionCompressPart::ShowRunResult() {
    // The first existing output is looked up only through the callback. The convert button and
    // m_running return to their idle state only here.
    pressa::mission::ShowRunResult(m_summary, MainWindowOf(*this), [this] { return FirstExistingOutput(); });
    SetButtonText(Find(L"btn_convert"), L"立即压缩");
    m_running = false;
}

std::wstring CMissionCompressPart::FirstExistingOutput() {
    if (!m_adapter) return {};
    for (CPInfoItem* item : m_adapter->GetItems()) {
        std::lock_guard<std::mutex> guard(item->lock);
        // This takes the first row, in list order, with error code 0 whose output still exists; it
        // gives empty when there is none.
        if (item->errorCode == 0 && pressa::mission::PathExists(item->outputPath)) return item->outputPath;
    }
    return {};
}

void CMissionCompressPart::OnStopFinished() {
    // A stop turns into WM_CLOSE only when a close was waiting for it. readyToClose is set before
    // the message is posted. The waiter is released in either case.
    if (m_closePending) {
        readyToClose = true;
        ::PostMessage(MainWindowOf(*this), WM_CLOSE, 0, 0);
    }
    if (m_stopWaiter) m_stopWaiter.reset();
}

// ---- progress -------------------------------------------------------------------------------

void CMissionCompressPart::OnTimer(UINT_PTR id) {
    if (id != pressa::mission::kProgressTimerId) {
        // Other timers go to the base part unchanged.
        ICompressPart::OnTimer(id);
        return;
    }
    ShowTotalProgress();
    if (m_adapter) {
        // Each tick sweeps pending removals and records the row count, so RefreshListState does
        // not repeat the redraw. Every row is then redrawn with its latest progress.
        m_adapter->SweepRemovals();
        m_notifiedRows = m_adapter->getCount();
        m_adapter->notifyDataSetChanged();
    }
}

void CMissionCompressPart::ShowTotalProgress() {
    int total = 0, done = 0;
    int64_t sum = 0;
    if (m_adapter) {
        for (CPInfoItem* item : m_adapter->GetItems()) {
            // Idle rows count for nothing. A row is done once its result is anything but None, and
            // a failed row adds 100. For example, with one row finished at 100, one failed at 40
            // and one running at 50, total is 3, done 2 and sum 250.
            if (item->runState.load() == RunState::Idle) continue;
            ++total;
            ResultState result = item->resultState.load();
            if (result != ResultState::None) ++done;
            sum += result == ResultState::Failed ? 100 : item->progress.load();
        }
    }
    pressa::mission::TotalProgress p = pressa::mission::MakeTotalProgress(total, done, sum);
    if (m_progressBar) static_cast<SOUI::SProgress*>(m_progressBar)->SetValue(p.percent);
    if (m_statusText) m_statusText->SetWindowText(pressa::mission::TotalProgressText(p));
    pressa::mission::ShowTaskbarProgress(MainWindowOf(*this), p, loading.load() != 0);
}

// ---- run ------------------------------------------------------------------------------------

bool CMissionCompressPart::OnBtnConvert(SOUI::EventArgs* e) {
    // While running, the same button stops all workers. m_running stays true until the queue's end
    // reaches ShowRunResult.
    if (e && e->sender) e->sender->KillFocus();
    if (m_running) {
        // The run ends through WM_MISSION_FINISHED once the workers have stopped.
        GetManager().StopAll();
        return true;
    }
    if (!m_adapter) return true;
    std::vector<CPInfoItem*> rows;
    for (CPInfoItem* item : m_adapter->GetItems())
        if (!m_adapter->IsRemovalPending(item)) rows.push_back(item);
    if (rows.empty()) return true;
    // The button text and m_running change only when StartList succeeds; the rows are redrawn
    // either way.
    if (m_controller->StartList(rows)) {
        SetButtonText(Find(L"btn_convert"), L"停止压缩");
        m_running = true;
    }
    m_adapter->notifyDataSetChanged();
    return true;
}

bool CMissionCompressPart::CanClose() {
    // Each call stops all workers, shows the mask, stops the progress timer, marks the close
    // pending and saves settings. idle is read after StopAll, so workers still winding down keep
    // it false. In that case one waiter is made on runningCount, and the close then waits for
    // WM_STOP_FINISHED.
    GetManager().StopAll();
    bool idle = !m_running && GetManager().GetRunningCount() == 0;
    ::PostMessage(MainWindowOf(*this), WM_SHOW_MASK, 0, 0);
    StopProgressTimer(*this);
    m_closePending = true;
    if (!idle && !m_stopWaiter)
        m_stopWaiter =
            std::make_unique<pressa::mission::CMissionStopWaiter>(GetManager().runningCount, MainWindowOf(*this));
    SaveSettings();
    return idle;
}

// ---- list changes ---------------------------------------------------------------------------

bool CMissionCompressPart::CheckIdle(bool ignoreWorker) {
    // With ignoreWorker true (adding files), only a run this page started refuses. With false
    // (clearing, switching), any worker still counted as running refuses too. Every refusal shows
    // the busy tip.
    bool busy = m_running || (!ignoreWorker && GetManager().GetRunningCount() != 0);
    if (!busy) return true;
    ShowBusyTip();
    return false;
}

void CMissionCompressPart::PostLoadFiles(std::vector<std::wstring> paths) {
    // The list travels on the heap, and the callback given to PostMessageOwned deletes it. lParam
    // names this page's module.
    auto* list = new std::vector<std::wstring>(std::move(paths));
    pressa::kit::PostMessageOwned(
        MainWindowOf(*this), WM_LOAD_FILES, reinterpret_cast<WPARAM>(list), m_moduleId,
        [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<std::vector<std::wstring>*>(w); });
}

bool CMissionCompressPart::AddFiles(SOUI::EventArgs*) {
    if (!CheckIdle(true)) return true;
    std::vector<pressa::services::FileTypeFilter> types = FileTypes();
    std::vector<std::wstring> paths;
    PickFiles(MainWindowOf(*this), types.data(), static_cast<int>(types.size()), paths);
    if (!paths.empty()) PostLoadFiles(std::move(paths));
    return true;
}

bool CMissionCompressPart::AddFolder(SOUI::EventArgs*) {
    if (!CheckIdle(true)) return true;
    std::vector<std::wstring> folders, files;
    PickFolder(MainWindowOf(*this), folders);
    for (const std::wstring& folder : folders) CollectFilesRecursive(folder.c_str(), files);
    // A picked folder posts its files even when none were found; a cancelled picker posts nothing.
    if (!folders.empty()) PostLoadFiles(std::move(files));
    return true;
}

void CMissionCompressPart::OnDrop(const std::vector<std::wstring>* paths) {
    if (!paths) {
        ShowTipLine(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试");
        return;
    }
    if (!CheckIdle(true)) return;
    std::vector<std::wstring> files;
    for (const std::wstring& path : *paths) {
        // Paths are read up to the first empty one, and the result is posted even when it is
        // empty.
        if (path.empty()) break;
        CollectFilesRecursive(path.c_str(), files);
    }
    PostLoadFiles(std::move(files));
}

void CMissionCompressPart::LoadFiles(std::vector<std::wstring> paths) {
    // Runs on the loader thread. failures, currentIndex and loading are shared with the interface;
    // loading decides the taskbar state in ShowTotalProgress. A set cancel flag stops between
    // files.
    failures.clear();
    currentIndex = 0;
    loading = 1;
    HWND main = MainWindowOf(*this);
    int handled = 0;
    for (const std::wstring& path : paths) {
        if (cancel.load() != 0) break;
        std::wstring reason;
        // Paths the page's own test refuses go to failures with that reason. The others go through
        // AddFile, whose refusal text is recorded instead.
        if (!AcceptsPath(path, reason)) {
            AddPath(reason, path);
        } else {
            int32_t code = 0;
            std::wstring text;
            if (m_adapter && m_adapter->AddFile(path, code, text, [this](CPInfoItem* item) { PrepareRow(item); })) {
                // WM_FILE_ADDED is posted only after the first init has run.
                if (m_initialised.load()) ::PostMessage(main, WM_FILE_ADDED, 0, 0);
            } else {
                AddPath(text, path);
            }
        }
        currentIndex = ++handled;
    }
    int rows = m_adapter ? m_adapter->getCount() : 0;
    ::PostMessage(main, WM_IMPORT_FAILURES, reinterpret_cast<WPARAM>(&failures), rows > 0 ? m_moduleId : -1);
    loading = 0;
}

bool CMissionCompressPart::OnRemoveAll(SOUI::EventArgs*) {
    if (!m_adapter || m_adapter->getCount() == 0) return true;
    // Clearing needs no run of this page and no worker counted as running.
    if (!CheckIdle(false)) return true;
    if (AskConfirm(Tr(L"是否从列表中移除所有文件？"))) m_adapter->ClearAll();
    return true;
}

bool CMissionCompressPart::ConfirmSwitch(const std::wstring& targetTitle) {
    if (!CheckIdle(false)) return false;
    if (m_adapter && m_adapter->getCount() > 0) {
        std::wstring question = Tr(L"切换将清空当前列表文件\n是否确认切换至") + targetTitle + Tr(L"？");
        if (!AskConfirm(question, true)) return false;
        m_adapter->ClearAll();
    }
    // ClearAll leaves rows a worker still holds, so the switch is refused while any row remains.
    if (m_adapter && m_adapter->getCount() > 0) return false;
    SaveSettings();
    StopProgressTimer(*this);
    return true;
}

bool CMissionCompressPart::OnOpenOutDirClick(SOUI::EventArgs*) {
    OnOpenOutDir(*this, OutDir().outdir);
    return true;
}

bool CMissionCompressPart::OnOutDirSel(SOUI::EventArgs* e) {
    OnOutDirSelChange(*this, OutDir(), e);
    return true;
}
