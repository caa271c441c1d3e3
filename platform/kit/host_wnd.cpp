/*
 * Runs a top-level window that hosts a tree of SWindow elements behind a message handle, with a
 * native window (Gtk or headless) that shows it. The native side reports input, size, move, close
 * and activation through the OnNative* methods. These turn the reports into Win32-style messages
 * sent to the handle, and ProcessWindowMessage routes them to the hovered, captured or focused
 * element. The host keeps windowRect_ and the visible, iconic and zoomed flags itself and mirrors
 * them to native_. It also holds per-element state keyed by SWND (focus, capture, hover, timers,
 * drop targets, accelerators), which OnWindowDestroyed and OnDestroy clear. Create must succeed
 * before the window calls do anything, and the WM_DESTROY step in WndProc tears the host down.
 */
#include "platform/kit/host_wnd.h"

#include <algorithm>
#include <functional>

#include "platform/kit/app.h"
#include "platform/kit/key_state.h"
#include "platform/kit/native.h"
#include "platform/kit/popup.h"
#include "platform/kit/strconv.h"
#include "platform/kit/winapi.h"

namespace SOUI {
namespace {

// Registry of live hosts keyed by handle. It is a function-local static so it exists on first use;
// Create adds entries and WndProc erases them on WM_DESTROY.
std::map<HWND, SHostWnd*>& Hosts() {
    static std::map<HWND, SHostWnd*> m;
    return m;
}
// Handle of the host last activated. ApplyShow with activation, SetActiveWindow and
// OnNativeActivate set it; hiding, deactivation or destruction of that host clears it.
HWND g_active = nullptr;

// Element timers ride on the host's handle with ids that application timers never use.
constexpr UINT_PTR kElementTimerFlag = UINT_PTR(1) << 62;
// Packs bit 62, the swnd shifted left by 8 and the id in the low byte, so swnd 5 with id 3 gives
// flag|0x503. The unsigned char cast keeps a negative char from sign-extending over the swnd bits.
// CALLBACK_ElementTimer undoes this packing.
UINT_PTR ElementTimerId(SWND swnd, char id) {
    return kElementTimerFlag | (static_cast<UINT_PTR>(swnd) << 8) | static_cast<unsigned char>(id);
}

// A data object over a plain file list.
class FileListData : public IDataObject {
public:
    // The list is copied. A null list leaves has_ false, so GetHDrop answers null for a drag that
    // carries no files.
    explicit FileListData(const std::vector<SStringW>* files) {
        if (files) drop_.paths = *files, has_ = true;
    }
    HDROP GetHDrop() override { return has_ ? &drop_ : nullptr; }

private:
    DropFiles drop_;
    bool has_ = false;
};

}  // namespace

// A null resName becomes the empty string, which OnCreate takes as no XML layout. The host is
// registered only when an application singleton exists.
SHostWnd::SHostWnd(const wchar_t* resName) : resName_(resName ? resName : L"") {
    if (SApplication* app = SApplication::getSingletonPtr()) app->RegisterHost(this);
}

SHostWnd::~SHostWnd() {
    // The handle is destroyed first, while the object is still whole, so the WM_DESTROY teardown
    // in WndProc can use every member. Only then is a root that survived released and the host
    // unregistered.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
    if (root_) {
        root_->Release();
        root_ = nullptr;
    }
    if (SApplication* app = SApplication::getSingletonPtr()) app->UnregisterHost(this);
}

// Answers null for handles that no host created or that were already destroyed, since WndProc
// erases the entry on WM_DESTROY.
SHostWnd* SHostWnd::FromHwnd(HWND hWnd) {
    auto it = Hosts().find(hWnd);
    return it == Hosts().end() ? nullptr : it->second;
}

HWND SHostWnd::GetActiveHwnd() { return g_active; }

// Creates a popup with clipped children and no extended style; it stays hidden until it is shown.
HWND SHostWnd::Create(HWND hOwner, int x, int y, int cx, int cy) {
    return Create(hOwner, WS_POPUP | WS_CLIPCHILDREN, 0, x, y, cx, cy);
}

HWND SHostWnd::Create(HWND hOwner, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy) {
    // A second call answers the existing handle and changes nothing.
    if (m_hWnd) return m_hWnd;
    SApplication* app = SApplication::getSingletonPtr();
    owner_ = hOwner;
    style_ = dwStyle & ~WS_VISIBLE;
    exStyle_ = dwExStyle;
    // The handle and its registry entry come first, so messages sent during creation reach WndProc
    // and FromHwnd finds the host. The lambda captures this, so the host must outlive the handle,
    // which the destructor ensures.
    m_hWnd = pressa::kit::CreateMessageWindow([this](HWND, UINT m, WPARAM w, LPARAM l) { return WndProc(m, w, l); });
    Hosts()[m_hWnd] = this;
    // A Gtk window is made only when the application reports HostKind::Gtk; otherwise, including
    // when there is no application, a headless one is made. It exists before WM_CREATE so that
    // InitFromXml can set its title, alpha, rect and minimum size.
    native_ = app && app->GetHostKind() == HostKind::Gtk ? pressa::kit::CreateGtkWindow(this)
                                                         : pressa::kit::CreateHeadlessWindow(this);
    windowRect_ = CRect(x, y, x + cx, y + cy);
    native_->SetRect(windowRect_);
    CREATESTRUCTW cs;
    cs.hwndParent = hOwner;
    cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
    cs.style = static_cast<LONG>(style_);
    cs.dwExStyle = exStyle_;
    cs.lpszName = attr_.title.c_str();
    // While creating_ is set, OnRequestLayout posts nothing, because InitFromXml lays the tree out
    // itself.
    creating_ = true;
    LRESULT r = ::SendMessage(m_hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    creating_ = false;
    // A -1 answer to WM_CREATE destroys the new handle, and Create answers null.
    if (r == -1) {
        DestroyWindow();
        return nullptr;
    }
    ApplyNativeStyle();
    // WS_VISIBLE was stripped from style_, so the window is shown only after creation succeeded
    // and the native style was applied.
    if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
    return m_hWnd;
}

BOOL SHostWnd::DestroyWindow() {
    // The teardown itself runs in WndProc on WM_DESTROY, which also clears m_hWnd.
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    BOOL ok = ::DestroyWindow(h);
    return ok;
}

LRESULT SHostWnd::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    HWND h = m_hWnd;
    LRESULT result = 0;
    // Every message goes through ProcessWindowMessage first, and only unhandled ones reach
    // DefWindowProc.
    BOOL handled = ProcessWindowMessage(h, msg, wp, lp, result, 0);
    if (!handled) result = DefWindowProc(msg, wp, lp);
    if (msg == WM_DESTROY) {
        // The handle is gone now: forget it before anyone asks.
        Hosts().erase(h);
        // By this point OnDestroy has already run inside ProcessWindowMessage and hidden the
        // native window, so it can now be released.
        if (g_active == h) g_active = nullptr;
        native_.reset();
        m_hWnd = nullptr;
        if (SApplication* app = SApplication::getSingletonPtr()) app->OnHostDestroyed(h);
        // h and result are locals, so nothing after this call reads a member of the host.
        OnFinalMessage(h);
    }
    return result;
}

// A minimal default: WM_CLOSE destroys the window, the system commands map to show states, and
// every other message answers 0.
LRESULT SHostWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of wParam are masked off, as Win32 SC_ values require.
            switch (wp & 0xFFF0) {
                case SC_MINIMIZE:
                    ShowWindow(SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(SW_RESTORE);
                    break;
                case SC_CLOSE:
                    ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MOVE: {
                    // The window follows the mouse from where it is now.
                    POINT p = pressa::kit::GetCursorScreenPos();
                    ::ScreenToClient(m_hWnd, &p);
                    // BeginMove ignores the request while the window is maximized.
                    BeginMove(CPoint(p));
                    break;
                }
            }
            return 0;
    }
    return 0;
}

