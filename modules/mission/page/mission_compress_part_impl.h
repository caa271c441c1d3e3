/*
 * Implements the shared mission page. Build wires the controls, tooltip, list adapter and drop
 * target once the subclass's controller exists, and OnInitDialog subscribes the buttons only on
 * the first showing. Files arrive through TakePath on the loader thread and appear through
 * RefreshListState or the one-second OnProgressTick. OnBtnConvert hands the rows not pending
 * removal to the controller. Each WM_MISSION_FINISHED adds one file to summary_, and the queue's
 * end closes the run in ShowRunResult. Closing goes through CanClose, which starts the stop waiter
 * while missions still run, and then OnStopFinished, which posts WM_CLOSE.
 */
#pragma once
// The definitions of CMissionCompressPartT, included where a record's page base is
// instantiated (mission_compress_part.cpp for CPInfoItem, the document pages for
// CDocInfoItem).
#include "modules/mission/page/mission_compress_part.h"
#include "modules/mission/page/page_services.h"
#include "modules/mission/page/run_result.h"
#include "platform/kit/controls.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/drop_target.h"
#include "ui/mc_listview_ex.h"
#include "ui/tooltip.h"
#include "ui/total_progress.h"
#include "ui/window_helpers.h"

namespace pressa::mission::detail {

// Tooltip windows: a hidden top-most pop-up tool window that never takes activation.
inline constexpr DWORD kTooltipStyle = 0x82000003;
inline constexpr DWORD kTooltipExStyle = 0x08000088;

// A missing button is skipped; the text goes through the translator first.
inline void SetButtonText(SOUI::SWindow* button, const wchar_t* text) {
    if (button) button->SetWindowText(pressa::mission::Tr(text));
}

}  // namespace pressa::mission::detail

template <class Record>
CMissionCompressPartT<Record>::CMissionCompressPartT(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl,
                                                     pressa::ui::ModuleId moduleId, MissionPageControls controls)
    : CCompressPage(hostWnd, partCtrl, moduleId, pressa::mission::kProgressTimerId),
      controls_(controls),
      sink_(hostWnd ? hostWnd->m_hWnd : nullptr) {
    // Cleared so the main window waits: in this class only OnStopFinished sets it, once a pending
    // close has seen every mission stop.
    readyToClose = false;
}

template <class Record>
void CMissionCompressPartT<Record>::Build(Controller& controller, AdapterArg arg) {
    // Stored first, because every later GetManager call dereferences it, so Build must run before
    // any handler.
    controller_ = &controller;
    summary_.Clear();

    SOUI::SWindow* dropArea = Find(controls_.dropArea);
    dropButton_ = Find(L"btnDropfile");
    rightPanel_ = Find(controls_.rightPanel);
    // Disabled until RefreshListState sees at least one row.
    if (rightPanel_) rightPanel_->EnableWindow(FALSE, TRUE);
    SOUI::SWindow* header = Find(controls_.header);
    // Only a header of the expected class is kept; otherwise header_ stays null.
    if (header && header->IsClass(SCtrlHeaderCtrl::GetClassName())) header_ = static_cast<SCtrlHeaderCtrl*>(header);
    if (header_) header_->SetItemText(0, pressa::mission::Tr(L"   文件名称"));
    progressBar_ = Find(L"proTotalProgress");
    statusText_ = Find(L"txtTotalStatus");

    tooltip_ = new STooltip;
    // The tooltip is created, initialised by a direct WM_INITDIALOG and hidden; if Create fails
    // the object is still handed to the adapter, and the destructor checks IsWindow before
    // destroying it.
    if (tooltip_->Create(nullptr, pressa::mission::detail::kTooltipStyle, pressa::mission::detail::kTooltipExStyle, 0,
                         0, 0, 0)) {
        ::SendMessage(tooltip_->m_hWnd, WM_INITDIALOG, 0, 0);
        tooltip_->ShowWindow(SW_HIDE);
    }

    SMgrTooltip* tipMgr = hostWnd_ ? hostWnd_->GetTooltipMgr() : nullptr;
    // The adapter gets the controls it toggles itself plus the host window's tooltip manager,
    // which is null without a host.
    adapter_ = Traits::MakeAdapter({dropButton_, rightPanel_, header_, tooltip_, tipMgr}, controller, arg);
    // Rows removed by their own buttons or by emptying the list change the total at once.
    adapter_->onRowsChanged = [this] { ShowTotalProgress(); };
    SOUI::SWindow* list = Find(controls_.list);
    // The adapter is set on the list only if the list is of the expected class.
    if (list && list->IsClass(SMCListViewEx::GetClassName())) static_cast<SMCListViewEx*>(list)->SetAdapter(adapter_);

    // The drop target is registered on the whole control tree under the drop area, so drops on any
    // child reach this page; with no drop area it is created but never registered.
    dropTarget_.Attach(new CDropTarget(this));
    if (dropArea) RegisterDropTargetTree(dropArea, dropTarget_);
}

