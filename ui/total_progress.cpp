/*
 * Works the total line out from run counts, writes it to a page's bar and status text and to a
 * single taskbar button all pages share, and labels the list header with its row count.
 */
#include "ui/total_progress.h"

#include "platform/kit/app.h"
#include "platform/kit/progress.h"
#include "services/taskbar_progress.h"
#include "services/text.h"
#include "ui/ctrl_header_ctrl.h"

namespace pressa::ui {

namespace {

std::wstring Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

// One taskbar button for the whole program: the pages take turns at it.
CTaskbarProgress& Taskbar(HWND mainWnd) {
    // Static, so every page drives one button; its window is set by the first call that passes a
    // non-null mainWnd and is kept afterwards.
    static CTaskbarProgress taskbar;
    if (!taskbar.GetWindow()) taskbar.SetWindow(mainWnd);
    return taskbar;
}

}  // namespace

TotalProgress MakeTotalProgress(const RunCounts& counts, AllDoneReads allDone) {
    TotalProgress p;
    p.total = counts.total;
    p.done = counts.done;
    // No rows taking part leaves the percent at 0 and keeps total out of the division below.
    if (counts.total <= 0) return p;
    if (allDone == AllDoneReads::Whole && counts.done >= counts.total) {
        p.percent = 100;
        return p;
    }
    // Truncated mean: 3 rows summing 150 give 50; with Mean, rows that have all finished can read
    // 99, as in the header's 49-row case.
    p.percent = static_cast<int>(1.0 / counts.total * static_cast<double>(counts.sum));
    if (p.percent > 100) p.percent = 100;
    if (p.percent < 0) p.percent = 0;
    return p;
}

std::wstring TotalProgressText(const TotalProgress& progress) {
    if (progress.total <= 0) return Tr(L"无转换任务");
    return FormatWString(L"%d%% %d/%d", progress.percent, progress.done, progress.total);
}

void ShowTotalProgress(const TotalProgressView& view, const TotalProgress& progress, bool loading) {
    if (view.bar) view.bar->SetValue(progress.percent);
    if (view.text) view.text->SetWindowText(TotalProgressText(progress));
    CTaskbarProgress& taskbar = Taskbar(view.mainWnd);
    if (progress.total > 0 && progress.done < progress.total)
        taskbar.SetProgress(static_cast<uint64_t>(progress.percent), 100);
    else if (progress.total > 0 || !loading) taskbar.ClearProgress();
}

void ClearTotalProgress(const TotalProgressView& view) { ShowTotalProgress(view, TotalProgress{}, false); }

void UpdateHeaderTitle(SCtrlHeaderCtrl* header, int rowCount) {
    if (!header) return;
    if (rowCount <= 0) header->SetItemText(0, Tr(L"   文件名称"));
    else header->SetItemText(0, FormatWString(Tr(L"   文件名称（%d）").c_str(), rowCount));
}

}  // namespace pressa::ui
