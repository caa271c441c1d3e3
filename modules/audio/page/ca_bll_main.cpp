/*
 * The audio page's business layer is one CaBllMain, created by the first GetInstance. It holds the
 * task manager, the settings and a run summary, and it answers the page's buttons and the tasks'
 * reports. A batch goes from StartAll to SubmitAll, which marks the run active and hands every
 * file to the task manager; single files go through StartItem. Progress arrives in
 * OnConvertProgress and each end in OnTaskFinished, which updates the row and the summary.
 * ShowRunResult, called with a pool, clears the run state and shows one result dialog. Closing
 * sets kStateClosing, cancels everything and leaves the actual close to a later idle notice.
 */
#include "modules/audio/page/ca_bll_main.h"

#include <filesystem>
#include <map>

#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_format.h"
#include "modules/audio/page/adapter_file_list.h"
#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/audio_tip.h"
#include "modules/audio/page/part_module_audio_ui.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/global_setting.h"
#include "services/output_folder.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/busy_tip.h"
#include "ui/dlg_error_result.h"
#include "ui/mc_listview_ex.h"
#include "ui/out_dir_box.h"
#include "ui/result_hold.h"
#include "ui/share_custom.h"

using pressa::audio::kAudioFormatKeepSource;
using pressa::audio::kCaTaskKindCompress;
using pressa::audio::kCaTaskKindInfo;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemFailed;
using pressa::audio::kItemPending;
using pressa::audio::kNoResultText;
using pressa::services::kReasonUserCancelled;

using pressa::audio::GetAudioCacheDir;
using pressa::services::kProductDisplayName;
using pressa::services::SystemVolumeInfo;
using pressa::services::TranslateText;

namespace {

// Set by GetInstance and deleted only through DestroyInstance.
CaBllMain* g_instance = nullptr;

std::wstring Tr(const wchar_t* text) { return TranslateText(L"text", text); }

// An atomic setting read fresh on each call. When it is set, runs write into a product-named
// subfolder.
bool DoneCreatDir() { return GlobalSetting::Instance().doneCreatDir.load(); }

void DropOneTrailingSeparator(std::wstring& folder) {
    // Only one separator goes, so "D:/out//" becomes "D:/out/".
    if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
}

// The text before its last separator; a text without one stays whole.
std::wstring CutBeforeLastSeparator(const std::wstring& text) {
    // For example "D:/out/sub" gives "D:/out", and "D:/out/" also gives "D:/out", because the
    // trailing separator is the last one.
    const size_t at = text.find_last_of(L"/\\");
    return at == std::wstring::npos ? text : text.substr(0, at);
}

bool FileExists(const std::wstring& path) {
    std::error_code ec;
    // An empty path answers false before the file system is touched, and the error_code form keeps
    // bad paths from throwing.
    return !path.empty() && std::filesystem::is_regular_file(PathToOs(path), ec);
}

}  // namespace

CaBllMain* CaBllMain::GetInstance() {
    if (!g_instance) g_instance = new CaBllMain;
    return g_instance;
}

CaBllMain* CaBllMain::PeekInstance() { return g_instance; }

void CaBllMain::DestroyInstance() {
    // Forgotten first: messages served while the workers are joined find no layer.
    CaBllMain* layer = std::exchange(g_instance, nullptr);
    delete layer;
}

CaBllMain::CaBllMain() {
    const std::wstring cache = GetAudioCacheDir();
    EnsureFolder(cache);
    // Temporary files of earlier runs; sub-folders stay.
    std::error_code ec;
    // The error_code overload gives an empty range when the cache cannot be opened, so the loop
    // then does nothing.
    for (const auto& entry : std::filesystem::directory_iterator(PathToOs(cache), ec)) {
        std::error_code typeError;
        // Entries whose type cannot be read are kept.
        if (!entry.is_directory(typeError) && !typeError) std::filesystem::remove(entry.path(), typeError);
    }
    // SubmitCompress copies this sink into each compression task it builds.
    taskManager.progressSink = this;
}

CaBllMain::~CaBllMain() {
    taskManager.files.Clear();
    // The members go in reverse order: the summary, the settings (saved), then the task
    // manager, whose pools cancel their tasks and join their workers.
}

// Every window handle handed to tasks and posts comes from here, and it is null while no page is
// attached.
HWND CaBllMain::MainHwnd() const { return page ? page->GetMainHwnd() : nullptr; }