// The base host uses the application's loop and answers null without an application; SHostDialog
// overrides this.
SMessageLoop* SHostWnd::GetMsgLoop() {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetMsgLoop() : nullptr;
}

BOOL SHostWnd::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) {
    // Set before the switch and cleared only when no case matches, so handlers can read it while
    // they run.
    msgHandled_ = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lResult = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return TRUE;
        case WM_SIZE:
            // Minimized sizes carry lParam 0, as ApplyShow sends them, so skipping them keeps the
            // tree from being laid out at 0x0.
            if (root_ && wParam != SIZE_MINIMIZED) {
                // Width and height come from the low and high words: MAKELPARAM(800, 600) gives rc
                // (0,0,800,600).
                CRect rc(0, 0, LOWORD(static_cast<std::uintptr_t>(lParam)),
                         HIWORD(static_cast<std::uintptr_t>(lParam)));
                root_->Move(rc);
            }
            return TRUE;
        case WM_PAINT:
            // wParam carries the render target; zero means there is nothing to paint into. The
            // whole client area is treated as dirty.
            if (wParam) PaintTo(reinterpret_cast<IRenderTarget*>(wParam), GetClientRect());
            return TRUE;
        case WM_GETMINMAXINFO: {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            // MinSizeAt already caps the minimum to the work area.
            const CSize minimum = MinSizeAt(GetScale());
            mmi->ptMinTrackSize.x = minimum.cx;
            mmi->ptMinTrackSize.y = minimum.cy;
            return TRUE;
        }
        case UM_HOST_LAYOUT:
            // The flag is cleared before the layout, so a request raised during the layout can
            // post again.
            layoutPosted_ = false;
            UpdateLayoutNow();
            return TRUE;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            RouteMouse(uMsg, static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), 0);
            return TRUE;
        case WM_MOUSEWHEEL: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ScreenToClient(m_hWnd, &pt);
            RouteMouse(uMsg, LOWORD(wParam), CPoint(pt), static_cast<short>(HIWORD(wParam)));
            return TRUE;
        }
        case WM_MOUSELEAVE:
            // A hit of 0 at (-1,-1) clears the hover, so the old element gets WM_MOUSELEAVE.
            UpdateHover(0, 0, CPoint(-1, -1));
            return TRUE;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR: {
            SWindow* f = SWindow::GetWindowFromSwnd(focus_);
            // A focused element that is disabled or hidden counts as no focus.
            if (f && (f->IsDisabled(TRUE) || !f->IsVisible(TRUE))) f = nullptr;
            // The host handles Tab unless the focused element asks for it with SC_WANTTAB. When
            // MoveFocus finds nothing focusable, the key falls through to the element.
            if (uMsg == WM_KEYDOWN && wParam == VK_TAB && !(f && (f->OnGetDlgCode() & SC_WANTTAB))) {
                // Tab moves the focus to the next focusable element, Shift+Tab back.
                if (MoveFocus(!(pressa::kit::GetKeyModifiers() & ACCEL_SHIFT))) return TRUE;
            }
            // With no focus the key is unhandled, and WndProc passes it to DefWindowProc, which
            // answers 0.
            if (!f) return FALSE;
            // Swallows the tab character that follows a Tab key, so an element that does not want
            // tabs never gets one typed into it.
            if (uMsg == WM_CHAR && wParam == L'\t' && !(f->OnGetDlgCode() & SC_WANTTAB)) return TRUE;
            BOOL h = FALSE;
            lResult = f->SSendMessage(uMsg, wParam, lParam, &h);
            // A key down that the element's message handler left unhandled is fired as an
            // EventKeyDown, and that event's handled flag becomes the answer.
            if (!h && uMsg == WM_KEYDOWN) {
                EventKeyDown evt(f);
                evt.nChar = static_cast<UINT>(wParam);
                f->FireEvent(evt);
                h = evt.handled != 0;
            }
            return h;
        }
        case WM_SETCURSOR:
            OnUpdateCursor();
            return TRUE;
    }
    msgHandled_ = FALSE;
    return FALSE;
}

int SHostWnd::OnCreate(LPCREATESTRUCT cs) {
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // An empty resName_, a missing application or a failed load all fall back to an empty node: a
    // root without XML attributes, sized from the create size.
    if (!resName_.empty() && app && app->LoadXmlDocument(doc, resName_)) {
        pugi::xml_node top = doc.document_element();
        InitFromXml(top, cs ? cs->cx : 0, cs ? cs->cy : 0);
    } else {
        InitFromXml(pugi::xml_node(), cs ? cs->cx : 0, cs ? cs->cy : 0);
    }
    return 0;
}

