#pragma once
// SCtrlEditEx ("edit2"): the entry field of the module pages and settings dialogs. It is
// "editing" exactly while it has the focus; editing also ends when the user clicks anywhere
// outside it or presses its "accel" key. The state shows as the kit's checked state (so a
// state skin can highlight the field) and is told by SEvtEditStateChanged. A disabled field
// draws its text in the style's disabled colour and its cue text dimmed.
//
// Attributes besides the kit's edit: "accel" (the key that ends editing, "ctrl+enter"
// style), "colorTextDisable", "cueText", "cueColor" (an empty value is refused), "align".
#include "platform/kit/edit.h"
#include "platform/kit/msgloop.h"

SEVENT_BEGIN(SEvtEditStateChanged, 10000011, L"on_richedit_edit_end")
bool bEditing = false;  // true when editing began, false when it ended
SEVENT_END()

class SCtrlEditEx : public SOUI::SEdit, public SOUI::IMessageFilter {
    SOUI_CLASS_NAME(SCtrlEditEx, SOUI::SEdit, L"edit2")
public:
    SCtrlEditEx();
    ~SCtrlEditEx() override;
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;

    bool IsEditing() const { return editing_; }
    // The key that ends editing in the kit's accelerator form; 0 for none.
    DWORD GetEndKey() const { return endKey_; }

    // While editing: a press outside the field takes the focus from it. Never consumes.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The end key: editing ends.
    void OnAccelerator() override;

protected:
    void OnSetFocus(SOUI::SWND wndOld) override;
    void OnKillFocus(SOUI::SWND wndFocus) override;
    void OnEnable(BOOL bEnable, UINT nStatus) override;
    void OnDestroy() override;
    void OnPaint(SOUI::IRenderTarget* rt) override;

private:
    void SetEditing(bool editing);
    // The message filter and the end key live exactly while the field edits.
    void Hook(bool on);

    bool editing_ = false;
    DWORD endKey_ = 0;
    // Where the filter and the key were registered, so that they leave the same places.
    SOUI::SMessageLoop* filterLoop_ = nullptr;
    SOUI::ISwndContainer* keyContainer_ = nullptr;
};
