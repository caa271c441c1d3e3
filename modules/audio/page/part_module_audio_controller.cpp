/*
 * Connects the audio page's controls to the business layer. The constructor takes the layer
 * singleton, registers this page on the layer and its task manager, and points the list adapter at
 * the manager's own file list. OnInitDialog does its one-time wiring on the first call: controls,
 * event subscriptions, drop target, help tip and progress timer. Later calls only refresh what is
 * shown. Control events and row buttons call into the layer, and the workers report through window
 * messages that OnMessage frees and passes on. The destructor detaches the adapter, drop target
 * and layer pointers before destroying the layer, so messages handled while its workers join find
 * no layer.
 */
#include "modules/audio/page/part_module_audio_controller.h"
#include "ui/compress_part.h"

#include <memory>

#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/audio_tip.h"
#include "modules/audio/page/ca_bll_main.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/file_intake.h"
#include "ui/help_tip.h"
#include "ui/mc_listview_ex.h"
#include "ui/tooltip.h"
#include "ui/total_progress.h"
#include "ui/ui_timer.h"
#include "ui/window_helpers.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The text of the title help button's tip, set once in OnInitDialog.
constexpr wchar_t kFormatHelp[] =
    L"仅mp3, mp2, m4a, m4r, wav, flac, ogg, amr, wma, ac3\n能保持原格式压缩！其他格式将转换成mp3格式进行压缩。";

// Subscribes only when the control was found; a missing control leaves that event unbound instead
// of failing.
template <class Handler>
void Subscribe(SWindow* w, int eventId, Handler handler, SPartModuleAudioController* page) {
    if (w) w->subscribeEvent(eventId, SOUI::Subscriber(handler, page));
}

}  // namespace

SPartModuleAudioController::SPartModuleAudioController(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : SPartModuleAudioUI(hostWnd, partCtrl) {
    // The layer is created here on first use. This page becomes the page of both the layer and its
    // task manager, and the destructor clears both again.
    bll_ = CaBllMain::GetInstance();
    bll_->page = this;
    bll_->taskManager.page = this;

    tooltip_ = new STooltip;
    // The tooltip is created hidden. If creation fails it is deleted and tooltip_ stays null, and
    // the adapter and help tip are given that null.
    if (tooltip_->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0)) {
        ::SendMessage(tooltip_->m_hWnd, WM_INITDIALOG, 0, 0);
        tooltip_->ShowWindow(SW_HIDE);
    } else {
        delete tooltip_;
        tooltip_ = nullptr;
    }

    FindControls();
    // The adapter reads the manager's file list itself, so the rows show the progress the workers
    // write into it.
    adapter_->fileList = &bll_->taskManager.files;
    adapter_->tooltip = tooltip_;
    adapter_->tooltipManager = hostWnd ? hostWnd->GetTooltipMgr() : nullptr;
    adapter_->listener = this;
    if (lvConvert) lvConvert->SetAdapter(adapter_);
}

SPartModuleAudioController::~SPartModuleAudioController() {
    // The progress timer is stopped first, so no tick sends WM_REFRESH_PROGRESS to a page that is
    // being torn down.
    if (mainHwnd_) pressa::ui::Timers().KillTimer(mainHwnd_, kProgressTimerId);
    // The drop target can outlive the page through its registrations, so it is only detached here.
    if (dropTarget_) dropTarget_->SetHandler(nullptr);
    if (tooltip_ && tooltip_->m_hWnd && ::IsWindow(tooltip_->m_hWnd)) tooltip_->DestroyWindow();
    tooltip_ = nullptr;
    // The rows read the list no more; messages served while the layer joins its workers find
    // no layer and only free what they carry.
    adapter_->fileList = nullptr;
    adapter_->listener = nullptr;
    adapter_->tooltip = nullptr;
    bll_ = nullptr;
    // PeekInstance is used so no new layer is built here. Its page pointers are cleared before
    // DestroyInstance joins the pools' workers.
    if (CaBllMain* layer = CaBllMain::PeekInstance()) {
        layer->page = nullptr;
        layer->taskManager.page = nullptr;
        CaBllMain::DestroyInstance();
    }
}

