#include "ui/dlg_base.h"

#include <algorithm>

#include "platform/kit/winapi.h"
#include "ui/dpi.h"
#include "ui/tooltip.h"
#include "ui/ui_timer.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;

namespace pressa::ui {

const SStringW& ThemeName() {
    static const SStringW theme = L"default";
    return theme;
}

void LoadThemeStyles(SOUI::SStylePool* pool, pugi::xml_node layoutRoot) {
    if (!pool) return;
    SOUI::SStylePoolMgr& mgr = SOUI::SStylePoolMgr::getSingleton();
    if (!pool->IsEmpty()) {
        pool->RemoveAll();
        mgr.PopStylePool(pool);
    }
    pugi::xml_node themeStyle = layoutRoot.child("themeStyle");
    if (!themeStyle) return;
    pool->InitTheme(themeStyle, ThemeName());
    if (!pool->IsEmpty()) mgr.PushStylePool(pool);
}

void ApplyDisplayGrowth(SOUI::SHostWnd* host, LPARAM newScreenSize) {
    if (!host || !host->m_hWnd) return;
    const SOUI::SHostWndAttr& attr = host->GetHostAttr();
    int scale = host->GetScale();
    int minW = attr.minWidth.toPixelSize(scale), minH = attr.minHeight.toPixelSize(scale);
    CRect rc = host->GetWindowRect();
    if (minW == 0 || minH == 0 || rc.Height() >= minH) return;
    int screenW = LOWORD(static_cast<std::uintptr_t>(newScreenSize));
    int screenH = HIWORD(static_cast<std::uintptr_t>(newScreenSize));
    int w = rc.Width() < minW ? std::min(minW, screenW) : rc.Width();
    int h = std::min(minH, screenH);
    host->MoveWindow(rc.left, rc.top, w, h, TRUE);
}

void FitHostToContent(SOUI::SHostWnd* host) {
    SOUI::SWindow* root = host ? host->GetRoot() : nullptr;
    if (!root || !host->m_hWnd) return;
    const SOUI::SHostWndAttr& attr = host->GetHostAttr();
    int scale = host->GetScale();
    bool wrapW = attr.width.toPixelSize(scale) <= 0, wrapH = attr.height.toPixelSize(scale) <= 0;
    if (!wrapW && !wrapH) return;
    CRect rc = host->GetWindowRect();
    CSize want = root->GetDesiredSize(wrapW ? -1 : rc.Width(), wrapH ? -1 : rc.Height());
    int w = wrapW ? std::max<int>(want.cx, attr.minWidth.toPixelSize(scale)) : rc.Width();
    int h = wrapH ? std::max<int>(want.cy, attr.minHeight.toPixelSize(scale)) : rc.Height();
    host->SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    host->UpdateLayoutNow();
}

void TooltipSlot::Install(SOUI::SHostWnd* host, SOUI::SMessageLoop* loop) {
    if (mgr_) return;
    mgr_ = new SMgrTooltip;
    host->SetToolTip(mgr_);
    loop_ = loop;
    if (loop_) loop_->AddMessageFilter(mgr_);
}

void TooltipSlot::Remove(SOUI::SHostWnd* host) {
    if (!mgr_) return;
    if (loop_) loop_->RemoveMessageFilter(mgr_);
    if (host->GetToolTip() == mgr_) host->SetToolTip(nullptr);
    delete mgr_;
    mgr_ = nullptr;
    loop_ = nullptr;
}

}  // namespace pressa::ui

using pressa::ui::Timers;

// ---- SDlgBase -----------------------------------------------------------------------------

SDlgBase::SDlgBase(const wchar_t* layout) : SOUI::SHostDialog(layout) { stylePool_.Attach(new SOUI::SStylePool); }

SDlgBase::~SDlgBase() {
    // Destroyed here, while this is still a dialog base: the kit's destructor would destroy
    // the window without our own WM_DESTROY handling.
    if (m_hWnd) DestroyWindow();
    CDlgModalStack::GetInstance().Pop(this);
    SOUI::SStylePoolMgr::getSingleton().PopStylePool(stylePool_);
    ReleaseMask();
}

SOUI::SMessageLoop* SDlgBase::GetMsgLoop() { return inModalRun_ ? &modalLoop_ : SOUI::SHostWnd::GetMsgLoop(); }

