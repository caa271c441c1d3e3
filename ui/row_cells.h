#pragma once
// Cells of the rows of the image and audio lists that read the same on both: the file-name
// cell, whose tip (in the page's tooltip window) is the whole path, and the cells whose tip
// repeats their text. Interface thread only.
#include <string>

#include "platform/kit/SString.h"

namespace SOUI {
class IToolTip;
class SWindow;
}  // namespace SOUI
class SMgrTooltip;

namespace pressa::ui {

// The name (as displayed) and, in its tip, the path; both "无" when the row has no name. The
// tip shows in `tooltip` when the page has one. A missing cell does nothing.
void ShowRowName(SOUI::SWindow* cell, SOUI::IToolTip* tooltip, SMgrTooltip* manager, const std::wstring& name,
                 const std::wstring& path);
// `text` as the cell's text and tip.
void SetTextAndTip(SOUI::SWindow* cell, const SOUI::SStringW& text);

}  // namespace pressa::ui
