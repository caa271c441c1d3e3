#include "ui/toast_own.h"

#include "platform/kit/winapi.h"
#include "ui/modal_stack.h"

using SOUI::SStringW;
using SOUI::SWindow;

SDlgToastOwn::SDlgToastOwn(const wchar_t* layout) : SDlgToastBase(layout) {}

bool SDlgToastOwn::CreateHidden() {
    if (m_hWnd) return true;
    if (!Create(nullptr, 0, 0, 0, 0)) return false;
    ::SendMessage(m_hWnd, WM_INITDIALOG, 0, 0);
    ShowWindow(SW_HIDE);
    return true;
}

void SDlgToastOwn::Show(const SStringW& text, const SStringW& skin) {
    lines_.clear();
    if (!text.empty()) lines_.push_back(text);
    skinName_ = skin;
    // Start-up makes the window; one that is missing is made here rather than losing the
    // message.
    if (!CreateHidden()) return;
    ShowToast();
}

BOOL SDlgToastOwn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    if (uMsg == WM_INITDIALOG) {
        textBox_ = FindChildByName(L"toast_wnd_tip");
        icon_ = FindChildByName(L"toast_img_tip");
        // The elements of a window built anew are gone with the old tree.
        lineElements_.clear();
        BuildLines();
        lResult = TRUE;
    }
    return SDlgToastBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgToastOwn::BuildLines() {
    if (icon_) {
        icon_->SetAttribute(L"skin", skinName_);
        // Without an icon the text stands alone in the box.
        icon_->SetAttribute(L"extend", skinName_.empty() ? L"0,0,0,0" : L"0,0,8,0");
    }
    for (SWindow* line : lineElements_)
        if (textBox_) textBox_->DestroyChild(line);
    lineElements_.clear();
    if (textBox_) {
        for (const SStringW& line : lines_) {
            SWindow* item = textBox_->CreateChildren(L"<text class=\"toast_owm_txt\"/>");
            if (!item) continue;
            item->SetWindowText(line);
            lineElements_.push_back(item);
        }
    }
    if (!m_hWnd) return;
    if (SWindow* root = GetRoot()) root->Invalidate();
    pressa::ui::FitHostToContent(this);
    CenterWindow(CDlgModalStack::GetInstance().GetTopWindow());
}

SDlgToastOwn* GetToastOwn() {
    // Never deleted: the toast may be asked for until the process ends.
    static SDlgToastOwn* toast = new SDlgToastOwn(L"LAYOUT:dlg_toast_own");
    return toast;
}