// ---- page contract ----------------------------------------------------------------------------

void SPartModuleAudioController::OnInitDialog(UINT, WPARAM, LPARAM) {
    if (!bll_) return;
    ShowListState(HasRows());
    pressa::ui::ClearTotalProgress({proTotalProgress, txtTotalStatus, mainHwnd_});

    pressa::ui::ShowOutDirChoice(*this, bll_->settings.current.outputType);
    UpdateOutDirText();

    // On later calls only the header and the rows are refreshed; the one-time setup below runs on
    // the first call only.
    if (initialised_.load()) {
        UpdateHeaderText();
        adapter_->notifyDataSetChanged();
        return;
    }

    mainHwnd_ = GetMainHwnd();
    InitControls();
    SubscribeEvents();

    // The drop target is registered on the whole drop area's window tree, only when that control
    // exists.
    if (winDropAll) {
        dropTarget_.Attach(new CDropTarget(this));
        RegisterDropTargetTree(winDropAll, dropTarget_);
    }
    bll_->RebindView();

    UpdateHeaderText();
    pressa::ui::SetHelpTip(hostWnd_, btnTitleHelp, tooltip_, kFormatHelp);
    // Each tick runs OnProgressTick, which sends WM_REFRESH_PROGRESS to recount the total line.
    if (mainHwnd_) pressa::ui::Timers().SetTimer(mainHwnd_, kProgressTimerId, kProgressTimerMs);
    // Set only after all the one-time setup, so the short path above is taken from the next call
    // on.
    initialised_ = true;
}

void SPartModuleAudioController::SubscribeEvents() {
    using C = SPartModuleAudioController;
    Subscribe(btnAddFile, SOUI::EVT_CMD, &C::OnAddFilesClick, this);
    Subscribe(btnDropfile, SOUI::EVT_CMD, &C::OnAddFilesClick, this);
    Subscribe(btnAddFolder, SOUI::EVT_CMD, &C::OnAddFolderClick, this);
    Subscribe(btnEmpty, SOUI::EVT_CMD, &C::OnEmptyClick, this);
    Subscribe(btnOpendir, SOUI::EVT_CMD, &C::OnOpenOutDirClick, this);
    Subscribe(btnStart, SOUI::EVT_CMD, &C::OnStartAllClick, this);
    Subscribe(lvConvert, SOUI::EVT_LV_SELCHANGED, &C::OnListSelChanged, this);
    Subscribe(comAudioMode, SOUI::EVT_CB_SELCHANGE, &C::OnModeSelChange, this);
    Subscribe(comCmpsLevel, SOUI::EVT_CB_SELCHANGE, &C::OnStepSelChange, this);
    Subscribe(comExpectSize, SOUI::EVT_CB_SELCHANGE, &C::OnStepSelChange, this);
    Subscribe(radioVarious, SOUI::EVT_CMD, &C::OnFormatRadioClick, this);
    Subscribe(radioMp3, SOUI::EVT_CMD, &C::OnFormatRadioClick, this);
    Subscribe(cbxOutdir, EventCBSelChanging::EventID, &C::OnOutDirSelChanging, this);
    // The shortened folder text is recomputed from the settings' folder on each use, and is empty
    // once the layer is gone.
    pressa::ui::KeepOutDirShortened(*this, [this] { return bll_ ? bll_->settings.current.dir : std::wstring(); });
}

