/*
 * Implements the mission pages' shared activation and message boxes. The progress timer is started
 * and stopped on the main window under the one id kProgressTimerId, and both boxes run modally
 * over the window on top of the modal stack, so they open above any dialog already showing.
 */
#include "modules/mission/page/mission_page_helpers.h"

#include "modules/mission/page/page_services.h"
#include "ui/modal_stack.h"
#include "ui/tip_china.h"
#include "ui/ui_timer.h"

using pressa::mission::Tr;

bool OnActivate(ICompressPart& page) {
    pressa::ui::Timers().SetTimer(pressa::ui::MainWindowOf(page), pressa::mission::kProgressTimerId,
                                  pressa::mission::kProgressTimerMs);
    return true;
}

void StopProgressTimer(ICompressPart& page) {
    pressa::ui::Timers().KillTimer(pressa::ui::MainWindowOf(page), pressa::mission::kProgressTimerId);
}

void ShowTipLine(const std::wstring& line, bool translate) {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), L"");
    box.AddText(translate ? Tr(line.c_str()) : line);
    box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
}

bool AskConfirm(const std::wstring& text, bool centred) {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
    box.centerText = centred ? 1 : 0;
    box.AddText(text);
    return box.DoModal(CDlgModalStack::GetInstance().GetTopWindow()) == SDlgTipChina::kResultOk;
}
