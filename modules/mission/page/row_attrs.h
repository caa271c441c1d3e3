#pragma once
// Setters the list adapters use on a row's controls. Rows are drawn again every second: an
// attribute is only set when it changes, so that an unchanged row costs no parsing and no new
// layout.
#include <cstdint>
#include <string>

#include "modules/mission/page/page_services.h"
#include "platform/kit/window.h"
#include "services/text.h"

namespace pressa::mission {

inline void SetRowAttr(SOUI::SWindow* w, const wchar_t* name, const SOUI::SStringW& value) {
    if (w && w->GetAttribute(name) != value) w->SetAttribute(SOUI::SStringW(name), value);
}

inline void SetRowText(SOUI::SWindow* w, const SOUI::SStringW& text) {
    if (w && w->GetWindowText(TRUE) != text) w->SetWindowText(text);
}

inline void SetRowTip(SOUI::SWindow* w, const SOUI::SStringW& tip) {
    if (w && w->GetToolTipText() != tip) w->SetToolTipText(tip);
}

inline void ShowRowCell(SOUI::SWindow* w, bool visible) {
    if (w && (w->IsVisible() != 0) != visible) w->SetVisible(visible ? TRUE : FALSE, TRUE);
}

inline void EnableRowCell(SOUI::SWindow* w, bool enable) {
    if (w && (w->IsDisabled() == 0) != enable) w->EnableWindow(enable ? TRUE : FALSE, TRUE);
}

// The status cell's tip of a failed row: "错误代码：%d\r\n错误信息：%s" (translated) with the
// row's code and error text, on two lines.
inline SOUI::SStringW FailureTip(int32_t code, const std::wstring& text) {
    SOUI::SStringW format = Tr(L"错误代码：%d\r\n错误信息：%s");
    format.Replace(L"\r\n", L"\n");
    format.Replace(L"%s", L"%ls");
    return FormatWString(format.c_str(), code, text.c_str());
}

}  // namespace pressa::mission