LRESULT SPartModuleAudioController::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_REFRESH_PROGRESS:
            if (bll_) UpdateProgressText();
            break;
        case WM_BROWSE_OUTDIR:
            if (bll_) pressa::ui::OnBrowseOutDir(*this, OutDir());
            break;
        case WM_TASKPOOL_IDLE:
            if (!bll_) break;
            if (wParam != kIdleSettled) {
                // A task that ended quickly may have let the pool go idle before the rest of
                // the run was added; their reports are queued behind this notice. The run is
                // judged once they have been handled.
                ::PostMessage(mainHwnd_, WM_TASKPOOL_IDLE, kIdleSettled, lParam);
                break;
            }
            // Only the reposted notice (wParam kIdleSettled) reaches this point. The main window
            // is raised before the layer shows the result or finishes a close for the pool in
            // lParam.
            BringMainWindowToFront();
            bll_->ShowRunResult(reinterpret_cast<CTaskPool*>(lParam));
            break;
        case WM_AUDIO_TASK_STARTED:
            // The page uses nothing from a started report; it takes ownership with the message and
            // frees it.
            delete reinterpret_cast<CaTaskReport*>(wParam);
            break;
        case WM_AUDIO_INFO_RESULT:
            // The information reads of this module run on the loader thread and report by
            // their answer; a path sent anyway is the receiver's to free.
            delete[] reinterpret_cast<wchar_t*>(wParam);
            break;
        case WM_AUDIO_TASK_FINISHED: {
            // The report is owned from here on, so it is freed on every path, including when the
            // layer is gone.
            std::unique_ptr<CaTaskReport> report(reinterpret_cast<CaTaskReport*>(wParam));
            if (!bll_) break;
            bll_->OnTaskFinished(report.get(), adapter_);
            // A row has finished: the total line follows at once.
            UpdateProgressText();
            break;
        }
        default:
            break;
    }
    return 0;
}

void SPartModuleAudioController::OnProgressTick() {
    // SendMessage runs the refresh at once, through OnMessage, before the tick returns.
    if (mainHwnd_) ::SendMessage(mainHwnd_, WM_REFRESH_PROGRESS, 0, 0);
}

bool SPartModuleAudioController::OnActivate(int, LPARAM) {
    ShowListState(HasRows());
    return true;
}

bool SPartModuleAudioController::CanClose() { return !bll_ || bll_->PrepareClose(); }

bool SPartModuleAudioController::IsBusy() const { return bll_ && bll_->taskManager.IsBusy(true); }

bool SPartModuleAudioController::ConfirmSwitch(const std::wstring& targetTitle) {
    return !bll_ || bll_->ConfirmLeave(targetTitle);
}

void SPartModuleAudioController::RefreshListState() {
    ShowListState(HasRows());
    UpdateHeaderText();
    // A file was added: its row shows now, not at the next progress tick. It takes no part in
    // a run, so the total line stays as it is.
    adapter_->notifyDataSetChanged();
}

// Without a layer the base class handles the change, instead of the header and total line being
// refreshed.
void SPartModuleAudioController::RowsChanged() {
    if (!bll_) {
        SPartModuleAudioUI::RowsChanged();
        return;
    }
    UpdateHeaderText();
    UpdateProgressText();
}

bool SPartModuleAudioController::HasRows() const { return bll_ && bll_->taskManager.files.Count() > 0; }

pressa::ui::IntakeResult SPartModuleAudioController::TakePath(const std::wstring& path) {
    using pressa::ui::IntakeAnswer;
    // Checks run in order: an unsupported file, then a path already listed, and only then is the
    // file added and an information read started.
    CaTaskManager& manager = bll_->taskManager;
    if (!manager.IsSupportedFile(path)) return {IntakeAnswer::Unsupported, pressa::ui::kReasonUnsupported};
    // FindFile answers a negative index when the path is absent, so a duplicate is refused before
    // anything is added.
    if (manager.FindFile(path) >= 0) return {IntakeAnswer::Duplicate, pressa::ui::kReasonDuplicate};
    manager.AddFile(path);
    // The host's handle, fixed since the page was built: the interface thread may be
    // initialising the page meanwhile.
    if (manager.RunInfoTask(path, GetMainHwnd())) return {IntakeAnswer::Taken, {}};
    // A file whose streams cannot be read is filed as one the page does not take.
    manager.RemoveFile(path);
    // The answer is NoInfo, but the reason shown is the unsupported one.
    return {IntakeAnswer::NoInfo, pressa::ui::kReasonUnsupported};
}