template <class Record>
void CMissionCompressPartT<Record>::Shutdown() {
    // Destroying the waiter joins its thread, which keeps polling until the running count reaches
    // zero.
    if (stopWaiter_) stopWaiter_.reset();
    sink_.Disconnect();
    // Skipped when Build never ran, since GetManager needs the controller.
    if (controller_) GetManager().StopAll();
}

template <class Record>
CMissionCompressPartT<Record>::~CMissionCompressPartT() {
    // The drop target is reference counted and registered on windows, so it is told to stop
    // calling back into this page.
    if (dropTarget_) dropTarget_->SetHandler(nullptr);
    // Skipped when Create failed or the window is already gone.
    if (tooltip_ && ::IsWindow(tooltip_->m_hWnd)) tooltip_->DestroyWindow();
    if (adapter_) {
        // The list view may hold the adapter a little longer: it must not call this page.
        adapter_->onRowsChanged = nullptr;
        // The page's controller, and with it every mission worker, is gone by now.
        adapter_->ReleaseAll();
        // Drops this page's reference; the list view's own reference keeps the adapter alive until
        // it lets go.
        adapter_->Release();
    }
}

// ---- initialisation and list state ------------------------------------------------------------

template <class Record>
void CMissionCompressPartT<Record>::OnInitDialog(UINT, WPARAM, LPARAM) {
    // Runs first on every showing, so the subclass has found its controls before anything below
    // calls into it.
    OnEveryInit();
    pressa::ui::ClearTotalProgress(TotalProgressView());

    pressa::ui::OutDirFields outDir = OutDir();
    pressa::ui::ShowOutDirChoice(*this, outDir.outputType);

    RefreshListState();

    // On a revisit the subscriptions already exist, so only the list is redrawn and, if the page
    // wants it, the output folder's text refreshed; handlers are never subscribed twice.
    if (initialised_.load()) {
        if (adapter_) adapter_->notifyDataSetChanged();
        if (RefreshesOutDirOnRevisit()) pressa::ui::UpdateOutDirText(*this, outDir.outdir);
        return;
    }
    // Subscribes a command handler to a named control; a missing control is skipped.
    auto click = [this](const wchar_t* name, bool (CMissionCompressPartT<Record>::*handler)(SOUI::EventArgs*)) {
        if (SOUI::SWindow* w = Find(name)) w->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(handler, this));
    };
    // The empty-list drop button and the add button both open the file picker.
    click(L"btnDropfile", &CMissionCompressPartT<Record>::AddFiles);
    click(controls_.add, &CMissionCompressPartT<Record>::AddFiles);
    click(controls_.addFolder, &CMissionCompressPartT<Record>::AddFolder);
    click(controls_.empty, &CMissionCompressPartT<Record>::OnRemoveAll);
    click(controls_.convert, &CMissionCompressPartT<Record>::OnBtnConvert);
    click(L"btn_opendir", &CMissionCompressPartT<Record>::OnOpenOutDirClick);
    // The output combo passes its selection-changing event to OnOutDirSel.
    if (SOUI::SWindow* combo = Find(L"cbx_outdir"))
        combo->subscribeEvent(EventCBSelChanging::EventID,
                              SOUI::Subscriber(&CMissionCompressPartT<Record>::OnOutDirSel, this));
    pressa::ui::KeepOutDirShortened(*this, [this] { return OutDir().outdir; });
    OnFirstInit();
    // The combo's first item shows the folder itself from the start.
    pressa::ui::UpdateOutDirText(*this, outDir.outdir);
    // Set last, so every later OnInitDialog takes the revisit branch above.
    initialised_.store(true);
}

