/*
 * Shows one web page, About or Feedback, in a dialog. It first appears as a small loading square
 * with a spinning image, then either resizes to the page's content and fades in, or switches to an
 * error panel. BindJsFunctions builds the page address and binds the page functions. The view's
 * load report arrives as WM_WEB_LOAD_STATE and goes to OnPageLoaded, which picks the panel and
 * size. kind_, loading_, loadState_ and loadingShown_ record where this sequence stands, so a DPI
 * change can lay out the same state again; two timers on the window drive the fade and the
 * spinner.
 */
#include "online/dlg_wke.h"

#include <cmath>
#include <map>

#include "platform/kit/clipboard.h"
#include "platform/kit/image_wnd.h"
#include "platform/kit/winapi.h"
#include "services/app_messages.h"
#include "services/code_data.h"
#include "services/global_setting.h"
#include "services/json.h"
#include "services/online_info.h"
#include "ui/host_base.h"
#include "ui/open_url.h"
#include "ui/ui_timer.h"

using pressa::services::GetOnlineInfoSource;
using pressa::services::kProductDisplayName;
using pressa::services::OnlineEndpoint;

using pressa::ui::Timers;
using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The dialog's own timers, apart from the mask-follow timer its base sets on the same window.
constexpr UINT_PTR kFadeTimerId = 0xF401;
constexpr UINT_PTR kSpinTimerId = 0xF402;
constexpr UINT kFadeStepMs = 10;
constexpr UINT kSpinStepMs = 80;

// The pages' sizes at 100 %, by kind.
const std::map<int, CSize>& DesignSizes() {
    // Kinds not listed here get 400 × 400 from DesignSize.
    static const std::map<int, CSize> sizes = {
        {static_cast<int>(WebPageKind::About), CSize(750, 470)},
        {static_cast<int>(WebPageKind::Feedback), CSize(568, 622)},
    };
    return sizes;
}

std::wstring ArgText(jsExecState es, int index) { return jsToTempStringW(es, jsArg(es, index)); }

}  // namespace

SDlgWke::SDlgWke() : SDlgBase(L"LAYOUTGLOBAL:XML_WKEDLG") {}

SDlgWke::~SDlgWke() = default;

CSize SDlgWke::DesignSize(int kind) {
    auto it = DesignSizes().find(kind);
    return it == DesignSizes().end() ? CSize(400, 400) : it->second;
}

std::wstring SDlgWke::BuildAboutPageQuery(const std::wstring& userId, const std::wstring& theme) {
    CjJsonCpp query;
    query.texts[L"u_id"] = userId;
    query.texts[L"theme"] = theme;
    query.texts[L"dev"] = L"soui";
    return query.ToWString();
}

std::wstring SDlgWke::BuildFeedbackPageQuery(const std::wstring& userId, const std::wstring& theme,
                                             const std::wstring& sessionId) {
    CjJsonCpp query;
    query.texts[L"u_id"] = userId;
    query.texts[L"theme"] = theme;
    query.texts[L"dev"] = L"soui";
    // An empty session id is replaced by a fixed text, so this field is never empty.
    query.texts[L"session_id"] = sessionId.empty() ? L"isNothing" : sessionId;
    return query.ToWString();
}

std::wstring SDlgWke::BuildAboutPageUrl() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    std::wstring query = BuildAboutPageQuery(source.GetUserId(), pressa::ui::ThemeName());
    // The About address goes through BuildPageUrl with the about base address. Feedback, below,
    // goes through BuildSignedPageUrl with the feedback endpoint and the signing token.
    return source.BuildPageUrl(query, L"Index/UserLogin/About?", source.GetAboutBaseUrl());
}

std::wstring SDlgWke::BuildFeedbackPageUrl() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    std::wstring query = BuildFeedbackPageQuery(source.GetUserId(), pressa::ui::ThemeName(), source.GetSessionId());
    return source.BuildSignedPageUrl(query, L"QuestionAdvice/questionAdvice?",
                                     source.GetEndpoint(OnlineEndpoint::Feedback), source.GetSigningToken());
}

bool SDlgWke::IsErrorShown() const { return errorPanel_ && errorPanel_->IsVisible(); }

// Scales by the percentage and rounds to the nearest pixel. At 125, 470 becomes 587.5, plus 0.5,
// floored to 588; at 100 the value is unchanged.
int SDlgWke::Scaled(int n) const { return static_cast<int>(std::floor(GetScale() * n / 100.f + 0.5f)); }

// Without a root window there is no padding to add.
CRect SDlgWke::Padding() const { return GetRoot() ? GetRoot()->GetStyle().GetPadding(GetScale()) : CRect(); }

