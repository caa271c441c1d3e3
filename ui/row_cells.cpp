/*
 * Fills list-row cells. A name cell gets display text with a full-path tip, and other cells use
 * the same text for both text and tip.
 */
#include "ui/row_cells.h"

#include "services/text.h"
#include "ui/tooltip.h"

namespace pressa::ui {

void ShowRowName(SOUI::SWindow* cell, SOUI::IToolTip* tooltip, SMgrTooltip* manager, const std::wstring& name,
                 const std::wstring& path) {
    if (!cell) return;
    // The tooltip window is attached only when both tooltip and manager are given.
    if (tooltip && manager) manager->SetWindowToolTip(cell, tooltip);
    // Only the name decides: a named row with an empty path still gets its tip from PathForDisplay
    // of that path.
    const bool none = name.empty();
    const SOUI::SStringW nothing = pressa::services::TranslateText(L"text", L"无");
    cell->SetWindowText(none ? nothing : SOUI::SStringW(PathForDisplay(name)));
    cell->SetToolTipText(none ? nothing : SOUI::SStringW(PathForDisplay(path)));
}

void SetTextAndTip(SOUI::SWindow* cell, const SOUI::SStringW& text) {
    if (!cell) return;
    cell->SetWindowText(text);
    cell->SetToolTipText(text);
}

}  // namespace pressa::ui