template <class Record>
void CMissionCompressPartT<Record>::RefreshListState() {
    int rows = adapter_ ? adapter_->getCount() : 0;
    // The drop button shows only on an empty list, and the option panel is enabled only with at
    // least one row.
    if (dropButton_) dropButton_->SetVisible(rows == 0 ? TRUE : FALSE, TRUE);
    if (rightPanel_) rightPanel_->EnableWindow(rows == 0 ? FALSE : TRUE, TRUE);
    // Rows added by the loader take no part in a run: the total line stays as it is.
    pressa::ui::UpdateHeaderTitle(header_, rows);
    // Rows the loader added show at once, not at the next tick of the progress timer.
    if (adapter_ && rows != notifiedRows_) {
        // Worked example: notifiedRows_ starts at -1, so the first call notifies the view even
        // with 0 rows; after the loader adds 3 files, 3 differs from 0 and the view is notified
        // again, while another call at 3 rows notifies nothing.
        notifiedRows_ = rows;
        adapter_->notifyDataSetChanged();
    }
    RefreshPageControls();
}

template <class Record>
bool CMissionCompressPartT<Record>::OnActivate(int, LPARAM) {
    // Delegates to the shared helper, which starts the main window's progress timer and answers
    // true.
    return ::OnActivate(*this);
}

// ---- messages -------------------------------------------------------------------------------

template <class Record>
LRESULT CMissionCompressPartT<Record>::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MISSION_FINISHED) {
        // lParam 0 with a record pointer in wParam reports one finished file; lParam 1 reports
        // that the manager's queue ran empty; any other combination is ignored.
        if (lParam == 0 && wParam) OnMissionFinished(reinterpret_cast<Record*>(wParam));
        else if (lParam == 1) OnQueueEnded();
    } else if (msg == WM_STOP_FINISHED) {
        OnStopFinished();
    } else if (msg == WM_BROWSE_OUTDIR) {
        pressa::ui::OnBrowseOutDir(*this, OutDir());
    }
    return 0;
}

template <class Record>
void CMissionCompressPartT<Record>::OnMissionFinished(Record* item) {
    // Only a record of this page's own list is read: the main window hands every page's
    // messages to whichever page is current.
    if (!adapter_ || adapter_->FindRow(item) < 0) return;
    // The row's outcome is copied out under the record's lock, then added to the run summary.
    pressa::mission::MissionRowResult r = Traits::ResultOf(*item);
    pressa::mission::RecordFinishedFile(summary_, r.finishState, r.path, r.error);
    std::map<std::wstring, std::wstring> params = UsageValues(item);
    bool ok = r.finishState == pressa::mission::FinishState::Succeeded;
    params[L"result"] = ok ? L"1" : L"0";
    // For a failure the cause is the code and the error text, so code 5 with error "x" gives "5
    // x"; a success leaves it empty.
    params[L"cause"] = ok ? std::wstring() : FormatWString(L"%d %ls", r.code, r.error.c_str());
    ReportModuleEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(params));
    // Each finished file moves the total at once instead of waiting for the next tick.
    ShowTotalProgress();
}

template <class Record>
void CMissionCompressPartT<Record>::OnQueueEnded() {
    // Pending removals are swept before the run is judged over.
    if (adapter_) adapter_->SweepRemovals();
    // A file queued in between has started the worker again: the run goes on.
    if (GetManager().GetRunningCount() != 0 || closePending_) return;
    // Reached only when nothing runs and no close is pending, so a close never shows the result
    // box.
    ShowRunResult();
}

template <class Record>
void CMissionCompressPartT<Record>::ShowRunResult() {
    // The page behind the result box shows the ended run: the start button back, the rows and
    // the total at their final state.
    pressa::mission::detail::SetButtonText(Find(controls_.convert), L"立即压缩");
    running_ = false;
    ShowTotalProgress();
    if (adapter_) adapter_->notifyDataSetChanged();
    // Only controllers that define RunEnded(bool) are told the run ended; for the others the block
    // is compiled out.
    if constexpr (requires(Controller & c) { c.RunEnded(true); }) {
        bool anySucceeded;
        {
            // successCount is read under the summary's own lock.
            std::lock_guard<std::mutex> guard(summary_.lock);
            anySucceeded = summary_.successCount > 0;
        }
        if (controller_) controller_->RunEnded(anySucceeded);
    }
    // The box gets the summary, the main window and a callback that finds the first existing
    // output, rather than a path worked out in advance.
    pressa::mission::ShowRunResult(summary_, pressa::ui::MainWindowOf(*this), [this] { return FirstExistingOutput(); });
}

template <class Record>
std::wstring CMissionCompressPartT<Record>::FirstExistingOutput() {
    if (!adapter_) return {};
    // Rows are scanned in list order; a row counts only if its code is 0 and its output path
    // exists, so with no such row the answer is empty.
    for (Record* item : adapter_->GetItems()) {
        pressa::mission::MissionRowResult r = Traits::ResultOf(*item);
        if (r.code == 0 && pressa::mission::PathExists(r.output)) return r.output;
    }
    return {};
}

