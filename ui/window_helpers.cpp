/*
 * Shortens a text in its middle by measuring it in the element's font, and walks element trees
 * children first to register drop targets or cancel edit boxes' context menus; a combo handler
 * forces a valid selection.
 */
#include "ui/window_helpers.h"

#include "platform/kit/combobox.h"

#include <functional>

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// Children's subtrees first, in child order, then the element itself.
void ForEachPostOrder(SWindow* w, const std::function<void(SWindow*)>& fn) {
    for (SWindow* child : w->GetChildren()) ForEachPostOrder(child, fn);
    fn(w);
}

}  // namespace

SStringW EllipsizeWindowText(const SStringW& text, SWindow* window) {
    if (!window) return text;
    return EllipsizeWindowText(text, window, window->GetChildrenLayoutRect().Width());
}

SStringW EllipsizeWindowText(const SStringW& text, SWindow* window, int room) {
    if (!window) return text;
    // Strictly narrower: a text exactly as wide as the room is still shortened.
    if (window->MeasureText(text).cx < room) return text;
    const SStringW dots = L"...";
    const int dotsWidth = window->MeasureText(dots).cx;
    if (dotsWidth > room) return {};
    // E.g. room 100 and "..." 12 px wide give half 44; with 10 px characters the head keeps 4 (the
    // fifth would reach 50) and so does the tail, 92 px in all.
    const int half = (room - dotsWidth) / 2;

    auto widthOf = [&](wchar_t c) { return window->MeasureText(SStringW(1, c)).cx; };
    size_t head = 0;
    for (int used = 0; head < text.size(); ++head) {
        used += widthOf(text[head]);
        if (used > half) break;
    }
    size_t tail = 0;
    // The tail stops before characters the head took, so the two never overlap.
    for (int used = 0; tail < text.size() - head; ++tail) {
        used += widthOf(text[text.size() - 1 - tail]);
        if (used > half) break;
    }
    return SStringW(text.substr(0, head)) + dots + SStringW(text.substr(text.size() - tail));
}

void RegisterDropTargetTree(SWindow* root, SOUI::IDropTarget* target) {
    if (!root || !target) return;
    SOUI::ISwndContainer* container = root->GetContainer();
    if (!container) return;
    ForEachPostOrder(root, [&](SWindow* w) { container->RegisterDragDrop(w->GetSwnd(), target); });
}

void DisableEditContextMenu(SWindow* root) {
    if (!root) return;
    ForEachPostOrder(root, [](SWindow* w) {
        if (!w->IsClass(L"edit")) return;
        w->subscribeEvent(SOUI::EventCtxMenu::EventID, [](SOUI::EventArgs* e) {
            static_cast<SOUI::EventCtxMenu*>(e)->bCancel = true;
            return true;
        });
    });
}

bool ValidateComboSelection(SOUI::EventArgs* e) {
    auto* change = static_cast<SOUI::EventCBSelChange*>(e);
    // A sender that is not a combo box is refused and left unchanged.
    auto* combo = dynamic_cast<SOUI::SComboBase*>(change->sender);
    if (!combo) return false;
    if (change->nCurSel >= 0 && change->nCurSel < combo->GetCount()) return true;
    combo->SetCurSel(0);
    return false;
}