BOOL SHostWnd::InitFromXml(pugi::xml_node xmlNode, int nWidth, int nHeight) {
    // This method may run again, so an existing root first gets WM_DESTROY and is released. The
    // top node's attributes are copied into attr_ as name/value strings.
    if (root_) {
        root_->SSendMessage(WM_DESTROY);
        root_->Release();
        root_ = nullptr;
    }
    if (xmlNode)
        for (pugi::xml_attribute a = xmlNode.first_attribute(); a; a = a.next_attribute())
            attr_.SetAttribute(S_CA2W(a.name()), S_CA2W(a.value()));
    root_ = new SRootWindow;
    root_->SetContainer(this);
    root_->GetLayoutParam().width = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    root_->GetLayoutParam().height = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    int scale = GetScale();
    // The scale is given to the root before its children are built from XML, and only when it
    // differs from 100.
    if (scale != 100) root_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    if (xmlNode) {
        pugi::xml_node rootNode = xmlNode.child("root");
        if (rootNode) {
            root_->InitFromXml(rootNode);
            // The frame padding and skin are kept so that UpdateEdgeToEdge can restore them when
            // the window leaves the maximized or tiled state.
            framePadding_ = S_CA2W(rootNode.attribute("padding").as_string());
            frameSkin_ = S_CA2W(rootNode.attribute("skin").as_string());
        }
    }
    if (native_) native_->SetTitle(TR(attr_.title, attr_.trCtx));
    windowAlpha_ = attr_.alpha;
    // 0xFF is opaque, and any lower alpha is passed to the native window.
    if (native_ && windowAlpha_ != 0xFF) native_->SetAlpha(windowAlpha_);

    // Size: the caller's, else the layout's; a wrapping size follows the tree's content.
    int w = nWidth > 0 ? nWidth : attr_.width.toPixelSize(scale);
    int h = nHeight > 0 ? nHeight : attr_.height.toPixelSize(scale);
    // A zero or negative size means wrap content: the tree reports its desired size, with -1 for
    // the unknown side. With a width of 300 and a wrapping height, the call is GetDesiredSize(300,
    // -1) and the height becomes d.cy.
    if (w < 0 || h < 0 || w == 0 || h == 0) {
        CSize d = root_->GetDesiredSize(w > 0 ? w : -1, h > 0 ? h : -1);
        if (w <= 0) w = d.cx;
        if (h <= 0) h = d.cy;
    }
    // At least the minimum, at most the work area: a window larger than the screen opens at
    // the largest size that fits.
    const CSize minimum = MinSizeAt(scale);
    // Desired 500x2000, minimum 400x300 and work area 1920x1040 give 500x1040. The minimum was
    // itself fitted, so it can never exceed the work area.
    const CSize size = FitToWorkArea(CSize(std::max(w, minimum.cx), std::max(h, minimum.cy)));
    w = size.cx;
    h = size.cy;
    // The position is kept; only the size is replaced.
    CRect rc = windowRect_;
    rc.right = rc.left + w;
    rc.bottom = rc.top + h;
    windowRect_ = rc;
    if (native_) {
        native_->SetRect(windowRect_);
        native_->SetMinSize(minimum.cx, minimum.cy);
    }
    // The root is moved and laid out directly here rather than through WM_SIZE.
    root_->Move(CRect(0, 0, w, h));
    root_->UpdateLayout();
    return TRUE;
}

void SHostWnd::OnDestroy() {
    if (tooltip_) tooltip_->ClearTip();
    // Runs on WM_DESTROY, while the handle is still valid, so KillTimer can reach it. The SWND
    // references are zeroed because the tree that owned them is released here, and the native
    // window is only hidden; WndProc releases it afterwards.
    for (auto& [key, id] : timers_) ::KillTimer(m_hWnd, id);
    timers_.clear();
    dropTargets_.clear();
    if (root_) {
        root_->SSendMessage(WM_DESTROY);
        root_->Release();
        root_ = nullptr;
    }
    focus_ = capture_ = hover_ = dragTarget_ = 0;
    accels_.clear();
    if (native_) native_->Show(false, false);
    visible_ = false;
}

// ---- window calls -------------------------------------------------------------------------

BOOL SHostWnd::ShowWindow(int nCmdShow) {
    // Follows the Win32 convention: it answers the previous visibility, not success.
    if (!m_hWnd) return FALSE;
    BOOL wasVisible = visible_;
    ApplyShow(nCmdShow);
    return wasVisible;
}