template <class Record>
void CMissionCompressPartT<Record>::OnStopFinished() {
    // Only a close started by CanClose turns the stop into WM_CLOSE, and readyToClose is set
    // before that message is posted.
    if (closePending_) {
        readyToClose = true;
        ::PostMessage(pressa::ui::MainWindowOf(*this), WM_CLOSE, 0, 0);
    }
    // The waiter's thread posted this message as its last step, so joining it here returns
    // promptly.
    if (stopWaiter_) stopWaiter_.reset();
}

// ---- progress -------------------------------------------------------------------------------

template <class Record>
void CMissionCompressPartT<Record>::OnProgressTick() {
    ShowTotalProgress();
    if (adapter_) {
        // notifiedRows_ takes the count after the sweep, so RefreshListState does not notify the
        // view again for the same count.
        adapter_->SweepRemovals();
        notifiedRows_ = adapter_->getCount();
        adapter_->notifyDataSetChanged();
    }
}

template <class Record>
pressa::ui::TotalProgressView CMissionCompressPartT<Record>::TotalProgressView() {
    return {static_cast<SOUI::SProgress*>(progressBar_), statusText_, pressa::ui::MainWindowOf(*this)};
}

template <class Record>
void CMissionCompressPartT<Record>::ShowTotalProgress() {
    // Rows never started are skipped. Example: three rows, one unstarted, one finished at 100 and
    // one at 40, give total 2, done 1 and sum 140; a failed row also adds 100.
    pressa::ui::RunCounts counts;
    if (adapter_) {
        for (Record* item : adapter_->GetItems()) {
            pressa::mission::MissionRowProgress row = Traits::ProgressOf(*item);
            if (!row.started) continue;
            ++counts.total;
            if (row.finished) ++counts.done;
            counts.sum += row.percent;
        }
    }
    // The page's loading counter is passed as a flag that is true whenever it is nonzero.
    pressa::ui::ShowTotalProgress(TotalProgressView(),
                                  pressa::ui::MakeTotalProgress(counts, pressa::ui::AllDoneReads::Whole),
                                  loading.load() != 0);
}

// ---- run ------------------------------------------------------------------------------------

template <class Record>
bool CMissionCompressPartT<Record>::OnBtnConvert(SOUI::EventArgs* e) {
    if (e && e->sender) e->sender->KillFocus();
    // While running, the same button stops the run instead of starting one.
    if (running_) {
        // The run ends through WM_MISSION_FINISHED once the workers have stopped.
        GetManager().StopAll();
        return true;
    }
    if (!adapter_) return true;
    std::vector<Record*> rows;
    // Rows waiting for removal are left out; if none remain, nothing starts and nothing is
    // refreshed.
    for (Record* item : adapter_->GetItems())
        if (!adapter_->IsRemovalPending(item)) rows.push_back(item);
    if (rows.empty()) return true;
    // If StartList refuses, the button text and running_ stay as they were, but the total and the
    // list are still refreshed.
    if (controller_->StartList(rows)) {
        pressa::mission::detail::SetButtonText(Find(controls_.convert), L"停止压缩");
        running_ = true;
    }
    ShowTotalProgress();
    adapter_->notifyDataSetChanged();
    return true;
}

template <class Record>
bool CMissionCompressPartT<Record>::IsBusy() const {
    // Reaches the manager through Traits::ManagerOf because GetManager is not const; without a
    // controller only running_ counts.
    return running_ || (controller_ && Traits::ManagerOf(*controller_).GetRunningCount() != 0);
}

template <class Record>
bool CMissionCompressPartT<Record>::CanClose() {
    GetManager().StopAll();
    // StopAll is asked first; idle is true only when no run is active and the manager reports no
    // running mission.
    bool idle = !running_ && GetManager().GetRunningCount() == 0;
    ::PostMessage(pressa::ui::MainWindowOf(*this), WM_SHOW_MASK, 0, 0);
    StopProgressTimer(*this);
    closePending_ = true;
    // While missions still run, one waiter is started that posts WM_STOP_FINISHED once the running
    // count reaches zero; a repeated CanClose keeps the existing one.
    if (!idle && !stopWaiter_)
        stopWaiter_ = std::make_unique<pressa::mission::CMissionStopWaiter>(GetManager().runningCount,
                                                                            pressa::ui::MainWindowOf(*this));
    // Settings are saved in both cases, before the answer is returned.
    SaveSettings();
    return idle;
}