void SDlgWke::ResizeKeepingPosition(int cx, int cy) {
    CRect rc = GetWindowRect();
    SetWindowPos(nullptr, rc.left, rc.top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- messages -------------------------------------------------------------------------------

BOOL SDlgWke::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                   DWORD dwMsgMapID) {
    switch (uMsg) {
        case WM_INITDIALOG: {
            // The handled flag is saved and restored around OnInitDialog, so the base handling
            // done inside it leaves this message's flag as it was.
            BOOL oldHandled = IsMsgHandled();
            OnInitDialog(hWnd, wParam, lParam, lResult, dwMsgMapID);
            SetMsgHandled(oldHandled);
            lResult = 1;
            return TRUE;
        }
        case WM_CLOSE:
            EndDialog(kResultClosed);
            lResult = 0;
            return TRUE;
        case WM_KEYDOWN:
            // Keys the page does not take: Escape closes, Enter does nothing (there is no
            // default button to press).
            if ((wParam == VK_ESCAPE || wParam == VK_RETURN) && !(view_ && view_->IsFocused())) {
                if (wParam == VK_ESCAPE) EndDialog(kResultClosed);
                lResult = 0;
                return TRUE;
            }
            break;
        case WM_DPICHANGED: {
            // The base handles the change first, so GetScale already returns the new scale when
            // the layout is redone.
            BOOL ret = SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
            // Before initialised_ is set there is nothing to lay out. After that, a page still
            // loading gets its current panel again, and a finished page replays its last state
            // with lParam 0, which OnPageLoaded treats as not coming from the view.
            if (initialised_ && m_hWnd) {
                // Lay out again at the new scale: the panel that shows, or the page's size.
                if (loading_) ShowLoadingPanel(loadingShown_);
                else ::SendMessage(m_hWnd, WM_WEB_LOAD_STATE, static_cast<WPARAM>(static_cast<int>(loadState_)), 0);
            }
            return ret;
        }
        case WM_WEB_DIALOG_END:
            // Only code -1 ends the dialog; other values are swallowed.
            if (m_hWnd && static_cast<int>(static_cast<std::intptr_t>(wParam)) == -1) EndDialog(kResultPageEnded);
            lResult = 0;
            return TRUE;
        case WM_WEB_LOAD_STATE:
            OnPageLoaded(static_cast<int>(static_cast<std::intptr_t>(wParam)), lParam != 0);
            lResult = 0;
            return TRUE;
        case WM_TIMER:
            if (wParam == kFadeTimerId) {
                OnFadeTick();
                lResult = 0;
                return TRUE;
            }
            if (wParam == kSpinTimerId) {
                OnSpinTick();
                lResult = 0;
                return TRUE;
            }
            break;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgWke::OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID) {
    errorPanel_ = FindChildByName(L"wnd_error");
    rootPanel_ = FindChildByName(L"wnd_root");
    caption_ = FindChildByName(L"caption_wke");
    loadingPanel_ = FindChildByName(L"wnd_loading");
    view_ = FindChildByName2<SWkeWebkit>(L"wke_test");
    titleName_ = FindChildByName(L"title_name");
    // The children are looked up before the base initialises. initialised_ is set only after the
    // page functions are bound and loading has begun.
    SDlgBase::_ProcessWindowMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult, dwMsgMapID);
    ShowErrorPanel(false);
    CollapseCaption();
    ApplyCornerStyle(4);
    ShowLoadingPanel(true);
    BindJsFunctions(kind_);
    initialised_ = true;
}

BOOL SDlgWke::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (pEvt->GetID() == SOUI::EVT_CMD) {
        if (pEvt->nameFrom == L"btn_close") {
            pEvt->handled++;
            EndDialog(kResultClosed);
            return TRUE;
        }
        if (pEvt->nameFrom == L"btn_flush") {
            pEvt->handled++;
            Refresh();
            return TRUE;
        }
        if (pEvt->nameFrom == L"btn_fail_cutomer") {
            pEvt->handled++;
            IOnlineInfoSource& source = GetOnlineInfoSource();
            source.OpenCustomerService(kProductDisplayName, L"pc_button", 0,
                                       source.GetEndpoint(OnlineEndpoint::Service));
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

// ---- panels ---------------------------------------------------------------------------------

void SDlgWke::ShowLoadingPanel(bool show) {
    if (loadingPanel_) loadingPanel_->SetVisible(show, TRUE);
    if (show) {
        CRect pad = Padding();
        ResizeKeepingPosition(Scaled(kLoadingPanelSize) + pad.left + pad.right,
                              Scaled(kLoadingPanelSize) + pad.top + pad.bottom);
        // Size 0,0 takes the page out of the layout while the loading square is showing; hiding
        // the panel gives the page -2,-2 back.
        if (view_) view_->SetAttribute(L"size", L"0,0");
        // The spinner restarts from frame 0 only when the panel changes from hidden to shown, and
        // its timer is killed only when it was running. Repeated calls with the same value
        // therefore keep exactly one timer.
        if (m_hWnd && !loadingShown_) {
            spinFrame_ = 0;
            Timers().SetTimer(m_hWnd, kSpinTimerId, kSpinStepMs);
        }
    } else {
        if (view_) view_->SetAttribute(L"size", L"-2,-2");
        if (m_hWnd && loadingShown_) Timers().KillTimer(m_hWnd, kSpinTimerId);
    }
    loadingShown_ = show;
}

void SDlgWke::ShowErrorPanel(bool show) {
    if (errorPanel_) errorPanel_->SetVisible(show, TRUE);
    if (show) {
        // The error panel takes the loading panel's place.
        if (loadingShown_) ShowLoadingPanel(false);
        // The error window is a scaled square, centred, with corner style 4.
        ResizeKeepingPosition(Scaled(kErrorWindowSize), Scaled(kErrorWindowSize));
        CenterWindow();
        ApplyCornerStyle(4);
    }
    if (view_) view_->SetVisible(!show, TRUE);
}

void SDlgWke::CollapseCaption() {
    if (!caption_) return;
    caption_->SetAttribute(L"pos", L"0,0,0,0");
    caption_->SetVisible(FALSE, TRUE);
    if (GetRoot()) GetRoot()->RequestRelayout();
}

void SDlgWke::ApplyCornerStyle(int corner) {
    if (view_) {
        view_->SetAttribute(SStringW(L"corner"), SStringW().Format(L"%d", corner));
        view_->SetAttribute(L"class", L"gts_wke_bkgnd_page");
    }
    // Any corner other than 0 picks the rounded classes and skin. 0 picks the square ones, which
    // are used once the page has loaded.
    bool square = corner == 0;
    if (rootPanel_) rootPanel_->SetAttribute(L"class", square ? L"gts_wke_bkgnd_normal" : L"gts_wke_bkgnd_round");
    if (GetRoot()) GetRoot()->SetAttribute(L"skin", square ? L"gs_bg_border_shadow" : L"gs_bg_round_shadow");
}

// ---- the page -------------------------------------------------------------------------------

void SDlgWke::BindJsFunctions(int kind) {
    jsBindFunction("jsCopyTextData", &SDlgWke::OnJsCopyTextData, 1);
    jsBindFunction("jsCommonTipDlg", &SDlgWke::OnJsCommonTipDlg, 1);
    kind_ = kind;
    // Until OnPageLoaded hears otherwise, the page counts as loading, and a replay would report
    // failure.
    loadState_ = WebLoadState::Failed;
    loading_ = true;
    if (kind == static_cast<int>(WebPageKind::About)) {
        url_ = BuildAboutPageUrl();
        jsBindFunction("jsAboutDlgNotify", &SDlgWke::OnJsAboutDlgNotify, 1);
    } else if (kind == static_cast<int>(WebPageKind::Feedback)) {
        url_ = BuildFeedbackPageUrl();
        jsBindFunction("fb_close", &SDlgWke::OnJsFeedbackClose, 1);
        jsBindFunction("fb_OpenUrl", &SDlgWke::OnJsOpenUrl, 1);
        if (view_ && view_->GetWebView()) {
            wkeSetHandle(view_->GetWebView(), m_hWnd);
            wkeSetHandle(view_->GetWebView(), nullptr);
        }
    }
    if (view_) view_->SetAttribute(SStringW(L"url"), url_);
}

void SDlgWke::OnPageLoaded(int state, bool fromView) {
    if (!m_hWnd) return;
    // States other than Loaded, Failed and TimedOut change nothing; TimedOut is recorded as
    // Failed.
    if (state == static_cast<int>(WebLoadState::Loaded)) {
        loadState_ = WebLoadState::Loaded;
        loading_ = false;
        ShowErrorPanel(false);
        CSize content = view_ ? view_->GetContentSize() : CSize();
        CRect pad = Padding();
        ApplyCornerStyle(0);
        CollapseCaption();
        int captionHeight = caption_ && caption_->IsVisible() ? caption_->GetWindowRect().Height() : 0;
        // The window takes the content size plus padding. The caption was just collapsed, so its
        // height is added only if it is still visible.
        ResizeKeepingPosition(content.cx + pad.left + pad.right, content.cy + pad.top + pad.bottom + captionHeight);
        CenterWindow();
        bool wasShown = loadingShown_;
        ShowLoadingPanel(false);
        // The fade runs only if the loading square was on screen, so a replay after a DPI change
        // resizes without fading.
        if (wasShown) {
            StartFadeIn();
            CenterWindow();
        }
        if (view_) view_->SetFocus();
    } else if (state == static_cast<int>(WebLoadState::Failed) || state == static_cast<int>(WebLoadState::TimedOut)) {
        loadState_ = WebLoadState::Failed;
        loading_ = false;
        CollapseCaption();
        ShowErrorPanel(true);
        // Laying out again after a DPI change reports nothing new.
        if (fromView) {
            // Only a report from the view fades the error panel in and reports the failed address,
            // so a replay does neither again.
            StartFadeIn();
            ReportWebPageLoadFail(url_);
        }
    }
}

void SDlgWke::Refresh() {
    CSize design = DesignSize(kind_);
    CRect pad = Padding();
    // Refresh first returns to the kind's design size, scaled. It then binds again, which sets the
    // address afresh and marks the page as loading.
    ResizeKeepingPosition(Scaled(design.cx) + pad.left + pad.right, Scaled(design.cy) + pad.top + pad.bottom);
    if (view_) view_->EnableTimeout(false);
    ShowErrorPanel(false);
    CollapseCaption();
    ShowLoadingPanel(false);
    CenterWindow();
    BindJsFunctions(kind_);
}

// ---- fading in and the loading animation ----------------------------------------------------

void SDlgWke::StartFadeIn() {
    if (!m_hWnd) return;
    fadeStep_ = 0;
    SetWindowAlpha(0);
    Timers().SetTimer(m_hWnd, kFadeTimerId, kFadeStepMs);
}

void SDlgWke::OnFadeTick() {
    // The fade takes kFadeInMs / kFadeStepMs ticks. Each tick sets alpha to 255 × step / steps,
    // and the last tick stops the timer at full opacity.
    constexpr int steps = static_cast<int>(kFadeInMs / kFadeStepMs);
    ++fadeStep_;
    if (fadeStep_ >= steps) {
        Timers().KillTimer(m_hWnd, kFadeTimerId);
        SetWindowAlpha(0xFF);
        return;
    }
    SetWindowAlpha(static_cast<BYTE>(0xFF * fadeStep_ / steps));
}

void SDlgWke::OnSpinTick() {
    auto* spinner = FindChildByName2<SOUI::SImageWnd>(L"img_loading");
    if (!spinner || !spinner->GetSkin()) return;
    // A skin reporting no states still counts as one frame, so the modulo never divides by zero.
    int frames = std::max(1, spinner->GetSkin()->GetStates());
    spinFrame_ = (spinFrame_ + 1) % frames;
    spinner->SetIcon(spinFrame_);
}

// ---- page functions -------------------------------------------------------------------------

SDlgWke* SDlgWke::DialogOf(jsExecState es) {
    // Walks from the page's view to its control, then to the control's host window, which must be
    // an SDlgWke; returns null if any step fails.
    SWkeWebkit* control = SWkeWebkit::FromWebView(jsGetWebView(es));
    if (!control) return nullptr;
    return dynamic_cast<SDlgWke*>(SOUI::SHostWnd::FromHwnd(control->GetHostHwnd()));
}

jsValue SDlgWke::OnJsCopyTextData(jsExecState es, void*) {
    // A busy clipboard takes nothing; nobody is told.
    pressa::kit::SetClipboardText(ArgText(es, 0));
    return jsUndefined();
}

jsValue SDlgWke::OnJsCommonTipDlg(jsExecState es, void*) {
    // The close is posted, so it is handled after this page call has returned.
    if (SDlgWke* dlg = DialogOf(es)) dlg->PostMessage(WM_CLOSE);
    return jsUndefined();
}

jsValue SDlgWke::OnJsAboutDlgNotify(jsExecState es, void*) {
    SWkeWebkit* control = SWkeWebkit::FromWebView(jsGetWebView(es));
    if (!control) return jsUndefined();
    int code = jsToInt(es, jsArg(es, 0));
    // Code -1 posts the end message to the host window, code 2 opens the second argument in the
    // browser, and any other code does nothing.
    if (code == -1)
        ::PostMessage(control->GetHostHwnd(), WM_WEB_DIALOG_END, static_cast<WPARAM>(static_cast<std::intptr_t>(-1)),
                      0);
    else if (code == 2) pressa::ui::OpenUrlInBrowser(ArgText(es, 1));
    return jsUndefined();
}

jsValue SDlgWke::OnJsOpenUrl(jsExecState es, void*) {
    pressa::ui::OpenUrlInBrowser(ArgText(es, 0));
    return jsUndefined();
}

jsValue SDlgWke::OnJsFeedbackClose(jsExecState es, void*) {
    if (SDlgWke* dlg = DialogOf(es))
        dlg->PostMessage(WM_WEB_DIALOG_END, static_cast<WPARAM>(static_cast<std::intptr_t>(-1)));
    return jsUndefined();
}