void CaBllMain::NotifyRows() {
    if (page) page->RowsChanged();
}

void CaBllMain::NotifyRowsCleared() {
    // The adapter's rows are cleared before the header and the total line are refreshed.
    if (page && page->GetAdapter()) page->GetAdapter()->NotifyRowsCleared();
    // The header and the total line follow the emptied list at once.
    NotifyRows();
}

void CaBllMain::ShowEmptyList() {
    if (page) page->ShowListState(false);
}

bool CaBllMain::CheckOutputFolderForRun() {
    // With doneCreatDir set, the check runs on dir plus the product folder, and both sides are
    // then cut back one level. For example dir "D:/out/" checks "D:/out/" followed by the product
    // name, then compares the parent of the answer with "D:/out".
    const bool withProduct = DoneCreatDir();
    std::wstring folder = settings.current.dir;
    DropOneTrailingSeparator(folder);
    if (withProduct) folder += std::wstring(L"/") + kProductDisplayName;
    std::wstring chosen = CheckOutputFolder(folder, kNeededOutputBytes, kProductDisplayName, GetUIShareCustom(),
                                            volumes ? *volumes : SystemVolumeInfo(), taskManager.runFolders.get());
    // An empty answer means the folder cannot be used and the caller must not start.
    if (chosen.empty()) return false;
    if (withProduct) {
        chosen = CutBeforeLastSeparator(chosen);
        folder = CutBeforeLastSeparator(folder);
    }
    // A different folder is stored with one trailing "/", and the main window gets
    // WM_OUTDIR_CHANGED with wParam 1 when the product folder was in use.
    if (chosen != folder) {
        settings.current.dir = chosen + L"/";
        ::PostMessage(MainHwnd(), WM_OUTDIR_CHANGED, withProduct ? 1 : 0, 0);
    }
    return true;
}

bool CaBllMain::CheckIdle() {
    // Answers true when no run is active; otherwise it shows the one-button busy tip and answers
    // false.
    if (!IsRunActive()) return true;
    pressa::ui::ShowBusyTip(pressa::ui::BusyTipButtons::Ok);
    return false;
}

bool CaBllMain::ClearList() {
    if (!CheckIdle()) return false;
    // The list is cleared only when the box answers 1. An empty or declined list still answers
    // true, since the action itself was allowed.
    if (taskManager.files.Count() > 0 &&
        pressa::audio::ShowAudioTip(L"提示", {L"是否移除列表中所有的文件？"}, L"确定", L"取消") == 1) {
        taskManager.CancelAll();
        taskManager.files.Clear();
        NotifyRowsCleared();
        ShowEmptyList();
    }
    return true;
}

bool CaBllMain::StartAll() {
    if (IsRunActive()) {
        // The button stops the run.
        if (CTaskPool* pool = taskManager.GetPool(kCaTaskKindCompress)) pool->CancelAll(false);
        return true;
    }
    if (taskManager.files.Count() == 0) return true;
    // Only output type 1 needs the folder check, and a failed check stops before any run state is
    // set.
    if (settings.current.outputType == 1 && !CheckOutputFolderForRun()) return false;
    return SubmitAll();
}

bool CaBllMain::SubmitAll() {
    AddState(kStateRunActive);
    // settings.current is stored first because SubmitCompressAll reads its batch arguments back
    // with GetArgs.
    taskManager.SetArgs(settings.current);
    // The previous run's summary is dropped, so the counts cover this run only.
    runSummary.Clear();
    if (page) page->SetStartButtonText(L"停止压缩");
    const bool submitted = taskManager.SubmitCompressAll(MainHwnd());
    NotifyRows();
    return submitted;
}

