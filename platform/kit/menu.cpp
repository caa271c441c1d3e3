/*
 * Turns menu XML into a popup window and runs it modally until it closes. SMenuEx keeps the menu
 * as an XML document, which is loaded from a resource or XML text or built with AppendMenu and
 * AppendSeparator, and check and enable changes edit it. TrackPopupMenu builds an SMenuExPopup
 * layout from that document, sizes and places it in the monitor's work area, and runs a nested
 * message loop. Items post WM_COMMAND to the popup, which forwards it to OnItemChosen; that
 * records the id and closes the popup, and OnClosed quits the loop. After the loop the popup is
 * destroyed, and the chosen id is returned or posted to the owner.
 */
#include "platform/kit/menu.h"

#include <cstring>

#include "platform/kit/app.h"
#include "platform/kit/native.h"
#include "platform/kit/strconv.h"
#include "platform/kit/winapi.h"

namespace SOUI {
namespace {

// Posted to the popup so the pending track hook runs inside the menu's own message loop.
constexpr UINT UM_MENU_HOOK = 0x03F3;
constexpr int kDefaultWidth = 120;

// One pending hook shared by every SMenuEx; it is cleared when the popup takes it, so it serves a
// single TrackPopupMenu.
std::function<void(SMenuEx*)>& NextHook() {
    static std::function<void(SMenuEx*)> hook;
    return hook;
}

// The item's text: its "text" attribute, else its element text, trimmed.
SStringW ItemText(pugi::xml_node n) {
    // Only the element text is trimmed; a "text" attribute is returned as written.
    if (pugi::xml_attribute a = n.attribute("text")) return S_CA2W(a.value());
    SStringW t = S_CA2W(n.text().get());
    return t.Trim();
}

}  // namespace

// ---- items --------------------------------------------------------------------------------

SMenuExItem::SMenuExItem() {
    style_.align = DT_LEFT;
    style_.crBg[1] = RGBA(0xE5, 0xF1, 0xFF, 0xFF);
}

// Names are matched in lower case, but the original name goes to the base class. "icon" and
// "iconindex" both set the index, and text that is not a number parses as 0.
HRESULT SMenuExItem::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"icon" || name == L"iconindex") {
        iconIndex_ = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
        return S_OK;
    }
    if (name == L"iconskin") {
        iconSkin_ = GETSKIN(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// Example: a desired 60x24 becomes 108x24, which makes room for a square column of the row's
// height on each side. A height of 0 adds 40 instead.
CSize SMenuExItem::GetDesiredSize(int nParentWid, int nParentHei) {
    CSize sz = SWindow::GetDesiredSize(nParentWid, nParentHei);
    // Room for the check mark on the left and the same on the right.
    sz.cx += 2 * (sz.cy > 0 ? sz.cy : 20);
    return sz;
}

void SMenuExItem::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    PaintBackground(rt, rc);
    // The row height is the width of the left column that holds the tick or icon. The text is
    // inset by the same amount on both sides.
    int markW = rc.Height();
    if (state_ & WndState_Check) {
        // A tick in the left column.
        CRect m(rc.left, rc.top, rc.left + markW, rc.bottom);
        CPoint c = m.CenterPoint();
        // Tick geometry for a 30px row: u is 3, the stroke runs from (c.x-6, c.y) down to (c.x-1,
        // c.y+4) and up to (c.x+6, c.y-6), and the pen is 2 wide. Rows under 24px keep u at 2.
        int u = std::max(2, markW / 8);
        COLORREF col = rt->GetTextColor();
        rt->DrawLine(CPoint(c.x - 2 * u, c.y), CPoint(c.x - u / 2, c.y + 3 * u / 2), col, std::max(1, u / 2 + 1));
        rt->DrawLine(CPoint(c.x - u / 2, c.y + 3 * u / 2), CPoint(c.x + 2 * u, c.y - 2 * u), col,
                     std::max(1, u / 2 + 1));
    }
    if (iconSkin_ && iconIndex_ >= 0) {
        CSize s = iconSkin_->GetSkinSize();
        // The skin size is scaled by the percent scale_, and the icon is centered in the left
        // column.
        s.cx = s.cx * scale_ / 100, s.cy = s.cy * scale_ / 100;
        CRect ir(CPoint(rc.left + (markW - s.cx) / 2, rc.top + (rc.Height() - s.cy) / 2), s);
        iconSkin_->Draw(rt, ir, static_cast<DWORD>(iconIndex_));
    }
    CRect tr = GetChildrenLayoutRect();
    tr.DeflateRect(markW, 0, markW, 0);
    if (!text_.empty()) DrawText(rt, text_, tr, GetTextAlign());
}

void SMenuExItem::OnLButtonUp(UINT, CPoint pt) {
    // Posted rather than handled at once, so the choice is processed by the popup's message
    // handling after this handler returns.
    if (!rcWindow_.PtInRect(pt) || IsDisabled(TRUE)) return;
    // The item reports to the menu through its host.
    if (SHostWnd* host = SHostWnd::FromHwnd(GetHostHwnd()))
        ::PostMessage(host->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id_), 0);
}