void SHostWnd::ApplyShow(int cmd) {
    bool show = cmd != SW_HIDE;
    // No-activate and minimize commands, and any window with WS_EX_NOACTIVATE, show without taking
    // activation.
    bool activate = !(cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_SHOWMINNOACTIVE || cmd == SW_MINIMIZE ||
                      (exStyle_ & WS_EX_NOACTIVATE));
    // WM_SHOWWINDOW is sent only on a real change of visibility.
    if (show != visible_) {
        ::SendMessage(m_hWnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        visible_ = show;
    }
    if (!show) {
        native_->Show(false, false);
        if (g_active == m_hWnd) g_active = nullptr;
        return;
    }
    // The window is minimized only once: the native window is shown, then made iconic, and WM_SIZE
    // carries SIZE_MINIMIZED with lParam 0, which the WM_SIZE handler skips.
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        if (!iconic_) {
            iconic_ = true;
            native_->Show(true, false);
            native_->SetIconic(true);
            ::SendMessage(m_hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return;
    }
    if (cmd == SW_MAXIMIZE) {
        if (iconic_) iconic_ = false, native_->SetIconic(false);
        if (!zoomed_) {
            // The normal rect is saved so that a restore can return to it, and the window then
            // fills the work area of its current rect.
            normalRect_ = windowRect_;
            zoomed_ = true;
            CRect wa = pressa::kit::GetWorkArea(windowRect_);
            windowRect_ = wa;
            native_->SetRect(wa);
            native_->SetMaximized(true);
            UpdateEdgeToEdge();
            ::SendMessage(m_hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(wa.Width(), wa.Height()));
        }
        native_->Show(true, activate);
        if (activate) g_active = m_hWnd;
        return;
    }
    // Coming back from iconic, the window returns to the maximized or the normal size according to
    // zoomed_. Only SW_RESTORE and SW_SHOWNORMAL leave the maximized state; SW_SHOW keeps it.
    bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL;
    if (iconic_ && (restore || cmd == SW_SHOW)) {
        iconic_ = false;
        native_->SetIconic(false);
        ::SendMessage(m_hWnd, WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED,
                      MAKELPARAM(windowRect_.Width(), windowRect_.Height()));
    } else if (zoomed_ && restore) {
        zoomed_ = false;
        windowRect_ = normalRect_;
        native_->SetMaximized(false);
        native_->SetRect(windowRect_);
        UpdateEdgeToEdge();
        ::SendMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(windowRect_.Width(), windowRect_.Height()));
    }
    native_->Show(true, activate);
    if (activate) g_active = m_hWnd;
}

void SHostWnd::OnNativeState(bool iconic, bool maximized, bool tiled) {
    if (!m_hWnd) return;
    // State reported by the native side. Entering maximized from that side also saves normalRect_,
    // so a later restore returns there. UpdateEdgeToEdge runs every time, but WM_SIZE is sent only
    // on a change.
    const bool changed = iconic != iconic_ || maximized != zoomed_ || tiled != tiled_;
    if (maximized && !zoomed_) normalRect_ = windowRect_;
    zoomed_ = maximized;
    tiled_ = tiled;
    iconic_ = iconic;
    UpdateEdgeToEdge();
    if (!changed) return;
    ::SendMessage(m_hWnd, WM_SIZE,
                  iconic    ? SIZE_MINIMIZED
                  : zoomed_ ? SIZE_MAXIMIZED
                            : SIZE_RESTORED,
                  iconic ? 0 : MAKELPARAM(windowRect_.Width(), windowRect_.Height()));
}

void SHostWnd::OnNativeMapped() {
    // A native window mapped again while it is marked iconic counts as restored and keeps its
    // maximized and tiled state.
    if (m_hWnd && iconic_) OnNativeState(false, zoomed_, tiled_);
}

void SHostWnd::UpdateEdgeToEdge() {
    const bool edge = zoomed_ || tiled_;
    // Without a root this returns before recording the edge state, so the state is applied once a
    // root exists.
    if (edge == edgeToEdge_ || !root_) return;
    edgeToEdge_ = edge;
    // Only a window that draws its own frame changes; one without a frame stays as it is.
    if (framePadding_.empty() && frameSkin_.empty()) return;
    // A window with a skin but no saved padding gets padding "0" in both states.
    root_->SetAttribute(L"padding", edge || framePadding_.empty() ? SStringW(L"0") : framePadding_, FALSE);
    root_->SetAttribute(L"skin", edge ? SStringW() : frameSkin_, FALSE);
    root_->RequestRelayout();
    root_->Invalidate();
}

// All three answer false without a handle.
BOOL SHostWnd::IsWindowVisible() const { return m_hWnd && visible_; }
BOOL SHostWnd::IsIconic() const { return m_hWnd && iconic_; }
BOOL SHostWnd::IsZoomed() const { return m_hWnd && zoomed_; }

BOOL SHostWnd::MoveWindow(int x, int y, int cx, int cy, BOOL) {
    // The repaint flag is ignored, and the z-order and activation are never changed.
    return SetWindowPos(nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SHostWnd::SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd) return FALSE;
    CRect rc = windowRect_;
    // SWP_NOMOVE and SWP_NOSIZE keep their part of the rect, and negative sizes clamp to 0.
    if (!(flags & SWP_NOMOVE)) rc.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        rc.right = rc.left + std::max(0, cx);
        rc.bottom = rc.top + std::max(0, cy);
    }
    bool moved = rc.TopLeft() != windowRect_.TopLeft();
    bool sized = rc.Size() != windowRect_.Size();
    windowRect_ = rc;
    // Any move or resize ends the maximized state without returning to normalRect_. WM_MOVE is
    // sent before WM_SIZE.
    if (zoomed_ && (moved || sized)) zoomed_ = false;
    if (moved || sized) native_->SetRect(rc);
    if (moved) ::SendMessage(m_hWnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    if (sized) ::SendMessage(m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.Width(), rc.Height()));
    // Only HWND_TOPMOST and HWND_NOTOPMOST change the z-order; any other value of after is
    // ignored.
    if (!(flags & SWP_NOZORDER)) {
        if (after == HWND_TOPMOST) exStyle_ |= WS_EX_TOPMOST, native_->SetTopmost(true);
        else if (after == HWND_NOTOPMOST) exStyle_ &= ~WS_EX_TOPMOST, native_->SetTopmost(false);
    }
    if (flags & SWP_SHOWWINDOW) ApplyShow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ApplyShow(SW_HIDE);
    return TRUE;
}

void SHostWnd::CenterWindow(HWND hWndCenter) {
    if (!m_hWnd) return;
    if (!hWndCenter) hWndCenter = owner_;
    CRect rcRef;
    CRect work = pressa::kit::GetWorkArea(windowRect_);
    // The window is centred on hWndCenter, or on the owner, when that window is visible and not
    // iconic; otherwise on the work area. The result is clamped to the reference window's work
    // area.
    if (hWndCenter && hWndCenter != ::GetDesktopWindow() && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter)) {
        RECT r;
        ::GetWindowRect(hWndCenter, &r);
        rcRef = r;
        work = pressa::kit::GetWorkArea(rcRef);
    } else {
        rcRef = work;
    }
    int w = windowRect_.Width(), h = windowRect_.Height();
    // With owner (100,100,500,400), a window of 800x600 and work area (0,0,1920,1040),
    // x=100+(400-800)/2=-100 clamps to 0, and y=100+(300-600)/2=-50 clamps to 0.
    int x = rcRef.left + (rcRef.Width() - w) / 2, y = rcRef.top + (rcRef.Height() - h) / 2;
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CSize SHostWnd::MinSizeAt(int scale) const {
    // The minimum comes from the attributes at the given scale, capped to the work area.
    return FitToWorkArea(CSize(attr_.minWidth.toPixelSize(scale), attr_.minHeight.toPixelSize(scale)));
}

CSize SHostWnd::FitToWorkArea(CSize size) const {
    const CRect work = pressa::kit::GetWorkArea(windowRect_);
    // A work area with no width or height leaves that side unchanged.
    if (work.Width() > 0) size.cx = std::min<int>(size.cx, work.Width());
    if (work.Height() > 0) size.cy = std::min<int>(size.cy, work.Height());
    return size;
}

CRect SHostWnd::GetWindowRect() const { return windowRect_; }
// The client rect starts at 0 and has the window's size; no frame is subtracted.
CRect SHostWnd::GetClientRect() const { return CRect(0, 0, windowRect_.Width(), windowRect_.Height()); }

BOOL SHostWnd::SetWindowText(const SStringW& text) {
    // The raw title is stored and set without TR, while InitFromXml and OnLanguageChanged pass it
    // through TR.
    attr_.title = text;
    if (native_) native_->SetTitle(text);
    return TRUE;
}

