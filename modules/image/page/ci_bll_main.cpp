/*
 * Drives the image page. It checks the output settings, starts whole runs or single rows on the
 * task pool, cancels them, and turns each conversion result into row state, a summary and a report
 * event. Runs are tracked by state flags: kStateWholeRun for a whole run, kStateConverting for
 * single rows, kStateClosePending for a close waiting on the pool, and kStateUserStopped for the
 * mask. OnConvertResult counts into summary_ under its lock. Once no conversion remains, OnAllDone
 * reads and clears the summary, settles the run's output folders and shows the result dialog.
 */
#include "modules/image/page/ci_bll_main.h"

#include <sys/stat.h>

#include <algorithm>

#include "modules/image/page/page_text.h"
#include "modules/image/page/result_box.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/busy_tip.h"
#include "ui/compress_part.h"
#include "ui/dlg_error_result.h"
#include "ui/mc_adapter_base.h"
#include "ui/modal_stack.h"
#include "ui/out_dir_box.h"
#include "ui/page_pickers.h"
#include "ui/result_hold.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"

using pressa::image::Tr;
using pressa::services::kProductDisplayName;
using SOUI::SStringW;

namespace {

constexpr wchar_t kOutputMissing[] = L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径";

// An empty path counts as missing without calling stat.
bool PathExists(const std::wstring& path) {
    struct stat st {};
    return !path.empty() && stat(PathToOs(path).c_str(), &st) == 0;
}

bool DoneCreatDir() { return GlobalSetting::Instance().doneCreatDir.load(); }

std::wstring WithoutTrailingSlash(std::wstring path) {
    if (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

// Example: "D:/out/sub" gives "D:/out". A path without a slash comes back whole.
std::wstring LastComponentCut(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

// A message box over the top window of the modal stack; answers the box's result.
int ShowTip(const std::vector<SStringW>& lines, const SStringW& ok, const SStringW& no = SStringW()) {
    SDlgTipChina box(Tr(L"提示"), ok, no);
    for (const auto& line : lines) box.AddText(line);
    return static_cast<int>(box.DoModal(CDlgModalStack::GetInstance().GetTopWindow()));
}

bool Confirm(const SStringW& question) {
    return ShowTip({question}, Tr(L"确定"), Tr(L"取消")) == SDlgTipChina::kResultOk;
}

void ShowBusyRefusal() { pressa::ui::ShowBusyTip(pressa::ui::BusyTipButtons::Ok); }

}  // namespace

CiBllMain& CiBllMain::GetInstance() {
    // The instance is never deleted, so it stays usable until the process exits.
    static CiBllMain* instance = new CiBllMain();  // lives until the process ends
    return *instance;
}

CiBllMain::CiBllMain() {
    // LocateOutput and LocateFirstOutput both go through this member, so replacing it changes how
    // an output file is shown.
    selectInFileManager = [](const std::wstring& path) { return SelectInExplorer(path); };
}

HWND CiBllMain::HostHwnd() const { return page_ ? page_->GetHostHwnd() : nullptr; }

void CiBllMain::NotifyList() {
    if (page_) page_->NotifyListChanged();
}

std::wstring CiBllMain::GetShownOutputDir() const { return pressa::ui::ShownOutputFolder(settings_.workArgs.dir); }

// ---- checks -------------------------------------------------------------------------------

bool CiBllMain::CheckOutputDir() {
    // With the subfolder setting on, the checked folder is the product-named one inside the chosen
    // folder, and the comparison is made one level up. Example: dir "D:/out/" with an answer of
    // "E:/alt/<name>/" cuts down to "E:/alt", which differs from "D:/out". So dir becomes
    // "E:/alt/" and WM_OUTDIR_CHANGED is posted with wParam 1.
    const bool sub = DoneCreatDir();
    std::wstring folder = WithoutTrailingSlash(settings_.workArgs.dir);
    if (sub) folder += std::wstring(L"/") + kProductDisplayName;
    std::wstring result = CheckOutputFolder(folder, kNeededBytes, kProductDisplayName, GetUIShareCustom(), *volumes,
                                            pool_.runFolders.get());
    // An empty answer means the folder was refused, so nothing may start.
    if (result.empty()) return false;
    result = WithoutTrailingSlash(result);
    if (sub) {
        result = LastComponentCut(result);
        folder = LastComponentCut(folder);
    }
    if (result != folder) {
        settings_.workArgs.dir = result + L"/";
        PostMessage(HostHwnd(), WM_OUTDIR_CHANGED, sub ? 1 : 0, 0);
    }
    return true;
}

bool CiBllMain::CheckTargetSize() {
    const CiCompressArgs& a = settings_.workArgs;
    // Only mode 3 uses a target size, and that size must be positive. Every other mode passes.
    if (a.mode != 3 || a.fileSize > 0) return true;
    ShowTip({Tr(L"输出大小不能小于0，请重新输入")}, Tr(L"确定"));
    return false;
}

bool CiBllMain::CheckOutputDirExists() {
    const std::wstring& dir = settings_.workArgs.dir;
    // An empty dir passes. A missing one is created through runFolders, which records it for
    // removal after a run without success.
    if (dir.empty() || PathExists(dir) || pool_.runFolders->Create(dir) == 0) return true;
    ShowTip({Tr(L"该输出目录不存在！"), dir}, Tr(L"确定"));
    return false;
}

bool CiBllMain::HasAnyConvert() const {
    for (const auto& name : pool_.GetTaskNames())
        if (name.find(L"convert|") != std::wstring::npos) return true;
    return false;
}

void CiBllMain::ShowMask() {
    // The flag pairs the mask messages: a second ShowMask posts nothing until HideMask has run.
    if (HasState(kStateUserStopped)) return;
    AddState(kStateUserStopped);
    PostMessage(HostHwnd(), WM_SHOW_MASK, 0, 0);
}

void CiBllMain::HideMask() {
    if (!HasState(kStateUserStopped)) return;
    RemoveState(kStateUserStopped);
    PostMessage(HostHwnd(), WM_HIDE_MASK, 0, 0);
}

// ---- runs ---------------------------------------------------------------------------------

void CiBllMain::ResetRowForRun(size_t row) {
    // The record is copied before the resets, so its source path is still at hand for clearing the
    // error.
    CiFileList& list = GetList();
    const CiFileItem item = list.GetAt(row);
    list.ResetProgressAt(row);
    list.ClearOutputSizeAt(row);
    list.MarkWaitingAt(row);
    // A row run again must not keep the failure of its previous run.
    list.SetError(item.sourcePath, 0, L"");
}

void CiBllMain::StartOrStop() {
    // During a whole run the same button stops it. The mask goes up and every conversion is
    // cancelled, and OnAllDone takes the mask down once the pool is idle.
    if (HasState(kStateWholeRun)) {
        ShowMask();
        pool_.CancelAllConvert();
        return;
    }
    if (GetList().Count() == 0) return;
    // Output type 1 needs the folder check, which may replace the output folder before anything is
    // queued.
    if (settings_.workArgs.outputType == 1 && !CheckOutputDir()) return;
    StartAll();
}

void CiBllMain::StartAll() {
    if (!CheckTargetSize() || !CheckOutputDirExists()) return;
    AddState(kStateWholeRun);
    // pool_.param holds the settings of the current run, and each task receives its own copy.
    pool_.param = settings_.ToConvertParam();
    summary_.Clear();
    if (page_) page_->SetConvertButtonText(Tr(L"停止压缩"));
    const HWND host = HostHwnd();
    pool_.SetOwnerWindow(host);
    CiFileList& list = GetList();
    for (size_t i = 0; i < list.Count(); ++i) {
        const CiFileItem item = list.GetAt(i);
        ResetRowForRun(i);
        list.SetRowButtonAt(i, RowButtonMode::Cancel);
        // A record with an empty source path ends the loop right after its reset, so the rows
        // after it are neither reset nor queued.
        if (item.sourcePath.empty()) break;
        pool_.SubmitConvert(item, pool_.param, host);
    }
    NotifyList();
}

RowButtonMode CiBllMain::StartOne(int row, const std::wstring& path, RowButtonMode mode) {
    CiFileList& list = GetList();
    // An out-of-range row keeps its button mode.
    if (row < 0 || static_cast<size_t>(row) >= list.Count()) return mode;
    // If the path is already in the pool, Cancel mode cancels it and turns the button into Start,
    // and other modes are ignored. RunAgain falls through and queues again, but the pool drops it
    // while the old key is still present.
    if (pool_.HasConvert(path) && mode != RowButtonMode::RunAgain) {
        if (mode != RowButtonMode::Cancel) return mode;
        pool_.CancelConvert(path);
        return RowButtonMode::Start;
    }
    // One row is held to the same target-size rule as a whole run.
    if (!CheckTargetSize()) return mode;
    if (settings_.workArgs.outputType == 1 && !CheckOutputDir()) return mode;
    if (!CheckOutputDirExists()) return mode;
    ResetRowForRun(static_cast<size_t>(row));
    NotifyList();
    pool_.param = settings_.ToConvertParam();
    pool_.SubmitConvert(list.GetByPath(path), settings_.ToConvertParam(), HostHwnd());
    // Single-row work is marked by kStateConverting, not kStateWholeRun, so the main button does
    // not act as a stop for it.
    AddState(kStateConverting);
    return RowButtonMode::Cancel;
}

bool CiBllMain::Stop() {
    // With work still in the pool, the close is deferred. Everything is cancelled, and
    // kStateClosePending lets OnAllDone call Stop again once the pool is idle.
    if (pool_.IsBusy(true)) {
        AddState(kStateClosePending);
        pool_.CancelAll(false);
        ShowMask();
        return false;
    }
    // The working arguments become the saved ones first, because EmptyListWithSavedSettings
    // reapplies savedArgs.
    settings_.savedArgs = settings_.workArgs;
    settings_.Save();
    DeleteMagickTempFiles(pressa::image::GetImageModuleFolder() + L"cache");
    EmptyListWithSavedSettings();
    return true;
}

void CiBllMain::EmptyListWithSavedSettings() {
    GetList().Clear();
    NotifyList();
    settings_.SetArgs(settings_.savedArgs);
    settings_.Save();
}

bool CiBllMain::RefusedWhileConverting() {
    if (!IsConverting()) return false;
    ShowBusyRefusal();
    return true;
}

void CiBllMain::ClearAll() {
    if (RefusedWhileConverting()) return;
    if (GetList().Count() == 0 || !Confirm(Tr(L"是否从列表中移除所有文件？"))) return;
    pool_.CancelAll(false);
    GetList().Clear();
    NotifyList();
    if (page_) page_->ShowEmptyList();
}

bool CiBllMain::RemoveFile(int row) {
    // Removal is refused while any conversion task exists, even one belonging to another row.
    if (HasAnyConvert()) {
        ShowBusyRefusal();
        return false;
    }
    // The question comes before the range check, so an out-of-range row is still asked about and
    // then answers false.
    if (!Confirm(Tr(L"是否从列表中移除该文件？"))) return false;
    CiFileList& list = GetList();
    if (row < 0 || static_cast<size_t>(row) >= list.Count()) return false;
    pool_.CancelConvert(list.GetAt(static_cast<size_t>(row)).sourcePath);
    list.RemoveAt(static_cast<size_t>(row));
    const int count = static_cast<int>(list.Count());
    if (page_) page_->RowRemoved(row);
    if (count == 0 && page_) page_->ShowEmptyList();
    return true;
}

bool CiBllMain::CanSwitch(const std::wstring& targetTitle) {
    if (RefusedWhileConverting()) return false;
    if (GetList().Count() > 0 && !Confirm(Tr(L"切换将清空当前列表文件\n是否确认切换至") + targetTitle + L"？"))
        return false;
    pool_.CancelAll(false);
    EmptyListWithSavedSettings();
    return true;
}

bool CiBllMain::AddFiles() {
    if (RefusedWhileConverting()) return false;
    const std::vector<pressa::services::FileTypeFilter> types = pool_.GetPickerFileTypes();
    std::vector<std::wstring> paths;
    // A picker that does not answer S_OK gives false. The picked paths are posted to the host
    // window for loading by the image module.
    if (pressa::ui::PickFiles(HostHwnd(), types.data(), static_cast<int>(types.size()), paths) != S_OK) return false;
    return pressa::ui::PostLoadFiles(HostHwnd(), std::move(paths), pressa::ui::ModuleId::Image);
}

bool CiBllMain::AddFolder() {
    if (RefusedWhileConverting()) return false;
    std::vector<std::wstring> files;
    if (pressa::ui::PickFilesInFolders(HostHwnd(), files) != S_OK) return false;
    return pressa::ui::PostLoadFiles(HostHwnd(), std::move(files), pressa::ui::ModuleId::Image);
}

void CiBllMain::OpenOutputDir(HWND owner) { pressa::ui::OpenOutputFolder(owner, settings_.workArgs.dir); }

void CiBllMain::ShowOutputMissing() { ShowTip({kOutputMissing}, L"确认"); }

bool CiBllMain::LocateOutput(int row) {
    // A negative row reads row 0 only to keep the index valid, and it always ends in the
    // missing-output tip.
    const CiFileItem item = GetList().GetAt(static_cast<size_t>(std::max(row, 0)));
    if (row >= 0 && PathExists(item.outputPath)) selectInFileManager(item.outputPath);
    else ShowOutputMissing();
    return true;
}

// ---- results ------------------------------------------------------------------------------

bool CiBllMain::OnConvertResult(const CImgTaskResult* result, SMcAdapterBaseEx* adapter) {
    if (!result || !adapter) return false;
    CiFileList& list = GetList();
    const std::wstring& path = result->inputPath;
    // A cancelled file goes back to state -2 with a Start button and no output size, and its
    // output path is left untouched.
    if (result->cancelled) {
        {
            std::lock_guard lock(summary_.lock);
            summary_.reasons[pressa::services::kReasonUserCancelled].push_back(path);
            ++summary_.cancelCount;
        }
        list.SetState(path, -2);
        list.ResetProgress(path);
        list.SetRowButton(path, RowButtonMode::Start);
        list.SetOutputSize(path, 0);
    } else {
        int64_t size = 0;
        if (result->state == ImgTaskState::Converted) {
            {
                std::lock_guard lock(summary_.lock);
                ++summary_.successCount;
            }
            list.SetState(path, 1);
            size = static_cast<int64_t>(GetFileSizeOf(result->outputPath));
        } else {
            {
                std::lock_guard lock(summary_.lock);
                // Failures are grouped by their text, and an empty text falls under the generic
                // compress-failed reason.
                summary_
                    .reasons[result->errorText.empty() ? std::wstring(pressa::services::kReasonCompressFailed)
                                                       : std::wstring(result->errorText)]
                    .push_back(path);
                ++summary_.failureCount;
            }
            list.SetState(path, 0);
            // The task state becomes the row's error code, which the failure tooltip shows.
            list.SetError(path, static_cast<int32_t>(result->state), result->errorText);
        }
        // Converted and failed rows both get RunAgain. A failed row gets size 0.
        list.SetRowButton(path, RowButtonMode::RunAgain);
        list.SetOutputSize(path, size);
        list.SetOutputPath(path, result->outputPath);
    }
    const bool converted = result->state == ImgTaskState::Converted;
    const CiCompressArgs args = settings_.workArgs;
    // An event is reported for every result, and a cancelled one reports result "0".
    ReportModuleEvent(
        L"MainWnd", L"<开始转换>按钮", L"click",
        {{L"function_module", L"picture"},
         {L"export_format", ToLowerCopy(args.formatUpper)},
         {L"material_phonology", ToLowerCopy(list.GetByPath(path).ext)},
         {L"result", converted ? L"1" : L"0"},
         {L"cause", converted ? std::wstring()
                              : FormatWString(L"%d %ls", static_cast<int>(result->state), result->errorText.c_str())}});
    adapter->notifyDataSetChanged();
    return true;
}

void CiBllMain::OnAllDone() {
    if (HasState(kStateClosePending)) {
        // Stop answers true now: the pool is idle, so the settings are saved and the list
        // emptied; the close may end the program without asking the page again.
        if (!Stop()) return;
        HideMask();
        if (page_) page_->AllowClose();
        PostMessage(HostHwnd(), WM_CLOSE, 0, 0);
        return;
    }
    // A file started meanwhile is still in the pool: its own idle ends the run.
    if (HasAnyConvert()) return;
    if (HasState(kStateWholeRun)) {
        if (page_) page_->SetConvertButtonText(Tr(L"立即压缩"));
        RemoveState(kStateWholeList);
    }
    HideMask();
    RemoveState(kStateConverting);

    // Counts and reasons are copied under the lock and then used without it.
    int succeeded, failed, cancelled;
    SDlgErrorResult::FailureMap failures;
    {
        std::lock_guard lock(summary_.lock);
        succeeded = summary_.successCount;
        failed = summary_.failureCount;
        cancelled = summary_.cancelCount;
        failures = summary_.reasons;
    }
    // With nothing counted, no dialog is shown and runFolders is left as it is.
    if (succeeded + failed + cancelled == 0) return;
    // A run without any success leaves no empty output folder of its own making behind.
    if (succeeded == 0) pool_.runFolders->RemoveCreatedIfEmpty();
    else pool_.runFolders->Forget();
    // Emptied before the dialog: an idle message served inside it finds nothing to show.
    summary_.Clear();
    // The dialog receives copies of the counts and reasons, so it no longer depends on summary_.
    CResultHold::GetInstance().Show([this, succeeded, failed, cancelled, failures = std::move(failures)] {
        ShowResultDialog(succeeded, failed, cancelled, failures);
    });
}

void CiBllMain::ShowResultDialog(int succeeded, int failed, int cancelled,
                                 const std::map<std::wstring, std::vector<std::wstring>>& failures) {
    const HWND top = CDlgModalStack::GetInstance().GetTopWindow();
    // Successes plus failures show dialog 2, with the cancel count when there is one. Failures
    // alone show dialog 1. Successes alone show the result box, and only cancelled files show
    // nothing. OK on dialog 2, or 1 from the result box, locates the first output.
    if (failed > 0 && succeeded > 0) {
        const std::wstring message =
            cancelled > 0 ? FormatWString(Tr(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下").c_str(),
                                          succeeded, failed, cancelled)
                          : FormatWString(Tr(L"导出完成！成功%d个，失败%d个，失败原因如下").c_str(), succeeded, failed);
        SDlgErrorResult dlg(2, message, failures, L"", Tr(L"提示"));
        if (dlg.DoModal(top) == SDlgErrorResult::kResultOk) LocateFirstOutput();
    } else if (failed > 0) {
        // Nothing converted: the failures are shown whether or not some files were cancelled.
        SDlgErrorResult dlg(1, L"导出失败，失败原因如下", failures, L"", Tr(L"提示"));
        dlg.DoModal(top);
    } else if (succeeded > 0) {
        if (pressa::image::ShowResultBox(top) == 1) LocateFirstOutput();
    }
}

void CiBllMain::LocateFirstOutput() {
    CiFileList& list = GetList();
    for (size_t i = 0; i < list.Count(); ++i) {
        const CiFileItem item = list.GetAt(i);
        // The first row with error code 0 and an existing output file is selected. Rows whose
        // output path is empty or gone are passed over.
        if (item.errorCode == 0 && PathExists(item.outputPath)) {
            selectInFileManager(item.outputPath);
            return;
        }
    }
    ShowOutputMissing();
}