SMenuExSep::SMenuExSep() {
    // A fixed 9px line that lets the mouse through to the window beneath.
    msgTransparent_ = true;
    layoutParam_.height = SLayoutSize(9.f, SLayoutSize::px);
}

void SMenuExSep::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    int y = rc.top + rc.Height() / 2;
    rt->FillSolidRect(CRect(rc.left + 4, y, rc.right - 4, y + 1), RGBA(0xDD, 0xDD, 0xDD, 0xFF));
}

// ---- the popup ----------------------------------------------------------------------------

class SMenuExPopup : public SPopupWnd {
public:
    explicit SMenuExPopup(SMenuEx* menu) : menu_(menu) {}

    // Only direct menuItem children count, so separators never take an index. The highlight_ value
    // indexes this list.
    std::vector<SMenuExItem*> Items() const {
        std::vector<SMenuExItem*> v;
        if (root_)
            for (SWindow* c : root_->GetChildren())
                if (c->IsClass(SMenuExItem::GetClassName())) v.push_back(static_cast<SMenuExItem*>(c));
        return v;
    }
    SMenuExItem* ItemById(UINT id) const {
        for (SMenuExItem* i : Items())
            if (static_cast<UINT>(i->GetID()) == id) return i;
        return nullptr;
    }
    // Size of the menu at the current scale.
    CSize Measure() const {
        // The width is the larger of the minimum width (default 120dp) and the widest visible
        // child plus padding and margin. The height sums each visible child's specified height, or
        // its desired height if none is given. Example at scale 100: two 30dp items and a 9dp
        // separator give 69 plus padding and margin.
        if (!root_) return CSize();
        int scale = GetScale();
        CRect pad = root_->GetStyle().GetPadding(scale), mg = root_->GetStyle().GetMargin(scale);
        int w = minWidth_.toPixelSize(scale), h = 0;
        for (SWindow* c : root_->GetChildren()) {
            if (!c->IsVisible()) continue;
            CSize d = c->GetDesiredSize(-1, -1);
            w = std::max<int>(w, d.cx + pad.left + pad.right + mg.left + mg.right);
            h += c->GetLayoutParam().height.isSpecifiedSize() ? c->GetLayoutParam().height.toPixelSize(scale) : d.cy;
        }
        return CSize(w, h + pad.top + pad.bottom + mg.top + mg.bottom);
    }

