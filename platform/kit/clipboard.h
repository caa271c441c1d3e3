#pragma once
// Text on the clipboard: the display's clipboard under the GTK host, a text of the process
// when headless. Interface thread only.
#include "platform/kit/SString.h"

namespace pressa::kit {

bool SetClipboardText(const SOUI::SStringW& text);
// False (and text emptied) when the clipboard holds no text.
bool GetClipboardText(SOUI::SStringW& text);
// Whether the clipboard holds text (a paste would do something).
bool HasClipboardText();

}  // namespace pressa::kit
