#pragma once
// SWindow: an element of a host window's tree. Elements are created from XML by class name,
// take their attributes by name, lay out their children, paint themselves through the render
// target, receive mouse and keyboard messages from their host and fire events.
//
// Rectangles of elements are in the host window's client coordinates.
#include <cwchar>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/event.h"
#include "platform/kit/layout.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/render.h"
#include "platform/kit/skin.h"
#include "platform/kit/style.h"

namespace SOUI {

class SWindow;

// Kit-private messages to elements.
constexpr UINT UM_SETSCALE = 2024;     // wParam: the new scale in percent
constexpr UINT UM_SETLANGUAGE = 2025;  // the translator's language changed
constexpr UINT UM_UPDATEFONT = 2026;
// The input method's composition changed: wParam points at the SStringW being composed (empty
// when composition ends), lParam is the caret inside it.
constexpr UINT UM_IME_PREEDIT = 2027;

// Dialog codes: the keys an element takes itself before its host uses them (Tab moves the
// focus, Enter and Escape end dialogs).
enum : UINT {
    SC_WANTARROWS = 0x0001,
    SC_WANTTAB = 0x0002,
    SC_WANTRETURN = 0x0004,
    SC_WANTCHARS = 0x0008,  // text input (the input method works for the element)
    SC_WANTALLKEYS = 0xFFFF,
};

// What the host's tooltip shows for the element under the mouse.
struct SwndToolTipInfo {
    SWND swnd = 0;
    DWORD dwCookie = 0;  // tells apart several tips of one element (rows of a list)
    CRect rcTarget;
    SStringW strTip;
};

// ---- drag and drop ------------------------------------------------------------------------

// The files of a drop. HDROP points at one for DragQueryFileW.
struct DropFiles {
    std::vector<SStringW> paths;
};
using HDROP = DropFiles*;

// What is being dragged; only file lists are carried.
struct IDataObject {
    virtual ~IDataObject() = default;
    // The file list, or null when the data holds none.
    virtual HDROP GetHDrop() = 0;
};

struct IDropTarget : public IObjRef {
    virtual HRESULT DragEnter(IDataObject* data, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
    virtual HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
};

// ---- the host side of a window tree -------------------------------------------------------

struct ISwndContainer {
    virtual ~ISwndContainer() = default;
    virtual HWND GetHostHwnd() = 0;
    virtual void OnInvalidate(const CRect& rc) = 0;
    // A layout change is pending; the host lays the tree out before it next paints.
    virtual void OnRequestLayout() = 0;
    virtual bool OnFireEvent(EventArgs& evt) = 0;

    virtual SWND GetFocus() = 0;
    virtual void OnSetSwndFocus(SWND swnd) = 0;
    virtual SWND OnGetSwndCapture() = 0;
    virtual SWND OnSetSwndCapture(SWND swnd) = 0;
    virtual bool OnReleaseSwndCapture() = 0;
    virtual SWND GetHover() = 0;

    virtual bool RegisterTimer(SWND swnd, char id, UINT elapse) = 0;
    virtual void UnregisterTimer(SWND swnd, char id) = 0;

    virtual bool RegisterDragDrop(SWND swnd, IDropTarget* target) = 0;
    virtual bool RevokeDragDrop(SWND swnd) = 0;

    // Keyboard accelerators that fire an element's command.
    virtual void RegisterAccel(DWORD accel, SWND swnd) = 0;
    virtual void UnregisterAccel(DWORD accel, SWND swnd) = 0;

    virtual SStringW GetTranslatorContext() = 0;
    virtual void OnUpdateCursor() = 0;
    virtual void OnWindowDestroyed(SWND swnd) = 0;
    // Where the focused element's caret is (host client coordinates), for the input method.
    virtual void OnUpdateImeCaret(const CRect& rc) {}
    // The host window fills the screen or a screen edge (maximised, tiled): elements at its
    // corners are drawn with square corners.
    virtual bool IsEdgeToEdge() { return false; }
};

// ---- class names --------------------------------------------------------------------------

// Declares the XML class name of an element class and its class test, which answers true for
// its own name and then for the names of its bases.
#define SOUI_CLASS_NAME(theclass, baseclass, classname)                       \
public:                                                                       \
    static const wchar_t* GetClassName() { return classname; }                \
    const wchar_t* GetObjectClass() const override { return classname; }      \
    bool IsClass(const wchar_t* name) const override {                        \
        return std::wcscmp(name, classname) == 0 || baseclass::IsClass(name); \
    }

// Accelerator keys: virtual key in the low word, modifiers above.
enum : DWORD { ACCEL_SHIFT = 0x10000, ACCEL_CTRL = 0x20000, ACCEL_ALT = 0x40000 };
// "ctrl+a", "esc", "enter", "n", "f1"; 0 when it cannot be read.
DWORD ParseAccelerator(const SStringW& text);

// InsertChild position: in front of every child.
inline SWindow* const ICWND_FIRST = reinterpret_cast<SWindow*>(static_cast<std::uintptr_t>(-1));

// GetWindow codes.
enum { GSW_FIRSTCHILD = 0, GSW_LASTCHILD, GSW_PREVSIBLING, GSW_NEXTSIBLING, GSW_PARENT, GSW_OWNER };

class SWindow : public TObjRefImpl<IObjRef> {
public:
    static const wchar_t* GetClassName() { return L"window"; }
    virtual const wchar_t* GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(const wchar_t* name) const { return std::wcscmp(name, L"window") == 0; }

