/*
 * Provides the steps that THostBase shares: the fixed theme name, reloading a window's style pool,
 * growth on a display change, and resizing a wrap-content host.
 */
#include "ui/host_base.h"

#include <algorithm>
#include <cstdint>

#include "platform/kit/winapi.h"

using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

namespace pressa::ui {

const SStringW& ThemeName() {
    static const SStringW theme = L"default";
    return theme;
}

void LoadThemeStyles(SOUI::SStylePool* pool, pugi::xml_node layoutRoot) {
    if (!pool) return;
    SOUI::SStylePoolMgr& mgr = SOUI::SStylePoolMgr::getSingleton();
    // A pool that is filled again is first emptied and popped, so it sits on the manager's stack
    // only once.
    if (!pool->IsEmpty()) {
        pool->RemoveAll();
        mgr.PopStylePool(pool);
    }
    pugi::xml_node themeStyle = layoutRoot.child("themeStyle");
    if (!themeStyle) return;
    pool->InitTheme(themeStyle, ThemeName());
    // An empty pool, including one whose layout has no themeStyle, is not pushed.
    if (!pool->IsEmpty()) mgr.PushStylePool(pool);
}

void ApplyDisplayGrowth(SOUI::SHostWnd* host, LPARAM newScreenSize) {
    if (!host || !host->m_hWnd) return;
    const SOUI::SHostWndAttr& attr = host->GetHostAttr();
    int scale = host->GetScale();
    int minW = attr.minWidth.toPixelSize(scale), minH = attr.minHeight.toPixelSize(scale);
    CRect rc = host->GetWindowRect();
    // Growth happens only when both minimum sizes are set and the window is shorter than its
    // minimum height. A window that is only too narrow stays as it is.
    if (minW == 0 || minH == 0 || rc.Height() >= minH) return;
    // The display-change lParam carries the width in its low word and the height in its high word.
    // For a 1280x720 screen, a 800x900 minimum and a 600x500 window, the result is 800x720.
    int screenW = LOWORD(static_cast<std::uintptr_t>(newScreenSize));
    int screenH = HIWORD(static_cast<std::uintptr_t>(newScreenSize));
    int w = rc.Width() < minW ? std::min(minW, screenW) : rc.Width();
    int h = std::min(minH, screenH);
    host->MoveWindow(rc.left, rc.top, w, h, TRUE);
}

void FitHostToContent(SOUI::SHostWnd* host) {
    SOUI::SWindow* root = host ? host->GetRoot() : nullptr;
    if (!root || !host->m_hWnd) return;
    const SOUI::SHostWndAttr& attr = host->GetHostAttr();
    int scale = host->GetScale();
    // A layout size of zero or less marks that dimension as wrapping content.
    bool wrapW = attr.width.toPixelSize(scale) <= 0, wrapH = attr.height.toPixelSize(scale) <= 0;
    if (!wrapW && !wrapH) return;
    CRect rc = host->GetWindowRect();
    // A wrapped dimension is passed as -1 (unconstrained), while the fixed one keeps its current
    // size.
    CSize want = root->GetDesiredSize(wrapW ? -1 : rc.Width(), wrapH ? -1 : rc.Height());
    int w = wrapW ? std::max<int>(want.cx, attr.minWidth.toPixelSize(scale)) : rc.Width();
    int h = wrapH ? std::max<int>(want.cy, attr.minHeight.toPixelSize(scale)) : rc.Height();
    host->SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The tree is laid out at once, so it matches the new size before the next paint.
    host->UpdateLayoutNow();
}

}  // namespace pressa::ui
