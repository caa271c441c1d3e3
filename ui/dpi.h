#pragma once
// DPI scaling of host windows. Layouts are written for 96 DPI; a window is scaled to the DPI
// of its monitor when it is first laid out and when that DPI changes.
#include "platform/kit/host.h"

// Scale of the window's monitor in percent of 96 DPI (not normalised), from the one DPI the
// kit measures for a window (the monitor's scale factor and the desktop's font resolution).
int GetWindowDpiScale(HWND hWnd);

namespace pressa::ui {

// Percent of 96 DPI for a resolution in dots per inch, truncated; 100 for an unknown (<= 0).
int ScaleFromDpi(double dpi);
// The scale a WM_DPICHANGED carries (the new DPI in the high word of wParam), normalised.
int ScaleFromDpiChanged(WPARAM wParam);
// The rectangle a window of `rc` asks for at `scale`, keeping its centre.
SOUI::CRect ProposedRectForScale(const SOUI::CRect& rc, int scale);
// Scales the host's tree to `scale` and places the window at the proposed rectangle's
// top-left corner with its size grown by the same ratio (never below the layout's minimum).
// A window already at that scale is left alone. Answers whether it changed anything.
bool ApplyDpiScale(SOUI::SHostWnd* host, int scale, const RECT& proposed);
// The handling both window bases run for WM_INITDIALOG and WM_DPICHANGED; inactive unless
// the kit's default layout unit is "dp". Never consumes the message.
void HandleDpiMessage(SOUI::SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace pressa::ui
