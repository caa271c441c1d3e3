/*
 * Turns one named edit and two named buttons into a bounded integer stepper. The windows are
 * looked up through find_ on every use, so each method tolerates a layout that lacks any of them.
 * Typed text goes through OnChange, which clamps it into range_ and stores it. Button clicks go
 * through Step, which stores only values inside the range. Show and EnableButtonsFromText update
 * the display without storing. SetTextQuietly mutes the edit's events, so text the code writes
 * does not re-enter OnChange.
 */
#include "ui/step_edit.h"

#include <algorithm>
#include <utility>

#include "platform/kit/edit.h"
#include "services/text.h"

namespace pressa::ui {

namespace {

// Before the first change the buttons only tell a number from none.
constexpr int kShownDownFloor = 0;

// Restores the earlier muted state rather than unmuting, so a caller that had already muted the
// edit keeps it muted.
void SetTextQuietly(SOUI::SWindow* edit, int value) {
    SOUI::SEventSet* events = edit->GetEventSet();
    const bool wasMuted = events->isMuted();
    events->setMutedState(true);
    edit->SetWindowText(FormatWString(L"%d", value));
    events->setMutedState(wasMuted);
}

}  // namespace

CStepEdit::CStepEdit(Finder find, StepEditNames names, services::SettingRange range, Store store,
                     DownAtMinimum downAtMinimum)
    : find_(std::move(find)), names_(names), range_(range), store_(std::move(store)), downAtMinimum_(downAtMinimum) {}

bool CStepEdit::Owns(const SOUI::SWindow* w) const {
    return w && (w->GetName() == names_.edit || w->GetName() == names_.up || w->GetName() == names_.down);
}

void CStepEdit::Subscribe() {
    if (SOUI::SWindow* edit = find_(names_.edit))
        edit->subscribeEvent(SOUI::EVT_RE_NOTIFY, SOUI::Subscriber(&CStepEdit::OnChange, this));
    if (SOUI::SWindow* up = find_(names_.up))
        up->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CStepEdit::OnUp, this));
    if (SOUI::SWindow* down = find_(names_.down))
        down->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CStepEdit::OnDown, this));
}

void CStepEdit::Show(int value) {
    if (SOUI::SWindow* edit = find_(names_.edit)) SetTextQuietly(edit, value);
    EnableButtonsFromText();
}

void CStepEdit::EnableButtonsFromText() {
    // Uses the floor 0, not DownFloor: with range 5..10 and 5 shown, down is enabled here even
    // though a step down would be rejected.
    if (find_(names_.edit)) EnableButtons(TextValue(), kShownDownFloor);
}

bool CStepEdit::Step(int step) {
    SOUI::SWindow* edit = find_(names_.edit);
    if (!edit) return false;
    const int value = TextValue() + step;
    // The buttons follow the attempted value even when it is rejected. With range 0..10, text 10
    // and step +1, the value 11 disables up (11 < 10 is false), and nothing is shown or stored.
    EnableButtons(value, DownFloor());
    if (value < range_.min || value > range_.max) return false;
    SetTextQuietly(edit, value);
    store_(value);
    return true;
}

bool CStepEdit::OnChange(SOUI::EventArgs* e) {
    if (static_cast<SOUI::EventRENotify*>(e)->iNotify != SOUI::EN_CHANGE) return false;
    SOUI::SWindow* edit = find_(names_.edit);
    if (!edit) return false;
    const int typed = TextValue();
    EnableButtons(typed, DownFloor());
    // With range 1..100, a typed 250 becomes 100: the text is rewritten, the buttons are
    // recomputed for 100, and 100 is stored.
    const int value = std::clamp(typed, range_.min, range_.max);
    if (value != typed) {
        SetTextQuietly(edit, value);
        EnableButtons(value, DownFloor());
        // The caret goes to the end of the bound, as after typing it.
        edit->SSendMessage(WM_KEYDOWN, VK_END, 0);
    }
    store_(value);
    return true;
}

bool CStepEdit::OnUp(SOUI::EventArgs*) { return Step(1); }

bool CStepEdit::OnDown(SOUI::EventArgs*) { return Step(-1); }

void CStepEdit::EnableButtons(int value, int downFloor) const {
    if (SOUI::SWindow* up = find_(names_.up)) up->EnableWindow(value < range_.max ? TRUE : FALSE, TRUE);
    if (SOUI::SWindow* down = find_(names_.down)) down->EnableWindow(value > downFloor ? TRUE : FALSE, TRUE);
}

// With Enabled the floor is min - 1, so at min the test value > floor still enables down; the step
// to min - 1 that follows is refused by Step.
int CStepEdit::DownFloor() const { return downAtMinimum_ == DownAtMinimum::Enabled ? range_.min - 1 : range_.min; }

int CStepEdit::TextValue() const {
    SOUI::SWindow* edit = find_(names_.edit);
    // A missing edit reads as 0.
    return edit ? services::LeadingInt(edit->GetWindowText()) : 0;
}

}  // namespace pressa::ui