BOOL SDlgBase::InitFromXml(pugi::xml_node xmlNode, int nWidth, int nHeight) {
    pressa::ui::LoadThemeStyles(stylePool_, xmlNode);
    return SOUI::SHostDialog::InitFromXml(xmlNode, nWidth, nHeight);
}

int SDlgBase::OnCreate(LPCREATESTRUCT cs) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (resName_.empty() || !app || !app->LoadXmlDocument(doc, resName_) || !doc.document_element()) return -1;
    InitFromXml(doc.document_element(), cs ? cs->cx : 0, cs ? cs->cy : 0);
    return 0;
}

INT_PTR SDlgBase::DoModal(HWND owner) {
    CDlgModalStack& stack = CDlgModalStack::GetInstance();
    stack.Push(this);
    HWND focusBefore = ::GetFocus();
    HWND loopOwner = owner;
    if (owner && owner != ::GetDesktopWindow() && ::IsWindow(owner)) {
        ownerWnd_ = owner;
        CreateMask(owner);
        if (mask_) loopOwner = mask_->m_hWnd;
    }
    inModalRun_ = true;
    INT_PTR result = SOUI::SHostDialog::DoModal(loopOwner);
    inModalRun_ = false;
    // A run can end without EndDialog: a layout that could not be built, or the loop told to
    // quit. The dialog leaves the stack all the same, or the stack would keep a pointer to it
    // and the owner windows would stay disabled.
    stack.Pop(this);
    if (mask_) {
        ReleaseMask();
        if (::IsWindow(owner)) {
            ::SetForegroundWindow(owner);
            ::EnableWindow(owner, TRUE);
            if (focusBefore == owner) ::SetFocus(owner);
        }
    }
    return result;
}

INT_PTR SDlgBase::DoModalOnTop() {
    CDlgModalStack& stack = CDlgModalStack::GetInstance();
    HWND owner = stack.GetTopWindow();
    if (owner == ::GetDesktopWindow() && !stack.GetOwnerWindows().empty()) owner = stack.GetOwnerWindows().back();
    return DoModal(owner);
}

void SDlgBase::EndDialog(INT_PTR code) {
    if (mask_ && m_hWnd) Timers().KillTimer(m_hWnd, pressa::ui::kMaskFollowTimerId);
    CDlgModalStack::GetInstance().Pop(this);
    SOUI::SHostDialog::EndDialog(code);
}

int SDlgBase::CloseDlg() {
    EndDialog(CDlgModalStack::kPopped);
    return CDlgModalStack::kPopped;
}

CRect SDlgBase::GetMaskRect(CPoint* corner) const {
    HWND owner = ownerWnd_;
    LONG exStyle = ::GetWindowLongW(owner, GWL_EXSTYLE);
    DlgMaskQuery query;
    ::SendMessage(owner, WM_QUERY_FRAME_MARGINS, reinterpret_cast<WPARAM>(&query),
                  reinterpret_cast<LPARAM>(&query.cornerX));
    if (corner) *corner = CPoint(query.cornerX, query.cornerY);
    RECT r{};
    ::GetWindowRect(owner, &r);
    CRect rc(r);
    if (query.useInset) rc.InflateRect(query.left, query.top, query.right, query.bottom);
    else if (!(static_cast<DWORD>(exStyle) & WS_EX_LAYERED) && !query.noInflate) rc.InflateRect(7, 7);
    return rc;
}

void SDlgBase::CreateMask(HWND owner) {
    CPoint corner;
    CRect rc = GetMaskRect(&corner);
    auto mask = std::make_shared<SDlgBaseWnd>(L"LAYOUTGLOBAL:dlg_mask");
    if (!mask->Create(owner, WS_POPUP, 0, rc.left, rc.top, rc.Width(), rc.Height())) return;
    if (corner != CPoint(-1, -1))
        if (SOUI::SWindow* bg = mask->FindChildByName(L"bg_mask"))
            bg->SetAttribute(SStringW(L"round"), SStringW().Format(L"%d,%d", corner.x, corner.y));
    // The window manager animates nothing for a popup without decorations: there are no
    // transitions to switch off here.
    mask->ShowWindow(SW_SHOWNOACTIVATE);
    ::EnableWindow(owner, FALSE);
    mask->EnableWindow(FALSE);
    mask_ = std::move(mask);
}

void SDlgBase::ReleaseMask() {
    if (!mask_) return;
    if (mask_->m_hWnd) {
        mask_->ShowWindow(SW_HIDE);
        mask_->DestroyWindow();
    }
    mask_.reset();
}

