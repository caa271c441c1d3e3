#pragma once
// SDlgBase, the base of every modal dialog of the program: the shared host services of
// THostBase (theme styles, tooltip manager, display growth, DPI), and while it runs a place in
// the modal stack and a mask window over its owner.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/kit/host.h"
#include "services/app_messages.h"
#include "ui/dlg_base_wnd.h"
#include "ui/host_base.h"
#include "ui/modal_stack.h"

// Sent (WM_QUERY_FRAME_MARGINS) to a dialog's owner before the mask covers it; an owner that
// answers overrides the presets. wParam: the record; lParam: its cornerX field.
struct DlgMaskQuery {
    bool noInflate = false;  // the owner's frame needs no growth
    std::int32_t cornerX = -1;
    std::int32_t cornerY = -1;
    bool useInset = false;  // the four insets below are valid
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

namespace pressa::ui {

// Timer of a dialog that keeps its mask on the owner.
inline constexpr UINT_PTR kMaskFollowTimerId = 2022072717;
inline constexpr UINT kMaskFollowPeriodMs = 500;

}  // namespace pressa::ui

class SDlgBase : public pressa::ui::THostBase<SOUI::SHostDialog>, public IDlgRecall {
public:
    // layout: "TYPE:name" of the dialog's layout.
    explicit SDlgBase(const wchar_t* layout);
    ~SDlgBase() override;

    // Runs the dialog over `owner` (null or the desktop window: no mask) and answers the code
    // that ended it; -1 when the window could not be built.
    INT_PTR DoModal(HWND owner = nullptr) override;
    void EndDialog(INT_PTR code) override;
    // DoModal over the owner the modal stack names (the last registered owner window when
    // the stack only knows the desktop).
    virtual INT_PTR DoModalOnTop();

    int CloseDlg() override;
    HWND GetDlgHwnd() override { return m_hWnd; }

    SOUI::SMessageLoop* GetMsgLoop() override;

    // The rectangle the mask must cover, in screen coordinates; *corner gets the corner pair
    // the owner asked for ((-1, -1) for none).
    SOUI::CRect GetMaskRect(SOUI::CPoint* corner = nullptr) const;
    SDlgBaseWnd* GetMaskWnd() const { return mask_.get(); }
    HWND GetOwnerWnd() const { return ownerWnd_; }

    // A button that ends the dialog, and the code it ends it with.
    struct ButtonCode {
        const wchar_t* name;
        INT_PTR code;
    };
    // A click on one of the buttons ends the dialog with its code and marks the event
    // handled; false for any other event.
    bool EndOnButton(SOUI::EventArgs* evt, std::initializer_list<ButtonCode> buttons);

protected:
    // Builds the tree from the layout; a layout that is missing or does not parse fails the
    // creation, so that DoModal returns at once.
    int OnCreate(LPCREATESTRUCT lpCreate) override;
    // WM_INITDIALOG starts the mask-follow timer (and goes on); its ticks move the mask.
    bool ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    std::shared_ptr<SDlgBaseWnd> mask_;
    HWND ownerWnd_ = nullptr;
    bool inModalRun_ = false;

private:
    void CreateMask(HWND owner);
    void ReleaseMask();
    void FollowOwner();
};
