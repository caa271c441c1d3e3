#pragma once
// What the audio page reaches outside its own module and that the program (or a test) may put
// in place: the result box of a successful run, the file manager that shows an output file,
// and the main window's file intake.
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/message.h"

namespace pressa::audio {

// The program's multi-mode tip box: mode, two texts, title, OK and cancel texts, shown
// modally over the owner; answers 1 when OK was pressed.
using ResultBox =
    std::function<int(HWND owner, int mode, const std::wstring& text1, const std::wstring& text2,
                      const std::wstring& title, const std::wstring& okText, const std::wstring& cancelText)>;
// Installs the box (null: the program's message box with the same title, texts and buttons).
void SetResultBox(ResultBox box);
int ShowResultBox(HWND owner, int mode, const std::wstring& text1, const std::wstring& text2, const std::wstring& title,
                  const std::wstring& okText, const std::wstring& cancelText);

// Shows a file in the file manager (null: the desktop's file manager).
using FileRevealer = std::function<void(HWND owner, const std::wstring& path)>;
void SetFileRevealer(FileRevealer revealer);
void RevealFile(HWND owner, const std::wstring& path);

// Mode of the result box that reports a finished run.
inline constexpr int kResultBoxMode = 14;

}  // namespace pressa::audio