    // Menu root attributes other than itemHeight and width are copied onto the layout root. Each
    // element child becomes a menuSep ("sep" or "separator") or a menuItem sized "-2,<itemHeight
    // or 30dp>". Item "check" becomes "checked", "disable" becomes its inverse "enable", and the
    // text comes from ItemText.
    void Build(pugi::xml_node menuRoot) {
        pugi::xml_document layout;
        pugi::xml_node soui = layout.append_child("SOUI");
        pugi::xml_node root = soui.append_child("root");
        SStringW itemHeight;
        for (pugi::xml_attribute a = menuRoot.first_attribute(); a; a = a.next_attribute()) {
            SStringW n = S_CA2W(a.name()).Lowered();
            if (n == L"itemheight") itemHeight = S_CA2W(a.value());
            else if (n == L"width") minWidth_ = SLayoutSize::fromString(S_CA2W(a.value()));
            else root.append_attribute(a.name()) = a.value();
        }
        root.append_attribute("layout") = "vbox";
        for (pugi::xml_node n = menuRoot.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element) continue;
            bool sep = std::strcmp(n.name(), "sep") == 0 || std::strcmp(n.name(), "separator") == 0;
            pugi::xml_node e = root.append_child(sep ? "menuSep" : "menuItem");
            e.append_attribute("size") =
                sep ? "-2,9dp" : ("-2," + S_CW2A(itemHeight.empty() ? L"30dp" : itemHeight)).c_str();
            if (sep) continue;
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                SStringW an = S_CA2W(a.name()).Lowered();
                if (an == L"check") e.append_attribute("checked") = a.value();
                else if (an == L"disable") e.append_attribute("enable") = ParseBool(S_CA2W(a.value())) ? "0" : "1";
                else if (an != L"text") e.append_attribute(a.name()) = a.value();
            }
            if (!e.attribute("text")) e.append_attribute("text") = S_CW2A(ItemText(n)).c_str();
        }
        InitFromXml(soui, 1, 1);
    }

    // Sets the hover state on one item and clears it on the rest. An index of -1 clears them all.
    void Highlight(int index) {
        std::vector<SMenuExItem*> items = Items();
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (i == index) items[static_cast<size_t>(i)]->ModifyState(WndState_Hover, 0, TRUE);
            else items[static_cast<size_t>(i)]->ModifyState(0, WndState_Hover, TRUE);
        }
        highlight_ = index;
    }

protected:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID) override {
        if (uMsg == WM_COMMAND) {
            // Only the low 16 bits of wParam are taken as the item id.
            if (menu_) menu_->OnItemChosen(static_cast<UINT>(LOWORD(wParam)));
            return TRUE;
        }
        if (uMsg == UM_MENU_HOOK) {
            // The hook is taken out before it runs, so it runs once, and a hook that sets a new
            // one leaves it for the next track.
            auto hook = std::exchange(NextHook(), nullptr);
            if (hook && menu_) hook(menu_);
            return TRUE;
        }
        // Only highlight_ follows the pointer here; the hover painting is left to base processing.
        // This is why Enter chooses the enabled item the pointer last crossed.
        if (uMsg == WM_MOUSEMOVE) {
            // The item under the pointer is the highlighted one, as for the arrow keys.
            CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            std::vector<SMenuExItem*> items = Items();
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                if (items[static_cast<size_t>(i)]->GetWindowRect().PtInRect(pt) &&
                    !items[static_cast<size_t>(i)]->IsDisabled())
                    highlight_ = i;
        }
        return SPopupWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    bool OnPopupKey(UINT vk, DWORD, bool down) override {
        // Other keys go back to the caller. Key-up of the handled keys is swallowed.
        if (vk != VK_UP && vk != VK_DOWN && vk != VK_RETURN && vk != VK_SPACE) return false;
        if (!down) return true;
        std::vector<SMenuExItem*> items = Items();
        if (vk == VK_RETURN || vk == VK_SPACE) {
            if (highlight_ >= 0 && highlight_ < static_cast<int>(items.size()) &&
                !items[static_cast<size_t>(highlight_)]->IsDisabled())
                ::PostMessage(m_hWnd, WM_COMMAND, static_cast<WPARAM>(items[static_cast<size_t>(highlight_)]->GetID()),
                              0);
            return true;
        }
        int n = static_cast<int>(items.size());
        if (n == 0) return true;
        int step = vk == VK_DOWN ? 1 : -1;
        int i = highlight_;
        for (int k = 0; k < n; ++k) {
            // Wraps around. With 4 items and no highlight, Up picks index 3, and Down from 3 picks
            // 0. Disabled items are skipped; if every item is disabled, the loop gives up after n
            // steps and the highlight is left as it was.
            i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
            if (!items[static_cast<size_t>(i)]->IsDisabled()) {
                Highlight(i);
                break;
            }
        }
        return true;
    }

    void OnPopupClosed(int reason) override {
        // Any close, whether by choice or otherwise, ends TrackPopupMenu's loop through OnClosed.
        if (menu_) menu_->OnClosed();
    }

private:
    SMenuEx* menu_;
    SLayoutSize minWidth_{static_cast<float>(kDefaultWidth), SLayoutSize::dp};
    int highlight_ = -1;
    friend class SMenuEx;
};

