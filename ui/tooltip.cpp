/*
 * Implements tooltip windows and a manager that routes tips to them by SWND. STooltipBase keeps
 * the current tip's id, rect and text from UpdateTip. RelayEvent watches mouse messages: it hides
 * the tip when the cursor leaves the rect or a button is used, and arms kTipShowTimer on movement.
 * The show timer lays out and places the tip through the derived PlaceForShow, then arms
 * kTipAutoPopTimer, which hides it again. STooltipCmn sits below the cursor and inside the
 * monitor's work area, while STooltip centres itself above the tip rect. SMgrTooltip maps SWND
 * keys to tips, with key 0 for the default, and drops entries whose host window is gone.
 */
#include "ui/tooltip.h"

#include <algorithm>

#include "platform/kit/winapi.h"
#include "ui/ui_timer.h"

using pressa::ui::Timers;
using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SStringW;

// ---- shared tooltip behaviour -------------------------------------------------------------

namespace pressa::ui {

STooltipBase::STooltipBase(const wchar_t* layout, int delayMs, int maxTextWidth)
    : SDlgBaseWnd(layout), delayMs_(delayMs), maxTextWidth_(maxTextWidth) {
    useTooltipMgr_ = false;
}

BOOL STooltipBase::PreTranslateMessage(MSG* pMsg) {
    if (m_hWnd) RelayEvent(pMsg);
    // Returns FALSE after relaying, so the message is still dispatched as usual.
    return FALSE;
}

void STooltipBase::UpdateTip(const SOUI::TIPID& id, CRect rc, LPCWSTR pszTip, int) {
    tipIdent_ = id;
    tipRect_ = rc;
    tipText_ = pszTip ? pszTip : L"";
    OnTipText(id);
    // A tip already on screen is refreshed at once; a hidden one waits for the show timer.
    if (IsWindowVisible()) ShowTip();
}

void STooltipBase::ClearTip() {
    tipIdent_ = SOUI::TIPID();
    Forget();
}

void STooltipBase::Forget() {
    if (m_hWnd) ShowWindow(SW_HIDE);
    tipRect_.SetRectEmpty();
    tipText_.clear();
    if (m_hWnd) Timers().KillTimer(m_hWnd, pressa::ui::kTipAutoPopTimer);
}

void STooltipBase::RelayEvent(const MSG* pMsg) {
    // Only messages from WM_MOUSEMOVE through WM_MBUTTONUP are looked at.
    if (!pMsg || !m_hWnd || pMsg->message < WM_MOUSEMOVE || pMsg->message > WM_MBUTTONUP) return;
    CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
    switch (pMsg->message) {
        case WM_MOUSEMOVE: {
            // A null or zero-height rect counts as no bound, so movement never hides such a tip by
            // position.
            bool hasRect = !tipRect_.IsRectNull() && tipRect_.Height() != 0;
            if (hasRect && !tipRect_.PtInRect(pt)) {
                Forget();
                return;
            }
            if (IsWindowVisible() || tipText_.empty()) return;
            // The show timer is restarted on every move, so a hidden tip appears delayMs_ after
            // the cursor last moved.
            Timers().KillTimer(m_hWnd, pressa::ui::kTipShowTimer);
            Timers().SetTimer(m_hWnd, pressa::ui::kTipShowTimer, static_cast<UINT>(delayMs_));
            PlaceHidden(pMsg, pt);
            return;
        }
        // Double clicks leave the tip as it is; every other button message in the range hides it.
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            return;
        default:
            Forget();
    }
}

void STooltipBase::LayoutForText() {
    if (!txtTip_) return;
    int scale = GetScale();
    SOUI::SwndStyle& st = txtTip_->GetStyle();
    CRect pad = st.GetPadding(scale), mg = st.GetMargin(scale);
    // The widest of the tip's lines, measured one by one: the kit measures an unbounded text
    // as one paragraph, line breaks included.
    int widest = 0;
    // For "ab\ncd" this measures "ab", then "cd". A text ending in '\n' also measures an empty
    // last piece. The loop ends once start passes size().
    for (size_t start = 0; start <= tipText_.size();) {
        size_t end = tipText_.find(L'\n', start);
        if (end == SStringW::npos) end = tipText_.size();
        widest = std::max<int>(widest, txtTip_->MeasureText(tipText_.substr(start, end - start)).cx);
        start = end + 1;
    }
    int limit = SOUI::SLayoutSize(static_cast<float>(maxTextWidth_)).toPixelSize(scale) - pad.left - pad.right -
                mg.left - mg.right;
    // A fixed width, so that the text breaks at its own line ends and long tips wrap at the
    // layout's maximum width.
    int width = std::min(widest + 1, std::max(1, limit)) + pad.left + pad.right + mg.left + mg.right;
    txtTip_->SetAttribute(SStringW(L"width"), SStringW().Format(L"%dpx", width));
    pressa::ui::FitHostToContent(this);
}

void STooltipBase::ShowTip() {
    if (tipText_.empty() || !m_hWnd) return;
    if (txtTip_) txtTip_->SetWindowText(tipText_);
    LayoutForText();
    // Placement uses the window rect after FitHostToContent has sized it for this text.
    CRect rc = PlaceForShow(GetWindowRect());
    SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void STooltipBase::OnTipTimer(UINT_PTR id) {
    if (id == pressa::ui::kTipShowTimer) {
        Timers().KillTimer(m_hWnd, pressa::ui::kTipShowTimer);
        ShowTip();
        // The auto-pop timer starts only once the tip is shown, so its period counts from the
        // showing.
        Timers().SetTimer(m_hWnd, pressa::ui::kTipAutoPopTimer, static_cast<UINT>(autoPopMs_));
    } else if (id == pressa::ui::kTipAutoPopTimer) {
        Forget();
    }
}

BOOL STooltipBase::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    // txtTip_ is found on init and cleared on destroy, so layout never reaches a child of a
    // destroyed window.
    if (uMsg == WM_INITDIALOG) txtTip_ = FindChildByName(L"txt_tip");
    else if (uMsg == WM_TIMER) OnTipTimer(static_cast<UINT_PTR>(wParam));
    else if (uMsg == WM_DESTROY) txtTip_ = nullptr;
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace pressa::ui

// ---- default tip --------------------------------------------------------------------------

STooltipCmn::STooltipCmn() : STooltipBase(L"LAYOUTGLOBAL:dlg_tooltip", 300, 500) {}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    BOOL ret = STooltipBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    // The base handles WM_CREATE first; only then is the window's text set.
    if (uMsg == WM_CREATE && m_hWnd) SetWindowText(L"template_stooltipcmn");
    return ret;
}

void STooltipCmn::PlaceHidden(const MSG* pMsg, CPoint pt) {
    POINT p = pt;
    ::ClientToScreen(pMsg->hwnd, &p);
    // Converts the client point to screen coordinates and places the hidden tip 24 px below it,
    // keeping its size.
    SetWindowPos(nullptr, p.x, p.y + 24, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

CRect STooltipCmn::PlaceForShow(const CRect& rcWnd) {
    CRect rc = rcWnd;
    CRect work = pressa::kit::GetMonitorWorkArea(m_hWnd);
    // Only the right and bottom edges are pulled back into the work area; a tip past the left or
    // top edge is not moved.
    if (rc.right > work.right) rc.OffsetRect(work.right - rc.right, 0);
    if (rc.bottom > work.bottom) rc.OffsetRect(0, work.bottom - rc.bottom);
    return rc;
}

// ---- page tip -----------------------------------------------------------------------------

// A 0 ms show timer: the timers raise it to their shortest period.
STooltip::STooltip() : STooltipBase(L"LAYOUT:dlg_tooltip", 0, 400) {}

void STooltip::OnTipText(const SOUI::TIPID& id) {
    // Literal backslash-n sequences in the tip text become real line breaks. The host of the tip's
    // window is remembered so the tip can be placed over it when shown.
    tipText_.Replace(L"\\n", L"\n");
    if (SOUI::SWindow* w = SOUI::SWindow::GetWindowFromSwnd(id.dwHi)) tipHost_ = w->GetHostHwnd();
}

CRect STooltip::PlaceAbove(HWND host, const CRect& rcWnd) const {
    POINT tl = tipRect_.TopLeft(), br = tipRect_.BottomRight();
    ::ClientToScreen(host, &tl);
    ::ClientToScreen(host, &br);
    CRect rc = rcWnd;
    int centre = (tl.x + br.x) / 2;
    // If the tip rect spans screen x 100..200, the centre is 150. An 80 px wide window is moved so
    // that its centre is at 150 and its bottom sits 2 px above the rect's top.
    rc.OffsetRect(centre - (rc.left + rc.right) / 2, (tl.y - 2) - rc.bottom);
    return rc;
}

void STooltip::PlaceHidden(const MSG* pMsg, CPoint) {
    CRect rc = PlaceAbove(pMsg->hwnd, GetWindowRect());
    SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

CRect STooltip::PlaceForShow(const CRect& rcWnd) { return PlaceAbove(tipHost_, rcWnd); }

// ---- manager ------------------------------------------------------------------------------

SMgrTooltip::SMgrTooltip() {
    // The default tip is stored under key 0. If Create fails, no entry is added, so lookups of key
    // 0 return null.
    auto* tip = new STooltipCmn;
    // WS_POPUP | WS_CLIPCHILDREN and the class bits; no activation, tool window, topmost.
    if (!tip->Create(nullptr, 0x82000003, 0x08000088, 0, 0, 0, 0)) return;  // it deleted itself
    ::SendMessage(tip->m_hWnd, WM_INITDIALOG, 0, 0);
    tip->ShowWindow(SW_HIDE);
    tips_[0] = Entry{tip, tip->m_hWnd};
}

SMgrTooltip::~SMgrTooltip() {
    auto it = tips_.find(0);
    // Only the default tip is destroyed here, and only while its host window still exists; tips
    // set for single windows are just forgotten.
    if (it != tips_.end() && IsAlive(it->second)) static_cast<STooltipCmn*>(it->second.tip)->DestroyWindow();
    tips_.clear();
}

// A tip without a host window has nothing to check and always counts as alive.
bool SMgrTooltip::IsAlive(const Entry& e) { return !e.hwnd || SOUI::SHostWnd::FromHwnd(e.hwnd) != nullptr; }

void SMgrTooltip::SetWindowToolTip(SOUI::SWindow* window, SOUI::IToolTip* tooltip) {
    // Windows without an SWND are ignored; passing a null tooltip removes the window's entry.
    if (!window || window->GetSwnd() == 0) return;
    SOUI::SWND key = window->GetSwnd();
    if (!tooltip) {
        tips_.erase(key);
        return;
    }
    auto* host = dynamic_cast<SOUI::SHostWnd*>(tooltip);
    tips_[key] = Entry{tooltip, host ? host->m_hWnd : nullptr};
}

SOUI::IToolTip* SMgrTooltip::GetToolTipFor(SOUI::SWND swnd) {
    // Tries the window's own tip first, then the default under 0. Dead entries are erased as they
    // are met, so a dead per-window tip falls back to the default.
    for (SOUI::SWND key : {swnd, SOUI::SWND(0)}) {
        auto it = tips_.find(key);
        if (it == tips_.end()) continue;
        if (IsAlive(it->second)) return it->second.tip;
        tips_.erase(it);
    }
    return nullptr;
}

STooltipCmn* SMgrTooltip::GetDefaultTip() { return static_cast<STooltipCmn*>(GetToolTipFor(0)); }

// Collects the live tips into a separate list while erasing dead entries, so callers loop over a
// list that the map's changes cannot disturb.
std::vector<SOUI::IToolTip*> SMgrTooltip::LiveTips() {
    std::vector<SOUI::IToolTip*> live;
    for (auto it = tips_.begin(); it != tips_.end();) {
        if (!IsAlive(it->second)) {
            it = tips_.erase(it);
            continue;
        }
        live.push_back(it->second.tip);
        ++it;
    }
    return live;
}

void SMgrTooltip::UpdateTip(const SOUI::TIPID& id, CRect rc, LPCWSTR pszTip, int nScale) {
    if (SOUI::IToolTip* tip = GetToolTipFor(id.dwHi)) tip->UpdateTip(id, rc, pszTip, nScale);
}

void SMgrTooltip::ClearTip() {
    for (SOUI::IToolTip* tip : LiveTips()) tip->ClearTip();
}

void SMgrTooltip::RelayEvent(const MSG* pMsg) {
    for (SOUI::IToolTip* tip : LiveTips()) tip->RelayEvent(pMsg);
}

BOOL SMgrTooltip::PreTranslateMessage(MSG* pMsg) {
    for (SOUI::IToolTip* tip : LiveTips())
        if (tip->PreTranslateMessage(pMsg)) return TRUE;
    return FALSE;
}
