#pragma once
// The message boxes of the audio page: the program's message box over the top window of the
// modal stack.
#include <string>
#include <vector>

namespace pressa::audio {

enum class TipText { Translated, AsIs };

// Title, text lines (a "\n" inside a line starts a new one), OK text and second-button text
// (no second button when empty), all translated (the lines unless `mode` says AsIs). Answers
// the box's result: 1 for OK.
int ShowAudioTip(const std::wstring& title, const std::vector<std::wstring>& lines, const std::wstring& okText,
                 const std::wstring& noText = {}, TipText mode = TipText::Translated);

// The box of an output file that is no longer there.
void ShowMissingFileTip();

}  // namespace pressa::audio
