/*
 * A caption area that starts a move of its host window when pressed, and maximises or restores the
 * host on a double click when the host is resizable.
 */
#include "platform/kit/caption.h"

#include "platform/kit/host_wnd.h"

namespace SOUI {
namespace {
SHostWnd* HostOf(const SWindow* w) { return SHostWnd::FromHwnd(w->GetHostHwnd()); }
}  // namespace

void SCaption::OnLButtonDown(UINT, CPoint pt) {
    SHostWnd* host = HostOf(this);
    // A maximised host is not moved.
    if (host && !host->IsZoomed()) host->BeginMove(pt);
}

void SCaption::OnLButtonUp(UINT, CPoint) {}

void SCaption::OnLButtonDblClk(UINT, CPoint) {
    SHostWnd* host = HostOf(this);
    if (!host || !host->GetHostAttr().resizable) return;
    ::SendMessage(host->m_hWnd, WM_SYSCOMMAND, host->IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace SOUI