    SWindow();
    ~SWindow() override;
    // Looks an element up by its handle (null when it is gone).
    static SWindow* GetWindowFromSwnd(SWND swnd);

    // ---- identity ----
    SWND GetSwnd() const { return swnd_; }
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    const SStringW& GetName() const { return name_; }
    void SetName(const SStringW& name) { name_ = name; }
    ULONG_PTR GetUserData() const { return userData_; }
    ULONG_PTR SetUserData(ULONG_PTR data) { return std::exchange(userData_, data); }

    // ---- tree ----
    SWindow* GetParent() const { return parent_; }
    SWindow* GetRoot() const;
    SWindow* GetWindow(int code) const;
    int GetChildrenCount() const { return static_cast<int>(children_.size()); }
    const std::vector<SWindow*>& GetChildren() const { return children_; }
    SWindow* GetChild(int id) const;  // direct child with that id
    // Inserts at the end (or after `after`, or first for ICWND_FIRST); takes ownership of the
    // creator's reference.
    void InsertChild(SWindow* child, SWindow* after = nullptr);
    bool RemoveChild(SWindow* child);
    // Destroys the child: it and its subtree get WM_DESTROY and are released.
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    bool IsDescendant(const SWindow* ancestor) const;

    // Children from XML: every element of `node` (an "include" element is replaced by the
    // children of the layout it names). Answers whether all were created.
    bool CreateChildren(pugi::xml_node node);
    // From XML text, e.g. L"<text class=\"x\"/>"; answers the last element created.
    SWindow* CreateChildren(const wchar_t* xml);

    SWindow* FindChildByID(int id, int nDeep = -1) const;
    SWindow* FindChildByName(const SStringW& name, int nDeep = -1) const;
    template <class T>
    T* FindChildByName2(const SStringW& name, int nDeep = -1) const {
        SWindow* w = FindChildByName(name, nDeep);
        return w && w->IsClass(T::GetClassName()) ? static_cast<T*>(w) : nullptr;
    }
    template <class T>
    T* FindChildByID2(int id, int nDeep = -1) const {
        SWindow* w = FindChildByID(id, nDeep);
        return w && w->IsClass(T::GetClassName()) ? static_cast<T*>(w) : nullptr;
    }
    // First descendant, depth first in child order, that satisfies the test.
    SWindow* FindChildIf(const std::function<bool(SWindow*)>& test, int nDeep = -1) const;
    SWindow* FindChildByClass(const wchar_t* className, int nDeep = -1) const;
    SWindow* FindChildByText(const SStringW& text, int nDeep = -1) const;
    SWindow* FindChildByToolTip(const SStringW& tip, int nDeep = -1) const;

    SWindow* GetOwner() const { return owner_ ? owner_ : parent_; }
    void SetOwner(SWindow* owner) { owner_ = owner; }

    ISwndContainer* GetContainer() const { return container_; }
    void SetContainer(ISwndContainer* c);
    HWND GetHostHwnd() const { return container_ ? container_->GetHostHwnd() : nullptr; }

    // ---- attributes ----
    // S_OK handled (the element repainted or relaid itself out when not loading), S_FALSE
    // handled with nothing to update, E_FAIL unknown attribute, E_INVALIDARG bad value.
    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE);
    HRESULT SetAttribute(const wchar_t* name, const wchar_t* value, BOOL bLoading = FALSE) {
        return SetAttribute(SStringW(name), SStringW(value), bLoading);
    }
    // The last value given for an attribute (as written), empty when never set.
    SStringW GetAttribute(const SStringW& name) const;
    // Applies the style class, then the element's attributes, then creates its children.
    virtual BOOL InitFromXml(pugi::xml_node node);

    // ---- text ----
    SStringW GetWindowText(BOOL bRawText = FALSE) const;
    virtual void SetWindowText(const SStringW& text);
    SStringW GetToolTipText() const;
    void SetToolTipText(const SStringW& text);

