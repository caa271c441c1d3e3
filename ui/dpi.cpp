/*
 * Turns DPI readings into percent-of-96 scales and rescales a host window's layout tree when it is
 * first shown and when its monitor's DPI changes. HandleDpiMessage picks a scale and a target
 * rectangle for each message. Both paths go through ApplyDpiScale, which resizes by the ratio of
 * new to old scale, keeps the layout minimum, sets the scale and then moves the window.
 */
#include "ui/dpi.h"

#include <algorithm>

#include "platform/kit/native.h"
#include "platform/kit/winapi.h"

namespace pressa::ui {

// For example, 144 DPI gives 150 and 120 gives 125; the result is truncated, not normalised.
int ScaleFromDpi(double dpi) { return dpi > 0 ? static_cast<int>(dpi * 100 / 96) : 100; }

int ScaleFromDpiChanged(WPARAM wParam) { return SOUI::NormalizeScale(HIWORD(wParam) * 100 / 96); }

SOUI::CRect ProposedRectForScale(const SOUI::CRect& rc, int scale) {
    int w = rc.Width() * scale / 100, h = rc.Height() * scale / 100;
    // Keeps the centre: a 400x300 rectangle at (100,0) becomes 600x450 at (0,-75) for scale 150.
    int left = (rc.left + rc.right) / 2 - w / 2, top = (rc.top + rc.bottom) / 2 - h / 2;
    return SOUI::CRect(left, top, left + w, top + h);
}

bool ApplyDpiScale(SOUI::SHostWnd* host, int scale, const RECT& proposed) {
    SOUI::SWindow* root = host ? host->GetRoot() : nullptr;
    if (!root || !host->m_hWnd) return false;
    int current = root->GetScale();
    if (scale == current) return false;
    SOUI::CRect rc = root->GetWindowRect();
    // The ratio starts from the current scale because the window rect is already at that scale:
    // 400 pixels going from 150 to 100 become 266.
    float ratio = static_cast<float>(scale) / static_cast<float>(current);
    int w = static_cast<int>(static_cast<float>(rc.Width()) * ratio);
    int h = static_cast<int>(static_cast<float>(rc.Height()) * ratio);
    const SOUI::CSize minimum = host->MinSizeAt(scale);
    const SOUI::CSize size = host->FitToWorkArea(SOUI::CSize(std::max(w, minimum.cx), std::max(h, minimum.cy)));
    host->SetScale(scale);
    host->SetWindowPos(nullptr, proposed.left, proposed.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void HandleDpiMessage(SOUI::SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (SOUI::SLayoutSize::defUnit() != SOUI::SLayoutSize::dp || !host || !host->m_hWnd) return;
    if (msg == WM_INITDIALOG) {
        int scale = SOUI::NormalizeScale(GetWindowDpiScale(host->m_hWnd));
        ApplyDpiScale(host, scale, ProposedRectForScale(host->GetWindowRect(), scale));
    } else if (msg == WM_DPICHANGED && lParam) {
        // Only the top-left of the system's suggested rectangle is used; the size is recomputed
        // from the scale ratio.
        ApplyDpiScale(host, ScaleFromDpiChanged(wParam), *reinterpret_cast<const RECT*>(lParam));
    }
}

}  // namespace pressa::ui

int GetWindowDpiScale(HWND hWnd) { return pressa::ui::ScaleFromDpi(pressa::kit::GetDpiForWindow(hWnd)); }
