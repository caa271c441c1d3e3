#pragma once
// The result box a module shows once it has exported its files: "导出成功", a picture and the
// button "前往导出文件夹", after which the module shows its first output in the file manager.
// The layout holds its boxes as pages of the tab "tab_page"; the mode picks the page and the
// window's size. DoModal answers 1 for the button (and Enter), 8 for the close button,
// Escape or a close request, 2 for a cancel button, 100 when the modal stack closed it.
#include "ui/dlg_base.h"

class SDlgTipH : public SDlgBase {
public:
    // The one box the modules open.
    static constexpr int kModeExportSuccess = 14;
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultClose = 8;

    // Every caller passes kModeExportSuccess, two empty texts, "导出成功", "确认" and "取消".
    SDlgTipH(int mode, const SOUI::SStringW& text1, const SOUI::SStringW& text2, const SOUI::SStringW& title,
             const SOUI::SStringW& okText, const SOUI::SStringW& cancelText);
    ~SDlgTipH() override;

    // The window's size for a mode at 100 %; an empty size for a mode without one of its own
    // (the layout's size stands then).
    static SOUI::CSize SizeOfMode(int mode);
    // The page the mode shows, once the dialog has initialised.
    SOUI::SWindow* GetPage() const { return page_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

protected:
    void OnInitDialog();
    // A button of the page keeps its layout text while the caller's text is the standard one.
    void SetButtonText(const wchar_t* name, const SOUI::SStringW& text, const wchar_t* standard);

    SOUI::SStringW text1_, text2_;
    SOUI::SStringW title_;
    SOUI::SStringW okText_, cancelText_;
    int mode_;
    SOUI::SWindow* page_ = nullptr;
};
