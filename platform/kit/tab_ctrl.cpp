/*
 * STabCtrl treats only its STabPage children as tabs and shows just the one at curSel_; every
 * index is a position in the list Pages() rebuilds from children_ on each call, so other child
 * elements are skipped. A "cursel" attribute read before InitFromXml is only stored, then clamped
 * once the pages exist. SetCurSel fires a cancellable changing event, switches visibility through
 * ShowOnly and fires a changed event, while InsertItem and RemoveItem move curSel_ without events.
 * GetTitleRect lays headers out as equal cells along the top or left edge, and painting, hit
 * testing and GetPagesRect all use those same cells.
 */
#include "platform/kit/tab_ctrl.h"

#include <algorithm>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {

// The control's style starts centred instead of the DT_LEFT default of SwndStyle, unless a style
// attribute later changes it.
STabCtrl::STabCtrl() { style_.align = DT_CENTER; }

HRESULT STabCtrl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Only the lowered copy is matched here; the name as given goes on to SWindow::SetAttribute.
    SStringW name = nameIn.Lowered();
    if (name == L"cursel") {
        initSel_ = ParseInt(value);
        // Before InitFromXml has run (built_ false) or while loading, the value is only kept in
        // initSel_, since the pages may not exist yet.
        if (built_ && !bLoading) SetCurSel(initSel_);
        return S_OK;
    }
    if (name == L"tabheight") {
        tabHeight_ = SLayoutSize::fromString(value);
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabwidth") {
        tabWidth_ = SLayoutSize::fromString(value);
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabalign") {
        // Any case of "left" gives headers down the left edge; every other value gives headers
        // across the top.
        vertical_ = value.Lowered() == L"left";
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"tabskin") {
        tabSkin_ = GETSKIN(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

BOOL STabCtrl::InitFromXml(pugi::xml_node node) {
    BOOL ok = SWindow::InitFromXml(node);
    built_ = true;
    int n = GetItemCount();
    // Clamped into range: with 3 pages, initSel_ 5 gives 2 and -1 gives 0; with no pages the
    // selection is -1. No selection events fire here.
    curSel_ = n ? std::clamp(initSel_, 0, n - 1) : -1;
    ShowOnly(curSel_);
    return ok;
}

// Built anew on each call, so GetItemCount and GetItem each cost a walk over all children.
std::vector<STabPage*> STabCtrl::Pages() const {
    std::vector<STabPage*> v;
    for (SWindow* c : children_)
        if (c->IsClass(STabPage::GetClassName())) v.push_back(static_cast<STabPage*>(c));
    return v;
}

STabPage* STabCtrl::GetItem(int i) const {
    auto p = Pages();
    return i >= 0 && i < static_cast<int>(p.size()) ? p[static_cast<size_t>(i)] : nullptr;
}

void STabCtrl::ShowOnly(int sel) {
    auto p = Pages();
    for (size_t i = 0; i < p.size(); ++i) {
        bool show = static_cast<int>(i) == sel;
        if (bool(p[i]->IsVisible()) != show) p[i]->SetVisible(show, FALSE);
    }
}

BOOL STabCtrl::SetCurSel(int nIndex) {
    // An index out of range fails before any event; selecting the current page succeeds without
    // events.
    if (nIndex < 0 || nIndex >= GetItemCount()) return FALSE;
    if (nIndex == curSel_) return TRUE;
    EventTabSelChanging changing(this);
    changing.uOldSel = curSel_;
    changing.uNewSel = nIndex;
    FireEvent(changing);
    // A handler that sets bCancel leaves curSel_ and the visible page unchanged.
    if (changing.bCancel) return FALSE;
    int old = curSel_;
    curSel_ = nIndex;
    ShowOnly(nIndex);
    RequestRelayout();
    Invalidate();
    EventTabSelChanged changed(this);
    changed.uOldSel = old;
    changed.uNewSel = nIndex;
    FireEvent(changed);
    return TRUE;
}

BOOL STabCtrl::SetCurSel(const SStringW& pageName) {
    // The first page whose name matches is chosen through the index overload, so the same events
    // fire; no match returns FALSE.
    auto p = Pages();
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i]->GetName() == pageName) return SetCurSel(static_cast<int>(i));
    return FALSE;
}