    // ---- state ----
    DWORD GetState() const { return state_; }
    // Answers the old state; fires the state-changed event when it changes.
    DWORD ModifyState(DWORD add, DWORD remove, BOOL bUpdate = FALSE);
    BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
    virtual void SetCheck(BOOL bCheck);
    BOOL IsDisabled(BOOL bCheckParent = FALSE) const;
    void EnableWindow(BOOL bEnable, BOOL bUpdate = FALSE);
    BOOL IsVisible(BOOL bCheckParent = FALSE) const;
    void SetVisible(BOOL bVisible, BOOL bUpdate = FALSE);
    BOOL IsMsgTransparent() const { return msgTransparent_; }
    BOOL IsFocusable() const { return focusable_; }
    // SC_* flags of the keys the element takes itself.
    virtual UINT OnGetDlgCode() const { return 0; }
    // The tip to show at pt (host client coordinates); false when the element has none.
    virtual bool OnUpdateToolTip(CPoint pt, SwndToolTipInfo& info) const;
    // The cursor to show at pt; empty leaves the choice to the parent.
    virtual SStringW GetCursorAt(CPoint pt) const { return style_.cursor; }

    // ---- geometry and layout ----
    CRect GetWindowRect() const { return rcWindow_; }
    void GetWindowRect(LPRECT prc) const { *prc = rcWindow_; }
    // The window rectangle less the style's margin.
    virtual CRect GetClientRect() const;
    void GetClientRect(LPRECT prc) const { *prc = GetClientRect(); }
    // The client rectangle less the padding: where children and text go.
    virtual CRect GetChildrenLayoutRect() const;
    void Move(const CRect& rc);
    void Move(int x, int y, int cx = -1, int cy = -1);
    // Moves the element and its subtree by an offset without laying anything out again
    // (scrolling rows whose size does not change).
    void ShiftWindow(int dx, int dy);
    SLayoutParam& GetLayoutParam() { return layoutParam_; }
    const SLayoutParam& GetLayoutParam() const { return layoutParam_; }
    LayoutType GetLayoutType() const { return layoutType_; }
    int GetLayoutGravity() const { return childGravity_; }
    int GetLayoutInterval() const { return interval_; }
    // Asks for a new layout before the next paint; a window that wraps its content asks its
    // parent as well.
    void RequestRelayout();
    bool IsLayoutDirty() const { return layoutDirty_; }
    // Lays out the dirty parts of this subtree now.
    void UpdateLayout();
    // Positions the children inside the current rectangle.
    virtual void UpdateChildrenPosition();
    // The size this element wants; -1 dimensions of its parent mean "unbounded". Derived
    // elements override it for their own content.
    virtual CSize GetDesiredSize(int nParentWid, int nParentHei);
    // The element's scale in percent (set on the root by the host and passed down).
    int GetScale() const { return scale_; }
    // Finds the deepest visible, enabled-or-not element at pt (host client coordinates);
    // message-transparent elements are passed through unless asked for.
    virtual SWND SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent = false);
    SWindow* HitTest(CPoint pt, bool bIncludeMsgTransparent = false) {
        return GetWindowFromSwnd(SwndFromPoint(pt, bIncludeMsgTransparent));
    }

    // ---- painting ----
    void Invalidate();
    void InvalidateRect(const CRect& rc);
    void Update();
    // Paints this element and its children (the host calls it on the root).
    void RedrawRegion(IRenderTarget* rt);
    // Called with the render target prepared (font, colour) around OnPaint; derived classes
    // and the hooks below may add drawing.
    virtual void BeforePaint(IRenderTarget* rt);
    virtual void AfterPaint(IRenderTarget* rt);
    using PaintHook = std::function<void(SWindow*, IRenderTarget*)>;
    void SetPaintHooks(PaintHook before, PaintHook after) {
        beforePaintHook_ = std::move(before);
        afterPaintHook_ = std::move(after);
    }
    ISkinObj* GetBkgndSkin() const { return bkgndSkin_; }
    SwndStyle& GetStyle() { return style_; }
    const SwndStyle& GetStyle() const { return style_; }
    // The style's round corners, square for an element at a corner of an edge-to-edge host.
    CPoint DrawnRound() const;
    // Text format (DT_*) from the style.
    UINT GetTextAlign() const { return style_.GetTextAlign(); }
    // Draws text with the element's font and colour in the current state.
    void DrawText(IRenderTarget* rt, const SStringW& text, CRect rc, UINT format);
    // Measures text in the element's font.
    CSize MeasureText(const SStringW& text, int maxWidth = -1) const;