// ---- list changes ---------------------------------------------------------------------------

template <class Record>
bool CMissionCompressPartT<Record>::CheckIdle(bool ignoreWorker) {
    // Adding files and drops pass true, so they are allowed while a row's mission runs outside a
    // page run; emptying the list and switching pages pass false and are refused then too.
    bool busy = running_ || (!ignoreWorker && GetManager().GetRunningCount() != 0);
    if (!busy) return true;
    pressa::ui::ShowBusyTip();
    return false;
}

template <class Record>
bool CMissionCompressPartT<Record>::AddFiles(SOUI::EventArgs*) {
    // Refused only during the page's own run; an empty pick posts nothing to the loader.
    if (!CheckIdle(true)) return true;
    std::vector<pressa::services::FileTypeFilter> types = FileTypes();
    std::vector<std::wstring> paths;
    pressa::ui::PickFiles(pressa::ui::MainWindowOf(*this), types.data(), static_cast<int>(types.size()), paths);
    if (!paths.empty()) PostLoadFiles(std::move(paths));
    return true;
}

template <class Record>
bool CMissionCompressPartT<Record>::AddFolder(SOUI::EventArgs*) {
    if (!CheckIdle(true)) return true;
    std::vector<std::wstring> files;
    // Files are posted only when the folder picker answers S_OK.
    if (pressa::ui::PickFilesInFolders(pressa::ui::MainWindowOf(*this), files) == S_OK) PostLoadFiles(std::move(files));
    return true;
}

template <class Record>
pressa::ui::IntakeResult CMissionCompressPartT<Record>::TakePath(const std::wstring& path) {
    using pressa::ui::IntakeAnswer;
    std::wstring reason;
    // A path the page refuses is answered as unsupported with the page's reason, before any row is
    // made.
    if (!AcceptsPath(path, reason)) return {IntakeAnswer::Unsupported, reason};
    int32_t code = 0;
    std::wstring text;
    // PrepareRow runs through the adapter's callback, so the record is filled before its row
    // appears.
    if (adapter_ && adapter_->AddFile(path, code, text, [this](Record* item) { PrepareRow(item); }))
        return {IntakeAnswer::Taken, {}};
    // On failure the adapter's code separates a duplicate from any other failure, which is
    // answered as NoInfo; the adapter's text goes with either answer.
    return {code == Adapter::kDuplicateCode ? IntakeAnswer::Duplicate : IntakeAnswer::NoInfo, text};
}

template <class Record>
bool CMissionCompressPartT<Record>::OnRemoveAll(SOUI::EventArgs*) {
    // An empty list returns before the busy check, so no busy tip appears when there is nothing to
    // remove.
    if (!adapter_ || adapter_->getCount() == 0) return true;
    if (!CheckIdle(false)) return true;
    // The list is cleared only on confirmation.
    if (AskConfirm(pressa::mission::Tr(L"是否从列表中移除所有文件？"))) adapter_->ClearAll();
    return true;
}

template <class Record>
bool CMissionCompressPartT<Record>::ConfirmSwitch(const std::wstring& targetTitle) {
    // Unlike adding files, a switch is refused while any mission still runs, even outside a page
    // run.
    if (!CheckIdle(false)) return false;
    if (adapter_ && adapter_->getCount() > 0) {
        std::wstring question =
            pressa::mission::Tr(L"切换将清空当前列表文件\n是否确认切换至") + targetTitle + pressa::mission::Tr(L"？");
        // Declining keeps the page and its rows.
        if (!AskConfirm(question, true)) return false;
        adapter_->ClearAll();
    }
    // Rows still present after clearing also refuse the switch; only past this point are settings
    // saved and the timer stopped.
    if (adapter_ && adapter_->getCount() > 0) return false;
    SaveSettings();
    StopProgressTimer(*this);
    return true;
}

template <class Record>
bool CMissionCompressPartT<Record>::OnOpenOutDirClick(SOUI::EventArgs*) {
    pressa::ui::OnOpenOutDir(*this, OutDir().outdir);
    return true;
}

template <class Record>
bool CMissionCompressPartT<Record>::OnOutDirSel(SOUI::EventArgs* e) {
    // The combo's event goes to the shared handler along with the page's current output fields.
    pressa::ui::OnOutDirSelChange(*this, OutDir(), e);
    return true;
}