int32_t CaBllMain::StartItem(int row, const std::wstring& key, int32_t buttonState) {
    // While any information read is busy (idle workers counted), the start is refused and the
    // button keeps its state.
    if (CTaskPool* info = taskManager.GetPool(kCaTaskKindInfo); info && info->IsBusy(true)) {
        pressa::audio::ShowAudioTip(L"提示", {L"加载文件中，请稍侯再操作！"}, L"确定", L"取消");
        return buttonState;
    }
    if (row < 0 || static_cast<size_t>(row) >= taskManager.files.Count()) return buttonState;
    if (taskManager.HasTask(key)) {
        // A file that already has a task can only be cancelled, and only when its button shows
        // cancel. The returned start state is what OnStartClick stores.
        if (buttonState != CAdapterFileList::kButtonCancel) return buttonState;
        taskManager.CancelTask(key);
        return CAdapterFileList::kButtonStart;
    }
    // A batch run checked the folder in StartAll, so only a lone start checks it here.
    if (!IsRunActive() && settings.current.outputType == 1 && !CheckOutputFolderForRun()) return buttonState;

    const auto position = static_cast<size_t>(row);
    // The row is reset, marked in progress and redrawn before the task exists, so it shows as
    // running at once.
    taskManager.SetItemProgressAt(position, 0.0);
    taskManager.files.MarkInProgressAt(position);
    taskManager.files.SetResultTextAt(position, kNoResultText);
    NotifyRows();

    const CaAudioItem item = taskManager.files.GetAt(position);
    taskManager.SetArgs(settings.current);
    taskManager.SubmitCompress(item, settings.current, MainHwnd());
    // One file is no batch run: the start button keeps its caption.
    AddState(kStateCompressing);
    return CAdapterFileList::kButtonCancel;
}

bool CaBllMain::RemoveItem(int row) {
    const CaAudioItem item = taskManager.files.GetAt(static_cast<size_t>(std::max(row, 0)));
    const std::wstring key = item.path;
    // A file with a live task cannot be removed; the busy tip is shown and false returned.
    if (taskManager.HasTask(key)) {
        pressa::ui::ShowBusyTip(pressa::ui::BusyTipButtons::OkCancel);
        return false;
    }
    if (pressa::audio::ShowAudioTip(L"提示", {L"是否从列表中移除该文件？"}, L"确定", L"取消") != 1) return false;
    const size_t count = taskManager.files.Count();
    // The count is read after the modal prompt, during which messages were served.
    if (row < 0 || static_cast<size_t>(row) >= count) return false;
    taskManager.CancelTask(key);
    taskManager.files.RemoveAt(static_cast<size_t>(row));
    if (page && page->GetAdapter()) page->GetAdapter()->NotifyRowsRemoved(row, 1);
    const int remaining = static_cast<int>(taskManager.files.Count());
    // The selection stays at the same position or moves to the new last row; for example removing
    // row 4 of 5 selects row 3. With no rows left it gets -1 and the empty view is shown.
    if (page) page->RefreshList(std::min(row, remaining - 1));
    if (remaining == 0) ShowEmptyList();
    return true;
}

void CaBllMain::OpenItemDir(int row) {
    const CaAudioItem item = taskManager.files.GetAt(static_cast<size_t>(std::max(row, 0)));
    // The output must still exist as a regular file and the row must not be negative; otherwise
    // the missing-file tip is shown.
    if (row >= 0 && FileExists(item.outputPath)) {
        pressa::audio::RevealFile(CDlgModalStack::GetInstance().GetTopWindow(), item.outputPath);
    } else {
        pressa::audio::ShowMissingFileTip();
    }
}

bool CaBllMain::OpenOutputDir(HWND owner, const std::wstring& folder) {
    // An explicit folder opens directly; otherwise OpenOutputFolder gets the settings' dir. Both
    // paths answer true.
    if (!folder.empty()) {
        OpenInExplorer(owner, folder);
        return true;
    }
    pressa::ui::OpenOutputFolder(owner, settings.current.dir);
    return true;
}

bool CaBllMain::RebindView() {
    if (page && page->lvConvert && page->GetAdapter()) {
        const int selected = page->lvConvert->GetSel();
        page->lvConvert->SetAdapter(page->GetAdapter());
        // Reattaching the adapter keeps the selection, and falls back to row 0 when none was
        // selected.
        page->lvConvert->SetSel(selected >= 0 ? selected : 0, FALSE);
    }
    NotifyRows();
    if (page) page->ShowArgs(settings.current);
    return true;
}

bool CaBllMain::OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) {
    // A zero or negative total is ignored. For example 3 of 12 gives 0.25, and SetItemProgress's
    // answer about a changed percentage is not used here.
    if (total > 0) taskManager.SetItemProgress(name, static_cast<double>(done) / static_cast<double>(total));
    return true;
}

