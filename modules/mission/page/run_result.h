#pragma once
// The end of a mission page's run, shared by the pages that run their files as missions: each
// finished file into the run summary, the result dialog the summary calls for, and the total
// progress line of the one-second timer.
#include <cstdint>
#include <functional>
#include <string>

#include "modules/mission/finish_state.h"
#include "platform/kit/message.h"
#include "services/export_result.h"

namespace pressa::mission {

// Under the summary's lock: a success is counted; a cancelled file is filed under "用户取消";
// a failure under its error text.
void RecordFinishedFile(CExportResult& summary, FinishState state, const std::wstring& path,
                        const std::wstring& errorText);

// What the end of a run shows for its counts of succeeded (S), failed (F) and cancelled (C)
// files.
enum class RunResultView {
    Nothing,     // nothing failed and nothing succeeded (stopped, or no file finished)
    SuccessBox,  // "导出成功": S > 0, F = 0
    MixedList,   // the failure list over "导出完成！成功%d个，失败%d个..." : S > 0, F > 0
    FailedList,  // the failure list over "导出失败，失败原因如下": S = 0, F > 0
};
RunResultView RunResultViewFor(int succeeded, int failed, int cancelled);
// The failure list's message of a MixedList (translated, counts filled in).
std::wstring MixedResultMessage(int succeeded, int failed, int cancelled);

// Shows the result of the run the summary holds, over the top window of the modal stack, with
// the main window brought forward first. When the user asks for the outputs (the result box
// or the mixed list answered 1), `firstOutput` names the output to show; an empty answer
// shows "文件不存在；文件可能被删除/重命名\n或被移动到其他路径". The summary is cleared at once;
// the result waits while a prompt that may close the program is open (CResultHold). Answers
// what is shown.
RunResultView ShowRunResult(CExportResult& summary, HWND mainWnd, const std::function<std::wstring()>& firstOutput);

}  // namespace pressa::mission