BOOL SHostWnd::EnableWindow(BOOL bEnable) {
    // Answers the previous disabled state. Disabling drops the capture and the hover, so elements
    // get their leave messages; while disabled, the OnNative* input methods ignore input.
    BOOL wasDisabled = !enabled_;
    if (enabled_ != bool(bEnable)) {
        enabled_ = bEnable;
        if (!enabled_) {
            if (capture_) OnReleaseSwndCapture();
            UpdateHover(0, 0, CPoint(-1, -1));
        }
        if (native_) native_->SetEnabled(enabled_);
        ::SendMessage(m_hWnd, WM_ENABLE, bEnable ? 1 : 0, 0);
    }
    return wasDisabled;
}

void SHostWnd::ModifyStyle(DWORD remove, DWORD add) {
    // Style changes reach the native window at once.
    style_ = (style_ & ~remove) | add;
    ApplyNativeStyle();
}

void SHostWnd::ModifyStyleEx(DWORD remove, DWORD add) {
    exStyle_ = (exStyle_ & ~remove) | add;
    ApplyNativeStyle();
}

void SHostWnd::ApplyNativeStyle() {
    if (!native_) return;
    DWORD ex = exStyle_;
    // The XML attributes add bits for the native call only; exStyle_ itself is not changed.
    if (attr_.toolWindow) ex |= WS_EX_TOOLWINDOW;
    if (attr_.appWnd) ex |= WS_EX_APPWINDOW;
    if (attr_.topmost) ex |= WS_EX_TOPMOST;
    if (attr_.translucent) ex |= WS_EX_LAYERED;
    native_->ApplyStyle(style_, ex, owner_);
}

void SHostWnd::SetWindowAlpha(BYTE alpha) {
    windowAlpha_ = alpha;
    if (native_) native_->SetAlpha(alpha);
}

void SHostWnd::SetActiveWindow() {
    // Marks the window active without showing it. BringToTop, by contrast, activates the native
    // window but leaves g_active alone.
    if (!m_hWnd) return;
    g_active = m_hWnd;
    if (native_) native_->Activate();
}

void SHostWnd::BringToTop() {
    if (native_) native_->Activate();
}

void SHostWnd::SetScale(int scale) {
    // Ignored before a root exists or when the scale is unchanged. The layout runs at once, then
    // the native minimum size is updated and the whole client area is repainted; the window size
    // stays the same.
    if (!root_ || scale == root_->GetScale()) return;
    root_->SDispatchMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    root_->RequestRelayout();
    UpdateLayoutNow();
    if (native_) {
        const CSize minimum = MinSizeAt(scale);
        native_->SetMinSize(minimum.cx, minimum.cy);
    }
    OnInvalidate(GetClientRect());
}

// Answers 100 while there is no root.
int SHostWnd::GetScale() const { return root_ ? root_->GetScale() : 100; }

void SHostWnd::BeginMove(CPoint ptClient) {
    // No move starts while maximized. The client point is converted to screen coordinates for the
    // native side.
    if (!native_ || zoomed_) return;
    POINT p = ptClient;
    ::ClientToScreen(m_hWnd, &p);
    native_->BeginMove(CPoint(p));
}

int SHostWnd::HitTestResizeEdge(CPoint pt) const {
    // Answers -1, or an edge code: 0, 1 and 2 for top-left, top and top-right; 3 and 4 for left
    // and right; 5, 6 and 7 for the bottom ones. The margins are the hit bands, and top or bottom
    // takes precedence, so corners win. In a 400x300 client with 4-pixel margins, (2,2) gives 0,
    // (200,298) gives 6 and (399,150) gives 4.
    if (!attr_.resizable || zoomed_) return -1;
    int scale = GetScale();
    CRect rc = GetClientRect();
    int l = attr_.margin[0].toPixelSize(scale), t = attr_.margin[1].toPixelSize(scale);
    int r = attr_.margin[2].toPixelSize(scale), b = attr_.margin[3].toPixelSize(scale);
    if (!rc.PtInRect(pt)) return -1;
    bool left = pt.x < rc.left + l, right = pt.x >= rc.right - r, top = pt.y < rc.top + t,
         bottom = pt.y >= rc.bottom - b;
    if (top) return left ? 0 : right ? 2 : 1;
    if (bottom) return left ? 5 : right ? 7 : 6;
    if (left) return 3;
    if (right) return 4;
    return -1;
}

// ---- painting -----------------------------------------------------------------------------

void SHostWnd::UpdateLayoutNow() {
    if (root_) root_->UpdateLayout();
}

void SHostWnd::PaintTo(IRenderTarget* rt, const CRect& rcDirty) {
    // The layout runs first so the drawing sees current positions. The clip and the alpha layer
    // are pushed, then popped in reverse order.
    UpdateLayoutNow();
    if (!root_) return;
    rt->PushClipRect(rcDirty);
    if (windowAlpha_ != 0xFF) rt->PushLayer(windowAlpha_);
    root_->RedrawRegion(rt);
    if (windowAlpha_ != 0xFF) rt->PopLayer();
    rt->PopClip();
}

IBitmap* SHostWnd::RenderToBitmap() {
    CRect rc = GetClientRect();
    // The bitmap is at least 1x1, even for an empty window, and gets an opaque white background
    // unless the window is translucent. The caller owns it, and Snapshot releases it.
    IBitmap* bmp = IBitmap::Create(std::max(1, rc.Width()), std::max(1, rc.Height()));
    IRenderTarget rt(bmp);
    if (!attr_.translucent) rt.Clear(RGBA(255, 255, 255, 255));
    PaintTo(&rt, rc);
    return bmp;
}

bool SHostWnd::Snapshot(const std::string& utf8PngPath) {
    // Paints directly, so a snapshot works even while the window is hidden.
    IBitmap* bmp = RenderToBitmap();
    bool ok = bmp->SaveToPng(utf8PngPath);
    bmp->Release();
    return ok;
}

void SHostWnd::OnInvalidate(const CRect& rc) {
    // Invalidations made while the window is hidden are dropped.
    if (native_ && visible_) native_->Invalidate(rc);
}

void SHostWnd::OnRequestLayout() {
    // Merges requests into one posted UM_HOST_LAYOUT. The result of the post is stored, so a post
    // that fails allows a later retry.
    if (layoutPosted_ || !m_hWnd || creating_) return;
    layoutPosted_ = ::PostMessage(m_hWnd, UM_HOST_LAYOUT, 0, 0);
}

