#pragma once
// SDropDownWndEx_ComboBox: the drop-down window of a combo box that shows its tips through
// the program's tooltip manager (the tips of a long item, for instance) rather than the
// kit's. The manager is installed when the window is created and removed before the kit's
// own destruction runs.
#include "platform/kit/combobox.h"
#include "ui/tooltip_slot.h"

class SDropDownWndEx_ComboBox : public SOUI::SDropDownWnd {
public:
    explicit SDropDownWndEx_ComboBox(SOUI::SComboBase* owner) : SDropDownWnd(owner) {}
    SMgrTooltip* GetTooltipMgr() const { return tipMgr_.Get(); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    pressa::ui::TooltipSlot tipMgr_;
};