// ---- row buttons --------------------------------------------------------------------------------

bool SPartModuleAudioController::OnItemRemove(int row) {
    // The header count changes only when the layer really removed the row.
    if (!bll_ || !bll_->RemoveItem(row)) return false;
    UpdateHeaderText();
    return true;
}

void SPartModuleAudioController::OnItemOpenDir(int row) {
    if (bll_) bll_->OpenItemDir(row);
}

int32_t SPartModuleAudioController::OnItemStart(int row, const std::wstring& key, int32_t buttonState) {
    // Without a layer the row keeps the button state it had.
    return bll_ ? bll_->StartItem(row, key, buttonState) : buttonState;
}

// ---- progress and header ------------------------------------------------------------------------

void SPartModuleAudioController::UpdateProgressText() {
    CaFileList& files = bll_->taskManager.files;
    pressa::ui::RunCounts counts;
    // Empty and pending items are left out of the counts. Every counted item that is not in
    // progress counts as done, and each adds its progress as a percentage, or a full 100 when it
    // failed. For example, one item done at 1.0, one failed and one at 0.4 give total 3, done 2
    // and sum 240.
    for (size_t i = 0; i < files.Count(); ++i) {
        const CaAudioItem item = files.GetAt(i);
        if (item.IsEmpty() || item.state == pressa::audio::kItemPending) continue;
        ++counts.total;
        if (item.state != pressa::audio::kItemInProgress) ++counts.done;
        counts.sum += item.state == pressa::audio::kItemFailed ? 100 : static_cast<int>(item.progress * 100.0);
    }
    pressa::ui::ShowTotalProgress({proTotalProgress, txtTotalStatus, mainHwnd_},
                                  pressa::ui::MakeTotalProgress(counts, pressa::ui::AllDoneReads::Mean),
                                  loading.load() != 0);
    // The rows are refreshed on every tick too, so each row's own progress follows the workers.
    adapter_->notifyDataSetChanged();
}

void SPartModuleAudioController::UpdateHeaderText() {
    if (bll_) pressa::ui::UpdateHeaderTitle(lvHeader, static_cast<int>(bll_->taskManager.files.Count()));
}

// ---- controls -----------------------------------------------------------------------------------

bool SPartModuleAudioController::OnAddFilesClick(SOUI::EventArgs*) {
    // CheckIdle refuses, after telling the user, while a run is active. The chosen paths are
    // posted for loading, not added here.
    if (bll_ && bll_->CheckIdle()) {
        std::vector<std::wstring> paths;
        if (bll_->taskManager.AddFiles(mainHwnd_, paths))
            pressa::ui::PostLoadFiles(mainHwnd_, std::move(paths), GetModuleId());
        UpdateHeaderText();
    }
    return false;
}

bool SPartModuleAudioController::OnAddFolderClick(SOUI::EventArgs*) {
    if (bll_ && bll_->CheckIdle()) {
        bll_->taskManager.AddFolder(mainHwnd_);
        UpdateHeaderText();
    }
    return false;
}

bool SPartModuleAudioController::OnEmptyClick(SOUI::EventArgs*) {
    if (bll_) bll_->ClearList();
    UpdateHeaderText();
    return false;
}

bool SPartModuleAudioController::OnOpenOutDirClick(SOUI::EventArgs*) {
    if (bll_) bll_->OpenOutputDir(mainHwnd_, std::wstring());
    return false;
}