// ---- input --------------------------------------------------------------------------------

void SHostWnd::OnNativeMouse(UINT msg, UINT flags, CPoint pt, short wheel) {
    // Ignored while disabled. Alt keeps its current state, and Shift and Ctrl come from the mouse
    // flags; wheel messages leave the modifiers as they are.
    if (!m_hWnd || !enabled_) return;
    if (msg != WM_MOUSEWHEEL) {
        DWORD mods = pressa::kit::GetKeyModifiers() & ACCEL_ALT;
        if (flags & MK_SHIFT) mods |= ACCEL_SHIFT;
        if (flags & MK_CONTROL) mods |= ACCEL_CTRL;
        pressa::kit::SetKeyModifiers(mods);
    }
    // Popups see the mouse first and may consume it.
    if (SPopupWnd::PreRouteMouse(this, msg, pt)) return;
    MSG m;
    m.hwnd = m_hWnd;
    m.message = msg;
    // Builds the MSG as Win32 would: for the wheel, wParam packs the flags and the delta and
    // lParam is a screen point; for other messages it is a client point. The tooltip sees every
    // message, and the loop may then swallow it.
    m.wParam = msg == WM_MOUSEWHEEL ? MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(wheel)) : flags;
    POINT sp = pt;
    if (msg == WM_MOUSEWHEEL) ::ClientToScreen(m_hWnd, &sp);
    m.lParam = msg == WM_MOUSEWHEEL ? MAKELPARAM(sp.x, sp.y) : MAKELPARAM(pt.x, pt.y);
    m.pt = sp;
    if (tooltip_) tooltip_->RelayEvent(&m);
    if (SMessageLoop* loop = GetMsgLoop(); loop && loop->PreTranslateMessage(&m)) return;
    ::SendMessage(m_hWnd, m.message, m.wParam, m.lParam);
}

void SHostWnd::OnNativeMouseLeave() {
    if (m_hWnd) ::SendMessage(m_hWnd, WM_MOUSELEAVE, 0, 0);
}

bool SHostWnd::OnNativeKey(UINT vk, DWORD modifiers, bool down) {
    // Answers true whenever the host takes the key, which is every time past the first check. The
    // order is: modifiers, then popups, then an accelerator (vk|modifiers on key down), then the
    // loop, then WM_KEYDOWN or WM_KEYUP with repeat count 1.
    if (!m_hWnd || !enabled_) return false;
    pressa::kit::SetKeyModifiers(modifiers);
    if (SPopupWnd::PreRouteKey(this, vk, modifiers, down)) return true;
    if (down && HandleAccel(vk | modifiers)) return true;
    MSG m;
    m.hwnd = m_hWnd;
    m.message = down ? WM_KEYDOWN : WM_KEYUP;
    m.wParam = vk;
    m.lParam = 1;
    if (SMessageLoop* loop = GetMsgLoop(); loop && loop->PreTranslateMessage(&m)) return true;
    ::SendMessage(m_hWnd, m.message, m.wParam, m.lParam);
    return true;
}

