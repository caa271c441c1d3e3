#pragma once
// The native side of a host window. The GTK host shows real windows; the headless host keeps
// the same state in memory, so that everything above it behaves alike without a display.
#include <memory>
#include <string>

#include "platform/kit/render.h"
#include "platform/kit/types.h"

namespace SOUI {
class SHostWnd;
}

namespace pressa::kit {

using SOUI::CPoint;
using SOUI::CRect;

class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    // Screen rectangle of the whole window.
    virtual void SetRect(const CRect& rc) = 0;
    virtual void Show(bool show, bool activate) = 0;
    virtual void SetTitle(const SOUI::SStringW& title) = 0;
    virtual void Invalidate(const CRect& rcClient) = 0;
    virtual void SetAlpha(BYTE alpha) = 0;
    virtual void SetCursor(const SOUI::SStringW& name) = 0;
    virtual void BeginMove(CPoint ptScreen) = 0;
    virtual void SetIconic(bool iconic) = 0;
    virtual void SetMaximized(bool maximized) = 0;
    virtual void SetTopmost(bool topmost) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Activate() = 0;
    // Applies style bits (tool window, no activation, owner) after creation or a change.
    virtual void ApplyStyle(DWORD style, DWORD exStyle, HWND owner) = 0;
    // The smallest size the user may drag the window to.
    virtual void SetMinSize(int cx, int cy) {}
    virtual void GrabPointer(bool grab) = 0;
    // What the display shows of the window now, in device pixels (GTK), or null (headless).
    virtual SOUI::IBitmap* Capture() { return nullptr; }
    // Whether the window is on screen and has been drawn at least once.
    virtual bool IsDrawn() const { return true; }
    // Where the input method places its windows (client coordinates of the caret).
    virtual void SetImeCursor(const CRect& rc) {}
    // A popup takes every press of the pointer while it is shown, so that a press anywhere
    // else reaches it (and closes it).
    virtual void SetPopupGrab(bool grab) {}
};

std::unique_ptr<NativeWindow> CreateHeadlessWindow(SOUI::SHostWnd* host);
std::unique_ptr<NativeWindow> CreateGtkWindow(SOUI::SHostWnd* host);

// The work area (screen coordinates) of the monitor nearest to a rectangle.
CRect GetWorkArea(const CRect& near);
CRect GetScreenRect();
// Screen size used by the headless host (tests may change it).
void SetHeadlessScreen(int cx, int cy);
CPoint GetCursorScreenPos();
// The DPI a window's layouts are scaled for (96 is 100 %); the headless host answers what
// tests set. On the GTK host it is the desktop's font resolution alone: GDK already draws
// every window at its monitor's integer scale factor (device pixels per pixel), so that
// factor must not scale the layouts a second time.
int GetDpiForWindow(HWND hWnd);
void SetHeadlessDpi(int dpi);
// The layout DPI for a font resolution as GDK reports it (Xft.dpi, the desktop's text
// scaling, GDK_DPI_SCALE): rounded, 96 when unknown (0 or less).
int LayoutDpiForFontResolution(double fontResolution);
// The headless host's pointer (screen coordinates), and the window moves it was asked to
// start: how many, and where (screen coordinates) the last one began.
void SetHeadlessCursor(CPoint pt);
int HeadlessMovesBegun(CPoint* lastStart = nullptr);

}  // namespace pressa::kit
