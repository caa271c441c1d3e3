/*
 * Keeps the modal dialogs of the interface thread as a stack, bottom first, along with the
 * registered owner windows. Push and AddOwnerWindow disable owners while any dialog is held. Pop
 * cuts the stack at a dialog and closes those above it, top first. A closing dialog calls Pop
 * again, which finds nothing because the stack is already cut. Owners are enabled again once the
 * stack is empty.
 */
#include "ui/modal_stack.h"

#include <algorithm>

#include "platform/kit/winapi.h"

CDlgModalStack& CDlgModalStack::GetInstance() {
    // Lives for the whole run: dialogs may still pop themselves while the program winds down.
    static CDlgModalStack* stack = new CDlgModalStack;
    return *stack;
}

void CDlgModalStack::EnableOwners(bool enable) const {
    // Handles whose windows no longer exist are skipped.
    for (HWND h : owners_)
        if (::IsWindow(h)) ::EnableWindow(h, enable ? TRUE : FALSE);
}

int CDlgModalStack::Push(IDlgRecall* dlg) {
    if (dlg) dialogs_.push_back(dlg);
    // A null dialog is not added, but owners are still disabled when the stack is not empty.
    if (!dialogs_.empty()) EnableOwners(false);
    return kPushed;
}

int CDlgModalStack::Pop(IDlgRecall* dlg) {
    auto it = std::find(dialogs_.begin(), dialogs_.end(), dlg);
    if (!dlg || it == dialogs_.end()) return kPopped;
    // Copied before the erase so the loop can close them while their own Pop calls return early.
    std::vector<IDlgRecall*> above(it + 1, dialogs_.end());
    dialogs_.erase(it, dialogs_.end());
    // Top first; each closed dialog's own end pops again and finds nothing.
    for (auto a = above.rbegin(); a != above.rend(); ++a) {
        HWND h = (*a)->GetDlgHwnd();
        if (h && ::IsWindow(h)) (*a)->CloseDlg();
    }
    if (dialogs_.empty()) EnableOwners(true);
    return kPopped;
}

HWND CDlgModalStack::GetTopWindow() const {
    auto usable = [](HWND h) { return h && ::IsWindowVisible(h) && !::IsIconic(h); };
    for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
        if (HWND h = (*it)->GetDlgHwnd(); usable(h)) return h;
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it)
        if (usable(*it)) return *it;
    // With no usable dialog or owner, the desktop window is the owner.
    return ::GetDesktopWindow();
}

void CDlgModalStack::AddOwnerWindow(HWND hWnd) {
    if (!hWnd || std::find(owners_.begin(), owners_.end(), hWnd) != owners_.end()) return;
    owners_.push_back(hWnd);
    // An owner added while a dialog is open is disabled at once.
    if (!dialogs_.empty()) ::EnableWindow(hWnd, FALSE);
}

void CDlgModalStack::CloseAll() {
    while (!dialogs_.empty()) {
        IDlgRecall* top = dialogs_.back();
        HWND h = top->GetDlgHwnd();
        if (h && ::IsWindow(h)) top->CloseDlg();
        // A dialog without a window pops nothing itself.
        if (!dialogs_.empty() && dialogs_.back() == top) Pop(top);
    }
}

bool CDlgModalStack::IsDialogWindow(HWND hWnd) const {
    return hWnd &&
           std::any_of(dialogs_.begin(), dialogs_.end(), [hWnd](IDlgRecall* d) { return d->GetDlgHwnd() == hWnd; });
}

bool CDlgModalStack::Contains(const IDlgRecall* dlg) const {
    return std::find(dialogs_.begin(), dialogs_.end(), dlg) != dialogs_.end();
}