bool CaBllMain::OnTaskFinished(const CaTaskReport* report, CAdapterFileList* adapter) {
    if (!report || !adapter) return false;
    const std::wstring& key = report->key;
    CaFileList& files = taskManager.files;
    if (report->cancelled == 1) {
        if (adapter->fileList) taskManager.SetItemProgress(key, 0.0);
        {
            // The cancelled key is recorded under the user-cancel reason and counted while holding
            // the summary's lock, which ShowRunResult also takes.
            std::lock_guard<std::mutex> guard(runSummary.lock);
            runSummary.reasons[kReasonUserCancelled].push_back(key);
            ++runSummary.cancelCount;
        }
        // Pending again: the row can start it.
        files.SetProgress(key, 0.0);
        files.SetState(key, kItemPending);
        files.SetButtonState(key, CAdapterFileList::kButtonStart);
        files.SetResultText(key, kNoResultText);
    } else {
        SOUI::SStringW result = kNoResultText;
        // A nonzero code is a failure: it is added to the summary, the row gets the error data,
        // and the row gets the failed state.
        if (report->code != 0) {
            runSummary.AddFailure(key, report->text, report->code);
            adapter->SetItemError(key, report->code, report->text);
            adapter->SetItemState(key, kItemFailed);
        } else {
            {
                std::lock_guard<std::mutex> guard(runSummary.lock);
                ++runSummary.successCount;
            }
            adapter->SetItemState(key, kItemCompressed);
            // On success the result cell shows the output file's size, formatted.
            result = FormatFileSize(QueryFileSize(report->outputPath));
        }
        if (adapter->fileList && files.IndexOf(key) >= 0) {
            // Rerun is set whenever the key is listed, and the redraw follows when SetButtonState
            // answers zero or more.
            if (files.SetButtonState(key, CAdapterFileList::kButtonRerun) >= 0) adapter->notifyDataSetChanged();
        }
        adapter->SetItemResult(key, result);
        adapter->SetItemOutputPath(key, report->outputPath);
    }
    // Every finished task, cancelled or not, is reported here exactly once.
    ReportFinished(*report);
    return true;
}

void CaBllMain::ReportFinished(const CaTaskReport& report) {
    const CaAudioItem item = taskManager.files.GetByKey(report.key);
    const CaFormatInfo& format = settings.current.format;
    std::map<std::wstring, std::wstring> parameters;
    parameters[L"function_module"] = L"audio";
    // The export format is empty when the source format is kept.
    parameters[L"export_format"] = format.id == kAudioFormatKeepSource ? std::wstring() : format.ext;
    parameters[L"material_phonology"] = ToLowerCopy(item.sourceExt);
    parameters[L"result"] = report.code == 0 ? L"1" : L"0";
    // The cause is set only on failure; for example code 5 with text "bad" gives "5 bad".
    parameters[L"cause"] =
        report.code == 0 ? std::wstring() : FormatWString(L"%d %ls", report.code, report.text.c_str());
    ReportModuleEvent(L"MainWnd", L"<开始转换>按钮", L"click", std::move(parameters));
}