// ---- the menu -----------------------------------------------------------------------------

SMenuEx::SMenuEx() = default;

SMenuEx::~SMenuEx() {
    if (popup_) {
        // The back pointer is cleared first, so that closing does not call OnClosed on a menu
        // being destroyed.
        popup_->menu_ = nullptr;
        popup_->ClosePopup();
        if (popup_->m_hWnd) popup_->DestroyWindow();
        delete popup_;
        popup_ = nullptr;
    }
}

BOOL SMenuEx::LoadMenu(const SStringW& resId) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return FALSE;
    SStringW type, name;
    // An id that does not split is taken whole as the name, with type SMENUEX.
    if (!SplitResId(resId, type, name)) type = L"SMENUEX", name = resId;
    pugi::xml_document doc;
    if (!app->LoadXmlDocument(doc, name, type)) return FALSE;
    return LoadMenu(doc.document_element());
}

BOOL SMenuEx::LoadMenu(pugi::xml_node menuRoot) {
    if (!menuRoot) return FALSE;
    // The node is copied, so the source document may go away. The previous menu is replaced, and
    // the change shows at the next TrackPopupMenu because Build reads doc_ then.
    doc_.reset();
    doc_.append_copy(menuRoot);
    return TRUE;
}

BOOL SMenuEx::LoadMenuXml(const SStringW& xmlText) {
    std::string u = S_CW2A(xmlText);
    pugi::xml_document doc;
    if (!doc.load_buffer(u.data(), u.size())) return FALSE;
    return LoadMenu(doc.document_element());
}

pugi::xml_node SMenuEx::FindItem(UINT id) const {
    for (pugi::xml_node n = doc_.document_element().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(n.name(), "sep") != 0 && n.attribute("id").as_uint() == id)
            return n;
    return {};
}

BOOL SMenuEx::CheckMenuItem(UINT id, BOOL bCheck) {
    pugi::xml_node n = FindItem(id);
    if (!n) return FALSE;
    (n.attribute("check") ? n.attribute("check") : n.append_attribute("check")) = bCheck ? "1" : "0";
    if (SWindow* w = GetMenuItem(id)) w->SetCheck(bCheck);
    return TRUE;
}

BOOL SMenuEx::EnableMenuItem(UINT id, BOOL bEnable) {
    pugi::xml_node n = FindItem(id);
    if (!n) return FALSE;
    (n.attribute("enable") ? n.attribute("enable") : n.append_attribute("enable")) = bEnable ? "1" : "0";
    if (SWindow* w = GetMenuItem(id)) w->EnableWindow(bEnable, TRUE);
    return TRUE;
}

BOOL SMenuEx::AppendMenu(UINT id, const SStringW& text, BOOL bEnable) {
    // With no menu yet, a "menuRoot" element is created first.
    if (!doc_.document_element()) doc_.append_child("menuRoot");
    pugi::xml_node n = doc_.document_element().append_child("menuItem");
    n.append_attribute("id") = id;
    n.append_attribute("text") = S_CW2A(text).c_str();
    if (!bEnable) n.append_attribute("enable") = "0";
    return TRUE;
}

BOOL SMenuEx::AppendSeparator() {
    if (!doc_.document_element()) doc_.append_child("menuRoot");
    doc_.document_element().append_child("sep");
    return TRUE;
}

