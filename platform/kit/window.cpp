/*
 * Implements the element tree: each SWindow gets a process-wide SWND number registered for lookup,
 * holds references to its children, and takes attributes from XML or SetAttribute. Changes to
 * text, visibility, scale or layout attributes mark layout dirty up through wrap-content parents
 * and ask the container for a pass, which UpdateLayout carries out through SLayoutEngine.
 * RedrawRegion paints the tree recursively under per-element clips. Messages go through
 * SSendMessage to the On* handlers of ProcessSwndMessage, and events fire on the element, then
 * bubble to its owner or to the container.
 */
#include "platform/kit/window.h"

#include <cstring>
#include <cwctype>
#include <unordered_map>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {
namespace {

// Maps every live SWND to its window; the constructor adds the entry and the destructor erases it,
// so looking up a destroyed SWND gives null.
std::unordered_map<SWND, SWindow*>& Registry() {
    static std::unordered_map<SWND, SWindow*> m;
    return m;
}
// Incremented before use, so the first SWND is 1 and 0 stays free to mean no window.
SWND g_nextSwnd = 0;

// A render target on a 1x1 bitmap, created once and kept for the life of the process, used only to
// measure text.
IRenderTarget& MeasureTarget() {
    static IRenderTarget* rt = [] {
        IBitmap* b = IBitmap::Create(1, 1);
        auto* t = new IRenderTarget(b);
        b->Release();
        return t;
    }();
    return *rt;
}

// Resolves an id attribute in three steps: the standard dialog names first, then a whole decimal
// number, then the application's Name2ID table; it gives 0 when there is no application.
int ParseId(const SStringW& v) {
    static const std::pair<const wchar_t*, int> kIds[] = {{L"IDOK", IDOK},       {L"IDCANCEL", IDCANCEL},
                                                          {L"IDCLOSE", IDCLOSE}, {L"IDYES", IDYES},
                                                          {L"IDNO", IDNO},       {L"IDHELP", IDHELP}};
    for (auto& [n, id] : kIds)
        if (v == n) return id;
    wchar_t* end = nullptr;
    long n = std::wcstol(v.c_str(), &end, 10);
    // end must have moved and reached the terminator, so "42" gives 42 while empty text or "42a"
    // fall through to Name2ID.
    if (end != v.c_str() && *end == 0) return static_cast<int>(n);
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->Name2ID(v) : 0;
}

}  // namespace

// Parses text like "Ctrl+Shift+F5" case-insensitively into a virtual key ORed with ACCEL_* bits.
// Any unknown token makes the whole result 0, as does text with modifiers but no key. When several
// keys appear, the last one wins.
DWORD ParseAccelerator(const SStringW& textIn) {
    SStringW text = textIn;
    text.Trim().MakeLower();
    if (text.empty()) return 0;
    DWORD mods = 0;
    UINT vk = 0;
    size_t start = 0;
    // The <= bound lets the token after the final '+' be read, after which start passes the end. A
    // trailing or doubled '+' yields an empty token, which is rejected.
    while (start <= text.size()) {
        size_t end = text.find(L'+', start);
        if (end == SStringW::npos) end = text.size();
        SStringW k = text.substr(start, end - start);
        k.Trim();
        if (k == L"ctrl" || k == L"control") mods |= ACCEL_CTRL;
        else if (k == L"shift") mods |= ACCEL_SHIFT;
        else if (k == L"alt") mods |= ACCEL_ALT;
        else if (k == L"esc" || k == L"escape") vk = VK_ESCAPE;
        else if (k == L"enter" || k == L"return") vk = VK_RETURN;
        else if (k == L"space") vk = VK_SPACE;
        else if (k == L"tab") vk = VK_TAB;
        else if (k == L"back" || k == L"backspace") vk = VK_BACK;
        else if (k == L"del" || k == L"delete") vk = VK_DELETE;
        else if (k == L"ins" || k == L"insert") vk = VK_INSERT;
        else if (k == L"home") vk = VK_HOME;
        else if (k == L"end") vk = VK_END;
        else if (k == L"up") vk = VK_UP;
        else if (k == L"down") vk = VK_DOWN;
        else if (k == L"left") vk = VK_LEFT;
        else if (k == L"right") vk = VK_RIGHT;
        else if (k.size() >= 2 && k[0] == L'f' && std::iswdigit(k[1])) {
            // Only F1 to F12 count; "f13" or "f0" leaves vk unchanged instead of failing the
            // parse.
            int n = static_cast<int>(std::wcstol(k.c_str() + 1, nullptr, 10));
            if (n >= 1 && n <= 12) vk = VK_F1 + static_cast<UINT>(n - 1);
        } else if (k.size() == 1 && (std::iswalnum(k[0]))) {
            // Letters are upper-cased, so 'a' maps to the virtual key 'A'; digits keep their own
            // codes.
            vk = static_cast<UINT>(std::towupper(k[0]));
        } else {
            return 0;
        }
        start = end + 1;
    }
    return vk ? (vk | mods) : 0;
}

// Index 0xFFFFFFFF returns the file count and an out-of-range index returns 0. A null buffer or
// zero size returns the path length without its terminator. Otherwise up to cch-1 characters are
// copied and terminated, and the count copied is returned.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, wchar_t* buf, UINT cch) {
    if (!hDrop) return 0;
    if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(hDrop->paths.size());
    if (iFile >= hDrop->paths.size()) return 0;
    const SStringW& p = hDrop->paths[iFile];
    if (!buf || cch == 0) return static_cast<UINT>(p.size());
    UINT n = std::min<UINT>(static_cast<UINT>(p.size()), cch - 1);
    std::wmemcpy(buf, p.c_str(), n);
    buf[n] = 0;
    return n;
}

