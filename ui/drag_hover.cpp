/*
 * Lights the page's drop button while files are dragged over it, and clears that hover state when
 * the drag leaves.
 */
#include "ui/drag_hover.h"

namespace pressa::ui {

void OnDragEnter(ICompressPart& page) {
    SOUI::SWindow* drop = page.FindChildByName(L"btnDropfile");
    if (drop && drop->IsVisible(TRUE)) drop->ModifyState(SOUI::WndState_Hover, 0, TRUE);
}

void OnDragLeave(ICompressPart& page) {
    if (SOUI::SWindow* drop = page.FindChildByName(L"btnDropfile")) drop->ModifyState(0, SOUI::WndState_Hover, TRUE);
}

}  // namespace pressa::ui