int STabCtrl::InsertItem(const wchar_t* pageXml, int nIndex) {
    pugi::xml_document doc;
    // The XML is converted to a narrow string for pugixml; a parse failure returns -1.
    std::string u = S_CW2A(SStringW(pageXml));
    if (!doc.load_buffer(u.data(), u.size())) return -1;
    pugi::xml_node n = doc.document_element();
    SApplication* app = SApplication::getSingletonPtr();
    // The root element's tag picks the class to create; anything that is not a page is released
    // and -1 returned.
    SWindow* page = app ? app->CreateWindowByName(S_CA2W(n.name())) : nullptr;
    if (!page) return -1;
    if (!page->IsClass(STabPage::GetClassName())) {
        page->Release();
        return -1;
    }
    auto pages = Pages();
    // With pages A, B, C: nIndex 1 inserts after A, nIndex 0 before every child (ICWND_FIRST), and
    // -1 or 3 passes null so the page goes to the end.
    SWindow* after = nIndex < 0 || nIndex >= static_cast<int>(pages.size()) ? nullptr
                     : nIndex == 0                                          ? ICWND_FIRST
                                                                            : pages[static_cast<size_t>(nIndex - 1)];
    InsertChild(page, after);
    // Attributes and children load only after the page is already in the tree under this control.
    page->InitFromXml(n);
    auto now = Pages();
    // The index is read back from the new list because nIndex may have been out of range.
    int idx = static_cast<int>(std::find(now.begin(), now.end(), static_cast<STabPage*>(page)) - now.begin());
    // Keeps the same page selected: with curSel_ 1, a page inserted at 0 moves the selection to 2,
    // one inserted at 2 leaves it. An empty control at -1 selects the new page; the size check
    // keeps curSel_ at 0 when the page is the only one.
    if (curSel_ < 0) curSel_ = 0;
    else if (idx <= curSel_ && now.size() > 1) ++curSel_;
    ShowOnly(curSel_);
    return idx;
}

BOOL STabCtrl::RemoveItem(int nIndex) {
    STabPage* p = GetItem(nIndex);
    if (!p) return FALSE;
    DestroyChild(p);
    int n = GetItemCount();
    // With four pages and curSel_ 2: removing 1 gives 1; removing 2 keeps 2, now the page that
    // followed; with curSel_ 3, removing 3 gives 2. No events fire.
    if (n == 0) curSel_ = -1;
    else if (nIndex < curSel_ || curSel_ >= n) curSel_ = std::max(0, curSel_ - 1);
    ShowOnly(curSel_);
    return TRUE;
}

CRect STabCtrl::GetTitleRect(int i) const {
    // Both sizes zero means no headers and an empty cell; otherwise an unset size falls back to 80
    // px wide or 30 px high. Horizontal example with tabHeight 24 and tabWidth 0: cell 2 spans 160
    // to 240 from the client's left, 24 high.
    int th = tabHeight_.toPixelSize(scale_), tw = tabWidth_.toPixelSize(scale_);
    if (th <= 0 && tw <= 0) return CRect();
    CRect rc = GetClientRect();
    if (vertical_) {
        int w = tw > 0 ? tw : 80;
        int h = th > 0 ? th : 30;
        return CRect(rc.left, rc.top + i * h, rc.left + w, rc.top + (i + 1) * h);
    }
    int h = th > 0 ? th : 30;
    int w = tw > 0 ? tw : 80;
    return CRect(rc.left + i * w, rc.top, rc.left + (i + 1) * w, rc.top + h);
}

CRect STabCtrl::GetPagesRect() const {
    CRect rc = GetChildrenLayoutRect();
    int th = tabHeight_.toPixelSize(scale_), tw = tabWidth_.toPixelSize(scale_);
    // Pages take the area beside or below the header band, with the same fallbacks as GetTitleRect
    // so they start right after the cells.
    if (th <= 0 && tw <= 0) return rc;
    if (vertical_) rc.left += tw > 0 ? tw : 80;
    else rc.top += th > 0 ? th : 30;
    return rc;
}

void STabCtrl::UpdateChildrenPosition() {
    layoutDirty_ = false;
    CRect rc = GetPagesRect();
    // Loops over a copy of children_, so the loop is unaffected if a child's layout changes the
    // child list.
    for (SWindow* c : std::vector<SWindow*>(children_)) {
        // Only pages are moved to the page area; every child still lays out its own content.
        if (c->IsClass(STabPage::GetClassName())) c->Move(rc);
        c->UpdateLayout();
    }
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    auto pages = Pages();
    // A headerless control draws nothing beyond its background.
    if (GetTitleRect(0).IsRectEmpty()) return;
    for (size_t i = 0; i < pages.size(); ++i) {
        CRect rc = GetTitleRect(static_cast<int>(i));
        bool sel = static_cast<int>(i) == curSel_;
        // The skin draws state 2 for the selected cell and 0 for the others; without a skin only
        // the selected cell is filled, opaque white.
        if (tabSkin_) tabSkin_->Draw(rt, rc, sel ? 2 : 0);
        else if (sel) rt->FillSolidRect(rc, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        DrawText(rt, pages[i]->GetTitle(), rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void STabCtrl::OnLButtonDown(UINT, CPoint pt) {
    auto pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (GetTitleRect(static_cast<int>(i)).PtInRect(pt)) {
            SetCurSel(static_cast<int>(i));
            return;
        }
}

}  // namespace SOUI
