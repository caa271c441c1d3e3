#pragma once
// Host windows: a native window (GTK, or an in-memory surface when headless) that holds one
// element tree, routes input to it, paints it and answers Win32-shaped window calls. Its
// handle is a window of the message core, so PostMessage/SendMessage reach its message map.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/host_attr.h"
#include "platform/kit/msgloop.h"
#include "platform/kit/root_window.h"
#include "platform/kit/tool_tip.h"
#include "platform/kit/window.h"

namespace pressa::kit {
class NativeWindow;
// Opens the GTK display once; false when there is none.
bool InitGtkHost();
}  // namespace pressa::kit

namespace SOUI {

// Kit-private host messages (below WM_USER, so that application message maps never see them
// as their own).
constexpr UINT UM_HOST_LAYOUT = 0x03F0;
constexpr UINT UM_MODAL_HOOK = 0x03F1;

class SHostWnd : public ISwndContainer {
public:
    // resName: the layout, "LAYOUT:name" (a name alone is a LAYOUT).
    explicit SHostWnd(const wchar_t* resName = nullptr);
    ~SHostWnd() override;
    SHostWnd(const SHostWnd&) = delete;
    SHostWnd& operator=(const SHostWnd&) = delete;

    // The host behind a window handle, or null.
    static SHostWnd* FromHwnd(HWND hWnd);
    // The host window activated last (null when none is active).
    static HWND GetActiveHwnd();

    // Creates the native window (hidden) and builds the tree from the layout during
    // WM_CREATE. A zero size takes the layout's size.
    HWND Create(HWND hOwner, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy);
    HWND Create(HWND hOwner = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0);
    BOOL DestroyWindow();

    HWND m_hWnd = nullptr;

    SWindow* GetRoot() const { return root_; }
    SWindow* FindChildByName(const SStringW& name, int nDeep = -1) const {
        return root_ ? root_->FindChildByName(name, nDeep) : nullptr;
    }
    template <class T>
    T* FindChildByName2(const SStringW& name, int nDeep = -1) const {
        return root_ ? root_->FindChildByName2<T>(name, nDeep) : nullptr;
    }
    SWindow* FindChildByID(int id, int nDeep = -1) const { return root_ ? root_->FindChildByID(id, nDeep) : nullptr; }
    template <class T>
    T* FindChildByID2(int id, int nDeep = -1) const {
        return root_ ? root_->FindChildByID2<T>(id, nDeep) : nullptr;
    }
    SHostWndAttr& GetHostAttr() { return attr_; }
    const SStringW& GetResName() const { return resName_; }
    void SetResName(const SStringW& res) { resName_ = res; }

    // Builds host attributes and tree from the layout's top element; a non-zero width or
    // height replaces the layout's own.
    virtual BOOL InitFromXml(pugi::xml_node xmlNode, int nWidth = 0, int nHeight = 0);

    // ---- the message map ----
    // Derived classes handle what they need and pass the rest to their base class.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0);
    void SetMsgHandled(BOOL b) { msgHandled_ = b; }
    BOOL IsMsgHandled() const { return msgHandled_; }
    // Events that bubbled out of the tree; answer whether handled.
    virtual BOOL _HandleEvent(EventArgs* pEvt) { return FALSE; }
    virtual SMessageLoop* GetMsgLoop();

