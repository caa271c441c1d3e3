/*
 * Keeps a run's per-file outcomes in a shared CExportResult and turns them into the end-of-run
 * dialog. Workers call RecordFinishedFile under the summary's lock. ShowRunResult then takes the
 * counts and the failure map, clears the summary for the next run, and hands a closure holding
 * those copies to CResultHold, which may run it later. RunResultViewFor and MixedResultMessage
 * derive the dialog's kind and text from the counts alone.
 */
#include "modules/mission/page/run_result.h"

#include <filesystem>

#include "modules/mission/page/mission_page_helpers.h"
#include "modules/mission/page/page_services.h"
#include "platform/kit/host_wnd.h"
#include "services/text.h"
#include "services/top_level_windows.h"
#include "ui/dlg_error_result.h"
#include "ui/modal_stack.h"
#include "ui/result_hold.h"

using pressa::services::kReasonUserCancelled;

namespace pressa::mission {

namespace {

// Copied under the lock, so the dialog reads its own map while workers keep writing the original.
SDlgErrorResult::FailureMap CopyFailures(CExportResult& summary) {
    std::lock_guard<std::mutex> guard(summary.lock);
    return summary.reasons;
}

// Selects the first output in the file manager, or says that none is left.
void ShowFirstOutput(HWND mainWnd, const std::function<std::wstring()>& firstOutput) {
    // A missing callback and an empty answer lead to the same tip line.
    std::wstring path = firstOutput ? firstOutput() : std::wstring();
    if (!path.empty()) {
        ShowFileInFolder(mainWnd, path);
        return;
    }
    // The line break is the box's own: this text is not translated.
    ShowTipLine(L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径", false);
}

}  // namespace

void RecordFinishedFile(CExportResult& summary, FinishState state, const std::wstring& path,
                        const std::wstring& errorText) {
    std::lock_guard<std::mutex> guard(summary.lock);
    // Every state other than Succeeded and Cancelled counts as a failure, grouped by its error
    // text. A path recorded twice appears twice in its group.
    switch (state) {
        case FinishState::Succeeded:
            ++summary.successCount;
            break;
        case FinishState::Cancelled:
            summary.reasons[kReasonUserCancelled].push_back(path);
            ++summary.cancelCount;
            break;
        default:
            summary.reasons[errorText].push_back(path);
            ++summary.failureCount;
            break;
    }
}

// Cancellations never choose the view. For example, (3, 1, 0) gives MixedList, (0, 2, 5) gives
// FailedList, (4, 0, 2) gives SuccessBox and (0, 0, 3) gives Nothing.
RunResultView RunResultViewFor(int succeeded, int failed, int cancelled) {
    if (failed > 0) return succeeded > 0 ? RunResultView::MixedList : RunResultView::FailedList;
    return succeeded > 0 ? RunResultView::SuccessBox : RunResultView::Nothing;
}

// The longer text, which includes the cancel count, is used only when at least one file was
// cancelled.
std::wstring MixedResultMessage(int succeeded, int failed, int cancelled) {
    if (cancelled == 0)
        return FormatWString(Tr(L"导出完成！成功%d个，失败%d个，失败原因如下").c_str(), succeeded, failed);
    return FormatWString(Tr(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下").c_str(), succeeded, failed,
                         cancelled);
}

RunResultView ShowRunResult(CExportResult& summary, HWND mainWnd, const std::function<std::wstring()>& firstOutput) {
    int succeeded, failed, cancelled;
    {
        // All three counts are read under one lock, so they describe the same moment.
        std::lock_guard<std::mutex> guard(summary.lock);
        succeeded = summary.successCount;
        failed = summary.failureCount;
        cancelled = summary.cancelCount;
    }
    const RunResultView view = RunResultViewFor(succeeded, failed, cancelled);
    // Taken now: the box may wait for an open close prompt while the next run fills the summary.
    SDlgErrorResult::FailureMap failures = CopyFailures(summary);
    // Cleared before anything is shown, so the next run starts from zero even while the dialog is
    // still held. When the view is Nothing, the copied failures are simply dropped.
    summary.Clear();
    if (view == RunResultView::Nothing) return view;
    // [=] copies the counts, the failure map, mainWnd and the std::function that firstOutput
    // refers to, so the closure stays valid after this call returns.
    CResultHold::GetInstance().Show([=] {
        // The closure may run after the main window is gone, so the window is used only if it
        // still exists.
        if (::IsWindow(mainWnd)) {
            if (SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(mainWnd)) host->ShowWindow(SW_SHOW);
            BringWindowToFront(mainWnd);
        }
        // The owner is the top of the modal stack when the closure runs, not when the run ended.
        HWND top = CDlgModalStack::GetInstance().GetTopWindow();
        switch (view) {
            case RunResultView::SuccessBox:
                // Only a box answering 1 or a mixed list answering kResultOk leads to the output.
                // The failed list's answer is ignored.
                if (ShowResultBox(top) == 1) ShowFirstOutput(mainWnd, firstOutput);
                break;
            case RunResultView::MixedList: {
                SDlgErrorResult list(static_cast<int>(SDlgErrorResult::Mode::ExportWithFolder),
                                     MixedResultMessage(succeeded, failed, cancelled), failures, L"", Tr(L"提示"));
                if (list.DoModal(top) == SDlgErrorResult::kResultOk) ShowFirstOutput(mainWnd, firstOutput);
                break;
            }
            case RunResultView::FailedList: {
                SDlgErrorResult list(static_cast<int>(SDlgErrorResult::Mode::Export), Tr(L"导出失败，失败原因如下"),
                                     failures, L"", Tr(L"提示"));
                list.DoModal(top);
                break;
            }
            case RunResultView::Nothing:
                break;
        }
    });
    return view;
}

}  // namespace pressa::mission
