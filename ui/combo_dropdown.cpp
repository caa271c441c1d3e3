#include "ui/combo_dropdown.h"

BOOL SDropDownWndEx_ComboBox::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                                   DWORD dwMsgMapID) {
    if (uMsg == WM_DESTROY) tipMgr_.Remove(this);
    BOOL handled = SDropDownWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    if (uMsg == WM_CREATE && lResult != -1) {
        // The kit's own tip (if any) leaves the loop; the program's manager takes its place.
        if (SOUI::IToolTip* kitTip = GetToolTip()) {
            if (SOUI::SMessageLoop* loop = GetMsgLoop()) loop->RemoveMessageFilter(kitTip);
            SetToolTip(nullptr);
        }
        tipMgr_.Install(this, GetMsgLoop());
    }
    return handled;
}
