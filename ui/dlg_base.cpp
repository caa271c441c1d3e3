#include "ui/dlg_base.h"

#include "platform/kit/winapi.h"
#include "ui/ui_timer.h"

using pressa::ui::Timers;
using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SStringW;

SDlgBase::SDlgBase(const wchar_t* layout) : THostBase(layout) {}

SDlgBase::~SDlgBase() {
    // Destroyed here, while this is still a dialog base: the kit's destructor would destroy
    // the window without our own WM_DESTROY handling.
    if (m_hWnd) DestroyWindow();
    CDlgModalStack::GetInstance().Pop(this);
    ReleaseMask();
}

SOUI::SMessageLoop* SDlgBase::GetMsgLoop() { return inModalRun_ ? &modalLoop_ : SOUI::SHostWnd::GetMsgLoop(); }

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
    // Only a main window is masked: a mask over a dialog would hide it behind a grey block
    // (wholly so without a compositor) while the user still has to read it.
    if (owner && owner != ::GetDesktopWindow() && ::IsWindow(owner) && !stack.IsDialogWindow(owner)) {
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

bool SDlgBase::EndOnButton(SOUI::EventArgs* evt, std::initializer_list<ButtonCode> buttons) {
    if (evt->GetID() != SOUI::EVT_CMD) return false;
    for (const ButtonCode& b : buttons)
        if (evt->nameFrom == b.name) {
            evt->handled++;
            EndDialog(b.code);
            return true;
        }
    return false;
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

bool SDlgBase::ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lResult) {
    switch (uMsg) {
        case WM_INITDIALOG:
            Timers().SetTimer(hWnd, pressa::ui::kMaskFollowTimerId, pressa::ui::kMaskFollowPeriodMs);
            return false;
        case WM_TIMER:
            if (wParam != pressa::ui::kMaskFollowTimerId || !mask_) return false;
            FollowOwner();
            lResult = 0;
            return true;
    }
    return false;
}