// ---- life -------------------------------------------------------------------------------

SWindow::SWindow() {
    swnd_ = ++g_nextSwnd;
    Registry()[swnd_] = this;
    // Scale is a percentage applied as value*scale_/100, so 100 leaves sizes as given.
    scale_ = 100;
}

// Children are released rather than sent WM_DESTROY, and their parent link is cleared first so
// they no longer reach back into this object.
SWindow::~SWindow() {
    Registry().erase(swnd_);
    for (SWindow* c : children_) {
        c->parent_ = nullptr;
        c->Release();
    }
    children_.clear();
}

SWindow* SWindow::GetWindowFromSwnd(SWND swnd) {
    auto it = Registry().find(swnd);
    return it == Registry().end() ? nullptr : it->second;
}

// ---- tree -------------------------------------------------------------------------------

SWindow* SWindow::GetRoot() const {
    const SWindow* w = this;
    while (w->parent_) w = w->parent_;
    return const_cast<SWindow*>(w);
}

// Siblings are found by a linear search of the parent's child list, so a window without a parent
// has none.
SWindow* SWindow::GetWindow(int code) const {
    switch (code) {
        case GSW_FIRSTCHILD:
            return children_.empty() ? nullptr : children_.front();
        case GSW_LASTCHILD:
            return children_.empty() ? nullptr : children_.back();
        case GSW_PARENT:
            return parent_;
        case GSW_OWNER:
            return GetOwner();
        case GSW_PREVSIBLING:
        case GSW_NEXTSIBLING: {
            if (!parent_) return nullptr;
            auto& sib = parent_->children_;
            auto it = std::find(sib.begin(), sib.end(), this);
            if (code == GSW_PREVSIBLING) return it == sib.begin() ? nullptr : *(it - 1);
            return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
        }
    }
    return nullptr;
}

SWindow* SWindow::GetChild(int id) const {
    for (SWindow* c : children_)
        if (c->id_ == id) return c;
    return nullptr;
}

// Pushes the container down the whole subtree, then registers this element's accelerator with the
// new container.
void SWindow::SetContainer(ISwndContainer* c) {
    container_ = c;
    for (SWindow* ch : children_) ch->SetContainer(c);
    if (accel_ && c) c->RegisterAccel(accel_, swnd_);
}

// The tree holds the child from here on: the destructor and DestroyChild release it. after may be
// ICWND_FIRST for the front or a present sibling to insert behind it; anything else, including
// null or a missing sibling, appends at the end.
void SWindow::InsertChild(SWindow* child, SWindow* after) {
    if (!child) return;
    child->parent_ = this;
    auto it = children_.end();
    if (after == ICWND_FIRST) it = children_.begin();
    else if (after && (it = std::find(children_.begin(), children_.end(), after)) != children_.end()) ++it;
    children_.insert(it, child);
    // A new child adopts this element's container and scale, with the scale dispatched through its
    // whole subtree by UM_SETSCALE.
    if (child->container_ != container_) child->SetContainer(container_);
    if (child->scale_ != scale_) child->SDispatchMessage(UM_SETSCALE, static_cast<WPARAM>(scale_));
    RequestRelayout();
}

// Unlinks the child without releasing it, so the caller gets back the reference the tree held.
bool SWindow::RemoveChild(SWindow* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return false;
    children_.erase(it);
    child->parent_ = nullptr;
    InvalidateRect(child->rcWindow_);
    RequestRelayout();
    return true;
}

// WM_DESTROY handlers may change the child list, so the child is searched for again before it is
// erased and the tree's reference is released.
bool SWindow::DestroyChild(SWindow* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return false;
    InvalidateRect(child->rcWindow_);
    child->SSendMessage(WM_DESTROY);
    it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
    child->parent_ = nullptr;
    child->Release();
    RequestRelayout();
    return true;
}

// Destroys from the back; each call removes exactly the child it is given, so the loop ends when
// the list is empty.
void SWindow::DestroyAllChildren() {
    while (!children_.empty()) DestroyChild(children_.back());
}

// Strict ancestry: a window is never its own descendant.
bool SWindow::IsDescendant(const SWindow* ancestor) const {
    for (const SWindow* w = parent_; w; w = w->parent_)
        if (w == ancestor) return true;
    return false;
}

// Inserting before InitFromXml gives the child its parent, container and scale before its
// attributes and its own children are read.
SWindow* SWindow::CreateChildFromXml(pugi::xml_node node) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return nullptr;
    SWindow* child = app->CreateWindowByName(S_CA2W(node.name()));
    if (!child) return nullptr;
    InsertChild(child);
    child->InitFromXml(node);
    return child;
}

bool SWindow::CreateChildren(pugi::xml_node node) {
    bool all = true;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // Uses the loaded document's root element when it has no include root; a failed load marks
        // the result false, but the remaining siblings are still created.
        if (std::strcmp(c.name(), "include") == 0) {
            // The named layout's root ("include") lends its children to this element.
            pugi::xml_document doc;
            SApplication* app = SApplication::getSingletonPtr();
            if (app && app->LoadXmlDocument(doc, S_CA2W(c.attribute("src").as_string()))) {
                pugi::xml_node root = doc.child("include");
                if (!root) root = doc.document_element();
                // The recursive call comes first, so an include is still processed after an
                // earlier failure.
                all = CreateChildren(root) && all;
            } else {
                all = false;
            }
            continue;
        }
        if (!CreateChildFromXml(c)) {
            // Non-window elements (item lists, styles of composite controls) belong to the
            // element that reads them; only registered classes become children.
            SApplication* app = SApplication::getSingletonPtr();
            if (app && app->GetFactory().HasFactory(S_CA2W(c.name()), Window)) all = false;
        }
    }
    return all;
}

