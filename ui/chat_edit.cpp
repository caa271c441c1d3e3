/*
 * Registers the Enter event, turns on link notifications once the rich edit exists, and raises the
 * event on Enter before the base edit handles the key.
 */
#include "ui/chat_edit.h"

SChatEdit::SChatEdit() {
    GetEventSet()->addEvent(EventChatEditKeyReturn::EventID, EventChatEditKeyReturn::StaticName());
}

int SChatEdit::OnCreate(void* p) {
    int r = SRichEdit::OnCreate(p);
    // Only a creation that succeeded (0) adds the link mask; the base's result passes through
    // either way.
    if (r == 0) SetEventMask(GetEventMask() | SOUI::ENM_LINK);
    return r;
}

void SChatEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_RETURN) {
        EventChatEditKeyReturn evt(this);
        FireEvent(evt);
    }
    SRichEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}
