#pragma once
// Setters the list adapters use on a row's controls. Rows are drawn again every second: an
// attribute is only set when it changes, so that an unchanged row costs no parsing and no new
// layout.
#include "platform/kit/window.h"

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

}  // namespace pressa::mission