// Parses a wide XML fragment and creates a child for each top-level element. Returns the last
// child created, or null on a parse error or when none was created.
SWindow* SWindow::CreateChildren(const wchar_t* xml) {
    pugi::xml_document doc;
    std::string u = S_CW2A(SStringW(xml));
    if (!doc.load_buffer(u.data(), u.size())) return nullptr;
    SWindow* last = nullptr;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (SWindow* w = CreateChildFromXml(c)) last = w;
    }
    return last;
}

// All direct children are tested before descending, and then each child's subtree is searched in
// order. nDeep 1 checks only direct children, a negative value searches without limit, and 0 finds
// nothing.
SWindow* SWindow::FindChildIf(const std::function<bool(SWindow*)>& test, int nDeep) const {
    if (nDeep == 0) return nullptr;
    for (SWindow* c : children_)
        if (test(c)) return c;
    for (SWindow* c : children_)
        if (SWindow* f = c->FindChildIf(test, nDeep < 0 ? -1 : nDeep - 1)) return f;
    return nullptr;
}

SWindow* SWindow::FindChildByID(int id, int nDeep) const {
    return FindChildIf([id](SWindow* w) { return w->id_ == id; }, nDeep);
}

SWindow* SWindow::FindChildByName(const SStringW& name, int nDeep) const {
    // An empty name never matches, so unnamed elements cannot be found by it.
    if (name.empty()) return nullptr;
    return FindChildIf([&name](SWindow* w) { return w->name_ == name; }, nDeep);
}

SWindow* SWindow::FindChildByClass(const wchar_t* className, int nDeep) const {
    return FindChildIf([className](SWindow* w) { return w->IsClass(className); }, nDeep);
}

SWindow* SWindow::FindChildByText(const SStringW& text, int nDeep) const {
    return FindChildIf([&text](SWindow* w) { return w->text_ == text || w->textRaw_ == text; }, nDeep);
}

SWindow* SWindow::FindChildByToolTip(const SStringW& tip, int nDeep) const {
    return FindChildIf([&tip](SWindow* w) { return w->tip_ == tip || w->tipRaw_ == tip; }, nDeep);
}

// ---- attributes -------------------------------------------------------------------------

void SWindow::ApplyClass(const SStringW& className) {
    // Copies each attribute of the named style onto this element as during loading, skipping the
    // style's own name; an unknown class does nothing.
    pugi::xml_node style = SStylePoolMgr::getSingleton().GetStyle(className);
    if (!style) return;
    for (pugi::xml_attribute a = style.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.name(), "name") == 0) continue;
        SetAttribute(S_CA2W(a.name()), S_CA2W(a.value()), TRUE);
    }
}

// Swaps the registration with the container, so only the current accelerator stays registered.
void SWindow::UpdateAccel(DWORD accel) {
    if (accel_ && container_) container_->UnregisterAccel(accel_, swnd_);
    accel_ = accel;
    if (accel_ && container_) container_->RegisterAccel(accel_, swnd_);
}

// Only the text attribute can change this element's size, and only when a dimension wraps its
// content.
bool SWindow::NeedsRelayoutFor(const SStringW& name) const {
    return name == L"text" && (layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent());
}

