/*
 * Puts a help button's tip into the page's tooltip only when the tooltip, host and manager all
 * exist; the translated text is set in every case.
 */
#include "ui/help_tip.h"

#include "services/text.h"
#include "ui/tooltip.h"

namespace pressa::ui {

void SetHelpTip(SDlgBaseWnd* host, SOUI::SWindow* button, SOUI::IToolTip* tooltip, const wchar_t* text) {
    if (!button) return;
    if (tooltip && host && host->GetTooltipMgr()) host->GetTooltipMgr()->SetWindowToolTip(button, tooltip);
    button->SetToolTipText(pressa::services::TranslateText(L"text", text).c_str());
}

}  // namespace pressa::ui
