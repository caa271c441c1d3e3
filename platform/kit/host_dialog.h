#pragma once
#include "platform/kit/host_wnd.h"

namespace SOUI {

// A modal dialog: DoModal runs a nested loop until EndDialog.
class SHostDialog : public SHostWnd {
public:
    explicit SHostDialog(const wchar_t* resName = nullptr);
    ~SHostDialog() override;

    // Creates the dialog owned by hParent, sends WM_INITDIALOG, shows it, disables the owner
    // and runs a nested loop until EndDialog; answers the code.
    virtual INT_PTR DoModal(HWND hParent = nullptr);
    virtual void EndDialog(INT_PTR nResult);
    bool IsModalRunning() const { return inModal_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(EventArgs* pEvt) override;
    SMessageLoop* GetMsgLoop() override;

    // While a hook is set, every dialog that enters its modal loop calls it from inside the
    // loop, after it is shown. The seam through which the test driver answers dialogs; the
    // program sets none.
    using ModalEntryHook = void (*)(SHostDialog* dialog);
    static void SetModalEntryHook(ModalEntryHook hook);

protected:
    SMessageLoop modalLoop_{true};
    INT_PTR result_ = 0;
    bool ended_ = false;
    bool inModal_ = false;
};

}  // namespace SOUI