// Lower-cases the name, resolves the value through ResolveString, stores it in attrs_ and then
// applies it. Outside loading it requests layout or repaint as the attribute needs; during loading
// both are left to the relayout at the end of InitFromXml. Unknown names fall through to the
// layout parameters and then to the style. E_INVALIDARG from either is returned, and a name that
// neither knows is removed from attrs_ again with E_FAIL.
HRESULT SWindow::SetAttribute(const SStringW& nameIn, const SStringW& valueIn, BOOL bLoading) {
    SStringW name = nameIn;
    name.MakeLower();
    SApplication* app = SApplication::getSingletonPtr();
    SStringW value = app ? app->ResolveString(valueIn) : valueIn;
    attrs_[name] = value;
    bool relayout = false, repaint = true;

    if (name == L"name") {
        name_ = value;
        // An explicit id wins whichever attribute comes first, because a name fills id_ only while
        // it is still 0.
        if (!id_ && app) id_ = app->Name2ID(name_);
        repaint = false;
    } else if (name == L"id") {
        id_ = ParseId(value);
        repaint = false;
    } else if (name == L"text") {
        textRaw_ = value;
        // "\n" written in an attribute starts a new line.
        textRaw_.Replace(L"\\n", L"\n");
        TranslateTexts();
        relayout = layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent();
    } else if (name == L"tip" || name == L"tooltip" || name == L"tiptext") {
        tipRaw_ = value;
        TranslateTexts();
        repaint = false;
    } else if (name == L"trctx") {
        trCtx_ = value;
        TranslateTexts();
    } else if (name == L"class") {
        ApplyClass(value);
        relayout = true;
    } else if (name == L"skin" || name == L"bkgnd") {
        bkgndSkin_ = GETSKIN(value);
        relayout = layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent();
    } else if (name == L"ncskin") {
        ncSkin_ = GETSKIN(value);
    } else if (name == L"visible" || name == L"show") {
        // While loading, visibility is only a state bit, with no messages, relayout or event;
        // afterwards SetVisible performs the full change. The early return skips the common
        // repaint step.
        if (bLoading) {
            if (ParseBool(value)) state_ &= ~WndState_Invisible;
            else state_ |= WndState_Invisible;
        } else {
            SetVisible(ParseBool(value), TRUE);
        }
        return S_OK;
    } else if (name == L"enable") {
        if (bLoading) {
            if (ParseBool(value)) state_ &= ~WndState_Disable;
            else state_ |= WndState_Disable;
        } else {
            EnableWindow(ParseBool(value), TRUE);
        }
        return S_OK;
    } else if (name == L"checked" || name == L"check") {
        if (bLoading) {
            if (ParseBool(value)) state_ |= WndState_Check;
            else state_ &= ~WndState_Check;
        } else {
            SetCheck(ParseBool(value));
        }
        return S_OK;
    } else if (name == L"data") {
        userData_ = static_cast<ULONG_PTR>(std::wcstol(value.c_str(), nullptr, 10));
        repaint = false;
    } else if (name == L"msgtransparent") {
        msgTransparent_ = ParseBool(value);
        repaint = false;
    } else if (name == L"focusable") {
        focusable_ = ParseBool(value);
        repaint = false;
    } else if (name == L"clipclient") {
        clipClient_ = ParseBool(value);
    } else if (name == L"accel") {
        UpdateAccel(ParseAccelerator(value));
        repaint = false;
    } else if (name == L"layout") {
        SStringW v = value;
        v.MakeLower();
        layoutType_ = v == L"vbox" ? LAYOUT_VBOX : v == L"hbox" ? LAYOUT_HBOX : LAYOUT_ANCHOR;
        relayout = true;
    } else if (name == L"gravity") {
        childGravity_ = ParseGravity(value);
        relayout = true;
    } else if (name == L"interval") {
        interval_ = SLayoutSize::fromString(value).toPixelSize(scale_);
        relayout = true;
    } else {
        // S_OK means a layout parameter took the attribute; any other result except E_INVALIDARG
        // passes it on to the style.
        HRESULT hr = layoutParam_.SetAttribute(name, value);
        if (hr == E_INVALIDARG) return hr;
        if (hr == S_OK) {
            relayout = true;
        } else {
            bool styleRelayout = false;
            hr = style_.SetAttribute(name, value, &styleRelayout);
            if (hr == E_INVALIDARG) return hr;
            if (hr != S_OK) {
                attrs_.erase(name);
                return E_FAIL;
            }
            relayout = styleRelayout;
        }
    }
    if (!bLoading) {
        if (relayout) RequestRelayout();
        if (repaint) Invalidate();
    }
    return S_OK;
}

SStringW SWindow::GetAttribute(const SStringW& nameIn) const {
    SStringW name = nameIn;
    name.MakeLower();
    auto it = attrs_.find(name);
    return it == attrs_.end() ? SStringW() : it->second;
}

// Applies the class style first so the element's own attributes override it. Then come the
// remaining attributes, the element text, WM_CREATE, the children, the init-finish event and a
// relayout request, in that order.
BOOL SWindow::InitFromXml(pugi::xml_node node) {
    if (!node) return FALSE;
    if (pugi::xml_attribute cls = node.attribute("class")) ApplyClass(S_CA2W(cls.value()));
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.name(), "class") == 0) continue;
        SetAttribute(S_CA2W(a.name()), S_CA2W(a.value()), TRUE);
    }
    // Element text (<text>hello</text>) is the window text.
    if (textRaw_.empty()) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                SStringW t = S_CA2W(c.value());
                t.Trim();
                if (!t.empty()) {
                    textRaw_ = t;
                    TranslateTexts();
                }
                break;
            }
    }
    SSendMessage(WM_CREATE);
    CreateChildren(node);
    EventSwndInitFinish evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    RequestRelayout();
    return TRUE;
}

// The element's own context wins; otherwise the container's context is used, and with neither the
// context stays empty.
void SWindow::TranslateTexts() {
    SStringW ctx = trCtx_;
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    text_ = TR(textRaw_, ctx);
    tip_ = TR(tipRaw_, ctx);
}

// ---- text -------------------------------------------------------------------------------

SStringW SWindow::GetWindowText(BOOL bRawText) const { return bRawText ? textRaw_ : text_; }

void SWindow::SetWindowText(const SStringW& text) {
    textRaw_ = text;
    TranslateTexts();
    if (layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent()) RequestRelayout();
    Invalidate();
}

SStringW SWindow::GetToolTipText() const { return tip_; }

void SWindow::SetToolTipText(const SStringW& text) {
    tipRaw_ = text;
    TranslateTexts();
}

// ---- state ------------------------------------------------------------------------------

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL bUpdate) {
    // Adds before removing, so a bit passed in both ends up cleared. Returns the old state; the
    // state-change event and repaint happen only when some bit actually changed.
    DWORD old = state_;
    state_ = (state_ | add) & ~remove;
    if (state_ != old) {
        OnStateChanged(old, state_);
        if (bUpdate) Update();
        else Invalidate();
    }
    return old;
}