void SHostWnd::OnNativeChar(wchar_t ch) {
    // lParam 1 is the repeat count.
    if (m_hWnd && enabled_) ::SendMessage(m_hWnd, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void SHostWnd::OnNativeImeCommit(const SStringW& text) {
    HWND h = m_hWnd;
    for (wchar_t c : text) {
        // A character handler may destroy the host partway through the string, so the saved handle
        // is checked before each character.
        if (!::IsWindow(h)) return;
        OnNativeChar(c);
    }
}

void SHostWnd::OnNativeImePreedit(const SStringW& text, int cursor) {
    SWindow* f = SWindow::GetWindowFromSwnd(focus_);
    // The preedit text is passed by pointer and is valid only during the call.
    if (f && enabled_) f->SSendMessage(UM_IME_PREEDIT, reinterpret_cast<WPARAM>(&text), cursor);
}

bool SHostWnd::WantsTextInput() const {
    SWindow* f = SWindow::GetWindowFromSwnd(focus_);
    // True only when a visible, enabled focused element in an enabled host asks for characters
    // with SC_WANTCHARS.
    return f && enabled_ && f->IsVisible(TRUE) && !f->IsDisabled(TRUE) && (f->OnGetDlgCode() & SC_WANTCHARS);
}

void SHostWnd::OnUpdateImeCaret(const CRect& rc) {
    if (native_) native_->SetImeCursor(rc);
}

void SHostWnd::OnNativeResized(int cx, int cy) {
    if (!m_hWnd || (cx == windowRect_.Width() && cy == windowRect_.Height())) return;
    // The user (or the window manager) sized the window: WM_SIZING first, as during a drag.
    RECT proposed = CRect(windowRect_.left, windowRect_.top, windowRect_.left + cx, windowRect_.top + cy);
    ::SendMessage(m_hWnd, WM_SIZING, 0, reinterpret_cast<LPARAM>(&proposed));
    // A WM_SIZING handler may destroy the window, so the handle is checked again. windowRect_ then
    // takes the reported size.
    if (!m_hWnd) return;
    windowRect_.right = windowRect_.left + cx;
    windowRect_.bottom = windowRect_.top + cy;
    ::SendMessage(m_hWnd, WM_SIZE, zoomed_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cx, cy));
}

void SHostWnd::OnNativeMoved(int x, int y) {
    // Mirrors OnNativeResized, with WM_MOVING before WM_MOVE and the same check on the handle.
    if (!m_hWnd || (x == windowRect_.left && y == windowRect_.top)) return;
    RECT proposed = CRect(CPoint(x, y), windowRect_.Size());
    ::SendMessage(m_hWnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    if (!m_hWnd) return;
    windowRect_.MoveToXY(x, y);
    ::SendMessage(m_hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
}

void SHostWnd::OnNativeClose() {
    // The close goes as a posted SC_CLOSE, which DefWindowProc turns into WM_CLOSE and then
    // DestroyWindow, unless a handler intercepts it. A disabled host ignores the request.
    if (m_hWnd && enabled_) ::PostMessage(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void SHostWnd::OnNativeActivate(bool active) {
    if (!m_hWnd) return;
    // g_active follows native activation; deactivation clears it only when it still names this
    // host.
    if (active) g_active = m_hWnd;
    else if (g_active == m_hWnd) g_active = nullptr;
    ::SendMessage(m_hWnd, WM_ACTIVATE, active ? 1 : 0, 0);
}

void SHostWnd::UpdateHover(SWND hit, UINT flags, CPoint pt) {
    // Does nothing when the hover is unchanged. The old element gets its leave before the new one
    // gets its hover, and disabled elements get neither. The tooltip and cursor then follow.
    if (hit == hover_) return;
    SWND old = hover_;
    hover_ = hit;
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) {
        if (!w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSELEAVE);
    }
    if (SWindow* w = SWindow::GetWindowFromSwnd(hit)) {
        if (!w->IsDisabled(TRUE)) w->SSendMessage(WM_MOUSEHOVER, flags, MAKELPARAM(pt.x, pt.y));
    }
    UpdateToolTip(pt);
    OnUpdateCursor();
}

void SHostWnd::UpdateToolTip(CPoint pt) {
    if (!tooltip_) return;
    // The tip of the element under the mouse, or of its nearest ancestor that has one; an
    // element that holds several (rows of a list) names the one at the point.
    SwndToolTipInfo info;
    bool found = false;
    // tipId_ pairs the element's swnd with its cookie, so moving between rows of one list element
    // changes the tip.
    for (SWindow* w = SWindow::GetWindowFromSwnd(hover_); w && !found; w = w->GetParent())
        found = w->OnUpdateToolTip(pt, info);
    if (found) {
        TIPID id;
        id.dwHi = info.swnd;
        id.dwLow = info.dwCookie;
        if (!(id == tipId_)) {
            tipId_ = id;
            tooltip_->UpdateTip(id, info.rcTarget, info.strTip.c_str(), GetScale());
            // The move that reached the element was relayed before its tip was named: relayed
            // again, it starts the new tip's delay, so that a pointer that comes to rest at
            // once still gets its tip.
            MSG m{};
            m.hwnd = m_hWnd;
            m.message = WM_MOUSEMOVE;
            m.lParam = MAKELPARAM(pt.x, pt.y);
            m.pt = pt;
            ::ClientToScreen(m_hWnd, &m.pt);
            tooltip_->RelayEvent(&m);
        }
    } else if (tipId_.dwHi) {
        tipId_ = TIPID();
        tooltip_->ClearTip();
    }
}

bool SHostWnd::MoveFocus(bool forward) {
    if (!root_) return false;
    std::vector<SWindow*> order;
    std::function<void(SWindow*)> collect = [&](SWindow* w) {
        // Collects in depth-first pre-order; a hidden or disabled parent excludes its whole
        // subtree.
        if (!w->IsVisible() || w->IsDisabled()) return;
        if (w->IsFocusable()) order.push_back(w);
        for (SWindow* c : w->GetChildren()) collect(c);
    };
    collect(root_);
    if (order.empty()) return false;
    SWindow* cur = SWindow::GetWindowFromSwnd(focus_);
    auto it = std::find(order.begin(), order.end(), cur);
    size_t n = order.size(), next;
    if (it == order.end()) next = forward ? 0 : n - 1;
    else next = (static_cast<size_t>(it - order.begin()) + (forward ? 1 : n - 1)) % n;
    order[next]->SetFocus();
    return true;
}

void SHostWnd::RouteMouse(UINT msg, UINT flags, CPoint pt, short wheel) {
    if (!root_) return;
    // The layout runs before the hit test so it sees current positions.
    UpdateLayoutNow();
    SWND hit = root_->SwndFromPoint(pt);
    if (capture_) {
        // While an element holds the capture, only it can be hovered.
        SWindow* cap = SWindow::GetWindowFromSwnd(capture_);
        UpdateHover(cap && cap->GetWindowRect().PtInRect(pt) ? capture_ : 0, flags, pt);
    } else if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        UpdateHover(hit, flags, pt);
    }
    if (msg == WM_MOUSEMOVE) {
        ptLast_ = pt;
        UpdateToolTip(pt);
        OnUpdateCursor();
    }
    // A captured element gets every button message, wherever the mouse is.
    SWND target = capture_ ? capture_ : hit;
    if (msg == WM_MOUSEWHEEL) {
        // The wheel goes to the element under the mouse and bubbles until one scrolls.
        for (SWindow* w = SWindow::GetWindowFromSwnd(hit); w; w = w->GetParent()) {
            // A disabled element is skipped, and the wheel goes on to its parent.
            if (w->IsDisabled(TRUE)) continue;
            BOOL h = FALSE;
            w->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(flags), static_cast<WORD>(wheel)),
                            MAKELPARAM(pt.x, pt.y), &h);
            if (h) break;
        }
        return;
    }
    SWindow* w = SWindow::GetWindowFromSwnd(target);
    if (!w) {
        // A left click on empty space clears the element focus.
        if (msg == WM_LBUTTONDOWN) OnSetSwndFocus(0);
        return;
    }
    if (w->IsDisabled(TRUE)) return;
    w->SSendMessage(msg, flags, MAKELPARAM(pt.x, pt.y));
}

bool SHostWnd::HandleAccel(DWORD accel) {
    auto range = accels_.equal_range(accel);
    // The first registered element that is visible and enabled wins. AddRef keeps it alive if
    // OnAccelerator releases it.
    for (auto it = range.first; it != range.second; ++it) {
        SWindow* w = SWindow::GetWindowFromSwnd(it->second);
        if (!w || !w->IsVisible(TRUE) || w->IsDisabled(TRUE)) continue;
        w->AddRef();
        w->OnAccelerator();
        w->Release();
        return true;
    }
    return false;
}

DWORD SHostWnd::OnNativeDrag(int kind, CPoint pt, const std::vector<SStringW>* files, DWORD keyState) {
    if (!m_hWnd || !root_) return DROPEFFECT_NONE;
    UpdateLayoutNow();
    POINT sp = pt;
    ::ClientToScreen(m_hWnd, &sp);
    SWND target = 0;
    // kind 1 leaves no target and clears dragTarget_, kind 2 calls Drop, and kind 0 calls
    // DragOver. The target is the nearest ancestor of the hit that has a registered drop target; a
    // disabled host has no target.
    if (kind != 1 && enabled_) {
        for (SWindow* w = SWindow::GetWindowFromSwnd(root_->SwndFromPoint(pt, true)); w; w = w->GetParent())
            if (dropTargets_.count(w->GetSwnd())) {
                target = w->GetSwnd();
                break;
            }
    }
    DWORD effect = DROPEFFECT_NONE;
    FileListData data(files);
    // A new target means DragLeave for the old one and DragEnter for the new one, so a drop that
    // lands on a new target gets DragEnter before Drop. effect starts by allowing all three
    // effects, and the target narrows it.
    if (target != dragTarget_) {
        if (dragTarget_ && dropTargets_.count(dragTarget_)) {
            // The target is copied into SAutoRefPtr so it stays alive during the call.
            SAutoRefPtr<IDropTarget> t = dropTargets_[dragTarget_];
            t->DragLeave();
        }
        dragTarget_ = target;
        if (target) {
            SAutoRefPtr<IDropTarget> t = dropTargets_[target];
            effect = DROPEFFECT_COPY | DROPEFFECT_LINK | DROPEFFECT_MOVE;
            t->DragEnter(&data, keyState, sp, &effect);
        }
    } else if (target && kind == 0) {
        SAutoRefPtr<IDropTarget> t = dropTargets_[target];
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK | DROPEFFECT_MOVE;
        t->DragOver(keyState, sp, &effect);
    }
    if (kind == 2 && target) {
        SAutoRefPtr<IDropTarget> t = dropTargets_[target];
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK | DROPEFFECT_MOVE;
        t->Drop(&data, keyState, sp, &effect);
        dragTarget_ = 0;
    }
    if (kind == 1) dragTarget_ = 0;
    return effect;
}

// ---- container ----------------------------------------------------------------------------

void SHostWnd::OnSetSwndFocus(SWND swnd) {
    if (swnd == focus_) return;
    SWND old = focus_;
    focus_ = swnd;
    // The old element's kill-focus comes before the new one's set-focus, and each is told the
    // other's swnd.
    if (SWindow* w = SWindow::GetWindowFromSwnd(old)) w->SSendMessage(WM_KILLFOCUS, swnd);
    if (SWindow* w = SWindow::GetWindowFromSwnd(swnd)) w->SSendMessage(WM_SETFOCUS, old);
}

SWND SHostWnd::OnSetSwndCapture(SWND swnd) {
    // Answers the previous capture; the pointer grab follows whether any element holds the
    // capture.
    SWND old = capture_;
    capture_ = swnd;
    if (native_) native_->GrabPointer(swnd != 0);
    return old;
}

bool SHostWnd::OnReleaseSwndCapture() {
    // Answers false when nothing is captured.
    if (!capture_) return false;
    capture_ = 0;
    if (native_) native_->GrabPointer(false);
    return true;
}

void SHostWnd::CALLBACK_ElementTimer(HWND hWnd, UINT, UINT_PTR id, DWORD) {
    // Undoes ElementTimerId: flag|(5<<8)|3 gives swnd 5 and tid 3. WM_TIMER is sent only while the
    // element still belongs to this handle.
    SWND swnd = static_cast<SWND>((id & ~kElementTimerFlag) >> 8);
    char tid = static_cast<char>(id & 0xFF);
    if (SWindow* w = SWindow::GetWindowFromSwnd(swnd)) {
        if (w->GetHostHwnd() == hWnd) w->SSendMessage(WM_TIMER, static_cast<WPARAM>(static_cast<unsigned char>(tid)));
    }
}

bool SHostWnd::RegisterTimer(SWND swnd, char id, UINT elapse) {
    if (!m_hWnd) return false;
    // The id is fixed for each pair, so registering the same pair again reuses the timer id and
    // keeps one map entry.
    UINT_PTR tid = ElementTimerId(swnd, id);
    if (!::SetTimer(m_hWnd, tid, elapse, &SHostWnd::CALLBACK_ElementTimer)) return false;
    timers_[{swnd, id}] = tid;
    return true;
}

void SHostWnd::UnregisterTimer(SWND swnd, char id) {
    auto it = timers_.find({swnd, id});
    if (it == timers_.end()) return;
    ::KillTimer(m_hWnd, it->second);
    timers_.erase(it);
}

bool SHostWnd::RegisterDragDrop(SWND swnd, IDropTarget* target) {
    // Needs a live element and a non-null target; registering again replaces the old target.
    if (!target || !SWindow::GetWindowFromSwnd(swnd)) return false;
    dropTargets_[swnd] = target;
    return true;
}

bool SHostWnd::RevokeDragDrop(SWND swnd) { return dropTargets_.erase(swnd) > 0; }

void SHostWnd::RegisterAccel(DWORD accel, SWND swnd) {
    // The same pair is stored only once, while several elements may share one accelerator.
    auto range = accels_.equal_range(accel);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == swnd) return;
    accels_.emplace(accel, swnd);
}

