#pragma once
// What the mission pages ask of the rest of the program without depending on it: the "导出成功"
// result box (built with the main window), showing a file in the file manager, and the
// interface texts through the kit's translator. The program installs the first two at
// start-up; tests install their own.
#include <functional>
#include <string>

#include "platform/kit/message.h"

namespace pressa::mission {

// Shows the result box of a run that succeeded (mode 14, two empty texts, title "导出成功",
// buttons "确认" and "取消") over `owner`; answers 1 when the user confirmed.
using ResultBox = std::function<int(HWND owner)>;
// Null: no box is shown and the run's end is not confirmed.
void SetResultBox(ResultBox box);
int ShowResultBox(HWND owner);

// Shows a file selected in the file manager. Null restores the program's own
// (SelectInExplorer).
using ShowInFolder = std::function<bool(HWND owner, const std::wstring& path)>;
void SetShowInFolder(ShowInFolder show);
bool ShowFileInFolder(HWND owner, const std::wstring& path);

// Whether a file or folder is at the path (an output the user asks to see).
bool PathExists(const std::wstring& path);

// A text of the interface in the current language (context "text").
std::wstring Tr(const wchar_t* text);

}  // namespace pressa::mission