void SWindow::OnStateChanged(DWORD oldState, DWORD newState) {
    EventSwndStateChanged evt(this);
    evt.dwOldState = oldState;
    evt.dwNewState = newState;
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::SetCheck(BOOL bCheck) {
    if (bCheck) ModifyState(WndState_Check, 0, TRUE);
    else ModifyState(0, WndState_Check, TRUE);
}

BOOL SWindow::IsDisabled(BOOL bCheckParent) const {
    if (state_ & WndState_Disable) return TRUE;
    if (bCheckParent)
        for (SWindow* p = parent_; p; p = p->parent_)
            if (p->state_ & WndState_Disable) return TRUE;
    return FALSE;
}

void SWindow::EnableWindow(BOOL bEnable, BOOL bUpdate) {
    // Enabling or disabling also drops the hover and pressed states, and WM_ENABLE is sent even
    // when the state did not change.
    if (bEnable) ModifyState(0, WndState_Disable | WndState_Hover | WndState_PushDown, bUpdate);
    else ModifyState(WndState_Disable, WndState_Hover | WndState_PushDown, bUpdate);
    SSendMessage(WM_ENABLE, bEnable ? 1 : 0);
}

BOOL SWindow::IsVisible(BOOL bCheckParent) const {
    if (state_ & WndState_Invisible) return FALSE;
    if (bCheckParent)
        for (SWindow* p = parent_; p; p = p->parent_)
            if (p->state_ & WndState_Invisible) return FALSE;
    return TRUE;
}

void SWindow::SetVisible(BOOL bVisible, BOOL bUpdate) {
    // Compares only the element's own flag, so showing an element under a hidden parent still
    // clears its flag and proceeds.
    if (bool(IsVisible()) == bool(bVisible)) return;
    SSendMessage(WM_SHOWWINDOW, bVisible ? 1 : 0);
    // An element that goes away leaves its area to be repainted.
    InvalidateRect(rcWindow_);
    if (bVisible) ModifyState(0, WndState_Invisible, bUpdate);
    else ModifyState(WndState_Invisible, WndState_Hover | WndState_PushDown, bUpdate);
    if (parent_) parent_->RequestRelayout();
    EventSwndVisibleChanged evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::OnShowWindow(BOOL bShow, UINT) {
    if (!bShow && container_) {
        // A hidden element cannot keep the focus or the mouse capture.
        if (container_->GetFocus() == swnd_ || (container_->GetFocus() && GetWindowFromSwnd(container_->GetFocus()) &&
                                                GetWindowFromSwnd(container_->GetFocus())->IsDescendant(this)))
            container_->OnSetSwndFocus(0);
        if (container_->OnGetSwndCapture() == swnd_) container_->OnReleaseSwndCapture();
    }
}

// ---- geometry ---------------------------------------------------------------------------

CRect SWindow::GetClientRect() const {
    // The margin also sets the border width drawn in OnNcPaint, so the client area is the window
    // minus the margin, and children sit further inside the padding.
    CRect rc = rcWindow_;
    rc.DeflateRect(style_.GetMargin(scale_));
    return rc;
}

CRect SWindow::GetChildrenLayoutRect() const {
    CRect rc = GetClientRect();
    rc.DeflateRect(style_.GetPadding(scale_));
    return rc;
}

// Normalizes the rectangle and returns early when it is unchanged and layout is clean. Both the
// old and new areas are invalidated, WM_SIZE is sent only when the size changes, and children are
// always laid out again.
void SWindow::Move(const CRect& rcIn) {
    CRect rc = rcIn;
    rc.NormalizeRect();
    if (rc == rcWindow_ && !layoutDirty_) return;
    bool resized = rc.Size() != rcWindow_.Size();
    if (rc != rcWindow_) {
        InvalidateRect(rcWindow_);
        rcWindow_ = rc;
        InvalidateRect(rcWindow_);
    }
    // E.g. moving 0,0,100,50 to 10,10,110,60 keeps 100x50, so no WM_SIZE is sent, yet the children
    // are still repositioned.
    if (resized) SSendMessage(WM_SIZE, 0, MAKELPARAM(rc.Width(), rc.Height()));
    UpdateChildrenPosition();
}

// Offsets this element and its whole subtree without invalidating, sending messages or requesting
// layout.
void SWindow::ShiftWindow(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    rcWindow_.OffsetRect(dx, dy);
    for (SWindow* c : children_) c->ShiftWindow(dx, dy);
}

bool SWindow::OnUpdateToolTip(CPoint, SwndToolTipInfo& info) const {
    if (tip_.empty()) return false;
    info.swnd = swnd_;
    info.dwCookie = 0;
    info.rcTarget = rcWindow_;
    info.strTip = tip_;
    return true;
}

// A negative width or height keeps the current one, e.g. Move(5,5,-1,20) keeps the present width.
void SWindow::Move(int x, int y, int cx, int cy) {
    if (cx < 0) cx = rcWindow_.Width();
    if (cy < 0) cy = rcWindow_.Height();
    Move(CRect(x, y, x + cx, y + cy));
}

void SWindow::OnSize(UINT, CSize size) {
    EventSwndSize evt(this);
    evt.szWnd = size;
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::RequestRelayout() {
    layoutDirty_ = true;
    SWindow* w = this;
    // Whoever places this element must place it again; up the tree while sizes follow
    // content.
    while (SWindow* p = w->parent_) {
        p->layoutDirty_ = true;
        const SLayoutParam& lp = p->layoutParam_;
        bool wraps = lp.width.isWrapContent() || lp.height.isWrapContent();
        // A parent of fixed size still re-places its children but keeps its own size, so the
        // ancestors above it stay clean.
        if (!wraps) break;
        w = p;
    }
    if (container_) container_->OnRequestLayout();
}

// A dirty element lays out its children, which recurses; a clean one only passes the call down to
// reach dirty descendants. The child list is copied because layout may change it.
void SWindow::UpdateLayout() {
    if (layoutDirty_) {
        UpdateChildrenPosition();
        return;
    }
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
}

void SWindow::UpdateChildrenPosition() {
    layoutDirty_ = false;
    SLayoutEngine::LayoutChildren(this);
    // Children whose rectangles did not move still lay out their own dirty parts.
    for (SWindow* c : std::vector<SWindow*>(children_)) c->UpdateLayout();
}

// Measures content inside the margin and padding: children through SLayoutEngine in the space left
// after those, and text wrapped at that width when the alignment has DT_WORDBREAK and a width is
// known, taking the larger per axis. With no children and no text, a background skin gives the
// scaled skin size without margin or padding, e.g. a 20x10 skin at scale 150 gives 30x15.
CSize SWindow::GetDesiredSize(int nParentWid, int nParentHei) {
    CRect mg = style_.GetMargin(scale_), pad = style_.GetPadding(scale_);
    int extraW = mg.left + mg.right + pad.left + pad.right, extraH = mg.top + mg.bottom + pad.top + pad.bottom;
    int availW = layoutParam_.width.isSpecifiedSize() ? layoutParam_.width.toPixelSize(scale_) : nParentWid;
    int availH = layoutParam_.height.isSpecifiedSize() ? layoutParam_.height.toPixelSize(scale_) : nParentHei;
    CSize content;
    if (!children_.empty())
        content = SLayoutEngine::MeasureChildren(this, availW < 0 ? -1 : std::max(0, availW - extraW),
                                                 availH < 0 ? -1 : std::max(0, availH - extraH));
    if (!text_.empty()) {
        UINT fmt = GetTextAlign();
        int wrapAt = (fmt & DT_WORDBREAK) && availW > 0 ? std::max(1, availW - extraW) : -1;
        CSize t = MeasureText(text_, wrapAt);
        content.cx = std::max(content.cx, t.cx);
        content.cy = std::max(content.cy, t.cy);
    }
    if (children_.empty() && text_.empty() && bkgndSkin_) {
        CSize s = bkgndSkin_->GetSkinSize();
        return CSize(s.cx * scale_ / 100, s.cy * scale_ / 100);
    }
    return CSize(content.cx + extraW, content.cy + extraH);
}

// A point outside this rectangle misses the whole subtree. Children are tested last-first, so the
// topmost wins. A message-transparent element lets hits through unless asked otherwise, though its
// children can still be hit; a miss returns 0.
SWND SWindow::SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent) {
    if (!IsVisible() || !rcWindow_.PtInRect(pt)) return 0;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (SWND s = (*it)->SwndFromPoint(pt, bIncludeMsgTransparent)) return s;
    if (msgTransparent_ && !bIncludeMsgTransparent) return 0;
    return swnd_;
}

// ---- painting ---------------------------------------------------------------------------

void SWindow::Invalidate() { InvalidateRect(rcWindow_); }

void SWindow::InvalidateRect(const CRect& rc) {
    // Skips empty rectangles and elements hidden themselves or through an ancestor, and does
    // nothing before a container is set.
    if (container_ && !rc.IsRectEmpty() && IsVisible(TRUE)) container_->OnInvalidate(rc);
}

void SWindow::Update() { Invalidate(); }

void SWindow::BeforePaint(IRenderTarget* rt) {
    int i = StateIndex();
    rt->SetFont(style_.GetFont(i), scale_);
    rt->SetTextColor(style_.GetTextColor(i));
}

void SWindow::AfterPaint(IRenderTarget*) {}

// Paints this element and its subtree under a clip of its rectangle, rounded when DrawnRound asks
// for it, and inside an alpha layer when the style's alpha is not 255. Hidden, empty or
// out-of-clip elements are skipped; checking only the element's own visibility is enough because a
// hidden parent already stops the recursion.
void SWindow::RedrawRegion(IRenderTarget* rt) {
    if (!IsVisible() || rcWindow_.IsRectEmpty()) return;
    CRect clip = rt->GetClipBox();
    if ((clip & rcWindow_).IsRectEmpty()) return;
    // The extra reference keeps the element alive if a paint handler or hook releases it.
    AddRef();
    CPoint round = DrawnRound();
    if (round.x > 0 || round.y > 0) rt->PushClipRoundRect(rcWindow_, round);
    else rt->PushClipRect(rcWindow_);
    bool layer = style_.alpha != 0xFF;
    if (layer) rt->PushLayer(style_.alpha);

    // Font, scale and colour are saved so that settings made by BeforePaint and the handlers do
    // not leak into siblings.
    FontDesc oldFont = rt->GetFont();
    int oldScale = rt->GetFontScale();
    COLORREF oldColor = rt->GetTextColor();
    BeforePaint(rt);
    if (beforePaintHook_) beforePaintHook_(this, rt);
    // Painting order: the border and nc skin, then WM_PAINT for background and text, then the
    // children, then the after hooks on top.
    OnNcPaint(rt);
    SSendMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt));
    if (!children_.empty()) {
        if (clipClient_) rt->PushClipRect(GetClientRect());
        for (SWindow* c : std::vector<SWindow*>(children_)) c->RedrawRegion(rt);
        if (clipClient_) rt->PopClip();
    }
    if (afterPaintHook_) afterPaintHook_(this, rt);
    AfterPaint(rt);
    rt->SetFont(oldFont, oldScale);
    rt->SetTextColor(oldColor);

    if (layer) rt->PopLayer();
    rt->PopClip();
    Release();
}

