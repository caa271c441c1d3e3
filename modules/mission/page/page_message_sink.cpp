/*
 * Forwards messages to the window only while the sink is connected. Each call loads the window
 * once and uses that value, so a Disconnect in between can't turn it null. When disconnected, Send
 * answers 0 and Post answers false.
 */
#include "modules/mission/page/page_message_sink.h"

namespace pressa::mission {

LRESULT CPageMessageSink::SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND window = window_.load();
    return window ? ::SendMessage(window, msg, wParam, lParam) : 0;
}

bool CPageMessageSink::PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND window = window_.load();
    return window && ::PostMessage(window, msg, wParam, lParam);
}

}  // namespace pressa::mission
