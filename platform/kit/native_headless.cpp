// The headless host: host windows live in memory only. Painting happens when a test asks for
// a picture (SHostWnd::RenderToBitmap); everything else is plain state.
#include "platform/kit/host_wnd.h"
#include "platform/kit/native.h"

namespace pressa::kit {
namespace {

// The screen stays 1920x1080 until SetHeadlessScreen replaces it.
CRect g_screen(0, 0, 1920, 1080);
CPoint g_cursor;
int g_dpi = 96;
// This counts BeginMove calls made on every headless window together.
int g_moves = 0;
// This holds the start point of the most recent BeginMove only.
CPoint g_moveStart;

class HeadlessWindow : public NativeWindow {
public:
    // Only the rectangle is stored. The other overrides do nothing, so tests observe state through
    // the module globals.
    void SetRect(const CRect& rc) override { rect_ = rc; }
    void Show(bool, bool) override {}
    void SetTitle(const SOUI::SStringW&) override {}
    void Invalidate(const CRect&) override {}
    void SetAlpha(BYTE) override {}
    void SetCursor(const SOUI::SStringW&) override {}
    // A move is recorded but nothing moves, and HeadlessMovesBegun reports it.
    void BeginMove(CPoint pt) override {
        ++g_moves;
        g_moveStart = pt;
    }
    void SetIconic(bool) override {}
    void SetMaximized(bool) override {}
    void SetTopmost(bool) override {}
    void SetEnabled(bool) override {}
    void Activate() override {}
    void ApplyStyle(DWORD, DWORD, HWND) override {}
    void GrabPointer(bool) override {}

private:
    CRect rect_;
};

}  // namespace

// The host window argument is ignored, and each call returns a new window.
std::unique_ptr<NativeWindow> CreateHeadlessWindow(SOUI::SHostWnd*) { return std::make_unique<HeadlessWindow>(); }

void SetHeadlessScreen(int cx, int cy) { g_screen = CRect(0, 0, cx, cy); }

CRect HeadlessScreen() { return g_screen; }
// Values of zero or below fall back to 96, so HeadlessDpi stays positive.
void SetHeadlessDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 96; }
int HeadlessDpi() { return g_dpi; }
CPoint HeadlessCursor() { return g_cursor; }
void SetHeadlessCursor(CPoint pt) { g_cursor = pt; }
int HeadlessMovesBegun(CPoint* lastStart) {
    // A null lastStart is allowed, and then only the count comes back.
    if (lastStart) *lastStart = g_moveStart;
    return g_moves;
}

}  // namespace pressa::kit