int SMenuEx::GetItemCount() const {
    int n = 0;
    for (pugi::xml_node c = doc_.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++n;
    return n;
}

SPopupWnd* SMenuEx::GetHost() const { return popup_; }
SWindow* SMenuEx::GetMenuItem(UINT id) const { return popup_ ? popup_->ItemById(id) : nullptr; }
bool SMenuEx::IsOpen() const { return popup_ && popup_->IsOpen(); }

bool SMenuEx::ChooseItem(UINT id) {
    SWindow* item = GetMenuItem(id);
    // An item can be chosen only while the menu is open and the item is enabled.
    if (!item || item->IsDisabled(TRUE) || !IsOpen()) return false;
    OnItemChosen(id);
    return true;
}

void SMenuEx::EndMenu(UINT id) {
    if (!IsOpen()) return;
    // An id of 0 closes the menu without a choice, so chosen_ stays 0.
    if (id) OnItemChosen(id);
    else popup_->ClosePopup(SPopupWnd::kClosedByCode);
}

void SMenuEx::OnItemChosen(UINT id) {
    if (!IsOpen()) return;
    chosen_ = id;
    popup_->ClosePopup(SPopupWnd::kClosedByChoice);
}

void SMenuEx::OnClosed() {
    if (loop_) loop_->Quit(0);
}

void SMenuEx::SetNextTrackHook(std::function<void(SMenuEx*)> hook) { NextHook() = std::move(hook); }

UINT SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, int nScale) {
    // Returns 0 while a popup already exists or when there is no menu document.
    if (popup_ || !doc_.document_element()) return 0;
    chosen_ = 0;
    popup_ = new SMenuExPopup(this);
    if (!popup_->CreatePopup(hOwner)) {
        delete popup_;
        popup_ = nullptr;
        return 0;
    }
    popup_->Build(doc_.document_element());
    if (nScale > 0 && nScale != 100) popup_->SetScale(nScale);
    CSize sz = popup_->Measure();
    // The point becomes the center or the right edge. Example: for a width of 120 at x=500,
    // TPM_CENTERALIGN gives 440 and TPM_RIGHTALIGN gives 380.
    if (flags & TPM_CENTERALIGN) x -= sz.cx / 2;
    else if (flags & TPM_RIGHTALIGN) x -= sz.cx;
    if (flags & TPM_VCENTERALIGN) y -= sz.cy / 2;
    else if (flags & TPM_BOTTOMALIGN) y -= sz.cy;
    // Inside the work area of the monitor at the point: flipped to the other side of the
    // point when it would run off.
    CRect work = pressa::kit::GetWorkArea(CRect(x, y, x + 1, y + 1));
    // Example: with the work area's right edge at 1920, x=1850 and a width of 120, the menu would
    // end at 1970, so x becomes 1730, to the left of the point.
    if (x + sz.cx > work.right) x = std::max<int>(work.left, x - sz.cx);
    if (y + sz.cy > work.bottom) y = std::max<int>(work.top, y - sz.cy);
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
    popup_->ShowAt(CRect(x, y, x + sz.cx, y + sz.cy));

    SMessageLoop loop(true);
    loop_ = &loop;
    // Posted before the loop starts, so the hook runs once the loop pumps messages.
    if (NextHook()) ::PostMessage(popup_->m_hWnd, UM_MENU_HOOK, 0, 0);
    // The loop runs only if showing left the popup open.
    if (popup_->IsOpen()) loop.Run();
    loop_ = nullptr;

    SMenuExPopup* p = std::exchange(popup_, nullptr);
    // The back pointer is cleared so the final close does not call back into this menu.
    p->menu_ = nullptr;
    p->ClosePopup();
    if (p->m_hWnd) p->DestroyWindow();
    delete p;

    UINT id = chosen_;
    // With TPM_RETURNCMD the id is returned. Otherwise a chosen id is posted to the owner as
    // WM_COMMAND, and TRUE or FALSE reports whether anything was chosen.
    if (flags & TPM_RETURNCMD) return id;
    if (id && hOwner) ::PostMessage(hOwner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return id ? TRUE : FALSE;
}

}  // namespace SOUI