// In edge-to-edge containers, an element touching both a side edge and the top or bottom edge of
// the root is drawn square; all other cases keep the style's rounding.
CPoint SWindow::DrawnRound() const {
    CPoint round = style_.GetRound(scale_);
    if ((round.x <= 0 && round.y <= 0) || !container_ || !container_->IsEdgeToEdge()) return round;
    const SWindow* root = this;
    while (root->parent_) root = root->parent_;
    const CRect& outer = root->rcWindow_;
    const bool left = rcWindow_.left <= outer.left, right = rcWindow_.right >= outer.right;
    const bool top = rcWindow_.top <= outer.top, bottom = rcWindow_.bottom >= outer.bottom;
    if ((left || right) && (top || bottom)) return CPoint(0, 0);
    return round;
}

void SWindow::PaintBackground(IRenderTarget* rt, const CRect& rc) {
    int i = StateIndex();
    COLORREF bg = style_.GetBkColor(i);
    CPoint round = DrawnRound();
    if (bg != CR_INVALID) {
        if (round.x > 0 || round.y > 0) rt->FillRoundRect(rc, round, bg);
        else rt->FillSolidRect(rc, bg);
    }
    if (bkgndSkin_) {
        // With 8 or more skin states and the element checked, the state index is shifted by 4,
        // e.g. index 1 becomes 5, and an ignored state becomes 4.
        DWORD st = bkgndSkin_->IgnoreState() ? 0 : static_cast<DWORD>(i);
        if ((state_ & WndState_Check) && bkgndSkin_->GetStates() >= 8) st += 4;
        bkgndSkin_->Draw(rt, rc, st);
    }
}