void SHostWnd::UnregisterAccel(DWORD accel, SWND swnd) {
    auto range = accels_.equal_range(accel);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == swnd) {
            accels_.erase(it);
            return;
        }
}

void SHostWnd::OnUpdateCursor() {
    SStringW cursor;
    // The cursor comes from the captured element, else the hovered one, bubbling up to the nearest
    // ancestor that names a cursor at the last mouse point. The native side is told only when the
    // cursor changes.
    for (SWindow* w = SWindow::GetWindowFromSwnd(capture_ ? capture_ : hover_); w && cursor.empty(); w = w->GetParent())
        cursor = w->GetCursorAt(ptLast_);
    if (cursor != cursor_) {
        cursor_ = cursor;
        if (native_) native_->SetCursor(cursor);
    }
}

void SHostWnd::OnWindowDestroyed(SWND swnd) {
    // Clears every per-element reference to the destroyed swnd, so later routing, timers and
    // accelerators never reach it.
    if (focus_ == swnd) focus_ = 0;
    if (capture_ == swnd) OnReleaseSwndCapture();
    if (hover_ == swnd) hover_ = 0;
    if (dragTarget_ == swnd) dragTarget_ = 0;
    if (tipId_.dwHi == swnd) {
        tipId_ = TIPID();
        if (tooltip_) tooltip_->ClearTip();
    }
    dropTargets_.erase(swnd);
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first.first == swnd) {
            ::KillTimer(m_hWnd, it->second);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = accels_.begin(); it != accels_.end();) {
        if (it->second == swnd) it = accels_.erase(it);
        else ++it;
    }
}

void SHostWnd::OnLanguageChanged() {
    if (!root_) return;
    // The title is translated again, the language change goes to the whole tree, a relayout is
    // posted and the whole client area is repainted.
    if (native_) native_->SetTitle(TR(attr_.title, attr_.trCtx));
    root_->SDispatchMessage(UM_SETLANGUAGE);
    OnRequestLayout();
    OnInvalidate(GetClientRect());
}

}  // namespace SOUI
