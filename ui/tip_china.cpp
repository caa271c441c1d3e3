#include "ui/tip_china.h"

#include <cmath>

#include "platform/kit/winapi.h"

using SOUI::CRect;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The lines are read-only edits, so that their text can be selected and copied. Until the kit
// offers an edit, they are plain texts of the same class.
const wchar_t* LineElementName() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    return app && app->GetFactory().HasFactory(L"edit", SOUI::Window) ? L"edit" : L"text";
}

int InsetWidth(SWindow* w) {
    int scale = w->GetScale();
    CRect pad = w->GetStyle().GetPadding(scale), mg = w->GetStyle().GetMargin(scale);
    return pad.left + pad.right + mg.left + mg.right;
}

}  // namespace

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& noText)
    : SDlgBase(L"LAYOUT:XML_TIP"), title_(title), okText_(okText), noText_(noText) {}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2,
                           const SStringW& iconSkin, const SStringW& okText, const SStringW& noText)
    : SDlgTipChina(title, okText, noText) {
    iconSkin_ = iconSkin;
    AddText(line1).AddText(line2);
}

SDlgTipChina::~SDlgTipChina() = default;

SDlgTipChina& SDlgTipChina::AddText(const SStringW& line) {
    lines_.push_back(line);
    return *this;
}

BOOL SDlgTipChina::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    if (uMsg == WM_INITDIALOG) {
        BOOL oldHandled = IsMsgHandled();
        OnInitDialog(hWnd, wParam, lParam, lResult, dwMsgMapID);
        SetMsgHandled(oldHandled);
        lResult = 1;
        return TRUE;
    }
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Enter and Escape belong to the OK and close buttons' accelerators: a box whose OK
        // button is hidden is not ended by Enter.
        lResult = 0;
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgTipChina::OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID) {
    titleName_ = FindChildByName(L"title_name");
    btnOk_ = FindChildByName(L"btn_ok");
    btnNo_ = FindChildByName(L"btn_no");
    btnClose_ = FindChildByName(L"btn_close");
    imgTip_ = FindChildByName(L"img_tip");
    wndBkgnd_ = FindChildByName(L"wnd_bkgnd");
    wndTip_ = FindChildByName(L"wnd_tip");
    UpdateLayout();
    // The kit sizes a wrap-content host only when it is built; the lines came later.
    pressa::ui::FitHostToContent(this);
    SDlgBase::_ProcessWindowMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult, dwMsgMapID);
    // Scaled text does not grow exactly by the scale: fit again at the new scale.
    pressa::ui::FitHostToContent(this);
    LayoutContent();
    CenterWindow();
    FitToContent();
}

void SDlgTipChina::UpdateLayout() {
    if (titleName_) titleName_->SetWindowText(title_);
    SetWindowText(title_);
    if (imgTip_) {
        imgTip_->SetAttribute(SStringW(L"skin"), iconSkin_);
        // No icon leaves no room for one either.
        if (iconSkin_.empty()) imgTip_->SetAttribute(L"extend", L"0,0,0,0");
    }
    if (wndTip_ && centerText) wndTip_->SetAttribute(L"gravity", L"center");
    int widest = 0;
    for (const SStringW& line : lines_)
        if (SWindow* item = CreateTextItem(line))
            widest = std::max(widest, static_cast<int>(item->MeasureText(line).cx) + InsetWidth(item));
    if (wndTip_ && widest > maxTextWidth_) {
        // A fixed width and a natural height: long lines wrap.
        wndTip_->SetAttribute(SStringW(L"size"), SStringW().Format(L"%d,%d", maxTextWidth_, -1));
        wndTip_->SetAttribute(L"viewSize", L"-2,-1");
    }
    // A box without text keeps its shape with one blank line.
    if (wndTip_ && wndTip_->GetChildrenCount() == 0) CreateTextItem(SStringW(28, L' '));
    SetButtonText(btnOk_, okText_);
    SetButtonText(btnNo_, noText_);
}

SWindow* SDlgTipChina::CreateTextItem(const SStringW& line) {
    if (line.empty() || !wndTip_) return nullptr;
    SStringW xml;
    xml.Format(L"<%ls class=\"cls_tip_txt\" align=\"%ls\"/>", LineElementName(), centerText ? L"center" : L"left");
    SWindow* item = wndTip_->CreateChildren(xml.c_str());
    if (!item) return nullptr;
    item->SetWindowText(line);
    item->SetToolTipText(line);
    return item;
}

void SDlgTipChina::SetButtonText(SWindow* button, const SStringW& text) {
    if (!button) return;
    button->SetWindowText(text);
    button->SetToolTipText(text);
    button->RequestRelayout();
    button->SetVisible(!text.empty(), TRUE);
}

void SDlgTipChina::LayoutContent() {
    UpdateLayoutNow();
    SWindow* root = GetRoot();
    if (!root) return;
    int scale = GetScale();
    CRect pad = root->GetStyle().GetPadding(scale);
    int minOuter = static_cast<int>(std::floor(minWidth_ * scale / 100.0 + 0.5)) + pad.left + pad.right;
    CRect rc = GetWindowRect();
    if (rc.Width() >= minOuter) return;
    if (SWindow* content = FindChildByName(L"wnd_content")) content->SetAttribute(L"width", L"-2");
    if (wndTip_) wndTip_->SetAttribute(L"width", L"-2");
    MoveWindow(rc.left, rc.top, minOuter, rc.Height(), TRUE);
}

void SDlgTipChina::FitToContent() {
    CRect rc = GetWindowRect();
    GetHostAttr().SetAttribute(L"width", SStringW().Format(L"%d", rc.Width()));
    GetHostAttr().SetAttribute(L"height", SStringW().Format(L"%d", rc.Height()));
    if (wndBkgnd_) wndBkgnd_->SetAttribute(L"size", L"-2,-2");
}

BOOL SDlgTipChina::_HandleEvent(SOUI::EventArgs* pEvt) {
    if (EndOnButton(pEvt, {{L"btn_close", kResultClose}, {L"btn_no", kResultNo}, {L"btn_ok", kResultOk}})) return TRUE;
    return SDlgBase::_HandleEvent(pEvt);
}
