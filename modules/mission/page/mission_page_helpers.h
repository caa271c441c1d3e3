#pragma once
// What the module pages that run their files as missions (GIF, video, Word, Excel, PowerPoint,
// PDF) share beyond the helpers of every page (ui/out_dir_box, ui/page_pickers, ui/drag_hover,
// ui/busy_tip): the page activation that starts the one-second progress timer, and their
// message boxes. Interface thread only; the helpers keep no state.
#include <string>

#include "platform/kit/event.h"
#include "ui/compress_part.h"

namespace pressa::mission {

// The main-window timer of the pages' total progress, and its period.
inline constexpr UINT_PTR kProgressTimerId = 38;
inline constexpr UINT kProgressTimerMs = 1000;

}  // namespace pressa::mission

// The page was made current: its progress timer starts. Always true.
bool OnActivate(ICompressPart& page);
void StopProgressTimer(ICompressPart& page);

// A box with one line, title "提示" and one button "确认"; `translate` passes the line through
// the translator.
void ShowTipLine(const std::wstring& line, bool translate = true);
// A question (already translated) with "确认" and "取消", title "提示"; true for "确认".
bool AskConfirm(const std::wstring& text, bool centred = false);