    // ---- window calls (also reachable through the Win32-shaped functions) ----
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL bRepaint = TRUE);
    BOOL MoveWindow(const RECT& rc, BOOL bRepaint = TRUE) {
        return MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, bRepaint);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags);
    // Centres over the owner (or the given window), kept inside the work area.
    void CenterWindow(HWND hWndCenter = nullptr);
    // The layout's minimum size at `scale`, each side no larger than the work area's: on a
    // screen too small for the minimum the window may still fit.
    CSize MinSizeAt(int scale) const;
    // `size` with each side no larger than the work area's.
    CSize FitToWorkArea(CSize size) const;
    CRect GetWindowRect() const;
    BOOL GetWindowRect(LPRECT prc) const {
        *prc = GetWindowRect();
        return TRUE;
    }
    CRect GetClientRect() const;
    BOOL GetClientRect(LPRECT prc) const {
        *prc = GetClientRect();
        return TRUE;
    }
    BOOL SetWindowText(const SStringW& text);
    SStringW GetWindowText() const { return attr_.title; }
    BOOL EnableWindow(BOOL bEnable);
    BOOL IsWindowEnabled() const { return enabled_; }
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessage(m_hWnd, msg, wp, lp); }
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return ::PostMessage(m_hWnd, msg, wp, lp); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    HWND GetOwner() const { return owner_; }
    DWORD GetStyle() const { return style_; }
    DWORD GetExStyle() const { return exStyle_; }
    void ModifyStyle(DWORD remove, DWORD add);
    void ModifyStyleEx(DWORD remove, DWORD add);
    // Whole-window opacity (layered windows).
    void SetWindowAlpha(BYTE alpha);
    BYTE GetWindowAlpha() const { return windowAlpha_; }
    void SetActiveWindow();
    void BringToTop();

    // Per-window scale in percent: the tree is laid out again for it.
    void SetScale(int scale);
    int GetScale() const;

    // The tooltip that the host tells about tips (not owned; null for none).
    IToolTip* GetToolTip() const { return tooltip_; }
    void SetToolTip(IToolTip* tip) { tooltip_ = tip; }

    // Starts moving the window with the mouse (caption press) at a client point.
    void BeginMove(CPoint ptClient);
    // For a resizable host: which border a client point lies on (the host's "margin"):
    // 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
    // 7 bottom-right; -1 inside or not resizable.
    int HitTestResizeEdge(CPoint ptClient) const;

    // ---- painting ----
    // Lays out what is pending and paints the whole window into a new bitmap.
    IBitmap* RenderToBitmap();
    bool Snapshot(const std::string& utf8PngPath);
    // Paints the tree on a cairo context (hosts call it from their draw handlers).
    void PaintTo(IRenderTarget* rt, const CRect& rcDirty);
    void UpdateLayoutNow();

    // ---- input from the native window (client coordinates) ----
    void OnNativeMouse(UINT msg, UINT flags, CPoint pt, short wheelDelta = 0);
    void OnNativeMouseLeave();
    // Answers whether something took the key.
    bool OnNativeKey(UINT vk, DWORD modifiers, bool down);
    void OnNativeChar(wchar_t ch);
    // Text from the input method: committed text arrives as characters; the text being
    // composed goes to the focused element.
    void OnNativeImeCommit(const SStringW& text);
    void OnNativeImePreedit(const SStringW& text, int cursor);
    // Whether the focused element takes text (the input method is then active).
    bool WantsTextInput() const;
    // Moves the focus to the next (or previous) focusable element; false when there is none.
    bool MoveFocus(bool forward);
    // A popup (drop-down list, menu) rather than a normal window.
    virtual bool IsPopupWindow() const { return false; }
    // The window was moved or sized from outside (the user dragging it): WM_MOVING/WM_SIZING
    // with the new rectangle, then WM_MOVE/WM_SIZE.
    void OnNativeResized(int cx, int cy);
    void OnNativeMoved(int x, int y);
    void OnNativeClose();
    void OnNativeActivate(bool active);
    // The window manager changed the window's state (the user minimised it from the task
    // bar, restored it, maximised it with a double click or tiled it against a screen edge):
    // the host's state follows, so that its own ShowWindow calls keep working.
    void OnNativeState(bool iconic, bool maximized, bool tiled);
    // The window manager mapped the window: it is not minimised, whether or not the state
    // change was reported (a restore that comes before the minimise's state change is read
    // reports nothing).
    void OnNativeMapped();
    // Maximised or tiled: the window meets the screen's edges, so it draws no shadow frame
    // and no round outer corners.
    bool IsEdgeToEdge() override { return edgeToEdge_; }
    // Drag and drop: kind 0 enter/over, 1 leave, 2 drop. Answers the effect.
    DWORD OnNativeDrag(int kind, CPoint ptClient, const std::vector<SStringW>* files, DWORD keyState);

    // ---- ISwndContainer ----
    HWND GetHostHwnd() override { return m_hWnd; }
    void OnInvalidate(const CRect& rc) override;
    void OnRequestLayout() override;
    bool OnFireEvent(EventArgs& evt) override { return _HandleEvent(&evt) != FALSE; }
    SWND GetFocus() override { return focus_; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND OnGetSwndCapture() override { return capture_; }
    SWND OnSetSwndCapture(SWND swnd) override;
    bool OnReleaseSwndCapture() override;
    SWND GetHover() override { return hover_; }
    bool RegisterTimer(SWND swnd, char id, UINT elapse) override;
    void UnregisterTimer(SWND swnd, char id) override;
    bool RegisterDragDrop(SWND swnd, IDropTarget* target) override;
    bool RevokeDragDrop(SWND swnd) override;
    void RegisterAccel(DWORD accel, SWND swnd) override;
    void UnregisterAccel(DWORD accel, SWND swnd) override;
    SStringW GetTranslatorContext() override { return attr_.trCtx; }
    void OnUpdateCursor() override;
    void OnWindowDestroyed(SWND swnd) override;
    void OnUpdateImeCaret(const CRect& rc) override;

    // The application tells every host about a language change.
    void OnLanguageChanged();
    pressa::kit::NativeWindow* GetNative() const { return native_.get(); }

protected:
    virtual int OnCreate(LPCREATESTRUCT lpCreate);
    virtual void OnDestroy();
    // What the host does with a message nobody handled.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // Called for each host message after the map; the window may be gone already.
    virtual void OnFinalMessage(HWND hWnd) {}

    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    void RouteMouse(UINT msg, UINT flags, CPoint pt, short wheel);
    void UpdateHover(SWND hit, UINT flags, CPoint pt);
    void UpdateToolTip(CPoint pt);
    bool HandleAccel(DWORD accel);
    void ApplyNativeStyle();
    void ApplyShow(int nCmdShow);
    void UpdateEdgeToEdge();
    static void CALLBACK_ElementTimer(HWND, UINT, UINT_PTR, DWORD);

    SStringW resName_;
    SHostWndAttr attr_;
    SRootWindow* root_ = nullptr;
    std::unique_ptr<pressa::kit::NativeWindow> native_;
    HWND owner_ = nullptr;
    DWORD style_ = 0, exStyle_ = 0;
    bool enabled_ = true;
    BYTE windowAlpha_ = 0xFF;
    BOOL msgHandled_ = TRUE;
    bool layoutPosted_ = false;
    bool creating_ = false;
    CRect windowRect_;
    CRect normalRect_;
    bool visible_ = false;
    bool iconic_ = false;
    bool zoomed_ = false;
    bool tiled_ = false;
    bool edgeToEdge_ = false;
    // The layout's own frame of the root (its padding and skin), given back when the window
    // leaves the screen's edges.
    SStringW framePadding_, frameSkin_;

    SWND focus_ = 0, capture_ = 0, hover_ = 0;
    CPoint ptLast_{-1, -1};
    std::map<std::pair<SWND, char>, UINT_PTR> timers_;
    std::map<SWND, SAutoRefPtr<IDropTarget>> dropTargets_;
    SWND dragTarget_ = 0;
    std::multimap<DWORD, SWND> accels_;
    IToolTip* tooltip_ = nullptr;
    TIPID tipId_;
    SStringW cursor_;

    friend class SHostDialog;
};

}  // namespace SOUI
