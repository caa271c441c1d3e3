#pragma once
// The program's own short notices: a message box titled "提示" with a line or two and its
// buttons, for what the menu, the links and the update check have to tell the user.
#include <string>
#include <vector>

#include "platform/kit/SString.h"

namespace pressa::app {

// The translation of `format` with its "%ls" replaced by `value` (as given, untranslated).
SOUI::SStringW FormatNotice(const wchar_t* format, const std::wstring& value);

// Shows the lines (as given) over the top window of the modal stack, with the translated
// button texts (no second button when `no` is null); answers the box's result.
int ShowNotice(const std::vector<SOUI::SStringW>& lines, const wchar_t* ok, const wchar_t* no = nullptr);

}  // namespace pressa::app