void SWindow::OnNcPaint(IRenderTarget* rt) {
    CRect mg = style_.GetMargin(scale_);
    if (ncSkin_) ncSkin_->Draw(rt, rcWindow_, static_cast<DWORD>(StateIndex()));
    // A border is drawn only when a colour is set and some margin is non-zero. Its width is the
    // largest margin side and at least 1, e.g. margins 1,2,1,3 give width 3.
    if (style_.crBorder != CR_INVALID && (mg.left || mg.top || mg.right || mg.bottom)) {
        int w = std::max(1, static_cast<int>(std::max({mg.left, mg.top, mg.right, mg.bottom})));
        CPoint round = DrawnRound();
        if (round.x > 0 || round.y > 0) rt->DrawRoundRect(rcWindow_, round, style_.crBorder, w);
        else rt->DrawRectangle(rcWindow_, style_.crBorder, w);
    }
}

void SWindow::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (!text_.empty()) DrawText(rt, text_, GetChildrenLayoutRect(), GetTextAlign());
}

void SWindow::DrawText(IRenderTarget* rt, const SStringW& text, CRect rc, UINT format) {
    rt->DrawText(text, rc, format);
}

// Uses the shared measuring target with the font of the element's current state and its scale;
// maxWidth is the wrap width from GetDesiredSize, or -1 when there is none.
CSize SWindow::MeasureText(const SStringW& text, int maxWidth) const {
    IRenderTarget& rt = MeasureTarget();
    rt.SetFont(style_.GetFont(StateIndex()), scale_);
    return rt.MeasureText(text, maxWidth);
}

// ---- timers, focus, capture -------------------------------------------------------------

BOOL SWindow::SetTimer(char id, UINT elapse) { return container_ && container_->RegisterTimer(swnd_, id, elapse); }

// Timers, focus and capture are held by the container and keyed by SWND; without a container these
// calls do nothing or report FALSE or 0.
void SWindow::KillTimer(char id) {
    if (container_) container_->UnregisterTimer(swnd_, id);
}

void SWindow::SetFocus() {
    if (container_) container_->OnSetSwndFocus(swnd_);
}

void SWindow::KillFocus() {
    if (container_ && container_->GetFocus() == swnd_) container_->OnSetSwndFocus(0);
}

BOOL SWindow::IsFocused() const { return container_ && container_->GetFocus() == swnd_; }

SWND SWindow::SetCapture() { return container_ ? container_->OnSetSwndCapture(swnd_) : 0; }

BOOL SWindow::ReleaseCapture() { return container_ && container_->OnReleaseSwndCapture(); }

void SWindow::OnSetFocus(SWND) {
    Invalidate();
    EventSetFocus evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SWindow::OnKillFocus(SWND) {
    Invalidate();
    EventKillFocus evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
}

// ---- events -----------------------------------------------------------------------------

BOOL SWindow::FireEvent(EventArgs& evt) {
    // A muted event set stops the event here, with no bubbling. The element is kept alive by
    // AddRef while handlers run. An unhandled bubbling event goes to the owner, or to the
    // container when there is no owner, but never while the element is being destroyed.
    if (evtSet_.isMuted()) return FALSE;
    AddRef();
    evtSet_.FireEvent(evt);
    BOOL result = evt.handled != 0;
    if (!result && evt.bubbleUp && !destroying_) {
        if (SWindow* owner = GetOwner()) result = owner->FireEvent(evt);
        else if (container_) result = container_->OnFireEvent(evt);
    }
    Release();
    return result;
}

BOOL SWindow::FireCommand() {
    EventCmd evt(this);
    return FireEvent(evt);
}

BOOL SWindow::FireCtxMenu(CPoint pt) {
    EventCtxMenu evt(this);
    evt.pt = pt;
    FireEvent(evt);
    // Returns whether a handler cancelled the menu rather than whether the event was handled;
    // OnRButtonDown treats FALSE as unhandled.
    return evt.bCancel;
}

// ---- messages ---------------------------------------------------------------------------

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL* pbMsgHandled) {
    AddRef();
    // The flag is saved and restored so that a nested SSendMessage from a handler does not
    // overwrite the outer message's handled state.
    BOOL saved = msgHandled_;
    LRESULT result = 0;
    BOOL handled = ProcessSwndMessage(msg, wp, lp, result);
    msgHandled_ = saved;
    if (pbMsgHandled) *pbMsgHandled = handled;
    Release();
    return result;
}

