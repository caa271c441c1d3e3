/*
 * Implements part controls and their handler base. A part loads its layout from its "src"
 * attribute and routes host messages to its handler: WM_COPYDATA, WM_COMMAND, WM_TIMER,
 * WM_INITDIALOG and every message from WM_USER on. A routed message that the handler marks handled
 * stops at the part; anything else goes on to the caption's own processing. AttachPartHandler
 * loads the layout, then sets the handler, then sends WM_INITDIALOG, so the handler starts out
 * with the loaded elements in place.
 */
#include "ui/part_ctrl.h"

#include "platform/kit/strconv.h"
#include "services/debug_str.h"
#include "ui/dlg_base_wnd.h"

using SOUI::SStringW;
using SOUI::SWindow;

// ---- handler ------------------------------------------------------------------------------

void ISCtrlPartHandler::OnTimer(UINT_PTR) {
    // The base clears the handled mark, so a timer the handler does not override goes on to the
    // caption.
    if (partCtrl_) partCtrl_->SetMsgHandled(FALSE);
}

SWindow* ISCtrlPartHandler::FindChildByName(SStringW name) const {
    return partCtrl_ ? partCtrl_->FindChildByName(name) : nullptr;
}

SWindow* ISCtrlPartHandler::FindWindowByName(SStringW name) const {
    SWindow* w = partCtrl_ ? partCtrl_->FindChildByName2<SWindow>(name) : nullptr;
    // Only this search traces a miss; FindChildByName returns null silently.
    if (!w) CDebugStr::Trace(0, L"FindChildByName2 failed, name=" + name);
    return w;
}

// ---- part control -------------------------------------------------------------------------

HRESULT SCtrlPart::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    // The layout loads before the attribute is passed on; an empty value loads nothing and keeps
    // the old children.
    if (name.CompareNoCase(L"src") == 0 && !value.empty()) LoadLayout(value);
    return SCaptionEx::SetAttribute(name, value, bLoading);
}

void SCtrlPart::LoadLayout(const SStringW& value) {
    // The whole previous layout goes, not only its first element: a part that kept stray
    // elements of its old page would show them under the new one.
    DestroyAllChildren();
    src_ = value;
    SStringW type, resName;
    // A value without a type prefix is a LAYOUT resource name: "page_image" loads LAYOUT
    // "page_image".
    if (!SOUI::SplitResId(value, type, resName)) type = L"LAYOUT", resName = value;
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (app && app->LoadXmlDocument(doc, resName, type)) {
        // An "include" root wraps the children, otherwise the top element is used; if the document
        // does not load, the part stays empty but is still relaid out and repainted.
        pugi::xml_node root = doc.child("include");
        if (!root) root = doc.document_element();
        CreateChildren(root);
    }
    RequestRelayout();
    Invalidate();
}

BOOL SCtrlPart::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    bool hostMessage = true;
    // Cleared first so that the handled mark reflects only what the handler does with this
    // message.
    SetMsgHandled(FALSE);
    switch (msg) {
        case WM_COPYDATA:
            if (handler_) handler_->OnCopyData(wp, lp);
            lResult = 0;
            break;
        case WM_COMMAND:
            if (handler_) handler_->OnCommand(HIWORD(wp), LOWORD(wp), lp);
            lResult = 0;
            break;
        case WM_TIMER:
            if (handler_) handler_->OnTimer(static_cast<UINT_PTR>(wp));
            lResult = 0;
            break;
        case WM_INITDIALOG:
            if (handler_) handler_->OnInitDialog(msg, wp, lp);
            lResult = 0;
            break;
        default:
            // Messages below WM_USER outside the four cases never reach the handler and go
            // straight to the caption.
            if (msg >= WM_USER) lResult = handler_ ? handler_->OnMessage(msg, wp, lp) : 0;
            else hostMessage = false;
    }
    // A routed message the handler leaves unmarked also reaches the caption, which may overwrite
    // lResult.
    if (hostMessage && IsMsgHandled()) return TRUE;
    return SCaptionEx::ProcessSwndMessage(msg, wp, lp, lResult);
}

namespace pressa::ui {

void AttachPartHandler(SDlgBaseWnd* host, SCtrlPart* part, ISCtrlPartHandler* handler, const SStringW& src) {
    // A null part does nothing; a null host only skips joining its part windows.
    if (!part) return;
    if (host) host->AddPartWnd(part);
    if (!src.empty()) part->SetAttribute(L"src", src.c_str());
    part->SetHandler(handler);
    part->SSendMessage(WM_INITDIALOG, 0, 0);
}

}  // namespace pressa::ui