bool SPartModuleAudioController::OnStartAllClick(SOUI::EventArgs*) {
    if (btnStart) btnStart->KillFocus();
    if (bll_) bll_->StartAll();
    return false;
}

bool SPartModuleAudioController::OnListSelChanged(SOUI::EventArgs*) { return true; }

void SPartModuleAudioController::RememberSelection(SComboBoxEx* box) {
    // The box's user data keeps the last accepted index; PickOption restores it when a selection
    // is lost.
    box->SetUserData(static_cast<ULONG_PTR>(box->GetCurSel()));
    box->KillFocus();
}

// In a non-empty box, a selection of -1 is undone by quietly reselecting the remembered index, and
// false tells the caller to skip rebinding and remembering. Otherwise the store writes the
// setting, and true is answered even for an empty box.
bool SPartModuleAudioController::PickOption(SOUI::EventArgs* e, const OptionStore& store) {
    if (!bll_) return false;
    auto* box = static_cast<SComboBoxEx*>(e->sender);
    const int selection = static_cast<SOUI::EventCBSelChange*>(e)->nCurSel;
    const int remembered = static_cast<int>(box->GetUserData());
    if (box->GetCount() > 0 && selection < 0 && remembered >= 0) {
        SelectQuietly(box, remembered);
        return false;
    }
    if (box->GetCount() > 0 && selection >= 0) store(bll_->settings, *box, selection);
    return true;
}

bool SPartModuleAudioController::OnModeSelChange(SOUI::EventArgs* e) {
    const bool picked = PickOption(e, [](CaFileArgConvert& settings, SComboBoxEx& box, int selection) {
        // The mode is the item's data, not its index, and saved is kept equal to current.
        settings.current.type = static_cast<int32_t>(box.GetItemData(selection));
        settings.saved = settings.current;
    });
    if (!picked) return true;
    // Rebinding shows the settings again, so the options on view follow the new mode.
    bll_->RebindView();
    RememberSelection(static_cast<SComboBoxEx*>(e->sender));
    return true;
}

bool SPartModuleAudioController::OnStepSelChange(SOUI::EventArgs* e) {
    const bool picked = PickOption(e, [](CaFileArgConvert& settings, SComboBoxEx&, int selection) {
        // The level and size boxes share this store. The index goes to the field that matches mode
        // 0 or 1, and any other mode stores nothing.
        if (settings.current.type == 0) {
            settings.current.typeCompressLevel = selection;
            settings.saved = settings.current;
        } else if (settings.current.type == 1) {
            settings.current.typeCompressSize = selection;
            settings.saved = settings.current;
        }
    });
    if (picked) RememberSelection(static_cast<SComboBoxEx*>(e->sender));
    return true;
}

bool SPartModuleAudioController::OnFormatRadioClick(SOUI::EventArgs* e) {
    if (bll_ && e && e->sender)
        bll_->settings.SetFormat(e->sender->GetUserData() == 0 ? pressa::audio::kAudioFormatKeepSource : 0);
    return false;
}

bool SPartModuleAudioController::OnOutDirSelChanging(SOUI::EventArgs* e) {
    if (bll_) pressa::ui::OnOutDirSelChange(*this, OutDir(), e);
    return false;
}

pressa::ui::OutDirFields SPartModuleAudioController::OutDir() {
    // Pairs the settings' folder and output type for the shared output-folder helpers.
    return {bll_->settings.current.dir, bll_->settings.current.outputType};
}

void SPartModuleAudioController::BringMainWindowToFront() {
    // The window is shown and raised, restored with SW_SHOWNORMAL, then shown and raised once
    // more.
    if (!mainHwnd_) return;
    ::ShowWindow(mainHwnd_, SW_SHOW);
    ::SetForegroundWindow(mainHwnd_);
    ::ShowWindow(mainHwnd_, SW_SHOWNORMAL);
    ::ShowWindow(mainHwnd_, SW_SHOW);
    ::SetForegroundWindow(mainHwnd_);
}
