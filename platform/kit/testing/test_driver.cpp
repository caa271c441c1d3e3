/*
 * TestDriver turns element names into points and feeds one host window the native mouse, key,
 * character and drag calls that a user's actions would produce. Each lookup first forces pending
 * layout, so points match what the host would draw. Modal dialogs are answered through one static
 * callback: AnswerNextModal stores it and installs AnswerPending as the dialog entry hook, and
 * AnswerPending takes it out before running it.
 */
#include "platform/kit/testing/test_driver.h"

#include <utility>

#include "platform/kit/app.h"

namespace pressa::kit {

using SOUI::CPoint;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// At most one pending answer, shared by every driver, held in a function-local static.
std::function<void(SOUI::SHostDialog*)>& PendingAnswer() {
    static std::function<void(SOUI::SHostDialog*)> answer;
    return answer;
}

// Answers one dialog only: the hook is cleared before the answer runs, so that a dialog the
// answer opens in turn finds whatever the answer set up for it.
void AnswerPending(SOUI::SHostDialog* dialog) {
    auto answer = std::exchange(PendingAnswer(), nullptr);
    SOUI::SHostDialog::SetModalEntryHook(nullptr);
    if (answer) answer(dialog);
}

}  // namespace

SWindow* TestDriver::Find(const SStringW& name) const {
    // Layout first, so the returned element already has its current rectangle.
    host_->UpdateLayoutNow();
    return host_->FindChildByName(name);
}

CPoint TestDriver::CenterOf(SWindow* w) const {
    host_->UpdateLayoutNow();
    return w->GetWindowRect().CenterPoint();
}

bool TestDriver::ClickAt(CPoint pt) {
    // The move comes first so the host sees the pointer over the target before the press; the
    // result is true even when nothing is hit.
    host_->OnNativeMouse(WM_MOUSEMOVE, 0, pt);
    host_->OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, pt);
    host_->OnNativeMouse(WM_LBUTTONUP, 0, pt);
    return true;
}

bool TestDriver::Click(SWindow* w) {
    // A null or hidden element sends nothing and answers false.
    if (!w || !w->IsVisible(TRUE)) return false;
    return ClickAt(CenterOf(w));
}

bool TestDriver::Click(const SStringW& name) { return Click(Find(name)); }

bool TestDriver::DoubleClick(const SStringW& name) {
    SWindow* w = Find(name);
    if (!w || !w->IsVisible(TRUE)) return false;
    CPoint pt = CenterOf(w);
    ClickAt(pt);
    // Double click in message order: a full click, then the double-click message and a second
    // release.
    host_->OnNativeMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, pt);
    host_->OnNativeMouse(WM_LBUTTONUP, 0, pt);
    return true;
}

bool TestDriver::RightClick(const SStringW& name) {
    SWindow* w = Find(name);
    if (!w || !w->IsVisible(TRUE)) return false;
    CPoint pt = CenterOf(w);
    host_->OnNativeMouse(WM_MOUSEMOVE, 0, pt);
    host_->OnNativeMouse(WM_RBUTTONDOWN, MK_RBUTTON, pt);
    host_->OnNativeMouse(WM_RBUTTONUP, 0, pt);
    return true;
}

bool TestDriver::Hover(const SStringW& name) {
    SWindow* w = Find(name);
    if (!w || !w->IsVisible(TRUE)) return false;
    return MoveTo(CenterOf(w));
}

bool TestDriver::MoveTo(CPoint pt) {
    host_->OnNativeMouse(WM_MOUSEMOVE, 0, pt);
    return true;
}

void TestDriver::Leave() { host_->OnNativeMouseLeave(); }

bool TestDriver::Drag(CPoint from, CPoint to) {
    host_->OnNativeMouse(WM_MOUSEMOVE, 0, from);
    host_->OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
    host_->OnNativeMouse(WM_MOUSEMOVE, MK_LBUTTON, to);
    host_->OnNativeMouse(WM_LBUTTONUP, 0, to);
    return true;
}

bool TestDriver::Wheel(const SStringW& name, int notches) {
    SWindow* w = Find(name);
    if (!w || !w->IsVisible(TRUE)) return false;
    CPoint pt = CenterOf(w);
    host_->OnNativeMouse(WM_MOUSEMOVE, 0, pt);
    // Each notch is 120 units and the total is sent as a short, so 3 notches send 360 and the
    // count must stay within 273 either way.
    host_->OnNativeMouse(WM_MOUSEWHEEL, 0, pt, static_cast<short>(notches * 120));
    return true;
}

void TestDriver::Key(UINT vk, DWORD modifiers) {
    // A press then a release, both with the same modifiers.
    host_->OnNativeKey(vk, modifiers, true);
    host_->OnNativeKey(vk, modifiers, false);
}

void TestDriver::Type(const SStringW& text) {
    // Each character goes in as a character call alone, with no key press or release.
    for (wchar_t c : text) host_->OnNativeChar(c);
}

DWORD TestDriver::DragFilesOver(CPoint pt, const std::vector<SStringW>& paths) {
    return host_->OnNativeDrag(0, pt, &paths, 0);
}

void TestDriver::DragLeave() { host_->OnNativeDrag(1, CPoint(-1, -1), nullptr, 0); }

DWORD TestDriver::DropFiles(const SStringW& name, const std::vector<SStringW>& paths, bool drop) {
    SWindow* w = Find(name);
    // Only a missing element is rejected; unlike Click, visibility is not checked.
    if (!w) return DROPEFFECT_NONE;
    CPoint pt = CenterOf(w);
    // The over call is made twice; when drop is false the effect of the first is answered,
    // otherwise the drop call's effect.
    DWORD eff = host_->OnNativeDrag(0, pt, &paths, 0);
    host_->OnNativeDrag(0, pt, &paths, 0);
    if (drop) return host_->OnNativeDrag(2, pt, &paths, 0);
    host_->OnNativeDrag(1, pt, nullptr, 0);
    return eff;
}

void TestDriver::RunUntilIdle() { MessageLoop::RunUntilIdle(); }

bool TestDriver::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    return MessageLoop::RunUntil(done, guard);
}

void TestDriver::AnswerNextModal(std::function<void(SOUI::SHostDialog*)> answer) {
    PendingAnswer() = std::move(answer);
    // An empty answer removes the hook.
    SOUI::SHostDialog::SetModalEntryHook(PendingAnswer() ? &AnswerPending : nullptr);
}

SOUI::SHostWnd* TestDriver::FindHost(const SStringW& nameOrTitle) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (!app) return nullptr;
    for (SOUI::SHostWnd* h : app->GetHosts())
        if (h->m_hWnd && (h->GetHostAttr().name == nameOrTitle || h->GetWindowText() == nameOrTitle)) return h;
    return nullptr;
}

}  // namespace pressa::kit