void SDlgBase::FollowOwner() {
    if (!mask_ || !mask_->m_hWnd) return;
    CRect want = GetMaskRect(nullptr);
    if (mask_->GetWindowRect() != want)
        mask_->SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOZORDER);
}

BOOL SDlgBase::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    BOOL oldHandled = IsMsgHandled();
    BOOL ret = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    SetMsgHandled(oldHandled);
    return ret;
}

BOOL SDlgBase::_ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                     DWORD dwMsgMapID) {
    switch (uMsg) {
        case WM_CREATE:
            lResult = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
            if (lResult != -1) tipMgr_.Install(this, GetMsgLoop());
            return TRUE;
        case WM_DESTROY:
            tipMgr_.Remove(this);
            break;  // on to the kit's own destruction
        case WM_INITDIALOG:
            Timers().SetTimer(hWnd, pressa::ui::kMaskFollowTimerId, pressa::ui::kMaskFollowPeriodMs);
            break;
        case WM_DISPLAYCHANGE:
            pressa::ui::ApplyDisplayGrowth(this, lParam);
            lResult = 0;
            return TRUE;
        case WM_TIMER:
            if (wParam == pressa::ui::kMaskFollowTimerId && mask_) {
                FollowOwner();
                lResult = 0;
                return TRUE;
            }
            break;
    }
    if (SOUI::SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
    if (uMsg == WM_INITDIALOG || uMsg == WM_DPICHANGED) {
        pressa::ui::HandleDpiMessage(this, uMsg, wParam, lParam);
        if (uMsg == WM_DPICHANGED) lResult = 0;
    }
    return FALSE;
}

// ---- SDlgBaseWnd --------------------------------------------------------------------------

SDlgBaseWnd::SDlgBaseWnd(const wchar_t* layout) : SOUI::SHostWnd(layout) { stylePool_.Attach(new SOUI::SStylePool); }

SDlgBaseWnd::~SDlgBaseWnd() {
    if (m_hWnd) DestroyWindow();
    SOUI::SStylePoolMgr::getSingleton().PopStylePool(stylePool_);
}

void SDlgBaseWnd::AddPartWnd(SOUI::SWindow* part) { parts_.push_back(part); }

void SDlgBaseWnd::RemovePartWnd(SOUI::SWindow* part) {
    auto it = std::find(parts_.begin(), parts_.end(), part);
    if (it != parts_.end()) parts_.erase(it);
}

BOOL SDlgBaseWnd::InitFromXml(pugi::xml_node xmlNode, int nWidth, int nHeight) {
    pressa::ui::LoadThemeStyles(stylePool_, xmlNode);
    return SOUI::SHostWnd::InitFromXml(xmlNode, nWidth, nHeight);
}

bool SDlgBaseWnd::OfferToParts(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A part may remove itself (a page switch) while it handles the message.
    std::vector<SOUI::SWindow*> parts = parts_;
    for (SOUI::SWindow* part : parts) {
        if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) continue;
        BOOL handled = FALSE;
        part->SSendMessage(uMsg, wParam, lParam, &handled);
        if (handled) return true;
    }
    return false;
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    BOOL oldHandled = IsMsgHandled();
    BOOL ret = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    SetMsgHandled(oldHandled);
    return ret;
}

BOOL SDlgBaseWnd::_ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    switch (uMsg) {
        case WM_CREATE:
            lResult = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
            if (useTooltipMgr_ && lResult != -1) tipMgr_.Install(this, GetMsgLoop());
            return TRUE;
        case WM_DESTROY:
            tipMgr_.Remove(this);
            break;
        case WM_DISPLAYCHANGE:
            pressa::ui::ApplyDisplayGrowth(this, lParam);
            lResult = 0;
            return TRUE;
    }
    if (uMsg == WM_COPYDATA || uMsg == WM_COMMAND || uMsg == WM_TIMER || uMsg >= WM_USER) {
        // The host answers 0 whatever a part returned.
        lResult = 0;
        if (OfferToParts(uMsg, wParam, lParam)) return TRUE;
    }
    if (SOUI::SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
    if (uMsg == WM_INITDIALOG || uMsg == WM_DPICHANGED) {
        pressa::ui::HandleDpiMessage(this, uMsg, wParam, lParam);
        if (uMsg == WM_DPICHANGED) lResult = 0;
    }
    return FALSE;
}