void CaBllMain::ShowRunResult(CTaskPool* pool) {
    // When closing and no pool is busy, the close is finished once. PrepareClose now takes its
    // idle path, which clears and saves, then the mask is hidden, the page may close and WM_CLOSE
    // is posted.
    if (HasState(kStateClosing) && !taskManager.IsBusy(true)) {
        // A later idle notice finds the close under way: one close, one mask change.
        if (closeStarted_) return;
        closeStarted_ = true;
        PrepareClose();
        const HWND main = MainHwnd();
        ::PostMessage(main, WM_HIDE_MASK, 0, 0);
        if (page) page->readyToClose = true;
        ::PostMessage(main, WM_CLOSE, 0, 0);
        return;
    }
    // An idle information pool ends no run, so nothing is summarised for it.
    if (pool && pool == taskManager.GetPool(kCaTaskKindInfo)) return;
    // Nothing is summarised while compression tasks are still busy.
    if (CTaskPool* compress = taskManager.GetPool(kCaTaskKindCompress); compress && compress->IsBusy(true)) return;

    // Only a batch run resets every row to rerun and restores the caption.
    if (IsRunActive()) {
        for (size_t i = 0; i < taskManager.files.Count(); ++i)
            taskManager.files.SetButtonStateAt(i, CAdapterFileList::kButtonRerun);
        NotifyRows();
        if (page) page->SetStartButtonText(L"立即压缩");
    }
    RemoveState(kStateRunActive);

    int succeeded = 0, failed = 0, cancelled = 0;
    SDlgErrorResult::FailureMap reasons;
    {
        std::lock_guard<std::mutex> guard(runSummary.lock);
        succeeded = runSummary.successCount;
        failed = runSummary.failureCount;
        cancelled = runSummary.cancelCount;
        reasons = runSummary.reasons;
    }
    // Without any success the empty output folders the run made go again.
    if (succeeded == 0) taskManager.runFolders->RemoveCreatedIfEmpty();
    else taskManager.runFolders->Forget();
    // A run with nothing counted ends here without a dialog, and its summary is not cleared.
    if (succeeded + failed + cancelled == 0) return;
    // Emptied before the dialog: an idle notice served inside its loop finds nothing to show.
    runSummary.Clear();

    // The lambda captures its own copy of the counts and reasons, so it does not read runSummary.
    CResultHold::GetInstance().Show([this, succeeded, failed, cancelled, reasons = std::move(reasons)]() mutable {
        const HWND owner = CDlgModalStack::GetInstance().GetTopWindow();
        // A run with no failure and at least one success offers to open the first output when the
        // box answers 1, cancellations allowed. Failures alone show the error list, and mixed
        // results show the counts, with the cancel count only when nonzero. A run with only
        // cancellations shows nothing.
        if (failed == 0 && succeeded > 0) {
            if (pressa::audio::ShowResultBox(owner, pressa::audio::kResultBoxMode, L"", L"", L"导出成功", L"确认",
                                             L"取消") == 1)
                OpenFirstOutput();
        } else if (failed > 0 && succeeded == 0) {
            // Every failure is shown, also when the rest of the run was cancelled.
            SDlgErrorResult dialog(static_cast<int>(SDlgErrorResult::Mode::Export), L"导出失败，失败原因如下",
                                   std::move(reasons), L"", L"提示");
            dialog.DoModal(owner);
        } else if (failed > 0) {
            const std::wstring message =
                cancelled == 0
                    ? FormatWString(Tr(L"导出完成！成功%d个，失败%d个，失败原因如下").c_str(), succeeded, failed)
                    : FormatWString(Tr(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下").c_str(), succeeded,
                                    failed, cancelled);
            SDlgErrorResult dialog(static_cast<int>(SDlgErrorResult::Mode::ExportWithFolder), message,
                                   std::move(reasons), L"", L"提示");
            if (dialog.DoModal(owner) == SDlgErrorResult::kResultOk) OpenFirstOutput();
        }
    });
}

void CaBllMain::OpenFirstOutput() {
    for (size_t i = 0; i < taskManager.files.Count(); ++i) {
        const CaAudioItem item = taskManager.files.GetAt(i);
        // The first listed file with no error code and an output path is revealed. When there is
        // none, the missing-file tip is shown.
        if (item.errorCode == 0 && !item.outputPath.empty()) {
            pressa::audio::RevealFile(MainHwnd(), item.outputPath);
            return;
        }
    }
    pressa::audio::ShowMissingFileTip();
}

bool CaBllMain::PrepareClose() {
    // When busy, the close is put off: the closing state is set, all pools are cancelled without
    // waiting, the mask is shown and false is answered, and ShowRunResult finishes the close once
    // no pool is busy. When idle, the list is cleared, the current settings become the saved ones
    // and are written, and true is answered.
    if (taskManager.IsBusy(true)) {
        AddState(kStateClosing);
        taskManager.CancelAll();
        ::PostMessage(MainHwnd(), WM_SHOW_MASK, 0, 0);
        return false;
    }
    taskManager.files.Clear();
    settings.saved = settings.current;
    settings.Save();
    return true;
}

bool CaBllMain::ConfirmLeave(const std::wstring& targetTitle) {
    if (HasState(kStateCompressing)) {
        pressa::ui::ShowBusyTip(pressa::ui::BusyTipButtons::Ok);
        return false;
    }
    if (taskManager.files.Count() > 0) {
        // The question is built from translated pieces around targetTitle and passed AsIs, so the
        // title is not translated again.
        const std::wstring question = Tr(L"切换将清空当前列表文件\n是否确认切换至") + targetTitle + Tr(L"？");
        if (pressa::audio::ShowAudioTip(L"提示", {question}, L"确定", L"取消", pressa::audio::TipText::AsIs) != 1)
            return false;
    }
    // Once leaving is allowed, tasks are cancelled without waiting, the rows are cleared and the
    // settings saved, even when the list was already empty.
    taskManager.CancelAll();
    taskManager.files.Clear();
    NotifyRowsCleared();
    settings.saved = settings.current;
    settings.Save();
    return true;
}
