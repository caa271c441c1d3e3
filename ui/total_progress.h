#pragma once
// The total line under a page's list: the bar "proTotalProgress", the text "txtTotalStatus" and
// the taskbar progress, all worked out from the rows of the run. Every page shows it through
// ShowTotalProgress whenever its rows are added, removed, started or finished, so the line never
// lags behind the rows. Interface thread only.
#include <cstdint>
#include <string>

#include "platform/kit/message.h"

namespace SOUI {
class SProgress;
class SWindow;
}  // namespace SOUI
class SCtrlHeaderCtrl;

namespace pressa::ui {

// The rows of a list as the total line counts them: `total` rows take part in the run, `done`
// of them have finished, `sum` is their percentages added up (100 for each failed one).
struct RunCounts {
    int total = 0;
    int done = 0;
    int64_t sum = 0;
};

// What a list whose rows have all finished reads when the mean of their percentages truncates
// below 100 (49 rows: 4900 / 49 in double precision).
enum class AllDoneReads {
    Mean,   // the truncated mean, as during the run
    Whole,  // 100
};

struct TotalProgress {
    int total = 0;
    int done = 0;
    int percent = 0;
};

// The percent is the truncated mean (1.0 / total × sum), kept within 0..100.
TotalProgress MakeTotalProgress(const RunCounts& counts, AllDoneReads allDone);
// "无转换任务" (translated) without rows taking part, else "%d%% %d/%d".
std::wstring TotalProgressText(const TotalProgress& progress);

// The elements the total line is drawn in; a missing one is skipped.
struct TotalProgressView {
    SOUI::SProgress* bar = nullptr;
    SOUI::SWindow* text = nullptr;
    HWND mainWnd = nullptr;  // whose taskbar button shows the progress
};
// Bar and text; the taskbar shows the percent while rows are unfinished and is cleared once all
// have finished, and without rows taking part unless a load is running (the loading dialog
// drives the taskbar then).
void ShowTotalProgress(const TotalProgressView& view, const TotalProgress& progress, bool loading);
// Bar 0, "无转换任务", the taskbar cleared: the line of a page that has just been built.
void ClearTotalProgress(const TotalProgressView& view);

// Item 0 of the list header: "   文件名称", or "   文件名称（N）" with the row count (translated).
void UpdateHeaderTitle(SCtrlHeaderCtrl* header, int rowCount);

}  // namespace pressa::ui