    // ---- timers, focus, capture ----
    BOOL SetTimer(char id, UINT elapse);
    void KillTimer(char id);
    void SetFocus();
    void KillFocus();
    BOOL IsFocused() const;
    SWND SetCapture();
    BOOL ReleaseCapture();

    // ---- events ----
    SEventSet* GetEventSet() { return &evtSet_; }
    template <class... A>
    int subscribeEvent(A&&... a) {
        return evtSet_.subscribeEvent(std::forward<A>(a)...);
    }
    // To the own subscribers, then (bubbling, while unhandled) the owner chain and the host.
    virtual BOOL FireEvent(EventArgs& evt);
    BOOL FireCommand();
    BOOL FireCtxMenu(CPoint pt);

    // ---- messages ----
    LRESULT SSendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0, BOOL* pbMsgHandled = nullptr);
    // To this element and every descendant.
    void SDispatchMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0);
    // The element's message map: answers whether it handled the message.
    virtual BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult);
    void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
    BOOL IsMsgHandled() const { return msgHandled_; }
    // The element's accelerator key was pressed.
    virtual void OnAccelerator() { FireCommand(); }

protected:
    // Message handlers; the map marks a message handled before calling one, a handler may
    // call SetMsgHandled(FALSE) to decline it.
    virtual int OnCreate(void*) { return 0; }
    virtual void OnDestroy();
    virtual void OnPaint(IRenderTarget* rt);
    virtual void OnNcPaint(IRenderTarget* rt);
    virtual void OnSize(UINT nType, CSize size);
    virtual void OnLButtonDown(UINT nFlags, CPoint pt);
    virtual void OnLButtonUp(UINT nFlags, CPoint pt);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint pt);
    virtual void OnRButtonDown(UINT nFlags, CPoint pt);
    virtual void OnRButtonUp(UINT nFlags, CPoint pt) { SetMsgHandled(FALSE); }
    virtual void OnMouseMove(UINT nFlags, CPoint pt) { SetMsgHandled(FALSE); }
    virtual void OnMouseHover(UINT nFlags, CPoint pt);
    virtual void OnMouseLeave();
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { SetMsgHandled(FALSE); }
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) { SetMsgHandled(FALSE); }
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) { SetMsgHandled(FALSE); }
    virtual void OnSetFocus(SWND wndOld);
    virtual void OnKillFocus(SWND wndFocus);
    virtual void OnTimer(char id) { SetMsgHandled(FALSE); }
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnEnable(BOOL bEnable, UINT nStatus) {}
    virtual BOOL OnSetCursor(const CPoint& pt);
    virtual void OnScaleChanged(int scale);
    virtual void OnLanguageChanged();
    virtual void OnStateChanged(DWORD oldState, DWORD newState);

    // Attribute chain for derived classes: answer E_FAIL for names they do not know, after
    // trying their base class.
    bool NeedsRelayoutFor(const SStringW& lowerName) const;
    void TranslateTexts();
    void ApplyClass(const SStringW& className);
    void UpdateAccel(DWORD accel);
    SWindow* CreateChildFromXml(pugi::xml_node node);

    // Paint helpers.
    void PaintBackground(IRenderTarget* rt, const CRect& rc);
    int StateIndex() const { return StateIndex4(state_); }

    SWND swnd_ = 0;
    int id_ = 0;
    SStringW name_;
    ULONG_PTR userData_ = 0;
    SWindow* parent_ = nullptr;
    SWindow* owner_ = nullptr;
    std::vector<SWindow*> children_;
    ISwndContainer* container_ = nullptr;

    SStringW textRaw_, text_;
    SStringW tipRaw_, tip_;
    SStringW trCtx_;
    std::map<SStringW, SStringW> attrs_;

    DWORD state_ = WndState_Normal;
    bool msgTransparent_ = false;
    bool focusable_ = false;
    bool clipClient_ = false;
    bool destroying_ = false;
    DWORD accel_ = 0;

    CRect rcWindow_;
    SLayoutParam layoutParam_;
    LayoutType layoutType_ = LAYOUT_ANCHOR;
    int childGravity_ = G_Undefined;
    int interval_ = 0;
    bool layoutDirty_ = true;
    int scale_ = 100;

    SwndStyle style_;
    SAutoRefPtr<ISkinObj> bkgndSkin_;
    SAutoRefPtr<ISkinObj> ncSkin_;
    PaintHook beforePaintHook_, afterPaintHook_;

    SEventSet evtSet_;
    BOOL msgHandled_ = TRUE;

    friend class SLayoutEngine;
};

// Win32-style handle of a drop for the file names of a drop.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, wchar_t* buf, UINT cch);

}  // namespace SOUI