// Sends to this element first, then recurses over a copy of the child list, so handlers that add
// or remove children do not disturb the walk.
void SWindow::SDispatchMessage(UINT msg, WPARAM wp, LPARAM lp) {
    AddRef();
    SSendMessage(msg, wp, lp);
    for (SWindow* c : std::vector<SWindow*>(children_)) c->SDispatchMessage(msg, wp, lp);
    Release();
}

// Marks the message handled before dispatch; the default case and handlers clear it with
// SetMsgHandled(FALSE), and wheel and cursor messages count as handled only with a non-zero
// result.
BOOL SWindow::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    SetMsgHandled(TRUE);
    CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    UINT flags = static_cast<UINT>(wp);
    switch (msg) {
        case WM_CREATE:
            lResult = OnCreate(reinterpret_cast<void*>(lp));
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_PAINT:
            OnPaint(reinterpret_cast<IRenderTarget*>(wp));
            break;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wp), CSize(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, pt);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, pt);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, pt);
            break;
        case WM_RBUTTONDOWN:
            OnRButtonDown(flags, pt);
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(flags, pt);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(flags, pt);
            break;
        case WM_MOUSEHOVER:
            OnMouseHover(flags, pt);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_MOUSEWHEEL:
            lResult = OnMouseWheel(LOWORD(wp), static_cast<short>(HIWORD(wp)), pt);
            if (!lResult) SetMsgHandled(FALSE);
            break;
        case WM_KEYDOWN:
            OnKeyDown(flags, LOWORD(static_cast<std::uintptr_t>(lp)), HIWORD(static_cast<std::uintptr_t>(lp)));
            break;
        case WM_KEYUP:
            OnKeyUp(flags, LOWORD(static_cast<std::uintptr_t>(lp)), HIWORD(static_cast<std::uintptr_t>(lp)));
            break;
        case WM_CHAR:
            OnChar(flags, LOWORD(static_cast<std::uintptr_t>(lp)), HIWORD(static_cast<std::uintptr_t>(lp)));
            break;
        case WM_SETFOCUS:
            OnSetFocus(static_cast<SWND>(wp));
            break;
        case WM_KILLFOCUS:
            OnKillFocus(static_cast<SWND>(wp));
            break;
        case WM_TIMER:
            OnTimer(static_cast<char>(wp));
            break;
        case WM_SHOWWINDOW:
            OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp));
            break;
        case WM_ENABLE:
            OnEnable(static_cast<BOOL>(wp), static_cast<UINT>(lp));
            break;
        case WM_SETCURSOR:
            lResult = OnSetCursor(pt);
            if (!lResult) SetMsgHandled(FALSE);
            break;
        case UM_SETSCALE:
            OnScaleChanged(static_cast<int>(wp));
            break;
        case UM_SETLANGUAGE:
            OnLanguageChanged();
            break;
        default:
            SetMsgHandled(FALSE);
            break;
    }
    return IsMsgHandled();
}

// Sets destroying_ first so that events fired during teardown do not bubble. Each child gets
// WM_DESTROY before its link and the tree's reference are dropped; then the accelerator is
// unregistered and the container is told the SWND is gone.
void SWindow::OnDestroy() {
    destroying_ = true;
    EventSwndDestroy evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    for (SWindow* c : std::vector<SWindow*>(children_)) {
        c->SSendMessage(WM_DESTROY);
        c->parent_ = nullptr;
        c->Release();
    }
    children_.clear();
    if (accel_ && container_) container_->UnregisterAccel(accel_, swnd_);
    if (container_) container_->OnWindowDestroyed(swnd_);
}

// A press captures the mouse and sets the pushed state; only focusable elements take the focus.
void SWindow::OnLButtonDown(UINT, CPoint) {
    if (focusable_) SetFocus();
    SetCapture();
    ModifyState(WndState_PushDown, 0, TRUE);
}

void SWindow::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // A release without a matching press here only releases capture, and a release outside the
    // rectangle clears the pressed state without firing a command.
    if (!(state_ & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    if (!rcWindow_.PtInRect(pt)) return;
    // Any element with an id or a name reports a click as a command.
    if (id_ || !name_.empty()) FireCommand();
}

// A double click counts as a second press, so the button-up that follows fires the command again.
void SWindow::OnLButtonDblClk(UINT flags, CPoint pt) { OnLButtonDown(flags, pt); }

void SWindow::OnRButtonDown(UINT, CPoint pt) {
    if (!FireCtxMenu(pt)) SetMsgHandled(FALSE);
}

void SWindow::OnMouseHover(UINT, CPoint) {
    ModifyState(WndState_Hover, 0, TRUE);
    EventSwndMouseHover evt(this);
    FireEvent(evt);
}

void SWindow::OnMouseLeave() {
    ModifyState(0, WndState_Hover, TRUE);
    EventSwndMouseLeave evt(this);
    FireEvent(evt);
}

BOOL SWindow::OnMouseWheel(UINT, short, CPoint) { return FALSE; }

BOOL SWindow::OnSetCursor(const CPoint&) { return FALSE; }

// An unchanged scale does nothing; otherwise sizes are recomputed through a relayout and the
// element is repainted.
void SWindow::OnScaleChanged(int scale) {
    if (scale == scale_) return;
    scale_ = scale;
    RequestRelayout();
    Invalidate();
}

// Texts are translated again for the new language, and because their size may change, layout is
// requested.
void SWindow::OnLanguageChanged() {
    TranslateTexts();
    RequestRelayout();
    Invalidate();
}

}  // namespace SOUI
