/*
 * Binds the list-row buttons to click handlers, keyed by window handle, so that a reused control
 * is subscribed only once.
 */
#include "ui/row_buttons.h"

#include "platform/kit/window.h"

namespace pressa::ui {

void CRowButtons::Bind(SOUI::SWindow* button, int row, const ClickHandler& onClick) {
    if (!button) return;
    button->SetUserData(static_cast<ULONG_PTR>(row));
    // The row is updated on every call, but a handle already in the set keeps its first handler
    // and a later onClick is ignored.
    if (!subscribed_.insert(button->GetSwnd()).second) return;
    button->subscribeEvent(SOUI::EVT_CMD, [onClick](SOUI::EventArgs* e) {
        return onClick(e && e->sender ? static_cast<int>(e->sender->GetUserData()) : -1);
    });
}

}  // namespace pressa::ui
