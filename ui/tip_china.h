#pragma once
// The program's message box: a title, an optional icon, lines of text and up to two buttons.
// DoModal answers 1 for OK (Enter), 2 for the No button ("n") or the system close, 8 for the
// close button (Escape), 100 when the modal stack closed it.
#include <vector>

#include "ui/dlg_base.h"

class SDlgTipChina : public SDlgBase {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultNo = 2;
    static constexpr int kResultClose = 8;

    SDlgTipChina(const SOUI::SStringW& title, const SOUI::SStringW& okText, const SOUI::SStringW& noText);
    SDlgTipChina(const SOUI::SStringW& title, const SOUI::SStringW& line1, const SOUI::SStringW& line2,
                 const SOUI::SStringW& iconSkin, const SOUI::SStringW& okText, const SOUI::SStringW& noText);
    ~SDlgTipChina() override;

    // Appends a line; an empty line shows nothing.
    SDlgTipChina& AddText(const SOUI::SStringW& line);

    // Set by callers before DoModal: centres every line and the content block.
    int centerText = 0;

    const std::vector<SOUI::SStringW>& GetLines() const { return lines_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

protected:
    void OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID);
    void UpdateLayout();
    // The line's element; none for an empty line.
    SOUI::SWindow* CreateTextItem(const SOUI::SStringW& line);
    void SetButtonText(SOUI::SWindow* button, const SOUI::SStringW& text);
    void LayoutContent();
    void FitToContent();

    SOUI::SStringW title_;
    SOUI::SStringW iconSkin_;
    SOUI::SStringW okText_, noText_;
    std::vector<SOUI::SStringW> lines_;
    int maxTextWidth_ = 800;
    int minWidth_ = 320;

    SOUI::SWindow* titleName_ = nullptr;
    SOUI::SWindow* btnOk_ = nullptr;
    SOUI::SWindow* btnNo_ = nullptr;
    SOUI::SWindow* btnClose_ = nullptr;
    SOUI::SWindow* imgTip_ = nullptr;
    SOUI::SWindow* wndBkgnd_ = nullptr;
    SOUI::SWindow* wndTip_ = nullptr;
};
