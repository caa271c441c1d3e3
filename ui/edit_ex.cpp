/*
 * Ties an "editing" state to focus: gaining focus sets the checked state, installs a message
 * filter on the host's loop and registers the end key, and Hook(false) undoes all of these on
 * kill-focus, destroy and destruction. SetEditing fires SEvtEditStateChanged only on a real
 * change. PreTranslateMessage ends editing on a left press outside the field, and OnAccelerator
 * does the same on the end key.
 */
#include "ui/edit_ex.h"

#include "platform/kit/host_wnd.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/winapi.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SStringW;

SCtrlEditEx::SCtrlEditEx() {
    GetEventSet()->addEvent(SEvtEditStateChanged::EventID, SEvtEditStateChanged::StaticName());
}

SCtrlEditEx::~SCtrlEditEx() { Hook(false); }

HRESULT SCtrlEditEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // Names are matched lowercased, so "Accel" also matches, but the base class still gets the
    // original name.
    SStringW name = nameIn.Lowered();
    if (name == L"accel") {
        // The end key, not a command key: registered only while editing.
        if (editing_ && endKey_ && keyContainer_) keyContainer_->UnregisterAccel(endKey_, swnd_);
        // While editing, the old key leaves its container before the new one is parsed, so no
        // stale accelerator stays registered.
        endKey_ = SOUI::ParseAccelerator(value);
        if (editing_ && endKey_ && keyContainer_) keyContainer_->RegisterAccel(endKey_, swnd_);
        attrs_[name] = value;
        return S_OK;
    }
    if (name == L"cuecolor" && value.empty()) return E_FAIL;
    return SEdit::SetAttribute(nameIn, value, bLoading);
}

void SCtrlEditEx::OnSetFocus(SOUI::SWND wndOld) {
    SEdit::OnSetFocus(wndOld);
    SetEditing(true);
}

void SCtrlEditEx::OnKillFocus(SOUI::SWND wndFocus) {
    SEdit::OnKillFocus(wndFocus);
    SetEditing(false);
}

void SCtrlEditEx::SetEditing(bool editing) {
    // Repeated focus notifications with no change fire nothing.
    if (editing == editing_) return;
    editing_ = editing;
    if (editing) ModifyState(SOUI::WndState_Check, 0, TRUE);
    else ModifyState(0, SOUI::WndState_Check, TRUE);
    Hook(editing);
    SEvtEditStateChanged evt(this);
    evt.bEditing = editing;
    FireEvent(evt);
}

void SCtrlEditEx::Hook(bool on) {
    if (on) {
        SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(GetHostHwnd());
        filterLoop_ = host ? host->GetMsgLoop() : nullptr;
        if (filterLoop_) filterLoop_->AddMessageFilter(this);
        // The container is remembered so that unregistering hits the same container the key was
        // registered in.
        keyContainer_ = container_;
        if (endKey_ && keyContainer_) keyContainer_->RegisterAccel(endKey_, swnd_);
        return;
    }
    if (filterLoop_) filterLoop_->RemoveMessageFilter(this);
    filterLoop_ = nullptr;
    if (endKey_ && keyContainer_) keyContainer_->UnregisterAccel(endKey_, swnd_);
    keyContainer_ = nullptr;
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* pMsg) {
    if (!editing_ || pMsg->message != WM_LBUTTONDOWN || !GetHostHwnd()) return FALSE;
    // The click and the field's rect are both put into screen coordinates, because the message may
    // target another window and the rect is relative to the host.
    POINT pt = {GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    ::ClientToScreen(pMsg->hwnd, &pt);
    CRect rc = GetWindowRect();
    POINT tl = rc.TopLeft();
    ::ClientToScreen(GetHostHwnd(), &tl);
    rc.MoveToXY(tl.x, tl.y);
    if (!rc.PtInRect(CPoint(pt))) KillFocus();
    // Answers FALSE even after ending editing, so the click still reaches its target.
    return FALSE;
}

void SCtrlEditEx::OnAccelerator() {
    if (editing_) KillFocus();
}

void SCtrlEditEx::OnEnable(BOOL bEnable, UINT nStatus) {
    COLORREF normal = style_.crText[0];
    // A disabled colour of CR_INVALID falls back to the normal text colour.
    COLORREF disabled = style_.crText[3] != SOUI::CR_INVALID ? style_.crText[3] : normal;
    SetDefaultTextColor(bEnable ? normal : disabled);
    SEdit::OnEnable(bEnable, nStatus);
}

void SCtrlEditEx::OnDestroy() {
    // A field destroyed while it edits leaves neither its filter nor its end key behind.
    Hook(false);
    // Set directly rather than through SetEditing, so destruction fires no SEvtEditStateChanged.
    editing_ = false;
    SEdit::OnDestroy();
}

void SCtrlEditEx::OnPaint(SOUI::IRenderTarget* rt) {
    if (!IsDisabled(TRUE)) {
        SEdit::OnPaint(rt);
        return;
    }
    COLORREF cue = crCue_;
    // Cue alpha drops to 70% for this one paint (255 becomes 178) and is restored right after.
    BYTE alpha = static_cast<BYTE>(SOUI::GetAValue(cue) * 7 / 10);
    crCue_ = (cue & 0x00FFFFFF) | (static_cast<COLORREF>(alpha) << 24);
    SEdit::OnPaint(rt);
    crCue_ = cue;
}
