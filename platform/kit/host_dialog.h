#pragma once
#include <functional>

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

    // Test support: the next dialog that enters its modal loop calls this once from inside
    // the loop (after it is shown).
    static void SetNextModalHook(std::function<void(SHostDialog*)> hook);

protected:
    SMessageLoop modalLoop_{true};
    INT_PTR result_ = 0;
    bool ended_ = false;
    bool inModal_ = false;
};

}  // namespace SOUI
